/*
 * Tests the BSON value types through their public interface, comparing results with literal
 * values, JSON text or expected exceptions. The value tests run tables of samples through the
 * strict and the lenient getters. The document and array tests change one object step by step and
 * check positions, look-ups and earlier copies after the changes, so the order of their statements
 * matters. The last tests cover ObjectId text and the conversion of date-times between UTC and
 * local time. Each test builds its own data, so none depends on another having run.
 */
#include "platform/bson/bson_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/datetime/scoped_time_zone.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// Runs one sample of each kind through all eleven strict getters. Null has no getter of its own,
// so its sample must make every one of them raise.
TEST(TgoBsonValue, KindsAndStrictGetters) {
  TgoBsonDocument doc;
  doc.Add(u"x", 1);
  const TgoBsonValue values[] = {TgoBsonValue(),
                                 TgoBsonValue(true),
                                 TgoBsonValue(int32_t{7}),
                                 TgoBsonValue(int64_t{7}),
                                 TgoBsonValue(2.5),
                                 TgoBsonValue(u"text"),
                                 TgoBsonValue(doc),
                                 TgoBsonValue(TgoBsonArray{1, 2}),
                                 TgoBsonValue(TgoBsonBinaryData("\x01\x02", 0x80)),
                                 TgoBsonValue(TgoObjectId()),
                                 TgoBsonValue(TgoBsonDateTime(int64_t{1000})),
                                 TgoBsonValue(TgoBsonTimestamp(5, 6))};
  // Runs parallel to values: entry i is the kind expected of values[i], so a new sample needs its
  // kind at the same place. The checks after the loop also pick samples by position, 8 for the
  // binary and 11 for the timestamp.
  const TgoBsonType kinds[] = {TgoBsonType::Null,     TgoBsonType::Boolean,  TgoBsonType::Int32,
                               TgoBsonType::Int64,    TgoBsonType::Double,   TgoBsonType::String,
                               TgoBsonType::Document, TgoBsonType::Array,    TgoBsonType::Binary,
                               TgoBsonType::ObjectId, TgoBsonType::DateTime, TgoBsonType::Timestamp};
  for (size_t i = 0; i < std::size(values); ++i) {
    const TgoBsonValue& v = values[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(v.BsonType(), kinds[i]);
    // Every strict getter raises for every kind but its own.
    auto raises = [&](auto get, TgoBsonType own, const char* name) {
      if (v.BsonType() == own) {
        EXPECT_NO_THROW(get());
      } else {
        // A try block instead of EXPECT_THROW, because the message is compared too: it must name
        // the getter that was called, as in "Invalid cast (TgoBsonValue.AsInt64)".
        try {
          get();
          ADD_FAILURE() << name << " did not raise";
        } catch (const EInvalidCast& e) {
          EXPECT_EQ(std::string(e.what()), std::string("Invalid cast (TgoBsonValue.") + name + ")");
        }
      }
    };
    raises([&] { v.AsBoolean(); }, TgoBsonType::Boolean, "AsBoolean");
    raises([&] { v.AsInteger(); }, TgoBsonType::Int32, "AsInteger");
    raises([&] { v.AsInt64(); }, TgoBsonType::Int64, "AsInt64");
    raises([&] { v.AsDouble(); }, TgoBsonType::Double, "AsDouble");
    raises([&] { v.AsString(); }, TgoBsonType::String, "AsString");
    raises([&] { v.AsBsonDocument(); }, TgoBsonType::Document, "AsBsonDocument");
    raises([&] { v.AsBsonArray(); }, TgoBsonType::Array, "AsBsonArray");
    raises([&] { v.AsBsonBinaryData(); }, TgoBsonType::Binary, "AsBsonBinaryData");
    raises([&] { v.AsObjectId(); }, TgoBsonType::ObjectId, "AsObjectId");
    raises([&] { v.AsBsonDateTime(); }, TgoBsonType::DateTime, "AsBsonDateTime");
    raises([&] { v.AsBsonTimestamp(); }, TgoBsonType::Timestamp, "AsBsonTimestamp");
  }
  EXPECT_EQ(values[8].AsBsonBinaryData().AsBytes(), "\x01\x02");
  EXPECT_EQ(values[8].AsBsonBinaryData().SubType(), 0x80);
  EXPECT_EQ(values[11].AsBsonTimestamp().Timestamp(), 5);
  EXPECT_EQ(values[11].AsBsonTimestamp().Increment(), 6);
  // The negative half must not spread into the other: -1 becomes 0xFFFFFFFF in the upper 32 bits,
  // and the increment 2 stays alone in the lower ones.
  EXPECT_EQ(TgoBsonTimestamp(-1, 2).Value(), 0xFFFFFFFF00000002ull);
}

TEST(TgoBsonValue, LenientConversions) {
  // One input with the result expected from each lenient conversion. The defaults passed are
  // chosen to stand out: no sample converts to -9 or to the text "D", so these in a row mean that
  // the default came back.
  struct Case {
    TgoBsonValue value;
    std::u16string text;  // ToString(u"D")
    int32_t integer;      // ToInteger(-9)
    int64_t int64;        // ToInt64(-9)
    double dbl;           // ToDouble(-9)
    bool boolean;         // ToBoolean(true) for values without a Boolean form
  };
  TgoBsonDocument doc;
  const Case cases[] = {
      {TgoBsonValue(u"abc"), u"abc", -9, -9, -9, true},
      {TgoBsonValue(u" 42 "), u" 42 ", 42, 42, 42, true},
      {TgoBsonValue(u"12.75"), u"12.75", 12, 12, 12.75, true},
      {TgoBsonValue(u"-3e2"), u"-3e2", -300, -300, -300, true},
      {TgoBsonValue(u"12abc"), u"12abc", -9, -9, -9, true},
      {TgoBsonValue(u"FALSE"), u"FALSE", -9, -9, -9, false},
      {TgoBsonValue(u"0"), u"0", 0, 0, 0, false},
      {TgoBsonValue(u"5000000000"), u"5000000000", -9, 5000000000, 5e9, true},
      {TgoBsonValue(u""), u"", -9, -9, -9, true},
      {TgoBsonValue(int32_t{-5}), u"-5", -5, -5, -5, true},
      {TgoBsonValue(int64_t{1} << 40), u"1099511627776", -9, int64_t{1} << 40, 1099511627776.0, true},
      {TgoBsonValue(2.75), u"2.75", 2, 2, 2.75, true},
      {TgoBsonValue(-2.75), u"-2.75", -2, -2, -2.75, true},
      {TgoBsonValue(3.0), u"3.0", 3, 3, 3, true},
      {TgoBsonValue(1e300), u"1e+300", -9, -9, 1e300, true},
      {TgoBsonValue(std::nan("")), u"NaN", -9, -9, std::nan(""), true},
      {TgoBsonValue(true), u"true", 1, 1, 1, true},
      {TgoBsonValue(false), u"false", 0, 0, 0, false},
      {TgoBsonValue(), u"null", -9, -9, -9, true},
      {TgoBsonValue(doc), u"D", -9, -9, -9, true},
      {TgoBsonValue(TgoBsonArray()), u"D", -9, -9, -9, true},
      {TgoBsonValue(TgoBsonDateTime(int64_t{5})), u"D", -9, -9, -9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.value.ToJson()));
    EXPECT_EQ(c.value.ToString(u"D"), c.text);
    EXPECT_EQ(c.value.ToInteger(-9), c.integer);
    EXPECT_EQ(c.value.ToInt64(-9), c.int64);
    // NaN compares unequal even to itself, so EXPECT_EQ would fail on the correct result.
    if (std::isnan(c.dbl))
      EXPECT_TRUE(std::isnan(c.value.ToDouble(-9)));
    else
      EXPECT_EQ(c.value.ToDouble(-9), c.dbl);
    EXPECT_EQ(c.value.ToBoolean(true), c.boolean);
  }
  // The table passes true as the default, so a true there could be either the converted value or
  // the default. With false as the default, true can only come from the value itself.
  EXPECT_TRUE(TgoBsonValue(u"true").ToBoolean(false));
  EXPECT_TRUE(TgoBsonValue(0.5).ToBoolean(false));
  EXPECT_EQ(TgoBsonValue(TgoObjectId::Parse(u"0123456789ABCDEF01234567")).ToString(),
            u"0123456789abcdef01234567");
}

TEST(TgoBsonDocument, KeepsInsertionOrderAndCase) {
  TgoBsonDocument d;
  d.Add(u"b", 1).Add(u"a", 2).Add(u"B", 3);
  ASSERT_EQ(d.Count(), 3);
  EXPECT_EQ(d.Elements(0).Name, u"b");
  EXPECT_EQ(d.Elements(1).Name, u"a");
  EXPECT_EQ(d.Elements(2).Name, u"B");
  EXPECT_EQ(d[u"B"].AsInteger(), 3);
  EXPECT_EQ(d.IndexOfName(u"A"), -1);
  // Reading a missing name through the non-const operator gives null and adds nothing; only an
  // assignment to the result changes the document.
  EXPECT_TRUE(d[u"A"].IsNull());
  EXPECT_EQ(d.Get(u"A", TgoBsonValue(u"def")).AsString(), u"def");
  EXPECT_THROW(d.Elements(3), EListError);
  EXPECT_THROW(d.Elements(-1), EListError);
}

TEST(TgoBsonDocument, DuplicateNamesAddAppendsLookupFindsFirst) {
  // Small documents search the list, large ones an index: both must agree.
  for (int filler : {0, 40}) {
    // With 0 fillers the document stays below index_threshold (16) throughout; with 40 it is past
    // it before the first "A" is added.
    SCOPED_TRACE(filler);
    TgoBsonDocument d;
    // Makes distinct three-character names, "fA0" for 0, "fZ0" for 25 and "fA1" for 26, so no
    // filler can be taken for the one-letter names below.
    for (int i = 0; i < filler; ++i) d.Add(u"f" + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i / 26), i);
    d.Add(u"A", 1);
    d.Add(u"B", 2);
    d.Add(u"A", 3);
    EXPECT_EQ(d.Count(), filler + 3);
    EXPECT_EQ(d[u"A"].AsInteger(), 1);
    d[u"A"] = 10;  // sets the first
    d[u"C"] = 4;   // appends
    EXPECT_EQ(d.Count(), filler + 4);
    // Counted from filler, the order is now A, B, A, C: the assignment changed the first "A" in
    // place and left the one at filler + 2 alone.
    EXPECT_EQ(d.Values(filler).AsInteger(), 10);
    EXPECT_EQ(d.Values(filler + 2).AsInteger(), 3);
    EXPECT_EQ(d.Elements(filler + 3).Name, u"C");
    d.Delete(filler);  // the first "A" goes; the second is found now
    EXPECT_EQ(d[u"A"].AsInteger(), 3);
    // The deletion moved every later element down by one, so "C" went from filler + 3 to filler +
    // 2. A name index still holding the old positions would fail here.
    EXPECT_EQ(d.IndexOfName(u"C"), filler + 2);
    TgoBsonValue v;
    EXPECT_TRUE(d.TryGetValue(u"B", v));
    EXPECT_EQ(v.AsInteger(), 2);
    EXPECT_FALSE(d.TryGetValue(u"Z", v));
  }
}

TEST(TgoBsonDocument, CopiesAreIndependent) {
  TgoBsonDocument inner;
  inner.Add(u"x", 1);
  TgoBsonDocument outer;
  outer.Add(u"inner", inner);
  inner.Add(u"y", 2);  // after adding: the stored copy keeps one member
  EXPECT_EQ(outer[u"inner"].AsBsonDocument().Count(), 1);

  // The copy shares its content with outer until the assignment below, which must give copy its
  // own content first.
  TgoBsonDocument copy = outer;
  copy[u"inner"] = 5;
  EXPECT_TRUE(outer[u"inner"].IsBsonDocument());

  TgoBsonDocument from_value = outer[u"inner"].AsBsonDocument();
  from_value.Add(u"z", 3);
  EXPECT_EQ(outer[u"inner"].AsBsonDocument().Count(), 1);

  outer.Add(u"self", outer);  // no cycle: the member holds the earlier state
  // The argument shares outer's own data while outer is being changed, so the append has to go to
  // a fresh copy; otherwise the document would contain itself and writing it as JSON would not
  // end.
  EXPECT_EQ(outer.Count(), 2);
  EXPECT_EQ(outer[u"self"].AsBsonDocument().Count(), 1);
  EXPECT_EQ(outer.ToJsonUtf8(), "{ \"inner\" : { \"x\" : 1 }, \"self\" : { \"inner\" : { \"x\" : 1 } } }");

  // An array added and then cleared, as the registry export does with a run.
  TgoBsonArray run{1, 2};
  TgoBsonDocument d;
  d.Add(u"L", run);
  run.Clear();
  run.Add(3);
  d.Add(u"L", run);
  EXPECT_EQ(d.ToJsonUtf8(), "{ \"L\" : [1, 2], \"L\" : [3] }");
}

TEST(TgoBsonArray, ItemsAndBounds) {
  TgoBsonArray a{1, u"two", 3.0};
  TgoBsonArray b = a;
  b.SetItem(0, false);
  b.Delete(1);
  EXPECT_EQ(a.ToJsonUtf8(), "[1, \"two\", 3.0]");
  EXPECT_EQ(b.ToJsonUtf8(), "[false, 3.0]");
  EXPECT_THROW(a[3], EListError);
  EXPECT_THROW(b.SetItem(-1, 1), EListError);
  EXPECT_FALSE(a == b);
  // The parentheses around the braces are needed: the preprocessor does not treat braces as
  // grouping, so the bare commas would split the macro's argument.
  EXPECT_TRUE(a == TgoBsonArray({1, u"two", 3.0}));
}

TEST(TgoObjectId, TextForm) {
  const TgoObjectId id = TgoObjectId::Parse(u"5F3A0000000000000000ABCD");
  EXPECT_EQ(id.ToString(), u"5f3a0000000000000000abcd");
  EXPECT_EQ(id.ToByteArray()[0], 0x5F);
  EXPECT_EQ(TgoObjectId().ToString(), u"000000000000000000000000");
  TgoObjectId out;
  // Each text breaks one rule: empty, 23 digits, 25 digits, and 24 characters ending in "g", which
  // is not a hexadecimal digit.
  for (std::u16string bad : {u"", u"5f3a0000000000000000abc", u"5f3a0000000000000000abcde", u"5f3a0000000000000000abcg"})
    EXPECT_FALSE(TgoObjectId::TryParse(bad, out)) << u8(bad);
  EXPECT_THROW(TgoObjectId::Parse(u"xyz"), EConvertError);
}

TEST(TgoBsonDateTime, UtcAndLocalDateTimes) {
  // Local conversions use the process's time zone, so it is fixed before any of them. Berlin is
  // two hours ahead of UTC in July and one hour ahead in January, which lets the test catch a
  // constant offset.
  vx::ScopedTimeZone tz("Europe/Berlin");
  const TDateTime summer_noon = EncodeDateTime(2024, 7, 1, 12, 0, 0, 250);
  const TgoBsonDateTime utc(summer_noon, true);
  EXPECT_EQ(utc.MillisecondsSinceEpoch(), 1719835200250);
  EXPECT_EQ(utc.ToUniversalTime(), summer_noon);
  EXPECT_EQ(utc.ToLocalTime(), EncodeDateTime(2024, 7, 1, 14, 0, 0, 250));
  const TgoBsonDateTime local(summer_noon, false);
  // Noon in Berlin in July is 10:00 UTC, so the instant lies 2 * 3600000 ms before the one made
  // from noon UTC.
  EXPECT_EQ(local.MillisecondsSinceEpoch(), 1719835200250 - 2 * 3600000);
  EXPECT_EQ(local.ToLocalTime(), summer_noon);
  const TgoBsonValue v(TgoBsonDateTime(EncodeDateTime(2024, 1, 1, 0, 0, 0, 0), true));
  EXPECT_EQ(v.ToUniversalTime(), EncodeDateTime(2024, 1, 1, 0, 0, 0, 0));
  EXPECT_EQ(v.ToLocalTime(), EncodeDateTime(2024, 1, 1, 1, 0, 0, 0));
  EXPECT_THROW(TgoBsonValue(1).ToLocalTime(), EInvalidCast);
  // Before 1970 and far out of the calendar's range: no crash, exact ms.
  EXPECT_EQ(TgoBsonDateTime(EncodeDateTime(1899, 12, 30, 0, 0, 0, 1), true).MillisecondsSinceEpoch(),
            -2209161600000 + 1);
  // The largest count lies hundreds of millions of years ahead, so only the absence of an
  // exception is checked, not the date that comes back.
  EXPECT_NO_THROW(TgoBsonDateTime(std::numeric_limits<int64_t>::max()).ToUniversalTime());
}

}  // namespace
