/*
 * Checks pattern compiling, match walks, group access, replacing, the limits and the pattern cache
 * against known results. Most checks build a Regex, run a RegexMatcher, find_first or replace over
 * a short subject, and compare 1-based positions, texts and messages. A false result alone does
 * not tell "no match" from a limit or a bad pattern, so the error text is compared as well. The
 * thread's limit text and the process-wide cache outlive a single test: a test that reads the
 * first clears it beforehand, and the cache test compares counter differences.
 */
#include "platform/regex/regex.h"

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace vx {
namespace {

using vx::test::u8;

// Every match of `pattern` in `subject` as "pos:len" pairs.
std::string walk(const Regex& re, std::u16string_view subject) {
  std::string out;
  RegexMatcher m(re, subject);
  for (bool found = m.exec(); found; found = m.exec_next())
    out += std::to_string(m.match_pos()) + ":" + std::to_string(m.match_len()) + " ";
  // Both a finished walk and a walk cut short leave the loop with false; only an empty error shows
  // that the list of matches is complete.
  EXPECT_EQ(m.error(), u"") << u8(re.pattern());
  return out;
}

// Processor time of the calling thread, so that a busy machine does not
// fail the timing checks.
std::chrono::nanoseconds thread_cpu_time() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

TEST(Regex, CatastrophicBacktrackingEndsByTheMatchLimit) {
  Regex re(u"(a+)+$");
  ASSERT_TRUE(re.ok());
  // The group can split 30 letters into runs in 2^29 (about 537 million) ways, and the "!" makes
  // "$" fail after every one, so the first start position alone runs far past kRegexMatchLimit
  // (5,000,000).
  std::u16string subject(30, u'a');
  subject += u'!';
  clear_regex_limit_error();
  const auto begin = thread_cpu_time();
  RegexMatcher m(re, subject);
  EXPECT_FALSE(m.exec());
  EXPECT_LT(thread_cpu_time() - begin, std::chrono::seconds(2));
  EXPECT_FALSE(m.matched());
  EXPECT_EQ(m.error(), u"match limit exceeded");
  EXPECT_EQ(regex_limit_error(), u"match limit exceeded");
  // The replace walk stops the same way and reports it.
  std::u16string error;
  // The limit is hit before any match is found, so nothing has been replaced and the subject comes
  // back whole.
  EXPECT_EQ(re.replace(subject, u"x", true, &error), subject);
  EXPECT_EQ(error, u"match limit exceeded");
}

// Walks that the limit per start position does not bound: one search over
// many costly start positions, and many matches that each cost just under
// the limit. The walk's budget ends both.
TEST(Regex, WalkBudgetEndsCostlyWalks) {
  // From a start among the "ab" pairs the first group can run on to the 18 letters, whose splits
  // then all fail. The "c" stands behind a "d", so it never follows an "a" and nothing matches;
  // but it is present, so the engine cannot turn the subject down merely because a required letter
  // is missing.
  std::u16string many_starts;
  for (int i = 0; i < 500; ++i) many_starts += u"ab";
  many_starts += std::u16string(18, u'a') + u"dc";
  std::u16string many_matches;
  // 21 letters split into runs in 2^20 = 1,048,576 ways, which stays under the limit for one start
  // position. No "c" follows, so the second alternative then matches the "b", and the walk goes on
  // to the next costly block.
  for (int i = 0; i < 1000; ++i) many_matches += std::u16string(21, u'a') + u"b";
  struct Case {
    std::u16string pattern, subject;
  } cases[] = {{u"(?:(a)|(b))*(?:(a+)+c)", many_starts}, {u"(a+)+c|b", many_matches}};
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.pattern));
    Regex re(c.pattern);
    clear_regex_limit_error();
    const auto begin = thread_cpu_time();
    RegexMatcher m(re, c.subject);
    // The first case is expected to end inside exec() and the second after some matches; the loop
    // covers both, as exec_next() is called only after a match.
    bool found = m.exec();
    while (found) found = m.exec_next();
    EXPECT_LT(thread_cpu_time() - begin, std::chrono::seconds(5));
    EXPECT_EQ(m.error(), u"match time limit exceeded");
    EXPECT_EQ(regex_limit_error(), u"match time limit exceeded");
    std::u16string error;
    // The returned text is not compared, because how many matches are replaced before the time
    // runs out depends on the machine.
    re.replace(c.subject, u"x", true, &error);
    EXPECT_EQ(error, u"match time limit exceeded");
    // find_first's lazy budget ends it the same way.
    const auto first_begin = thread_cpu_time();
    // The callback refuses every match, so the walk cannot end early by success.
    EXPECT_FALSE(re.find_first(
        c.subject, [](std::u16string_view) { return false; }, &error));
    EXPECT_LT(thread_cpu_time() - first_begin, std::chrono::seconds(5));
    EXPECT_EQ(error, u"match time limit exceeded");
  }
}

// find_first walks as exec / exec_next do and stops at the first match the
// caller takes; a nested walk from inside `accept` works on its own data.
TEST(Regex, FindFirstStopsAtTheFirstAcceptedMatch) {
  // An empty match has no non-blank character either, so find_first_not_of gives npos and the
  // match is refused.
  auto not_blank = [](std::u16string_view m) { return m.find_first_not_of(u' ') != std::u16string_view::npos; };
  std::u16string error = u"old";
  EXPECT_TRUE(Regex(u"\\s*X").find_first(u"  X", not_blank, &error));
  EXPECT_EQ(error, u"");
  // The matches are empty at 1, the blank at 2, then empty at 3 and at the end, 4; all are
  // refused. The walk has simply run out, so the error stays empty.
  EXPECT_FALSE(Regex(u"\\s*").find_first(u"a b", not_blank, &error));  // empty and blank matches only
  EXPECT_EQ(error, u"");
  // "b" is found first and refused; the walk must go on to "c" instead of giving up.
  EXPECT_TRUE(Regex(u"b|c").find_first(u"abc", [](std::u16string_view m) { return m == u"c"; }));
  EXPECT_FALSE(Regex(u"(").find_first(u"(", not_blank, &error));
  EXPECT_EQ(error, u"missing closing parenthesis at offset 1");
  EXPECT_FALSE(Regex(u"(a+)+$").find_first(std::u16string(40, u'a') + u"!", not_blank, &error));
  EXPECT_EQ(error, u"match limit exceeded");
  // "ab" fails the comparison, so the inner walk starts only for "cd", while the outer walk is
  // still in progress and its view is in use.
  EXPECT_TRUE(Regex(u"\\w+").find_first(u"ab cd", [](std::u16string_view m) {
    return m == u"cd" && Regex(u"c").find_first(m, [](std::u16string_view) { return true; });
  }));
}

TEST(Regex, RepeatedGroupsMatchLargeTexts) {
  std::u16string ab;
  ab.reserve(4 << 20);
  while (ab.size() < (4u << 20)) ab += u"ab";
  // Both subjects are views into `ab`, which must stay unchanged from here on. The second takes
  // the first 1,048,576 units, an even count, so it ends on a whole pair.
  struct Case {
    std::u16string_view pattern, subject;
  } cases[] = {{u"(ab)+", ab}, {u"(a|b)+", std::u16string_view(ab).substr(0, 1 << 20)}};
  for (const Case& c : cases) {
    clear_regex_limit_error();
    RegexMatcher m(Regex(c.pattern), c.subject);
    EXPECT_TRUE(m.exec()) << u8(c.pattern) << ": " << u8(m.error());
    // A long match may move from compiled code to the interpreter; that must not be reported as a
    // limit hit.
    EXPECT_EQ(regex_limit_error(), u"");
    EXPECT_EQ(m.match_pos(), 1);
    EXPECT_EQ(m.match_len(), static_cast<int32_t>(c.subject.size()));
    // The walk's budget is shared with the search after the match, which a
    // sanitizer build may have spent on the long match: no further match
    // either way.
    EXPECT_FALSE(m.exec_next());
  }
  std::u16string subject;
  for (int i = 0; i < 50000; ++i) subject += u"ab";
  subject += u"c";
  RegexMatcher m(Regex(u"(a|b)*c"), subject);
  EXPECT_TRUE(m.exec()) << u8(m.error());
  EXPECT_EQ(m.match_len(), static_cast<int32_t>(subject.size()));
}

// The search goes on in calls over a few start positions; patterns whose
// meaning depends on where a call starts are searched in one call.
TEST(RegexMatcher, SplitSearchKeepsMeaningOfStartDependentPatterns) {
  std::u16string far(100, u'x');
  // "\G" holds only where the search starts. Each exec_next() starts at the end of the last match,
  // so all 100 letters match one after the other until the "y" at 101 stops the walk.
  EXPECT_EQ(walk(Regex(u"\\Gx"), far + u"y"), "1:1 2:1 " + [] {
    std::string s;
    for (int i = 3; i <= 100; ++i) s += std::to_string(i) + ":1 ";
    return s;
  }());
  // The search starts at 1, where there is an "x". If it were split, a later call starting at 101
  // would wrongly find the "y".
  EXPECT_EQ(walk(Regex(u"\\Gy"), far + u"y"), "");
  // At the first "x" the verb is passed and "z" fails, which gives up the whole search. A further
  // call from a later position would wrongly reach the "y".
  EXPECT_EQ(walk(Regex(u"x(*COMMIT)z|y"), far + u"y"), "");
  // An ordinary pattern far from the start: 100 letters put the first match at 101, and 2 + 100
  // more put the second at 203.
  EXPECT_EQ(walk(Regex(u"yz"), far + u"yz" + far + u"yz"), "101:2 203:2 ");
}

TEST(Regex, DefaultsAndOptions) {
  RegexOptions caseless;
  caseless.ignore_case = true;
  RegexOptions multi;
  multi.multi_line = true;
  RegexOptions lazy;
  lazy.greedy = false;
  RegexOptions no_dot_all;
  no_dot_all.dot_all = false;
  // Several rows place "\d" or "[" where it is not a plain digit class or an opening bracket:
  // inside "\Q...\E", after "\c", in a comment or as a class member. The literal "\x1B" is kept
  // apart from "5" because a hex escape would otherwise take the "5" as another digit.
  struct Case {
    std::u16string pattern;
    std::u16string subject;
    RegexOptions options;
    std::u16string expected;  // whole first match; "-" for none
  } cases[] = {
      {u"a..b", u"a\r\nb", {}, u"a\r\nb"},       // "." matches CR and LF
      {u"a..b", u"a\r\nb", no_dot_all, u"-"},
      {u"a$", u"a\n", {}, u"-"},                 // "$" only at the very end
      {u"a$", u"a", {}, u"a"},
      {u"^b", u"a\nb", {}, u"-"},
      {u"^b", u"a\r\nb", multi, u"b"},
      {u"(?m)^b$", u"a\r\nb\r\nc", {}, u"b"},
      {u"b$", u"a\rb\rc", multi, u"b"},         // CR alone is a line break too
      {u"abc", u"xABC", {}, u"-"},               // case-sensitive
      {u"abc", u"xABC", caseless, u"ABC"},
      {u"(?i)gr\u00FC\u00DFe", u"GR\u00DC\u00DFE", {}, u"GR\u00DC\u00DFE"},
      {u"(?i)\u0436", u"\u0416", {}, u"\u0416"},
      {u"a b", u"ab a b", {}, u"a b"},           // blanks count
      {u"a b", u"ab", [] { RegexOptions o; o.extended = true; return o; }(), u"ab"},
      {u"a+", u"aaa", {}, u"aaa"},               // greedy
      {u"a+", u"aaa", lazy, u"a"},
      {u"\\d+", u"x\u0661\u0662 42", {}, u"42"}, // \d is 0-9 only
      {u"[\\d.]+", u"\u0661 4.2", {}, u"4.2"},
      {u"\\D+", u"12\u0661x3", {}, u"\u0661x"},
      {u"[\\D]+", u"12\u0661x3", {}, u"\u0661x"},
      {u"[^\\d]+", u"12ab3", {}, u"ab"},
      {u"\\Q\\d\\E", u"5\\d", {}, u"\\d"},        // quoted text stays literal
      {u"[]\\d]+", u"a]1]", {}, u"]1]"},
      {u"[[:alpha:]\\d]+", u"-ab1-", {}, u"ab1"},
      {u"\\c[\\d", u"\x1B" u"5", {}, u"\x1B" u"5"},
      {u"(?x) a # unbalanced [ in a comment\n \\d+", u"a42", {}, u"a42"},
      {u"(a|x)#[\\d]", u"x#\u0661x#1", {}, u"x#1"},
      {u"\\w+", u"-Stra\u00DFe-", {}, u"Stra\u00DFe"},
      {u"\\x{e4}", u"\u00E4", {}, u"\u00E4"},
      {u".", u"\xD83D", {}, u"\xD83D"},          // unpaired surrogate is one unit
      {u"..", u"\U0001F600", {}, u"\U0001F600"}, // a pair is two units
  };
  for (const Case& c : cases) {
    Regex re(c.pattern, c.options);
    ASSERT_TRUE(re.ok()) << u8(c.pattern) << ": " << u8(re.error());
    RegexMatcher m(re, c.subject);
    std::u16string got = m.exec() ? m.match() : u"-";
    EXPECT_EQ(got, c.expected) << "pattern " << u8(c.pattern) << " on " << u8(c.subject);
    EXPECT_EQ(m.error(), u"");
  }
}

TEST(RegexMatcher, WalkResumesAfterMatchAndStepsPastEmptyMatches) {
  // For "a*" on "baa": empty at 1, one unit further "aa" at 2, then empty at 4, the end of the
  // text. For "aa" on "aaaaa" the walk resumes at 3 and then at 5, where one letter is too few.
  struct Case {
    std::u16string pattern;
    std::u16string subject;
    std::string expected;
  } cases[] = {
      {u"a*", u"baa", "1:0 2:2 4:0 "},
      {u"x*", u"", "1:0 "},
      {u"[0-9]+", u"a12b345", "2:2 5:3 "},
      {u"aa", u"aaaaa", "1:2 3:2 "},
      {u"\\b", u"ab cd", "1:0 3:0 4:0 6:0 "},
      {u"z", u"abc", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(Regex(c.pattern), c.subject), c.expected) << u8(c.pattern);
}

TEST(RegexMatcher, GroupsAndStartPosition) {
  Regex re(u"(AB)([0-9]{3})(X)?(Y)?");
  ASSERT_EQ(re.group_count(), 4);
  std::u16string subject = u"..AB123X..AB456";
  RegexMatcher m(re, subject);
  EXPECT_EQ(m.match_pos(), -1);  // nothing yet
  ASSERT_TRUE(m.exec());
  EXPECT_EQ(m.match(), u"AB123X");
  EXPECT_EQ(m.match_pos(), 3);
  EXPECT_EQ(m.match_pos(2), 5);
  EXPECT_EQ(m.match_len(2), 3);
  EXPECT_EQ(m.match(2), u"123");
  EXPECT_EQ(m.match_pos(4), -1);
  EXPECT_EQ(m.match_len(4), -1);
  EXPECT_EQ(m.match(4), u"");
  EXPECT_EQ(m.match(9), u"");
  ASSERT_TRUE(m.exec_next());
  EXPECT_EQ(m.match(), u"AB456");
  // Group 3 took part in the first match but not in this one, so its old span must not show
  // through.
  EXPECT_EQ(m.match_pos(3), -1);
  EXPECT_FALSE(m.exec_next());
  EXPECT_FALSE(m.exec_next());  // stays at the end
  // Position 4 is the "B" of the first "AB", so the next full match is the one at 11. The call
  // also restarts a walk that had already ended.
  ASSERT_TRUE(m.exec(4));       // 1-based start position
  EXPECT_EQ(m.match_pos(), 11);
  EXPECT_TRUE(m.exec(-5));
  EXPECT_EQ(m.match_pos(), 3);
  EXPECT_FALSE(m.exec(100));
  EXPECT_EQ(m.error(), u"");
}

TEST(Regex, BadPatternGivesMessage) {
  // Offsets count units of the pattern as the caller wrote it: "\d\d[" is 2 + 2 + 1, so the error
  // is at 5.
  struct Case {
    std::u16string pattern;
    std::string message_part;
  } cases[] = {
      {u"(abc", "missing closing parenthesis at offset 4"},
      {u"\\d\\d[", "missing terminating ] for character class at offset 5"},
      {u"a{2,1}", "numbers out of order"},
      {u"(*UTF)a", "using UTF is disabled"},  // code units only
      {u"\\u00e4", "does not support"},
      {u"", "empty expression"},
  };
  for (const Case& c : cases) {
    // The cached route must hand back the same failure as a direct compile.
    for (const Regex& re : {Regex(c.pattern), Regex::cached(c.pattern)}) {
      EXPECT_FALSE(re.ok()) << u8(c.pattern);
      EXPECT_NE(u8(re.error()).find(c.message_part), std::string::npos)
          << u8(c.pattern) << " gave: " << u8(re.error());
      EXPECT_EQ(re.group_count(), 0);
      RegexMatcher m(re, u"abc");
      EXPECT_FALSE(m.exec());
      EXPECT_EQ(m.error(), re.error());
      EXPECT_EQ(m.match(), u"");
      std::u16string error;
      EXPECT_EQ(re.replace(u"abc", u"x", true, &error), u"abc");
      EXPECT_EQ(error, re.error());
    }
  }
}

TEST(Regex, CacheReusesCodePerPatternAndOptions) {
  RegexCacheStats before = Regex::cache_stats();
  // This text must not have been cached earlier in the process, or the first call would count as a
  // hit. `a` and `c` miss, `b` hits, and `d` is compiled directly without touching the counters.
  Regex a = Regex::cached(u"cache-test-[a-z]+");
  Regex b = Regex::cached(u"cache-test-[a-z]+");
  RegexOptions caseless;
  caseless.ignore_case = true;
  Regex c = Regex::cached(u"cache-test-[a-z]+", caseless);
  Regex d(u"cache-test-[a-z]+");
  EXPECT_TRUE(a.same_code(b));
  EXPECT_FALSE(a.same_code(c));
  EXPECT_FALSE(a.same_code(d));
  RegexCacheStats after = Regex::cache_stats();
  EXPECT_EQ(after.hits - before.hits, 1u);
  EXPECT_EQ(after.misses - before.misses, 2u);
  RegexMatcher m(c, u"CACHE-TEST-ABC");
  EXPECT_TRUE(m.exec());
}

TEST(Regex, CacheIsBoundedAndSafeAcrossThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 400; ++i) {
        std::string digits = std::to_string((i * 7 + t) % 700);
        std::u16string pattern = u"n" + std::u16string(digits.begin(), digits.end()) + u"\\b";
        // The handle shares ownership of the code, so it stays usable even if the cache drops the
        // pattern meanwhile.
        Regex re = Regex::cached(pattern);
        // Cutting the two units of "\b" leaves the literal part: "n42\b" gives the subject "x n42
        // y".
        std::u16string subject = u"x " + pattern.substr(0, pattern.size() - 2) + u" y";
        RegexMatcher m(re, subject);
        EXPECT_TRUE(m.exec());
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_LE(Regex::cache_stats().entries, kRegexCacheCapacity);
}

TEST(Regex, ReplaceSubstitutesGroups) {
  // "${2}0" needs its braces, as "$20" would mean group 20. "$$1$" yields "$1$": one escaped sign,
  // a plain "1" and a lone last "$" that is copied.
  struct Case {
    std::u16string pattern;
    std::u16string subject;
    std::u16string replacement;
    bool all;
    std::u16string expected;
  } cases[] = {
      {u"(\\d+)-(\\d+)", u"1-2 and 30-40", u"$2-$1", true, u"2-1 and 40-30"},
      {u"(\\d+)-(\\d+)", u"1-2 and 30-40", u"${2}0", true, u"20 and 400"},
      {u"(\\d+)-(\\d+)", u"1-2 and 30-40", u"[$0|$&]", false, u"[1-2|1-2] and 30-40"},
      {u"b", u"abc", u"$$1$", true, u"a$1$c"},
      {u"(x)?b", u"abc", u"<$1$7>", true, u"a<>c"},
      {u"x*", u"ab", u"-", true, u"-a-b-"},
      {u"a", u"aaa", u"", true, u""},
      {u"z", u"abc", u"$1", true, u"abc"},
  };
  for (const Case& c : cases) {
    std::u16string error = u"stale";
    EXPECT_EQ(Regex(c.pattern).replace(c.subject, c.replacement, c.all, &error), c.expected)
        << u8(c.pattern) << " / " << u8(c.replacement);
    EXPECT_EQ(error, u"");
  }
}

}  // namespace
}  // namespace vx
