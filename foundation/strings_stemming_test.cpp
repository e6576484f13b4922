/*
 * Checks stemming and stop-word removal of TvxStrings together with the shared TvxStopwordCache.
 * The fixture tests write stop-word files to a folder of their own for the text form, while the
 * cached form takes its words from the cache. Both forms cut the text into words and append the
 * stems to the caller's list, but each has its own table of language codes. The cache outlives a
 * test, so the cache tests remove the lists they set.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/vx_stopword_cache.h"
#include "foundation/vx_strings.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"
#include "testing/list_test_util.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::u8;

using vx::test::items;

// A language-files folder of its own per test, with stop-word files written
// by the test.
class StemmingTest : public ::testing::Test {
 protected:
  // `code` has to be the lower-case code of the table, since StemStringW builds the file name from
  // that and not from the caller's spelling.
  void write_stop_list(const std::string& code, const std::string& bytes) const {
    vx::test::write_file(dir_ + "/stopList_" + code + ".txt", bytes);
  }
  // The folder without a trailing "/": the method adds it.
  std::u16string folder() const { return vx::utf8_to_utf16(dir_); }

  // Declared before `dir_`, which is initialised from it; members are set up in the order of their
  // declaration.
  vx::test::TempDir temp_{"vxstem-"};
  std::string dir_ = temp_.path();
};

// An unknown code expects the words lower-cased but unstemmed: "es" is known to the cached form
// and "sp" to the text form, and each leaves the words whole in the other. "EN " and " DE" show
// that the code is trimmed and compared without case.
TEST_F(StemmingTest, LanguageCodesPickTheirStemmers) {
  // "lesbarkeit" and "schnellsten" stem differently in German (lesbar,
  // schnell) and Swedish (lesbarkeit, schnellst).
  struct Case {
    bool cached;
    std::u16string code;
    std::u16string content;
    std::vector<std::u16string> expected;
  } cases[] = {
      {false, u"EN ", u"Running ponies", {u"run", u"poni"}},
      {false, u"en", u"generalization", {u"general"}},
      {false, u"po", u"generalization", {u"gener"}},
      {false, u"de", u"lesbarkeit schnellsten", {u"lesbarkeit", u"schnellst"}},
      {false, u"sw", u"lesbarkeit schnellsten", {u"lesbarkeit", u"schnellst"}},
      {false, u"sp", u"corriendo", {u"corr"}},
      {false, u"es", u"corriendo running", {u"corriendo", u"running"}},
      {false, u"xx", u"Running", {u"running"}},
      {true, u"de", u"lesbarkeit schnellsten", {u"lesbar", u"schnell"}},
      {true, u" DE", u"lesbarkeit", {u"lesbar"}},
      {true, u"sv", u"lesbarkeit schnellsten", {u"lesbarkeit", u"schnellst"}},
      {true, u"es", u"corriendo", {u"corr"}},
      {true, u"en", u"Running ponies", {u"run", u"poni"}},
      {true, u"sp", u"Corriendo", {u"corriendo"}},
      {true, u"sw", u"Schnellsten", {u"schnellsten"}},
  };
  for (const Case& c : cases) {
    TStringList list;
    if (c.cached)
      TvxStrings::StemStringUseCacheW(c.content, c.code, true, false, 1, list, false);
    else
      TvxStrings::StemStringW(c.content, folder(), c.code, true, false, 1, list, false);
    EXPECT_EQ(items(list), c.expected) << (c.cached ? "cached " : "text ") << u8(c.code) << " " << u8(c.content);
  }
}

TEST_F(StemmingTest, ShortWordsAreDroppedOnlyWithAStemmer) {
  TStringList stemmed;
  stemmed.Add(u"kept");  // the list is not cleared
  // The minimum applies to the word before stemming: "and" and "the" have 3 characters and go,
  // while "running" has 7 and stays although its stem "run" is shorter than 4. With the unknown
  // code below, no length is checked.
  TvxStrings::StemStringW(u"and the running", folder(), u"en", true, false, 4, stemmed, false);
  EXPECT_EQ(items(stemmed), (std::vector<std::u16string>{u"kept", u"run"}));

  TStringList unknown;
  TvxStrings::StemStringW(u"and the running", folder(), u"xx", true, false, 4, unknown, false);
  EXPECT_EQ(items(unknown), (std::vector<std::u16string>{u"and", u"the", u"running"}));

  TStringList cached;
  TvxStrings::StemStringUseCacheW(u"and the running", u"en", true, false, 4, cached, false);
  EXPECT_EQ(items(cached), (std::vector<std::u16string>{u"run"}));
}

TEST_F(StemmingTest, TextIsFlattenedAndDigitsRemovedOnRequest) {
  TStringList with_digits;
  TvxStrings::StemStringW(u"Häuser, abc123def (42)", folder(), u"xx", true, false, 1, with_digits, false);
  EXPECT_EQ(items(with_digits), (std::vector<std::u16string>{u"haeuser", u"abc123def", u"42"}));

  TStringList without_digits;
  // Each digit becomes a blank and splits the word, so "abc123def" gives "abc" and "def"; "42"
  // leaves only blanks and adds no entry.
  TvxStrings::StemStringW(u"Häuser, abc123def (42)", folder(), u"xx", true, true, 1, without_digits, false);
  EXPECT_EQ(items(without_digits), (std::vector<std::u16string>{u"haeuser", u"abc", u"def"}));
}

// The input is handled as one text, so "Two words" comes back with a line break between the words.
// The minimum counts only with a stemmer: 10 empties the 7 letters of "Running" under "EN " but
// not under "xx".
TEST_F(StemmingTest, SingleWordForm) {
  struct Case {
    std::u16string word, code;
    int32_t min_size;
    std::u16string expected;
  } cases[] = {
      {u"Running", u"en", 4, u"run"},
      {u"Running", u"EN ", 10, u""},  // shorter than the minimum
      {u"Running", u"xx", 10, u"running"},
      {u"lesbarkeit", u"de", 1, u"lesbarkeit"},  // Swedish, as in the text form
      {u"  ", u"en", 0, u""},
      {u"Two words", u"xx", 1, u"two\r\nwords"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TvxStrings::StemStringW(c.word, c.code, true, false, c.min_size), c.expected)
        << u8(c.word) << " " << u8(c.code) << " " << c.min_size;
}

TEST_F(StemmingTest, StopWordsStandBetweenBlanksAndGoOnePerPass) {
  write_stop_list("en", "the\r\n");
  std::u16string file = folder() + u"/stopList_en.txt";
  struct Case {
    std::u16string content, expected;
  } cases[] = {
      {u"of the the end", u"of the end"},  // the second "the" lost its leading blank
      {u"The cat", u"The cat"},            // nothing in front of "The"
      {u"a THE b", u"a b"},                // matching ignores case
      {u"a the, b", u"a the, b"},          // punctuation is no blank
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxStrings::DeleteStopWords(c.content, file), c.expected) << u8(c.content);
    // The list handed in as text must act like the file. The language code plays no part while the
    // cache is off, and the first two flags leave trimming and lower-casing out.
    EXPECT_EQ(TvxStrings::DeleteStopWords(c.content, u"en", u"the", false, false, false), c.expected) << u8(c.content);
  }
  // The words of the list go one after the other, in list order.
  EXPECT_EQ(TvxStrings::DeleteStopWords(u" Of The End ", u"", u"the\r\nof", true, true, false), u"of end");
  EXPECT_THROW(TvxStrings::DeleteStopWords(u"x", folder() + u"/missing.txt"), std::exception);
}

TEST_F(StemmingTest, TextFormReadsTheLanguagesStopListFile) {
  write_stop_list("en", "the\nof\n");
  write_stop_list("xx", "the\nof\n");
  struct Case {
    std::u16string code;
    bool use_stop_words;
    std::vector<std::u16string> expected;
  } cases[] = {
      {u"en", true, {u"one", u"cat"}},
      {u"en", false, {u"one", u"of", u"the", u"cat"}},
      {u"xx", true, {u"one", u"of", u"the", u"cats"}},  // no stemmer, no stop words
  };
  for (const Case& c : cases) {
    TStringList list;
    // The folder ends in "/" here and has none in the other calls, which covers both spellings.
    // With stop words on, "the" goes first and leaves "one of cats", then "of" goes and leaves
    // "one cats".
    TvxStrings::StemStringW(u"one of the cats", folder() + u"/", c.code, true, false, 1, list, c.use_stop_words);
    EXPECT_EQ(items(list), c.expected) << u8(c.code) << " " << c.use_stop_words;
  }
  // A missing stop-word file is no error.
  TStringList list;
  TvxStrings::StemStringW(u"one of the cats", folder(), u"fr", true, false, 1, list, true);
  EXPECT_EQ(list.Count(), 4);
}

TEST(StopwordCache, KeepsTheFirstListPerLanguage) {
  TvxStopwordCache* cache = TvxStopwordCache::GetInstance();
  ASSERT_EQ(cache, TvxStopwordCache::GetInstance());
  EXPECT_FALSE(cache->SetListForLanguage(u" \r\n ", u"t1"));
  EXPECT_FALSE(cache->IsInCache(u"t1"));
  EXPECT_TRUE(cache->SetListForLanguage(u"der\r\ndie", u"t1"));
  // Refused because "t1" already has a list and the upper-case code names the same language; the
  // first words must still be there below.
  EXPECT_FALSE(cache->SetListForLanguage(u"das", u"T1"));
  ASSERT_NE(cache->GetListForLanguage(u"t1"), nullptr);
  EXPECT_EQ(items(*cache->GetListForLanguage(u"t1")), (std::vector<std::u16string>{u"der", u"die"}));
  EXPECT_TRUE(cache->RemoveListForLanguage(u"t1"));
  EXPECT_FALSE(cache->IsInCache(u"t1"));
  EXPECT_EQ(cache->GetListForLanguage(u"t1"), nullptr);
  EXPECT_TRUE(cache->RemoveListForLanguage(u"never-cached"));
}

TEST(StopwordCache, CachedVariantsUseTheCachedList) {
  TvxStopwordCache* cache = TvxStopwordCache::GetInstance();
  // Nothing cached: trimmed and lower-cased as asked, nothing removed.
  EXPECT_EQ(TvxStrings::DeleteStopWords(u"  A The B  ", u"t2", u"the", true, true, true), u"a the b");

  ASSERT_TRUE(cache->SetListForLanguage(u"the\r\nof", u"en"));
  EXPECT_EQ(TvxStrings::DeleteStopWords(u"a of the b", u"EN", u"", false, false, true), u"a b");
  EXPECT_EQ(TvxStrings::DeleteStopWords(u"a the the b", u"en", u"", false, false, true), u"a the b");
  TStringList list;
  TvxStrings::StemStringUseCacheW(u"One, of the cats!", u"en", true, false, 1, list, true);
  EXPECT_EQ(items(list), (std::vector<std::u16string>{u"one", u"cat"}));
  TStringList without;
  TvxStrings::StemStringUseCacheW(u"One of the cats", u"en", true, false, 1, without, false);
  EXPECT_EQ(without.Count(), 4);
  // The cache would keep the list after this test and then refuse the next one set for "en".
  cache->RemoveListForLanguage(u"en");
}

TEST(StopwordCache, FirstUseFromManyThreadsGivesOneCache) {
  std::vector<TvxStopwordCache*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes its own slot of the presized vector, and the slots are read after the
  // joins, so no lock is needed. `i` is captured by value because the loop goes on changing it.
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] {
      seen[i] = TvxStopwordCache::GetInstance();
      TStringList list;
      TvxStrings::StemStringUseCacheW(u"running ponies", u"en", true, false, 1, list, true);
    });
  for (std::thread& t : threads) t.join();
  for (TvxStopwordCache* p : seen) EXPECT_EQ(p, seen[0]);
}

}  // namespace
