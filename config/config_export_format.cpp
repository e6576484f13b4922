/*
 * Converts between configuration values and the texts that stand for them in an export file, and
 * loads such a file. The writing and reading functions come in pairs, and a change to one side
 * needs the same change to the other, or existing files no longer read back. Plainness is tested
 * first; a text that fails goes through the compressed pair instead.
 */
#include "config/config_export_format.h"

#include "foundation/case_copy.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_strings.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/code_unit_utf8.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_document.h"

namespace vx {

std::u16string export_date_text(TDateTime value) {
  static const TFormatSettings settings = TFormatSettings::Invariant();
  return FormatDateTime(u"yyyy-mm-dd hh:nn:ss", value, settings);
}

TDateTime read_export_date(const std::u16string& text) {
  return TvxDateTime::StrToDateTimeExt(text, std::vector<std::u16string>{u"yyyy-mm-dd"},
                                       std::vector<std::u16string>{u"hh:nn:ss"}, 0);
}

std::u16string package_digest(const std::u16string& name, const std::u16string& version,
                              const std::u16string& id, const std::u16string& date) {
  return utf8_to_utf16(TvxMD5::GetMD5FromString(utf16_to_utf8(name + version + id + date)));
}

std::u16string utf8_as_ansi_chars(std::u16string_view text) { return ansi_to_utf16(utf16_to_utf8(text)); }

std::u16string utf8_from_ansi_chars(std::u16string_view chars) {
  // Characters that are no 8-bit code, or codes that form no UTF-8, are
  // the text itself (files of the oldest format written in UTF-16).
  const std::string bytes = utf16_to_ansi(chars);
  // "ö" written as the two characters for C3 B6 becomes one "ö" again, while a lone "ö" gives a
  // byte that is no complete UTF-8 and is returned unchanged.
  if (ansi_to_utf16(bytes) != chars || !is_valid_utf8(bytes)) return std::u16string(chars);
  return utf8_to_utf16(bytes);
}

bool export_text_is_plain(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if ((c >= 0x20 && c <= 0xD7FF) || c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0xE000 && c <= 0xFFFD)) continue;
    // U+1D11E is the pair D834 DD1E; the extra step keeps its second half from being judged alone
    // and refused.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

std::u16string encode_export_text(std::u16string_view text) {
  return ansi_to_utf16(TvxBase64::StrToBase64(TvxStrings::CompressString(utf16_units_to_utf8(text)), false));
}

std::u16string decode_export_text(std::u16string_view encoded) {
  return utf8_units_to_utf16(TvxStrings::DecompressString(TvxBase64::Base64ToStr(utf16_to_ansi(encoded))));
}

std::u16string element_text(const XmlNode& element) {
  std::u16string text;
  // Other children are passed over, so a text interrupted by a comment comes back in one piece.
  for (XmlNode child = element.first_child(); child; child = child.next_sibling())
    if (child.kind() == XmlNodeKind::text || child.kind() == XmlNodeKind::cdata) text += child.value();
  return text;
}

std::u16string element_key(const XmlNode& element) { return UpperCaseCopy(trim_copy(element.name())); }

bool is_script_node(const std::u16string& stored) { return UpperCaseCopy(stored).rfind(u"VELMO/SCRIPTS/", 0) == 0; }

void load_export_file(const std::u16string& file, XmlDocument& document) {
  XmlLoadOptions options;
  // Dropping blank text would turn a value of a single space into an empty one.
  options.drop_blank_text = false;
  std::string error;
  if (!document.load_file(utf16_to_utf8(file), options, error)) throw Exception(error);
}

}  // namespace vx
