// TTaskFilter and the compiled filters of an instance task.
#include "daemon/task_filter.h"

#include <string_view>

#include "daemon/instance_task_records.h"
#include "platform/classes/string_list.h"
#include "platform/rtl/exception.h"
#include "platform/text/trim.h"

namespace {

// A match counts when it holds a character above U+0020 (a match of blanks
// only is no match), as for the text helpers' expression checks.
bool holds_more_than_blanks(std::u16string_view match) {
  for (char16_t c : match)
    if (c > u' ') return true;
  return false;
}

// Whether `regex` finds a counting match anywhere in `value`; a line that
// did not compile, or a walk that hit a limit, raises its message so that
// a bad filter fails the job request instead of holding the queue.
bool finds_match(const vx::Regex& regex, const std::u16string& value) {
  std::u16string error;
  if (regex.find_first(value, holds_more_than_blanks, &error)) return true;
  if (!error.empty()) throw Exception(error);
  return false;
}

}  // namespace

TTaskFilter::TTaskFilter(const std::u16string& Filter) : source_(Filter) {
  if (source_.empty()) return;
  TStringList lines;
  lines.SetText(vx::trim_copy(source_));
  lines_.reserve(static_cast<size_t>(lines.Count()));
  for (int32_t i = 0; i < lines.Count(); ++i) lines_.push_back({lines[i], vx::Regex(lines[i])});
}

bool TTaskFilter::Matches(const std::u16string& Value) const {
  if (source_.empty()) return true;
  if (Value.empty()) return false;
  for (const Line& line : lines_) {
    if (line.Text == Value) return true;
    if (finds_match(line.Pattern, Value)) return true;
  }
  return false;
}

void CompileInstanceTaskFilters(TvxInstanceTask& Task) {
  Task.ApplicationFilter = TTaskFilter(Task.Application);
  Task.OriginFilter = TTaskFilter(Task.Origin);
  Task.UserFilter = TTaskFilter(Task.User);
  Task.HostFilter = TTaskFilter(Task.Host);
  Task.SubjectFilter = TTaskFilter(Task.Subject);
  Task.ProjectFilter = TTaskFilter(Task.Project);
}
