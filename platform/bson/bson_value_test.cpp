#include "platform/bson/bson_value.h"

#include <gtest/gtest.h>

TEST(TgoBsonDocument, Smoke) {
  TgoBsonDocument d;
  d.Add(u"a", 1);
  EXPECT_EQ(d.ToJsonUtf8(), "{ \"a\" : 1 }");
}
