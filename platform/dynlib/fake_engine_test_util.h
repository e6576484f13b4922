// Calls into the fake engine plug-in (engines/fake) for the tests of this
// folder: one loaded library with a data and a message buffer of 100000
// bytes each, as the engine manager gives them. Test-only; one per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dynlib/engine_library.h"
#include "platform/dynlib/guarded_buffer.h"

namespace vx::dynlib::test {

struct FakeAnswer {
  bool returned = false;   // false: a fault ended the call
  std::int32_t result = -1;
  std::u16string data;     // the answer, up to its terminator
  std::u16string message;
  CallFault fault;
};

class FakeEngine {
 public:
  static constexpr std::size_t kBufferSize = 100000;

  // Loads `path` and binds the UTF-16 entry point `entry`; fails the test
  // when either does not work.
  explicit FakeEngine(const std::string& path = VX_FAKE_ENGINE_PATH, const char* entry = "vxWideConvert")
      : library_(MakeInProcessEngineLibrary()) {
    std::string error;
    EXPECT_TRUE(library_->Load(path, error)) << error;
    entry_ = reinterpret_cast<EntryPoint>(library_->Bind(entry));
    EXPECT_NE(entry_, nullptr);
  }

  // One call with `value`, which must fit the data buffer.
  FakeAnswer Call(std::int32_t code, const std::u16string& value = u"") {
    data_.Reset(kBufferSize);
    std::memcpy(data_.data(), value.data(), value.size() * 2);
    static_cast<char16_t*>(message_.data())[0] = 0;
    FakeAnswer answer;
    answer.returned = library_->Call(entry_, code, data_.data(), kBufferSize, message_.data(), answer.result,
                                     answer.fault);
    answer.data = static_cast<const char16_t*>(data_.data());
    answer.message = static_cast<const char16_t*>(message_.data());
    return answer;
  }

  // One call of the 8-bit entry point `entry` with `value`; the answer.
  std::string CallAnsi(const char* entry, std::int32_t code, const std::string& value) {
    data_.Reset(kBufferSize);
    std::memcpy(data_.data(), value.data(), value.size());
    static_cast<char*>(message_.data())[0] = 0;
    std::int32_t result = -1;
    CallFault fault;
    EXPECT_TRUE(library_->Call(reinterpret_cast<EntryPoint>(library_->Bind(entry)), code, data_.data(), kBufferSize,
                               message_.data(), result, fault))
        << fault.text;
    return static_cast<const char*>(data_.data());
  }

  IEngineLibrary& library() { return *library_; }
  GuardedBuffer& data() { return data_; }

 private:
  std::unique_ptr<IEngineLibrary> library_;
  EntryPoint entry_ = nullptr;
  GuardedBuffer data_{kBufferSize};
  GuardedBuffer message_{kBufferSize};
};

// ASCII text as UTF-16, one code unit per byte.
inline std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace vx::dynlib::test
