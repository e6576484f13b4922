#include "platform/sysutils/locale_patterns.h"

#include <array>

namespace vx {
namespace {

// Source: the regional-format defaults of Windows 10 (Control Panel, Region,
// Formats: "Short date", "Long date", "Short time", "Long time") for these
// locales. Windows' H/HH (24-hour) become h/hh and tt becomes AMPM, as the
// class library reads them. Only locales whose defaults are well known are
// listed; a language's first row is its default region. Long date patterns
// are left empty where ICU's pattern is kept.
constexpr std::array<LocalePatterns, 20> kTable = {{
    {u"en-US", u"M/d/yyyy", u"dddd, MMMM d, yyyy", u"h:mm AMPM", u"h:mm:ss AMPM"},
    {u"en-GB", u"dd/MM/yyyy", u"dd MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"en-AU", u"d/MM/yyyy", u"dddd, d MMMM yyyy", u"h:mm AMPM", u"h:mm:ss AMPM"},
    {u"de-DE", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"de-AT", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"de-CH", u"dd.MM.yyyy", u"dddd, d. MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"fr-FR", u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"fr-CH", u"dd.MM.yyyy", u"dddd, d MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"it-IT", u"dd/MM/yyyy", u"dddd d MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"es-ES", u"dd/MM/yyyy", u"dddd, d \"de\" MMMM \"de\" yyyy", u"h:mm", u"h:mm:ss"},
    {u"nl-NL", u"d-M-yyyy", u"dddd d MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"pl-PL", u"dd.MM.yyyy", u"dddd, d MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"pt-BR", u"dd/MM/yyyy", u"dddd, d \"de\" MMMM \"de\" yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"ru-RU", u"dd.MM.yyyy", u"d MMMM yyyy \"г.\"", u"h:mm", u"h:mm:ss"},
    {u"sv-SE", u"yyyy-MM-dd", u"\"den \"d MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"da-DK", u"dd-MM-yyyy", u"d. MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"nb-NO", u"dd.MM.yyyy", u"d. MMMM yyyy", u"hh:mm", u"hh:mm:ss"},
    {u"cs-CZ", u"dd.MM.yyyy", u"dddd d. MMMM yyyy", u"h:mm", u"h:mm:ss"},
    {u"ja-JP", u"yyyy/MM/dd", u"yyyy\"年\"M\"月\"d\"日\"", u"h:mm", u"h:mm:ss"},
    {u"zh-CN", u"yyyy/M/d", u"yyyy\"年\"M\"月\"d\"日\"", u"h:mm", u"h:mm:ss"},
}};

bool same_ascii(char16_t a, char b) {
  auto lower = [](int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  return lower(a == u'_' ? '-' : a) == lower(b == '_' ? '-' : b);
}

bool same_name(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_ascii(a[i], b[i])) return false;
  return true;
}

}  // namespace

const LocalePatterns* find_windows_date_patterns(std::string_view name) {
  for (const LocalePatterns& row : kTable)
    if (same_name(row.Name, name)) return &row;
  std::string_view language = name.substr(0, name.find_first_of("-_"));
  if (language.empty()) return nullptr;
  for (const LocalePatterns& row : kTable)
    if (same_name(row.Name.substr(0, row.Name.find(u'-')), language)) return &row;
  return nullptr;
}

}  // namespace vx
