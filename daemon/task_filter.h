// TTaskFilter: one text field of an instance task filter (Application,
// Origin, User, Host, Subject or Project) with its lines compiled once, so
// the job hand-out matches without compiling. A line accepts a value that
// equals it, or in which it finds, as a regular expression, a match that
// holds more than blanks (as TvxStrings::CheckRegularExpressionOnStr
// does). Made when the task table is loaded; immutable afterwards and safe
// to share between threads.
#pragma once

#include <string>
#include <vector>

#include "platform/regex/regex.h"

class TTaskFilter {
 public:
  // The empty filter: accepts every value.
  TTaskFilter() = default;
  // Splits the trimmed text into lines and compiles each; a line that does
  // not compile keeps its error until a match needs it.
  explicit TTaskFilter(const std::u16string& Filter);

  // The text the filter was made from.
  const std::u16string& Source() const { return source_; }

  // An empty filter accepts everything, an empty value nothing; else true
  // when a line accepts the value, lines tried in order. Raises Exception
  // with the compile error of the first line that is tried and does not
  // compile, or with the limit message of a line that hits the matching
  // limits.
  bool Matches(const std::u16string& Value) const;

 private:
  struct Line {
    std::u16string Text;
    vx::Regex Pattern;
  };
  std::u16string source_;
  std::vector<Line> lines_;
};
