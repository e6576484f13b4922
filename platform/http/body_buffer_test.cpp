#include "platform/http/body_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/body_mapping.h"

namespace vx::http_server_internal {
namespace {

// The body's address space follows what it holds, however it grows: never
// less than the capacity, never more than twice it (and never more than
// the longest body), from a single byte on. The bytes already in survive
// every growth, and the capacity is taken only in steps.
TEST(BodyBuffer, ItsMappingGrowsWithTheBody) {
  constexpr uint64_t kMost = uint64_t {1} << 30;
  struct Case {
    const char* name;
    std::vector<size_t> chunks;
  };
  const Case cases[] = {
      {"one byte", {1}},
      {"one byte at a time over a step", std::vector<size_t>(BodyBuffer::kStep + 3, 1)},
      {"chunks of a step and a byte", std::vector<size_t>(40, BodyBuffer::kStep + 1)},
      {"small, then one large", {5, 7, 3 << 20}},
  };
  for (const Case& c : cases) {
    BodyBuffer buffer(kMost);
    std::string expected;
    for (size_t chunk : c.chunks) {
      ASSERT_TRUE(buffer.grow(buffer.size() + chunk)) << c.name;
      std::string data(chunk, static_cast<char>('a' + expected.size() % 26));
      buffer.append(data.data(), data.size());
      expected += data;
      ASSERT_EQ(buffer.capacity(), BodyBuffer::capacity_for(expected.size())) << c.name;
      ASSERT_GE(buffer.mapped(), buffer.capacity()) << c.name;
      ASSERT_LE(buffer.mapped(), 2 * buffer.capacity()) << c.name << " after " << expected.size() << " bytes";
    }
    EXPECT_TRUE(buffer.take() == expected) << c.name;
    EXPECT_EQ(buffer.mapped(), 0u) << c.name;
  }
  // The longest body bounds the mapping too.
  BodyBuffer small(3 * BodyBuffer::kStep);
  ASSERT_TRUE(small.grow(2 * BodyBuffer::kStep));
  ASSERT_TRUE(small.grow(2 * BodyBuffer::kStep + 1));
  EXPECT_EQ(small.mapped(), 3 * BodyBuffer::kStep);
  EXPECT_FALSE(small.grow(3 * BodyBuffer::kStep + 1));
  EXPECT_EQ(small.capacity(), 3 * BodyBuffer::kStep);
}

// Address space that cannot be had leaves the buffer as it was: grow says
// false, the body already in stays, and a later growth may succeed.
TEST(BodyBuffer, AGrowthWithoutAddressSpaceFailsAndKeepsTheBody) {
  BodyMapping refusing = system_body_mapping();
  refusing.remap = [](void*, size_t, size_t) -> void* { return nullptr; };
  BodyBuffer buffer(uint64_t {1} << 30);
  ASSERT_TRUE(buffer.grow(10));
  buffer.append("0123456789", 10);
  {
    ProcessSetting<BodyMapping>::Scoped no_growth(body_mapping_setting(), refusing);
    EXPECT_FALSE(buffer.grow(4 * BodyBuffer::kStep));
    EXPECT_EQ(buffer.capacity(), BodyBuffer::kStep);
    refusing.map = [](size_t) -> void* { return nullptr; };
    body_mapping_setting().set(refusing);
    BodyBuffer fresh(uint64_t {1} << 30);
    EXPECT_FALSE(fresh.grow(1));
    EXPECT_EQ(fresh.capacity(), 0u);
  }
  ASSERT_TRUE(buffer.grow(4 * BodyBuffer::kStep));
  EXPECT_EQ(buffer.take(), "0123456789");
}

}  // namespace
}  // namespace vx::http_server_internal
