// The task filters: MatchesTaskFilter's rules (text and compiled forms),
// the compilation once per load of the task table, and the errors of a
// line that does not compile or that hits the matching limits.
#include "daemon/task_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "daemon/instance_cluster.h"
#include "daemon/instance_task_records.h"
#include "platform/rtl/exception.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

TEST(MatchesTaskFilter, LinesMatchByEqualityOrByAPatternSearch) {
  struct Case {
    std::u16string filter;
    std::u16string value;
    bool expected;
  } cases[] = {
      {u"", u"", true},  // an empty filter accepts everything
      {u"", u"ANY", true},
      {u"CAPTURE", u"", false},  // an empty value nothing
      {u"CAPTURE\r\nSCAN", u"CAPTURE", true},
      {u"CAPTURE\r\nSCAN", u"SCAN", true},
      {u"CAPTURE\nSCAN", u"SCAN", true},
      {u"CAPTURE\r\nSCAN", u"IMPORT", false},
      {u"INV", u"INV", true},
      {u"INV", u"INVOICE", true},  // the pattern finds INV in it
      {u"^INV$", u"INV", true},
      {u"^INV$", u"INVOICE", false},
      {u"inv", u"INVOICE", false},  // case-sensitive
      {u"(?i)inv", u"INVOICE", true},
      {u"  CAPTURE\r\n", u"CAPTURE", true},  // the filter is trimmed first
      {u"a+b", u"a+b", true},                // equal, though the pattern would not find it
      {u"\\s+", u"X Y", false},              // a match of blanks only does not count
      {u"\\s*X", u"  X", true},
      {u"Sub.ect", u"Sub\nect", true},  // "." matches line breaks
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesTaskFilter(c.filter, c.value), c.expected) << u8(c.filter) << " / " << u8(c.value);
    EXPECT_EQ(MatchesTaskFilter(TTaskFilter(c.filter), c.value), c.expected) << u8(c.filter) << " / " << u8(c.value);
  }
}

TEST(MatchesTaskFilter, ALineThatDoesNotCompileRaisesWhenItIsTried) {
  const TTaskFilter filter(u"CAPTURE\r\n(\r\nSCAN");
  // Lines before it decide without it.
  EXPECT_TRUE(filter.Matches(u"CAPTURE"));
  try {
    filter.Matches(u"SCAN");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("missing closing parenthesis"), std::string::npos) << e.what();
  }
  // An empty line is an empty expression.
  EXPECT_THROW(TTaskFilter(u"A\r\n\r\nB").Matches(u"B"), Exception);
  EXPECT_THROW(MatchesTaskFilter(u"(", u"X"), Exception);
}

TEST(MatchesTaskFilter, ALineThatBacktracksWithoutEndRaisesTheLimit) {
  const TTaskFilter filter(u"(a+)+$");
  try {
    filter.Matches(std::u16string(40, u'a') + u"!");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("limit"), std::string::npos) << e.what();
  }
}

TEST(CompileInstanceTaskFilters, CompilesEachTextOnce) {
  TvxInstanceTask task;
  task.Application = u"CAPTURE\r\nSCAN";
  task.Project = u"(";
  CompileInstanceTaskFilters(task);
  EXPECT_EQ(u8(task.ApplicationFilter.Source()), "CAPTURE\r\nSCAN");
  EXPECT_EQ(u8(task.ProjectFilter.Source()), "(");
  EXPECT_EQ(u8(task.OriginFilter.Source()), "");
  EXPECT_TRUE(task.ApplicationFilter.Matches(u"SCAN"));
  EXPECT_THROW(task.ProjectFilter.Matches(u"P"), Exception);
}

}  // namespace
