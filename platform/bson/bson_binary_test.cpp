/*
 * Checks the binary form of documents from both sides: what ToBson writes, and how Load and
 * TryLoad treat good, malformed and damaged bytes. One sample document with a value of each kind
 * serves the round trip and is also the base for the damage tests. Byte strings are built with
 * explicit lengths, because they contain 0 bytes that would otherwise end them early.
 */
#include <gtest/gtest.h>

#include <limits>
#include <cstring>
#include <random>

#include "platform/bson/bson_print_test_util.h"
#include "platform/bson/bson_value.h"

namespace {

// Values are picked at the edges: a string with a 0 inside, the smallest int64, a date before the
// epoch, a subtype above 0x7f, names and text outside ASCII, and nesting in both documents and
// arrays.
TgoBsonDocument every_kind() {
  TgoBsonDocument inner;
  inner.Add(u"x", u"\u00fcber \U0001F600").Add(u"x", 2);  // duplicate names survive
  TgoBsonDocument d;
  d.Add(u"null", TgoBsonValue())
      .Add(u"t", true)
      .Add(u"f", false)
      .Add(u"i32", int32_t{-7})
      .Add(u"i64", std::numeric_limits<int64_t>::min())
      .Add(u"dbl", -0.1)
      .Add(u"str", std::u16string(u"a\0b", 3))
      .Add(u"empty", u"")
      .Add(u"doc", inner)
      .Add(u"arr", TgoBsonArray{1, u"two", TgoBsonArray{3.5}, inner})
      .Add(u"bin", TgoBsonBinaryData(std::string("\x00\xff", 2), 0x80))
      .Add(u"oid", TgoObjectId::Parse(u"5f3a0000000000000000abcd"))
      .Add(u"date", TgoBsonDateTime(int64_t{-1}))
      .Add(u"ts", TgoBsonTimestamp(1700000000, 3))
      .Add(u"\u00e9", 1);
  return d;
}

TEST(Bson, RoundTripOfEveryKind) {
  const TgoBsonDocument d = every_kind();
  EXPECT_EQ(TgoBsonDocument::Load(d.ToBson()), d);
  EXPECT_EQ(TgoBsonDocument::Load(TgoBsonDocument().ToBson()).Count(), 0);
}

TEST(Bson, KnownBytes) {
  TgoBsonDocument d;
  d.Add(u"a", 1).Add(u"b", TgoBsonArray{true});
  // The 24 bytes are 4 for the size, 7 for the int32 element, 12 for the array element and the
  // closing 0. The array itself takes 9: size 4, type 1, name "0" with its 0, the boolean and the
  // closing 0. The literals are split so that a hex escape does not swallow the letter after it.
  const std::string expected("\x18\x00\x00\x00"
                             "\x10" "a\x00" "\x01\x00\x00\x00"
                             "\x04" "b\x00" "\x09\x00\x00\x00" "\x08" "0\x00" "\x01" "\x00"
                             "\x00",
                             24);
  EXPECT_EQ(d.ToBson(), expected);
  EXPECT_EQ(TgoBsonDocument().ToBson(), std::string("\x05\x00\x00\x00\x00", 5));
}

TEST(Bson, NameWithNullCharacterIsNotWritten) {
  TgoBsonDocument d;
  d.Add(std::u16string(u"a\0b", 3), 1);
  // The name is accepted by Add and refused when the document is written.
  EXPECT_THROW(d.ToBson(), Exception);
}

TEST(Bson, MalformedInputRaises) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", std::string()},
      {"size below 5", std::string("\x04\x00\x00\x00\x00", 5)},
      {"size beyond the data", std::string("\x06\x00\x00\x00\x00", 5)},
      {"negative size", std::string("\xff\xff\xff\xff\x00", 5)},
      {"no closing 0", std::string("\x05\x00\x00\x00\x01", 5)},
      {"trailing bytes", std::string("\x05\x00\x00\x00\x00\x00", 6)},
      {"name without end", std::string("\x07\x00\x00\x00\x0a" "a\x00", 7)},
      {"int32 cut short", std::string("\x0a\x00\x00\x00\x10" "a\x00\x01\x00\x00", 10)},
      {"boolean 2", std::string("\x09\x00\x00\x00\x08" "a\x00\x02\x00", 9)},
      {"string length 0", std::string("\x0d\x00\x00\x00\x02" "a\x00\x00\x00\x00\x00\x00\x00", 13)},
      {"string length too long", std::string("\x0e\x00\x00\x00\x02" "a\x00\x10\x00\x00\x00" "b\x00\x00", 14)},
      {"string without its 0", std::string("\x0e\x00\x00\x00\x02" "a\x00\x02\x00\x00\x00" "bc\x00", 14)},
      {"embedded document beyond its parent",
       std::string("\x0d\x00\x00\x00\x03" "a\x00\x09\x00\x00\x00\x00\x00", 13)},
      {"binary length negative", std::string("\x0e\x00\x00\x00\x05" "a\x00\xff\xff\xff\xff\x00\x00", 14)},
      {"decimal128 kind", std::string("\x18\x00\x00\x00\x13" "a\x00" "0123456789abcdef\x00", 24)},
      {"undefined kind", std::string("\x08\x00\x00\x00\x06" "a\x00\x00", 8)},
  };
  // Both entry points run on each case: TryLoad must turn the error into false, and Load must
  // raise exactly the parser's error type.
  for (const Case& c : cases) {
    TgoBsonDocument d;
    EXPECT_FALSE(TgoBsonDocument::TryLoad(c.bytes, d)) << c.what;
    EXPECT_THROW(TgoBsonDocument::Load(c.bytes), EgoJsonParserError) << c.what;
  }
}

TEST(Bson, DamagedDocumentsNeverCrash) {
  const std::string good = every_kind().ToBson();
  TgoBsonDocument d;
  // Every truncation fails.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(TgoBsonDocument::TryLoad(std::string_view(good.data(), n), d)) << n;
  // Every byte changed to a few values either loads or raises (ASan checks
  // that no read leaves the buffer).
  for (size_t i = 0; i < good.size(); ++i) {
    for (unsigned char b : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
      std::string bad = good;
      bad[i] = static_cast<char>(b);
      // The result is ignored on purpose, since a changed byte may still give a valid document,
      // for instance inside a number.
      TgoBsonDocument::TryLoad(bad, d);
    }
  }
  // The fixed seed gives the same junk on every run, so a failure can be repeated.
  std::mt19937 rng(42);
  for (int i = 0; i < 2000; ++i) {
    std::string junk(4 + rng() % 60, '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    // A matching size and a closing 0 get the junk past the outer bounds check, so that the random
    // bytes reach the element reader.
    const auto size = static_cast<uint32_t>(junk.size());
    std::memcpy(junk.data(), &size, 4);
    junk.back() = '\0';
    TgoBsonDocument::TryLoad(junk, d);
  }
}

TEST(Bson, NestingLimit) {
  auto nested = [](int depth) {
    TgoBsonDocument d;
    d.Add(u"k", 1);
    // Starts at 1 because `d` is already one level deep; each pass wraps it once more. The two
    // checks below thus sit exactly on the limit and one level past it.
    for (int i = 1; i < depth; ++i) {
      TgoBsonDocument outer;
      outer.Add(u"k", d);
      d = outer;
    }
    return d.ToBson();
  };
  EXPECT_NO_THROW(TgoBsonDocument::Load(nested(vx::bson_max_depth)));
  EXPECT_THROW(TgoBsonDocument::Load(nested(vx::bson_max_depth + 1)), EgoJsonParserError);
}

}  // namespace
