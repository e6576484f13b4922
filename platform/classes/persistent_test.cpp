#include "platform/classes/persistent.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// A class that takes values from its own kind only.
class TNumber : public TPersistent {
 public:
  int Value = 0;
  void Assign(const TPersistent* Source) override {
    if (auto* number = dynamic_cast<const TNumber*>(Source)) {
      Value = number->Value;
      return;
    }
    TPersistent::Assign(Source);
  }
};

// A class that knows how to fill a TNumber, but not the other way round.
class TText : public TPersistent {
 public:
  int Length = 0;

 protected:
  void AssignTo(TPersistent* Dest) const override {
    if (auto* number = dynamic_cast<TNumber*>(Dest)) {
      number->Value = Length;
      return;
    }
    TPersistent::AssignTo(Dest);
  }
};

namespace inner {
class TPlain : public TPersistent {};
}  // namespace inner

std::string assign_error(TPersistent& dest, const TPersistent* source) {
  try {
    dest.Assign(source);
  } catch (const EConvertError& e) {
    return u8(e.Message());
  }
  return "no error";
}

TEST(Persistent, AssignGoesToTheTargetThenToTheSourcesAssignTo) {
  TNumber a, b;
  b.Value = 7;
  a.Assign(&b);
  EXPECT_EQ(a.Value, 7);

  TText text;
  text.Length = 4;
  a.Assign(&text);  // TNumber does not know TText; TText::AssignTo does it
  EXPECT_EQ(a.Value, 4);
}

TEST(Persistent, AssignWithoutAWayRaisesTheConversionError) {
  TText text;
  TNumber number;
  inner::TPlain plain;
  EXPECT_EQ(assign_error(text, &number), "Cannot assign a TNumber to a TText");
  EXPECT_EQ(assign_error(number, &plain), "Cannot assign a TPlain to a TNumber");
  EXPECT_EQ(assign_error(plain, nullptr), "Cannot assign a nil to a TPlain");
}

}  // namespace
