#include <string_view>

#include "config/vx_net.h"
#include "config/config_internal.h"
#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"

namespace {

using vx::config_internal::npos;

// The quoted value that follows the first `key` of `line` (ASCII case
// ignored): from the character after the opening quote to the next quote;
// empty when the key or the closing quote is missing.
std::string quoted_after(const std::string& line, const std::string& upper_line, std::string_view key) {
  size_t at = upper_line.find(key);
  if (at == npos) return {};
  size_t start = at + key.size() + 1;
  size_t end = start <= line.size() ? line.find('"', start) : npos;
  return end == npos ? std::string() : line.substr(start, end - start);
}

// Reads the header block of one part into `part`.
void read_part_header(std::string_view block, bool lower_case_type, TMultiPart& part) {
  size_t start = 0;
  while (start <= block.size()) {
    size_t end = block.find_first_of("\r\n", start);
    if (end == npos) end = block.size();
    std::string line = vx::trim_copy(block.substr(start, end - start));
    start = end + 1;
    size_t colon = line.find(':');
    if (colon == npos) continue;
    std::string name = vx::trim_copy(std::string_view(line).substr(0, colon));
    if (name.empty()) continue;
    std::string value = vx::trim_copy(std::string_view(line).substr(colon + 1));
    std::u16string key = UpperCaseCopy(vx::ansi_to_utf16(name));
    part.Header.push_back(TvxKeyValue{key, vx::ansi_to_utf16(value)});
    if (key == u"CONTENT-DISPOSITION") {
      std::string upper_line = vx::ascii_upper_copy(line);
      part.Name = quoted_after(line, upper_line, "NAME=");
      part.SORTL = vx::ascii_upper_copy(part.Name);
      if (upper_line.find("FILENAME=") != npos)
        part.FileName = vx::ansi_to_utf16(quoted_after(line, upper_line, "FILENAME="));
    } else if (key == u"CONTENT-TYPE") {
      part.CType = lower_case_type ? vx::ascii_lower_copy(value) : value;
    }
  }
}

size_t count_of(std::string_view text, std::string_view find) {
  size_t n = 0;
  for (size_t at = text.find(find); at != npos; at = text.find(find, at + find.size())) ++n;
  return n;
}

}  // namespace

bool TvxNet::ParseMultiPartData(std::string& Data, TMultiParts& MultiParts, bool LowerCaseContentType) {
  if (Data.empty()) return false;
  size_t first_break = Data.find('\n');
  if (first_break == npos) return false;
  const std::string boundary = vx::trim_copy(std::string_view(Data).substr(0, first_break + 1));
  if (boundary.empty() || Data.compare(0, boundary.size(), boundary) != 0) return false;
  const size_t b = boundary.size();

  MultiParts.clear();
  MultiParts.reserve(count_of(Data, boundary));
  // `p` is the 0-based scan position.
  size_t p = 0;
  while (p + 1 + b < Data.size() && Data.find(boundary, p) != npos) {
    TMultiPart part;
    size_t line_end = Data.find('\n', p);
    if (line_end == npos) return false;
    p = line_end + 1;
    // From two characters back, so that a part without header lines (its
    // boundary line's CR LF right before the empty line) is found as well.
    size_t blank = Data.find("\r\n\r\n", p >= 2 ? p - 2 : 0);
    if (blank == npos) return false;
    if (blank > p) read_part_header(std::string_view(Data).substr(p, blank - p), LowerCaseContentType, part);
    size_t body = blank + 4;
    size_t next = Data.find(boundary, body);
    if (next == npos) return false;
    part.Data = next >= body + 2 ? Data.substr(body, next - 2 - body) : std::string();
    p = next + b;
    MultiParts.push_back(std::move(part));
  }
  return true;
}

int32_t TvxNet::GetMultiPartId(TMultiParts& MultiParts, const std::string& Param) {
  std::string key = vx::ascii_upper_copy(Param);
  for (size_t i = 0; i < MultiParts.size(); ++i)
    if (MultiParts[i].SORTL == key) return static_cast<int32_t>(i);
  return -1;
}

std::string TvxNet::GetMultiPartData(TMultiParts& MultiParts, const std::string& Param, const std::string& Default) {
  int32_t id = GetMultiPartId(MultiParts, Param);
  return id < 0 ? Default : MultiParts[static_cast<size_t>(id)].Data;
}

std::u16string TvxNet::GetMultiPartHeaderValue(const TMultiPart& MultiPart, const std::u16string& HeaderKey,
                                               const std::u16string& Default) {
  std::u16string key = UpperCaseCopy(HeaderKey);
  for (const TvxKeyValue& entry : MultiPart.Header)
    if (entry.Key == key) return entry.Value;
  return Default;
}

std::string TvxNet::GetHttpRawHeaderValue(const std::string& Param, const std::string& Header) {
  if (Param.empty()) return {};
  size_t at = vx::ascii_upper_copy(Header).find(vx::ascii_upper_copy(Param));
  if (at == npos) return {};
  std::string_view rest = std::string_view(Header).substr(at + 1);
  size_t colon = rest.find(':');
  if (colon != npos) rest.remove_prefix(colon + 1);
  return vx::trim_copy(rest.substr(0, rest.find('\n')));
}
