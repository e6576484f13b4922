/*
 * Pins down the visible behaviour of the 8-bit string list through its public calls: growth, error
 * texts, sorting, delimited and line text, name/value lookup, events, the adapter, conversion and
 * raw files. Tests build a list, drive it, then compare its contents through items() or its
 * failures through message_of(). Several tests loop over a table of cases with a fresh list for
 * each case, so no settings carry over. Inputs with an embedded 0 byte are built with an explicit
 * length, since a plain literal would end there.
 */
#include "foundation/ansi_string_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/classes/classes_errors.h"
#include "platform/classes/string_list.h"

namespace {

using Items = std::vector<std::string>;

Items items(const TAnsiStrings& list) {
  Items out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

// Only EStringListError is turned into text; another exception type escapes and fails the calling
// test.
std::string message_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const EStringListError& e) {
    return e.what();
  }
  return "(no error)";
}

// Capacity is recorded only when it changes. Up to 76 the later steps add 16, then a quarter
// rounded down: 76 + 19 = 95, 95 + 23 = 118, 118 + 29 = 147.
TEST(AnsiStringList, CapacityGrowsFourEightTwelveThenByQuarters) {
  TAnsiStringList list;
  std::vector<int32_t> seen;
  for (int i = 0; i < 147; ++i) {
    list.Add("x");
    if (seen.empty() || seen.back() != list.Capacity()) seen.push_back(list.Capacity());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147}));
}

TEST(AnsiStringList, ErrorTextsAreTheListsOwn) {
  TAnsiStringList list;
  list.Add("a");
  // The literal is split after \xBC because the following "be" are hex digits and would be read as
  // part of the escape.
  EXPECT_EQ(message_of([&] { list.Get(5); }), "Listenindex \xC3\xBC" "berschreitet das Maximum (5)");
  EXPECT_EQ(message_of([&] { list.Insert(-1, "x"); }), "Listenindex \xC3\xBC" "berschreitet das Maximum (-1)");
  list.SetSorted(true);
  EXPECT_EQ(message_of([&] { list.Insert(9, "x"); }),
            "Operation f\xC3\xBCr sortierte Listen nicht zul\xC3\xA4ssig");  // tested before the index
  list.SetDuplicates(dupError);
  // "A" collides with "a" because the sorted lookup ignores case by default; the failed Add leaves
  // the list unchanged.
  EXPECT_EQ(message_of([&] { list.Add("A"); }), "In der Stringliste sind Duplikate nicht erlaubt");
  EXPECT_EQ(items(list), Items{"a"});
}

TEST(AnsiStringList, DuplicateRulesOnSortedList) {
  struct Case {
    TDuplicates duplicates;
    Items expected;
    int32_t index;
  };
  const Case cases[] = {
      {dupIgnore, {"a", "b", "c"}, 1},
      {dupAccept, {"a", "B", "b", "c"}, 1},  // the new one goes before its equals
  };
  for (const Case& c : cases) {
    TAnsiStringList list;
    list.SetDuplicates(c.duplicates);
    // Filled while still unsorted, so SetSorted has to put c, a, b in order before Add searches.
    // With dupIgnore, Add returns the index of the existing "b".
    list.SetCommaText("c,a,b");
    list.SetSorted(true);
    EXPECT_EQ(list.Add("B"), c.index) << c.duplicates;
    EXPECT_EQ(items(list), c.expected) << c.duplicates;
  }
  TAnsiStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupError);
  list.Add("x");
  EXPECT_THROW(list.Add("X"), EStringListError);
  EXPECT_EQ(list.Count(), 1);
}

// A lone empty item is written as a quoted pair so that it differs from an empty list. Spaces,
// control characters, quotes and the delimiter force quoting, and inner quotes are doubled.
TEST(AnsiStringList, DelimitedTextForms) {
  struct Case {
    Items list;
    std::string expected;
  };
  const Case cases[] = {
      {{""}, "\"\""},
      {{}, ""},
      {{"", ""}, ","},
      {{"a b", "q\"q", "c,d", std::string("\x01", 1), "plain"}, "\"a b\",\"q\"\"q\",\"c,d\",\"\x01\",plain"},
      {{std::string("a\0 b", 4)}, std::string("a\0 b", 4)},  // the scan stops at the 0 byte
  };
  for (const Case& c : cases) {
    TAnsiStringList list;
    for (const auto& s : c.list) list.Add(s);
    EXPECT_EQ(list.DelimitedText(), c.expected);
  }
}

// Blanks separate items as well as the delimiter does, and a trailing delimiter yields a final
// empty item. Quoted text keeps its delimiters and blanks, and a doubled quote stands for one.
TEST(AnsiStringList, WritingDelimitedText) {
  struct Case {
    std::string text;
    Items expected;
  };
  const Case cases[] = {
      {"one two", {"one", "two"}},
      {"a;;b", {"a", "", "b"}},
      {"a;", {"a", ""}},
      {"   a", {"a"}},
      {"'x; y';z", {"x; y", "z"}},
      {"'it''s'", {"it's"}},
      {std::string("a;b\0;c", 6), {"a", "b"}},
  };
  for (const Case& c : cases) {
    TAnsiStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    list.SetDelimitedText(c.text);
    EXPECT_EQ(items(list), c.expected) << c.text;
  }
}

TEST(AnsiStringList, CommaTextKeepsOrSetsSeparators) {
  TAnsiStringList list;
  EXPECT_EQ(list.Delimiter(), ',');
  list.SetDelimiter(';');
  list.SetQuoteChar('\'');
  list.Add("a b");
  list.Add("c");
  // Reading CommaText uses comma and double quote for the call and leaves the list's own settings
  // alone; assigning it below replaces them.
  EXPECT_EQ(list.CommaText(), "\"a b\",c");
  EXPECT_EQ(list.Delimiter(), ';');
  EXPECT_EQ(list.QuoteChar(), '\'');
  list.SetCommaText("x,y");
  EXPECT_EQ(list.Delimiter(), ',');
  EXPECT_EQ(list.QuoteChar(), '"');
  EXPECT_EQ(items(list), (Items{"x", "y"}));
}

TEST(AnsiStringList, TextLines) {
  struct Case {
    std::string text;
    Items expected;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {std::string("a\nb\0c\nd", 7), {"a", "b"}},
  };
  for (const Case& c : cases) {
    TAnsiStringList list;
    list.SetText(c.text);
    EXPECT_EQ(items(list), c.expected) << c.text;
  }
  TAnsiStringList list;
  EXPECT_EQ(list.Text(), "");
  list.SetText("x\ny");
  // Each line gets a CR LF on output, the last one included, whatever break was read.
  EXPECT_EQ(list.Text(), "x\r\ny\r\n");
  std::unique_ptr<char[]> buffer = list.GetText();
  EXPECT_STREQ(buffer.get(), "x\r\ny\r\n");
  list.SetText(static_cast<const char*>("p\nq"));
  EXPECT_EQ(items(list), (Items{"p", "q"}));
}

TEST(AnsiStringList, HeaderLinesWithColonSeparator) {
  TAnsiStringList list;
  list.SetNameValueSeparator(':');
  list.SetText("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Time: 10:30\r\n");
  EXPECT_EQ(list.Names(0), "");
  EXPECT_EQ(list.ValueFromIndex(0), "");  // the status line has no value
  EXPECT_EQ(list.Names(1), "Content-Type");
  EXPECT_EQ(list.ValueFromIndex(1), " text/html");
  // Only the first separator splits a line, so the colon inside the time stays in the value.
  EXPECT_EQ(list.ValueFromIndex(2), " 10:30");
  EXPECT_EQ(list.Values("x-time"), " 10:30");
  EXPECT_EQ(list.IndexOfName(""), -1);
  // Assigning an empty value deletes the line, found without regard to case, so three lines become
  // two.
  list.SetValues("X-TIME", "");
  EXPECT_EQ(list.Count(), 2);
}

TEST(AnsiStringList, EventsAndBrackets) {
  TAnsiStringList list;
  int changing = 0, changed = 0;
  list.SetOnChanging([&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    ++changing;
  });
  list.SetOnChange([&](TObject*) { ++changed; });
  // Clearing an already empty list raises no event.
  list.Clear();
  EXPECT_EQ(changing + changed, 0);
  list.SetCommaText("a,b,c");
  // The whole assignment counts as one update although it adds three items.
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  list.Exchange(0, 2);
  list.Move(0, 1);
  EXPECT_EQ(list.CommaText(), "b,c,a");
  EXPECT_EQ(changed, 3);
}

TEST(AnsiStringList, DestructionFiresNothingAndDetachesAdapter) {
  struct Recorder : IStringsAdapter {
    int attached = 0, detached = 0;
    void AttachList(TAnsiStrings&) override { ++attached; }
    void DetachList(TAnsiStrings&) override { ++detached; }
  };
  auto adapter = std::make_shared<Recorder>();
  int changed = 0;
  {
    // The inner scope ends the list's life while the adapter and counter live on to be checked.
    // The item is added before the handler is set, so any count could come only from destruction.
    TAnsiStringList list;
    list.Add("a");
    list.SetStringsAdapter(adapter);
    list.SetOnChange([&](TObject*) { ++changed; });
    EXPECT_EQ(adapter->attached, 1);
  }
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(adapter->detached, 1);
}

TEST(AnsiStringList, ToTStringsConvertsThroughAnsiCodePage) {
  TAnsiStringList list;
  list.Add("\xE4");
  list.Add("b");
  TStringList dest;
  dest.Add(u"keep");
  // The result is 3 because the item already in dest is kept and counted with the two appended.
  EXPECT_EQ(list.toTStrings(dest), 3);
  EXPECT_EQ(dest.Strings(1), u"\u00E4");
}

TEST(AnsiStringList, EqualsComparesBytes) {
  TAnsiStringList a, b;
  a.SetCommaText("x,y");
  b.SetCommaText("x,Y");
  // Equality is case-sensitive, unlike the default sorted lookup and name search.
  EXPECT_FALSE(a.Equals(b));
  b.Put(1, "y");
  EXPECT_TRUE(a.Equals(b));
  EXPECT_TRUE(a.Equals(static_cast<const TObject*>(&b)));
  TStringList other;
  EXPECT_FALSE(a.Equals(static_cast<const TObject*>(&other)));
}

TEST(AnsiStringList, FilesAreRawBytes) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "vx_ansi_list_test";
  std::filesystem::create_directories(dir);
  std::string name = (dir / "raw.txt").string();
  TAnsiStringList list;
  list.Add("\xEF\xBB\xBF" "bom");  // kept as bytes: no mark is recognised
  list.Add("\xE4");
  list.SaveToFile(name);
  TAnsiStringList back;
  back.LoadFromFile(name);
  EXPECT_TRUE(back.Equals(list));
  EXPECT_THROW(back.LoadFromFile((dir / "missing").string()), EFOpenError);
  // A failed open leaves the earlier contents in place.
  EXPECT_EQ(back.Count(), 2);
  std::filesystem::remove_all(dir);
}

}  // namespace
