/*
 * Decodes bytes to UTF-16 with the ICU converter for a given charset name, or by testing for UTF-8
 * and else assuming ANSI when no converter opens. A second function extracts that name from a
 * content type, so its result can be passed straight to the decoder.
 */
#include "platform/text/charset_decode.h"

#include <unicode/ucnv.h>

#include <memory>

#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx {
namespace {

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// All of bytes through the converter, in blocks, so no length has to fit
// ICU's 32-bit counts.
std::u16string convert(UConverter* converter, std::string_view bytes) {
  std::u16string text;
  const char* source = bytes.data();
  const char* const end = bytes.data() + bytes.size();
  char16_t block[8192];
  for (;;) {
    UChar* target = block;
    UErrorCode status = U_ZERO_ERROR;
    // Each round offers all remaining bytes with flush set, so a sequence cut off at the end is
    // also dealt with. ICU advances source and target; status must start fresh, as ICU does
    // nothing when handed a failure.
    ucnv_toUnicode(converter, &target, block + std::size(block), &source, end, nullptr, true, &status);
    text.append(block, static_cast<size_t>(target - block));
    if (status != U_BUFFER_OVERFLOW_ERROR) return text;
  }
}

}  // namespace

std::u16string decode_charset_text(std::string_view bytes, std::string_view charset) {
  if (!charset.empty()) {
    UErrorCode status = U_ZERO_ERROR;
    // The copy supplies the terminating zero that ucnv_open needs and a string_view may lack.
    Converter converter(ucnv_open(std::string(charset).c_str(), &status), &ucnv_close);
    if (U_SUCCESS(status) && converter) return convert(converter.get(), bytes);
  }
  return is_valid_utf8(bytes) ? utf8_to_utf16(bytes) : ansi_to_utf16(bytes);
}

std::string content_type_charset(std::string_view content_type) {
  const std::string lower = ascii_lower_copy(content_type);
  // Without a ';' the inner find gives npos, and a search from there finds nothing, so a bare
  // "charset=utf-8" yields an empty name.
  const size_t at = lower.find("charset=", lower.find(';'));
  if (at == std::string::npos) return {};
  const size_t from = at + 8;
  // Positions from the lowered copy fit the original, which keeps the name's case. With no further
  // ';' the count exceeds the rest and substr takes it all.
  std::string charset = trim_copy(std::string_view(content_type).substr(from, lower.find(';', from) - from));
  if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
    charset = charset.substr(1, charset.size() - 2);
  return charset;
}

}  // namespace vx
