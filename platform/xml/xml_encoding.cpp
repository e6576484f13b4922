#include "platform/xml/xml_encoding.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/text/text_convert.h"

namespace vx {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool read_by_parser(std::string name) {
  for (char& c : name) c = ascii_lower(c);
  return name.starts_with("utf") || name.starts_with("ucs") || name.starts_with("iso-10646");
}

}  // namespace

std::string declared_foreign_encoding(std::string_view bytes) {
  // A declaration, if any, stands at the very start; no byte-order mark or
  // multi-byte form reaches this test (they do not begin with "<?xml").
  if (!bytes.starts_with("<?xml")) return {};
  std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at += 8;
  auto skip_blanks = [&] {
    while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t' ||
                                       declaration[at] == '\r' || declaration[at] == '\n'))
      ++at;
  };
  skip_blanks();
  if (at >= declaration.size() || declaration[at] != '=') return {};
  ++at;
  skip_blanks();
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
  char quote = declaration[at++];
  size_t end = declaration.find(quote, at);
  if (end == std::string_view::npos) return {};
  std::string name(declaration.substr(at, end - at));
  return read_by_parser(name) ? std::string() : name;
}

bool foreign_encoding_to_utf8(std::string_view bytes, const std::string& encoding, std::string& utf8,
                              std::string& error) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) {
    error = "document too large to convert from \"" + encoding + "\"";
    return false;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding.c_str(), &status), &ucnv_close);
  if (U_FAILURE(status) || !converter) {
    error = "unknown encoding \"" + encoding + "\"";
    return false;
  }
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::u16string text(bytes.size() * 2 + 1, u'\0');
  status = U_ZERO_ERROR;
  int32_t length = ucnv_toUChars(converter.get(), text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                                 static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) {
    error = "bytes not valid in the encoding \"" + encoding + "\"";
    return false;
  }
  text.resize(static_cast<size_t>(length));
  utf8 = utf16_to_utf8(text);
  return true;
}

std::string utf8_xml_to_latin1(std::string_view utf8) {
  static constexpr std::string_view kCdataOpen = "<![CDATA[";
  static constexpr std::string_view kCdataClose = "]]>";
  std::string out;
  out.reserve(utf8.size());
  bool in_cdata = false;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      if (!in_cdata && utf8.compare(i, kCdataOpen.size(), kCdataOpen) == 0) {
        in_cdata = true;
        out += kCdataOpen;
        i += kCdataOpen.size();
        continue;
      }
      if (in_cdata && utf8.compare(i, kCdataClose.size(), kCdataClose) == 0) {
        in_cdata = false;
        out += kCdataClose;
        i += kCdataClose.size();
        continue;
      }
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    uint32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    if (code <= 0xFF) {
      out += static_cast<char>(code);
      continue;
    }
    const std::string reference = "&#" + std::to_string(code) + ";";
    out += in_cdata ? std::string(kCdataClose) + reference + std::string(kCdataOpen) : reference;
  }
  return out;
}

}  // namespace vx
