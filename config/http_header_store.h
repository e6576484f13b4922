// The header store of the HTTP request and response objects: one entry per
// header name whatever its letter case (keyed by the upper-cased name), each
// keeping the name as last written. Used by TvxHTTPRequest and
// TvxHTTPResponse only. No lock: one thread at a time.
#pragma once

#include <string>

#include "platform/classes/string_list.h"
#include "runtime/dictionary.h"

// One header: the name as last written (ANSI) and its value.
struct TvxHTTPHeader {
  std::string Name;
  std::string Value;
};

namespace vx {

class HttpHeaderStore {
 public:
  HttpHeaderStore() : items_(100) {}

  // Adds or replaces the entry of Item; the entry takes Item's letter case.
  void set(const std::u16string& item, const std::string& value);
  // The value of Item, or the empty text.
  std::string get(const std::u16string& item) const;
  // Empties `list` and fills it with the header names in store order.
  void names(TStrings& list) const;
  // Every header as "Name: Value" CR LF, in store order.
  std::string text() const;
  void clear() { items_.Clear(); }

 private:
  TvxDictionary<std::u16string, TvxHTTPHeader> items_;
};

}  // namespace vx
