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

}  // namespace vx
