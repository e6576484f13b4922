// TvxStrings: the default placeholders of configured texts; TvxFiles:
// configured paths built with them.
#include <string>
#include <string_view>

#include "foundation/case_copy.h"
#include "foundation/id_generation_internal.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "foundation/text_search.h"
#include "platform/datetime/clock.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/text_convert.h"

namespace {

// Selects where a row's replacement comes from. The switch in CheckDefaultPlaceHolders has one
// case for each enumerator, so a new source needs a case there as well as a row.
enum class Value {
  format,  // FormatDateTime of the current local time with `format`
  quarter,
  id,
  guid,
  user,
  user_principal,
  host,
  host_fqdn,
};

struct Row {
  // Has to be lower case because the upper-case spelling is derived from it and these two are the
  // spellings the expansion matches.
  std::u16string_view placeholder;  // lower case
  Value value;
  std::u16string_view format;
};

// In the order the rows are applied: a placeholder that begins another
// comes after it.
constexpr Row kRows[] = {
    {u"%timestamp", Value::format, u"yyyymmddhhnnsszzz"},
    {u"%date", Value::format, u"ddddd"},
    {u"%longdate", Value::format, u"dddddd"},
    {u"%shortdate", Value::format, u"ddddd"},
    {u"%time", Value::format, u"tt"},
    {u"%shorttime", Value::format, u"t"},
    {u"%longtime", Value::format, u"tt"},
    {u"%dayname", Value::format, u"dddd"},
    {u"%day", Value::format, u"dddd"},
    {u"%month", Value::format, u"mmmm"},
    {u"%year", Value::format, u"yyyy"},
    {u"%hour", Value::format, u"hh"},
    {u"%minute", Value::format, u"nn"},
    {u"%dddddd", Value::format, u"dddddd"},
    {u"%ddddd", Value::format, u"ddddd"},
    {u"%dddd", Value::format, u"dddd"},
    {u"%ddd", Value::format, u"ddd"},
    {u"%dd", Value::format, u"dd"},
    {u"%d", Value::format, u"d"},
    {u"%mmmm", Value::format, u"mmmm"},
    {u"%mmm", Value::format, u"mmm"},
    {u"%mm", Value::format, u"mm"},
    {u"%m", Value::format, u"m"},
    {u"%yyyy", Value::format, u"yyyy"},
    {u"%yy", Value::format, u"yy"},
    {u"%hh", Value::format, u"hh"},
    {u"%nn", Value::format, u"nn"},
    {u"%ss", Value::format, u"ss"},
    {u"%zzz", Value::format, u"zzz"},
    {u"%quarter", Value::quarter, u""},
    {u"%id", Value::id, u""},
    {u"%guid", Value::guid, u""},
    {u"%username", Value::user, u""},
    {u"%userprincipal", Value::user_principal, u""},
    {u"%user", Value::user, u""},
    {u"%computername", Value::host, u""},
    {u"%computer", Value::host, u""},
    {u"%hostdnsfullqualified", Value::host_fqdn, u""},
    {u"%host", Value::host, u""},
};

}  // namespace

// Makes one pass over kRows, replacing in a working copy. Row order decides overlaps: were %user
// applied before %username, "%username" would become "bobname" for the user bob.
std::u16string TvxStrings::CheckDefaultPlaceHolders(const std::u16string& Text, const std::u16string& UserName,
                                                    const std::u16string& HostName) {
  std::u16string text = Text;
  // Every placeholder starts with a percent sign, so a text without one needs no pass through the
  // table.
  if (text.find(u'%') == std::u16string::npos) return text;
  // The names are looked up once, and only when a row needs them.
  std::u16string user = UserName, host = HostName;
  // An empty argument means "ask the system". The flags are kept apart from the names so that a
  // lookup that returns an empty name is not repeated by the next row sharing it, such as
  // %username and then %user.
  bool user_known = !user.empty(), host_known = !host.empty();
  for (const Row& row : kRows) {
    const std::u16string upper = UpperCaseCopy(std::u16string(row.placeholder));
    // Folds the lower-case spelling into the upper-case one, so a single search and a single
    // replacement serve both. Mixed case is not folded: "%Date" passes the %date row untouched and
    // is later caught by %d as "%D", leaving "7ate" on the 7th.
    vx::replace_all(text, row.placeholder, upper);
    if (text.find(upper) == std::u16string::npos) continue;  // the value would not be used
    std::u16string value;
    switch (row.value) {
      case Value::format:
        value = FormatDateTime(std::u16string(row.format), Now());
        break;
      case Value::quarter:
        // A quarter is 1 to 4, so adding it to the character '0' gives its one digit.
        value = std::u16string(1, static_cast<char16_t>(u'0' + TvxDateTime::GetQuarter()));
        break;
      case Value::id:
        // Created once per row, so all occurrences of %id and %ID in one text receive the same id;
        // another call creates a new one.
        value = vx::ansi_to_utf16(vx::create_id());
        break;
      case Value::guid:
        value = vx::ansi_to_utf16(vx::create_guid_str());
        break;
      case Value::user:
        if (!user_known) user = TvxTools::GetUserName(), user_known = true;
        value = user;
        break;
      case Value::user_principal:
        // UserName has no influence here; the system is asked even when the caller passed a name.
        value = TvxTools::GetUserNameEx(8);
        break;
      case Value::host:
        if (!host_known) host = TvxTools::GetComputerName(), host_known = true;
        value = host;
        break;
      case Value::host_fqdn:
        // As with the principal, a passed HostName does not override this value.
        value = TvxTools::GetComputerNameEx(3);
        break;
    }
    vx::replace_all(text, upper, value);
  }
  return text;
}

std::u16string TvxFiles::BuildPathStr(const std::u16string& InPath, bool CheckPathSuffix,
                                      const std::u16string& UserName, const std::u16string& HostName) {
  std::u16string path = TvxStrings::CheckDefaultPlaceHolders(InPath, UserName, HostName);
  // The suffix step runs on the expanded text, so it sees the real end of the path: "
  // /data/%user/%yyyy " becomes "/data/bob/2024/", while an empty path stays empty. Without the
  // flag the expanded text is returned as it is.
  return CheckPathSuffix ? CheckPathExt(path) : path;
}
