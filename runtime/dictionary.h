// TvxDictionary, the program's keyed container: the class library's hash
// dictionary (platform/classes/dictionary.h) with a look-up that falls back
// to a default and a rename of a key. The HTTP request and response objects
// keep their headers and query items in it; scripts and the SAP connector
// hold further instances. No lock: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/classes/dictionary.h"

template <class TKey, class TValue>
class TvxDictionary : public TDictionary<TKey, TValue> {
 public:
  using TDictionary<TKey, TValue>::TDictionary;

  // The value stored under Key, or Default when Key is not present.
  TValue GetValue(const TKey& Key, const TValue& Default) const {
    TValue value;
    return this->TryGetValue(Key, value) ? value : Default;
  }
  // Takes the entry of Key out and adds its value under NewKey; a missing Key
  // adds NewKey with TValue{}. A present NewKey raises the duplicate-key
  // error, and the entry of Key is then gone.
  void RenameKey(const TKey& Key, const TKey& NewKey) { this->Add(NewKey, this->Extract(Key)); }
};

// Text to text, the most common form, is compiled once in dictionary.cpp.
extern template class TDictionary<std::u16string, std::u16string>;
extern template class TvxDictionary<std::u16string, std::u16string>;
