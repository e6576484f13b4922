#include "config/http_header_store.h"

#include "foundation/case_copy.h"
#include "platform/text/text_convert.h"

namespace vx {

void HttpHeaderStore::set(const std::u16string& item, const std::string& value) {
  items_.AddOrSetValue(UpperCaseCopy(item), TvxHTTPHeader{utf16_to_ansi(item), value});
}

std::string HttpHeaderStore::get(const std::u16string& item) const {
  TvxHTTPHeader header;
  return items_.TryGetValue(UpperCaseCopy(item), header) ? header.Value : std::string();
}

void HttpHeaderStore::names(TStrings& list) const {
  list.Clear();
  for (const auto& pair : items_) list.Add(ansi_to_utf16(pair.Value.Name));
}

std::string HttpHeaderStore::text() const {
  std::string text;
  for (const auto& pair : items_) text += pair.Value.Name + ": " + pair.Value.Value + "\r\n";
  return text;
}

}  // namespace vx
