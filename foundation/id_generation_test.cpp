#include "foundation/id_generation_internal.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace {

bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

TEST(CreateId, ThirtyTwoUpperHexDigitsUniqueOverManyCalls) {
  std::unordered_set<std::string> seen;
  seen.reserve(100000);
  for (int i = 0; i < 100000; ++i) {
    std::string id = vx::create_id();
    ASSERT_EQ(id.size(), 32u) << id;
    for (char c : id) ASSERT_TRUE(is_upper_hex(c)) << id;
    ASSERT_TRUE(seen.insert(id).second) << "repeated id " << id;
  }
}

TEST(CreateGuidStr, BracesDashesAndUpperHexDigits) {
  std::string a = vx::create_guid_str();
  ASSERT_EQ(a.size(), 38u) << a;
  EXPECT_EQ(a.front(), '{') << a;
  EXPECT_EQ(a.back(), '}') << a;
  for (size_t i = 1; i < 37; ++i) {
    // 1-based positions 10, 15, 20 and 25 hold the dashes.
    if (i == 9 || i == 14 || i == 19 || i == 24)
      EXPECT_EQ(a[i], '-') << a;
    else
      EXPECT_TRUE(is_upper_hex(a[i])) << a;
  }
  EXPECT_EQ(a[15], '4') << "version 4 GUID expected: " << a;
  EXPECT_NE(a, vx::create_guid_str());
}

}  // namespace
