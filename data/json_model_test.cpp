#include <gtest/gtest.h>

#include "data/json_containers.h"

TEST(JsonModel, Smoke) {
  TJSONObject o;
  o.AddPair(u"a", new TJSONNumber(1));
  EXPECT_EQ(o.ToString(), u"{\"a\":1}");
}
