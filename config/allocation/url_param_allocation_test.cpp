// The memory the parse of a URL parameter list holds at its peak, against
// what vx::url_param_parse_bytes counts for it before the parse (the count
// a server takes from its body budget): for every shape of list, the
// count is at least the peak. A program of its own: it replaces the global
// operator new to measure the allocations of this thread.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "config/request_params.h"
#include "runtime/key_ring.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/url_param_check.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_cipher.h"

namespace {

// The heap this thread holds while it measures, and the most it held.
thread_local bool measuring = false;
thread_local int64_t in_use = 0;
thread_local int64_t peak = 0;

void count_allocation(void* p) {
  if (!measuring || p == nullptr) return;
  in_use += static_cast<int64_t>(::malloc_usable_size(p));
  peak = std::max(peak, in_use);
}

void count_release(void* p) {
  if (measuring && p != nullptr) in_use -= static_cast<int64_t>(::malloc_usable_size(p));
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  count_allocation(p);
  return p;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept {
  count_release(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

struct Measure {
  uint64_t counted = 0;  // what the check counted for the texts it saw
  int64_t peak = 0;      // the most the parse held at once
  size_t params = 0;
};

// Parses `text` as the HTTP interface does; the check's own work is not
// measured.
Measure measure_parse(const std::string& text) {
  Measure measure;
  const vx::UrlParamTextCheck check = [&](std::string_view piece, bool) {
    measuring = false;
    measure.counted += vx::url_param_parse_bytes(piece);
    measuring = true;
  };
  in_use = 0;
  peak = 0;
  measuring = true;
  {
    TvxEncoding encoding = vxENC_None;
    const TvxUrlParams params = ParseUrlParamsChecked(text, encoding, check);
    measure.params = params.size();
  }
  measuring = false;
  measure.peak = peak;
  return measure;
}

std::string repeated(const std::string& unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

class UrlParamAllocation : public vx::test::KeyRingTest {};

TEST_F(UrlParamAllocation, TheCountCoversThePeakOfTheParse) {
  (void)vx::key_ring();  // read before the measurements
  std::vector<std::u16string> list;
  for (int i = 0; i < 2000; ++i) list.push_back(u"parameter" + vx::utf8_to_utf16(std::to_string(i)) + u"=value");
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"a& repeated", repeated("a&", 200000)},
      {"empty pieces", std::string(200000, '&')},
      {"one long value", "v=" + std::string(1 << 20, 'x')},
      {"one long name", std::string(1 << 20, 'n') + "=1"},
      {"one long percent-encoded value", "v=" + repeated("%C3%A4", 100000)},
      {"one long value of blanks", "v=" + repeated("+", 1 << 20)},
      {"many distinct names", TvxCipher::EncodeUrlParams(list, vxCIPHENC_None)},
      {"names of eight bytes", repeated("abcdefgh&", 100000)},
      {"a base64 list", TvxCipher::EncodeUrlParams(list, vxCIPHENC_Base64)},
      {"a strong list", TvxCipher::EncodeUrlParams(list, vxCIPHENC_Strong)},
      {"a dcw value", "encoding=dcw&v=" + std::string(1 << 20, 'A')},
      {"an enciphered list", TvxCipher::EncodeUrlParams(list, vxCIPHENC_Mega)},
      {"an enciphered long value", TvxCipher::EncodeUrlParams({u"v=" + std::u16string(1 << 18, u'x')},
                                                              vxCIPHENC_Internal)},
  };
  for (const Case& c : cases) {
    const Measure measure = measure_parse(c.text);
    EXPECT_GT(measure.params, 0u) << c.what;
    EXPECT_GE(static_cast<int64_t>(measure.counted), measure.peak)
        << c.what << ": " << c.text.size() << " bytes of text, " << measure.params << " parameters";
  }
}

}  // namespace
