// TvxConsoleTools: reading log lines and log files back (see
// vx_console_tools.h).
#include <string>
#include <string_view>

#include "foundation/vx_conversion.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_types.h"
#include "platform/files/file_io.h"
#include "platform/rtl/exception.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/vx_console_tools.h"

namespace {

// The parts of a line before conversion.
template <class Str>
struct LineParts {
  // All five parts are cut from the one line in order, so each holds only what earlier cuts left
  // over.
  Str date, time, address, type, text;
  bool old_layout = false;
};

// The text before the first `c` (empty when there is none); with `drop`
// the line loses it, `c` and `extra` characters more. Without a `c` the
// line stays as it is.
template <class Str>
Str take_until(Str& line, typename Str::value_type c, bool drop, size_t extra) {
  const size_t at = line.find(c);
  if (at == Str::npos) return Str();
  Str part = line.substr(0, at);
  if (drop) line.erase(0, std::min(line.size(), at + 1 + extra));
  return part;
}

// Takes the line by value because every cut shortens it: each step starts where the one before
// stopped, so the order of the calls is the order of the layout. Works on char and char16_t alike.
template <class Str>
LineParts<Str> split_line(Str line) {
  using C = typename Str::value_type;
  LineParts<Str> parts;
  // In the old layout the bracketed address starts early: after "05.03.2024 14:07:09-123 " the '<'
  // is at index 24. The limit of 29 characters keeps a '<' in the text of a new-style line, which
  // starts after the padded address and type, from choosing the wrong layout.
  parts.old_layout = line.substr(0, 29).find(static_cast<C>('<')) != Str::npos;
  parts.date = take_until(line, static_cast<C>(' '), true, 0);
  if (parts.old_layout) {
    // The time is read but not dropped, since the next call throws away all up to and including
    // the '<'. The type below is likewise read up to its first dot and then skipped with its dots,
    // colon and one space.
    parts.time = take_until(line, static_cast<C>(' '), false, 0);
    take_until(line, static_cast<C>('<'), true, 0);
    parts.address = take_until(line, static_cast<C>('>'), true, 1);
    parts.type = take_until(line, static_cast<C>('.'), false, 0);
    take_until(line, static_cast<C>(':'), true, 1);
  } else {
    parts.time = take_until(line, static_cast<C>(' '), true, 0);
    parts.address = take_until(line, static_cast<C>(' '), true, 0);
    // The address is already gone, so the colons of "fe80::1234:5..." cannot end the type. Only
    // the first colon left counts: "error.....: a: b: c " keeps "a: b: c" as its text.
    parts.type = take_until(line, static_cast<C>(':'), true, 1);
    Str dotless;
    for (C c : parts.type)
      if (c != static_cast<C>('.')) dotless += c;
    parts.type = dotless;
  }
  // Removes the padding too: for "localhost       info......" the cut after the address leaves
  // blanks in front of the type.
  parts.type = Str(vx::trim_view(parts.type));
  parts.text = Str(vx::trim_view(line));
  return parts;
}

// A field beyond the end of the time counts as 0, so an empty line still parses. Text that is no
// number falls back to -1 instead, so that it does not pass for a real 0. "14:07:09-123" read at
// 0, 3, 6 and 9 gives 14, 7, 9 and 123.
int32_t time_field(const std::u16string& time, size_t from, size_t count) {
  const std::u16string part = time.size() > from ? time.substr(from, count) : std::u16string();
  if (part.empty()) return 0;
  return static_cast<int32_t>(TvxConversion::StrToInt(part, -1));
}

TvxLogRecord make_record(const std::u16string& date, const std::u16string& time, std::u16string address,
                         const std::u16string& type, std::u16string text, bool old_layout) {
  TvxLogRecord record;
  const TDate day = TvxDateTime::StrToDateExt(date, std::vector<std::u16string> {old_layout ? u"dd.mm.yyyy" : u"dd.mm.yy"}, 0);
  record.TimeStamp = day + EncodeTime(time_field(time, 0, 2), time_field(time, 3, 2), time_field(time, 6, 2),
                                      time_field(time, 9, 3));
  record.Address = std::move(address);
  record.LogInfoType = TvxTypes::GetLogTypeFromText(type);
  // Stored in lower case whatever the file had, so "Warning" from an old line becomes "warning".
  record.LogType = vx::lower_copy(type);
  record.Text = std::move(text);
  return record;
}

// The required level of a line for ParseLogFile (its own table: notes and
// the debug-like types need level 3 here).
int32_t parse_level(TvxLogInfoType type) {
  switch (type) {
    case vxLog_Error:
    case vxLog_Critical: return 1;
    case vxLog_Warning: return 2;
    case vxLog_Debug: return 4;
    case vxLog_Trace: return 5;
    // Also takes types the lookup does not know, so such lines appear from level 3 on.
    default: return 3;
  }
}

}  // namespace

TvxLogRecord TvxConsoleTools::ParseLogLineW(const std::u16string& Line) {
  LineParts<std::u16string> p = split_line(Line);
  return make_record(p.date, p.time, std::move(p.address), p.type, std::move(p.text), p.old_layout);
}

TvxLogRecord TvxConsoleTools::ParseLogLine(const std::string& Line) {
  LineParts<std::string> p = split_line(Line);
  // The text is decoded as UTF-8 but the parts before it as ANSI. Splitting the raw bytes first is
  // sound because the separators are ASCII, which never occurs inside a multi-byte UTF-8
  // character.
  return make_record(vx::ansi_to_utf16(p.date), vx::ansi_to_utf16(p.time), vx::ansi_to_utf16(p.address),
                     vx::ansi_to_utf16(p.type), vx::utf8_to_utf16(p.text), p.old_layout);
}

bool TvxConsoleTools::ParseLogFile(const std::u16string& LogFile, TStringList& LogList, int32_t MaxRecords,
                                   int32_t LogLevel) {
  const std::string path = vx::utf16_to_utf8(LogFile);
  std::string bytes;
  if (vx::Status status = vx::read_whole_file(path, bytes); !status) {
    // Only a missing file gives false; other read failures raise, so a caller can tell the two
    // apart.
    if (status.code() == ENOENT) return false;
    throw EInOutError(status.ToString(), status.code());
  }
  int32_t added = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without a line feed still counts; start then passes the size and ends the loop.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const TvxLogRecord record = ParseLogLine(line);
    if (LogLevel < parse_level(record.LogInfoType)) continue;
    LogList.Add(record.Text);
    // Only lines that passed the level filter count towards the maximum, and 0 or less means no
    // limit. The list is added to, never cleared.
    if (MaxRecords > 0 && ++added >= MaxRecords) break;
  }
  return true;
}
