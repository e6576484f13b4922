#include "platform/xml/xml_declaration_check.h"

#include <algorithm>
#include <vector>

namespace vx {
namespace {

bool is_decl_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

struct PseudoAttribute {
  std::string_view name, value;
  size_t name_at, value_at;
};

// VersionNum: "1." and digits.
bool is_version_number(std::string_view v) {
  return v.size() > 2 && v.starts_with("1.") && std::all_of(v.begin() + 2, v.end(), is_ascii_digit);
}

// EncName: a letter, then letters, digits, ".", "_" and "-".
bool is_encoding_name(std::string_view v) {
  return !v.empty() && is_ascii_letter(v[0]) && std::all_of(v.begin() + 1, v.end(), [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '.' || c == '_' || c == '-';
  });
}

// An encoding name in upper case without "-" and "_" ("utf-16le" gives
// "UTF16LE").
std::string plain_encoding_name(std::string_view name) {
  std::string plain;
  for (char c : name)
    if (c != '-' && c != '_') plain += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return plain;
}

// Whether a declared encoding agrees with the form the document was read
// in; the form's name for the message in form_name. Text read as UTF-8
// without a byte-order mark, in a single-byte encoding or converted from
// the declared one agrees with any.
bool agrees(std::string_view declared, XmlReadAs read_as, bool mark, const char*& form_name) {
  const std::string plain = plain_encoding_name(declared);
  const auto any_of = [&plain](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), plain) != names.end();
  };
  switch (read_as) {
    case XmlReadAs::utf8:
      form_name = "UTF-8";
      return !mark || plain == "UTF8";
    case XmlReadAs::utf16le:
    case XmlReadAs::utf16be:
      form_name = "UTF-16";
      return any_of({"UTF16", "UCS2", "ISO10646UCS2", read_as == XmlReadAs::utf16le ? "UTF16LE" : "UTF16BE"});
    case XmlReadAs::utf32le:
    case XmlReadAs::utf32be:
      form_name = "UTF-32";
      return any_of({"UTF32", "UCS4", "ISO10646UCS4", read_as == XmlReadAs::utf32le ? "UTF32LE" : "UTF32BE"});
    case XmlReadAs::single_byte:
    case XmlReadAs::converted:
      return true;
  }
  return true;
}

// The pseudo-attributes of text[at, end): each after a blank, name, "="
// between optional blanks, a quoted value; blanks may end the list. False
// with the offset of what breaks that form.
bool read_pseudo_attributes(std::string_view text, size_t at, size_t end, std::vector<PseudoAttribute>& out,
                            size_t& where) {
  size_t i = at;
  while (i < end) {
    const size_t blank = i;
    while (i < end && is_decl_blank(text[i])) ++i;
    if (i == end) return true;
    if (i == blank) {
      where = i;
      return false;
    }
    PseudoAttribute a{};
    a.name_at = i;
    while (i < end && !is_decl_blank(text[i]) && text[i] != '=' && text[i] != '"' && text[i] != '\'') ++i;
    a.name = text.substr(a.name_at, i - a.name_at);
    while (i < end && is_decl_blank(text[i])) ++i;
    if (a.name.empty() || i == end || text[i] != '=') {
      where = a.name_at;
      return false;
    }
    ++i;
    while (i < end && is_decl_blank(text[i])) ++i;
    if (i == end || (text[i] != '"' && text[i] != '\'')) {
      where = a.name_at;
      return false;
    }
    const char quote = text[i++];
    a.value_at = i;
    while (i < end && text[i] != quote) ++i;
    if (i == end) {
      where = a.name_at;
      return false;
    }
    a.value = text.substr(a.value_at, i - a.value_at);
    ++i;
    out.push_back(a);
  }
  return true;
}

}  // namespace

bool check_xml_declaration(std::string_view text, size_t at, size_t end, XmlReadAs read_as, std::string& what,
                           size_t& where) {
  std::vector<PseudoAttribute> list;
  if (!read_pseudo_attributes(text, at + 5, end, list, where)) {
    what = "malformed XML declaration";
    return false;
  }
  if (list.empty() || list[0].name != "version") {
    what = "the XML declaration must begin with its version";
    where = list.empty() ? at + 5 : list[0].name_at;
    return false;
  }
  // version, encoding, standalone: each once, in this order.
  static constexpr std::string_view kOrder[] = {"version", "encoding", "standalone"};
  size_t next = 0;
  for (const PseudoAttribute& a : list) {
    const auto known = std::find(std::begin(kOrder), std::end(kOrder), a.name);
    where = a.name_at;
    if (known == std::end(kOrder)) {
      what = "unknown pseudo-attribute \"" + std::string(a.name) + "\" in the XML declaration";
      return false;
    }
    const size_t index = static_cast<size_t>(known - std::begin(kOrder));
    if (index < next) {
      what = "pseudo-attribute \"" + std::string(a.name) + "\" repeated or out of order in the XML declaration";
      return false;
    }
    next = index + 1;
    where = a.value_at;
    const char* form_name = "";
    if (index == 0 && !is_version_number(a.value)) {
      what = "version \"" + std::string(a.value) + "\" in the XML declaration is not an XML 1.x version";
      return false;
    }
    if (index == 1 && !is_encoding_name(a.value)) {
      what = "malformed encoding name \"" + std::string(a.value) + "\" in the XML declaration";
      return false;
    }
    if (index == 1 && !agrees(a.value, read_as, text.starts_with("\xEF\xBB\xBF"), form_name)) {
      what = "declared encoding \"" + std::string(a.value) + "\" contradicts the document's " + form_name;
      return false;
    }
    if (index == 2 && a.value != "yes" && a.value != "no") {
      what = "standalone in the XML declaration must be \"yes\" or \"no\"";
      return false;
    }
  }
  return true;
}

}  // namespace vx
