#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dreva/dreva_tools_test_util.h"
#include "dreva/dreva_word_separators.h"
#include "platform/files/file_search.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::u8;

struct Expected {
  std::u16string word;
  int32_t column;
  int32_t row;
  int32_t offset;
};

void expect_words(const TvxDrevaWords& words, const std::vector<Expected>& expected) {
  ASSERT_EQ(words.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(u8(expected[i].word));
    EXPECT_EQ(u8(words[i].Word), u8(expected[i].word));
    EXPECT_EQ(words[i].Column, expected[i].column);
    EXPECT_EQ(words[i].Row, expected[i].row);
    EXPECT_EQ(words[i].Offset, expected[i].offset);
  }
}

TvxDrevaWords words_of(const std::u16string& text, int32_t min_length = 2, int32_t max_length = 99) {
  TvxDrevaWords words;
  EXPECT_TRUE(TvxDrevaTools::CompileWordList(text, words, min_length, max_length));
  return words;
}

TEST(DrevaWordList, InvoiceNumberWordsOffsetsAndDuplicate) {
  expect_words(words_of(u"Invoice No. 4711, 4711"), {{u"Invoice", 1, 1, 1}, {u"No", 9, 1, 9}, {u"4711", 13, 1, 13}});
}

TEST(DrevaWordList, WhichWordsAreStored) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> words;
  };
  const Case cases[] = {
      {u"a b c", {}},                        // one character
      {u"--- 0000 ok", {u"ok"}},             // one character repeated
      {u".5. ... . ab", {u"ab"}},            // dots removed, then too short
      {u"..ab.. x.y", {u".ab.", u"x.y"}},    // one dot at each end only
      {u"Abc abc Abc", {u"Abc", u"abc"}},    // duplicates are case-sensitive
      {u"a-b;c=d[e]f{g}h", {u"a-b"}},        // the separators
      {u"x!y\"z'w(v)u,t/s:r<q>p?o\\n", {}},  // every separator splits into one-letter words
      {u"tab\tnul", {u"tab", u"nul"}},       // characters below 32 separate
      {u"caf\u00e9 \u00fcber\u00a0x", {u"caf\u00e9", u"\u00fcber\u00a0x"}},  // no-break space does not
      {u"end", {u"end"}},                                                    // closed by the end of the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    std::vector<std::u16string> got;
    for (const TvxDrevaWord& w : words_of(c.text)) got.emplace_back(w.Word);
    EXPECT_EQ(got, c.words);
  }
}

TEST(DrevaWordList, LengthLimitsAndLeadingDotPosition) {
  std::vector<std::u16string> got;
  for (const TvxDrevaWord& w : words_of(u"ab abc abcd .abc.", 3, 3)) got.emplace_back(w.Word);
  EXPECT_EQ(got, (std::vector<std::u16string>{u"abc"}));
  // The position of a word is that of its first character before the dot went.
  expect_words(words_of(u"x .Total"), {{u"Total", 3, 1, 3}});
}

TEST(DrevaWordList, LinesCountLineFeedsOnly) {
  expect_words(words_of(u"Invoice 12\r\nTotal 34"),
               {{u"Invoice", 1, 1, 1}, {u"12", 9, 1, 9}, {u"Total", 1, 2, 13}, {u"34", 7, 2, 19}});
  expect_words(words_of(u"ab\rcd\nef"), {{u"ab", 1, 1, 1}, {u"cd", 4, 1, 4}, {u"ef", 1, 2, 7}});
}

// The words point into the list's own copy of the text: the source may
// change or go, and a copy of the list keeps the text when the list goes.
TEST(DrevaWordList, WordsOutliveTheirSourceAndTheirList) {
  TvxDrevaWords copy;
  {
    std::u16string source = u"Invoice number 4711\nTotal amount";
    TvxDrevaWords words;
    ASSERT_TRUE(TvxDrevaTools::CompileWordList(source, words, 2, 99));
    source.assign(source.size(), u'x');
    source.shrink_to_fit();
    copy = words;
    words.clear();
    EXPECT_TRUE(words.empty());
  }
  expect_words(copy, {{u"Invoice", 1, 1, 1}, {u"number", 9, 1, 9}, {u"4711", 16, 1, 16}, {u"Total", 1, 2, 21},
                      {u"amount", 7, 2, 27}});
  TvxDrevaWords tokens;
  ASSERT_TRUE(TvxDrevaTools::CompileTokenList(std::u16string(u"abc"), tokens, 2));
  expect_words(tokens, {{u"ab", 1, 1, 1}, {u"bc", 2, 1, 2}});
}

// Every code unit between two letters: the separators split the piece into
// two one-letter words (dropped), every other unit makes a word of three.
TEST(DrevaWordList, EveryCodeUnitSeparatesOrNot) {
  std::u16string text;
  for (uint32_t c = 0; c <= 0xFFFF; ++c) text += {u'Q', static_cast<char16_t>(c), u'Z', u' '};
  const TvxDrevaWords words = words_of(text);
  size_t separators = 0;
  size_t next = 0;
  for (uint32_t c = 0; c <= 0xFFFF; ++c) {
    if (vx::is_dreva_word_separator(static_cast<char16_t>(c))) {
      ++separators;
      continue;
    }
    ASSERT_LT(next, words.size());
    const TvxDrevaWord& w = words[next++];
    ASSERT_EQ(w.Word.size(), 3u) << c;
    EXPECT_EQ(w.Word[1], static_cast<char16_t>(c));
    EXPECT_EQ(w.Offset, static_cast<int32_t>(4 * c + 1));
  }
  EXPECT_EQ(separators, 51u);
  EXPECT_EQ(next, words.size());
}

// Words longer than a few units, across the 64-unit blocks of the scan:
// the length limit, and duplicates told apart by any one of their units.
TEST(DrevaWordList, LongWordsAcrossBlocks) {
  std::u16string base(70, u'x');
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char16_t>(u'a' + i % 26);
  std::u16string other = base;
  other[40] = u'Z';
  const std::u16string text = u"ab " + base + u" " + other + u"\n" + base + u" " + base.substr(0, 17) + u" " +
                              base.substr(0, 16) + u" " + std::u16string(100, u'k') + u"l";
  std::vector<std::u16string> got;
  std::vector<int32_t> offsets;
  for (const TvxDrevaWord& w : words_of(text)) {
    got.emplace_back(w.Word);
    offsets.push_back(w.Offset);
  }
  EXPECT_EQ(got, (std::vector<std::u16string>{u"ab", base, other, base.substr(0, 17), base.substr(0, 16)}));
  EXPECT_EQ(offsets, (std::vector<int32_t>{1, 4, 75, 217, 235}));
  std::u16string longest(99, u'k');
  longest.back() = u'l';
  EXPECT_EQ(words_of(text + u" " + longest).size(), 6u);  // 99 units are allowed, 101 are not
}

TEST(DrevaWordList, EmptiesTheListFirst) {
  TvxDrevaWords words{{u"old", 1, 1, 1}};
  EXPECT_TRUE(TvxDrevaTools::CompileWordList(u"new", words, 2, 99));
  expect_words(words, {{u"new", 1, 1, 1}});
}

// Pages large enough to need a bigger table than the one a thread keeps,
// and a small page after them on the same thread: every word once, at its
// first occurrence, and nothing left over from the page before.
TEST(DrevaWordList, LargePagesThenSmallPage) {
  for (int count : {3000, 30000}) {
    SCOPED_TRACE(count);
    std::u16string text;
    std::vector<int32_t> offsets;
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < count; ++i) {
        if (round == 0) offsets.push_back(static_cast<int32_t>(text.size() + 1));
        text += u"w" + vx::utf8_to_utf16(std::to_string(i)) + (i % 10 == 9 ? u"\n" : u" ");
      }
    }
    const TvxDrevaWords words = words_of(text);
    ASSERT_EQ(words.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; i += 997) {
      EXPECT_EQ(u8(words[i].Word), "w" + std::to_string(i));
      EXPECT_EQ(words[i].Offset, offsets[i]);
      EXPECT_EQ(words[i].Row, i / 10 + 1);
    }
    expect_words(words_of(u"w1 w2 w1"), {{u"w1", 1, 1, 1}, {u"w2", 4, 1, 4}});
  }
}

TEST(DrevaTokenList, TokensPerLine) {
  struct Case {
    std::u16string text;
    int32_t length;
    std::vector<Expected> tokens;
  };
  const Case cases[] = {
      {u"abcd", 2, {{u"ab", 1, 1, 1}, {u"bc", 2, 1, 2}, {u"cd", 3, 1, 3}}},
      {u"a", 3, {{u"a", 1, 1, 1}}},
      {u"ab\r\ncd", 2, {{u"ab", 1, 1, 1}, {u"cd", 1, 2, 5}}},
      {u"aaa", 2, {{u"aa", 1, 1, 1}, {u"aa", 2, 1, 2}}},             // equal tokens are kept
      {u"a\nb", 2, {{u"a\n", 1, 1, 1}, {u"\nb", 2, 1, 2}}},          // a bare LF is a character
      {u"ab\r\n\r\nc d", 3, {{u"ab", 1, 1, 1}, {u"c d", 1, 3, 7}}},  // an empty line gives none
      {u"", 2, {}},
      {u"abc", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text) + " / " + std::to_string(c.length));
    TvxDrevaWords tokens{{u"old", 1, 1, 1}};
    EXPECT_TRUE(TvxDrevaTools::CompileTokenList(c.text, tokens, c.length));
    expect_words(tokens, c.tokens);
  }
}

using DrevaBlobs = DrevaToolsTest;

TEST_F(DrevaBlobs, MissingFileAndDataInMemory) {
  vx::test::TempDir dir;
  TvxDocumentBlobs blobs;
  const std::u16string missing = vx::utf8_to_utf16(dir / "missing.pdf");
  ASSERT_TRUE(tools().AddBlob(missing, u"", "", vxDO_FileSystem, blobs));
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_TRUE(blobs[0].Active);
  EXPECT_EQ(blobs[0].Size, 0u);
  EXPECT_EQ(blobs[0].Attributes, 0xFFFF);
  EXPECT_EQ(u8(blobs[0].Name), "missing");
  EXPECT_EQ(u8(blobs[0].Extension), ".PDF");
  EXPECT_EQ(u8(blobs[0].MimeType), "APPLICATION/PDF");
  EXPECT_EQ(blobs[0].Origin, vxDO_FileSystem);

  ASSERT_TRUE(tools().AddBlob(u"scan.tif", u"Scan", "12345", vxDO_Database, blobs));
  EXPECT_EQ(blobs[1].Size, 5u);
  EXPECT_EQ(blobs[1].Attributes, 0);
  EXPECT_EQ(u8(blobs[1].Name), "Scan");
  EXPECT_EQ(blobs[1].Data, "12345");

  const std::string present = dir / "page.txt";
  ASSERT_TRUE(vx::test::write_file(present, "abc"));
  ASSERT_TRUE(tools().AddBlob(vx::utf8_to_utf16(present), u"", "", vxDO_FileSystem, blobs));
  EXPECT_EQ(blobs[2].Size, 3u);
  EXPECT_EQ(blobs[2].Attributes, vx::faArchive);
}

TEST_F(DrevaBlobs, RemovedSlotIsReusedAndKeepsDocTypeAndAttributes) {
  TvxDocumentBlobs blobs;
  for (const char* data : {"a", "bb", "ccc"}) ASSERT_TRUE(tools().AddBlob(u"x.pdf", u"", data, vxDO_Database, blobs));
  blobs[1].DocType = u"INVOICE";
  blobs[1].Attributes = 7;

  ASSERT_TRUE(TvxDrevaTools::RemoveBlob(1, blobs));
  ASSERT_EQ(blobs.size(), 3u);
  EXPECT_FALSE(blobs[1].Active);
  EXPECT_EQ(blobs[1].Data, "");
  EXPECT_EQ(blobs[1].Name, u"");
  EXPECT_EQ(blobs[1].FileName, u"");
  EXPECT_EQ(blobs[1].Extension, u"");
  EXPECT_EQ(blobs[1].MimeType, u"");
  EXPECT_EQ(blobs[1].Size, 0u);
  EXPECT_EQ(blobs[1].Origin, vxDO_Unknown);
  EXPECT_EQ(u8(blobs[1].DocType), "INVOICE");
  EXPECT_EQ(blobs[1].Attributes, 7);

  ASSERT_TRUE(tools().AddBlob(u"y.png", u"", "dddd", vxDO_Conversion, blobs));
  ASSERT_EQ(blobs.size(), 3u);
  EXPECT_TRUE(blobs[1].Active);
  EXPECT_EQ(blobs[1].Data, "dddd");
  EXPECT_EQ(u8(blobs[1].Extension), ".PNG");
  EXPECT_EQ(u8(blobs[1].DocType), "INVOICE");  // a reused slot keeps its document type
  EXPECT_EQ(blobs[1].Attributes, 0);

  // An index outside the list changes nothing.
  EXPECT_FALSE(TvxDrevaTools::RemoveBlob(3, blobs));
  EXPECT_FALSE(TvxDrevaTools::RemoveBlob(-1, blobs));
  for (const TvxDocumentBlob& blob : blobs) EXPECT_TRUE(blob.Active);
}

}  // namespace
