// The items of a string list (anything with Count() and Strings(i):
// TStrings, TStringList, the hash lists) as a vector, so a test compares a
// whole list in one assertion and a failure prints all of it; entries() does
// the same for lists of any element type through operator[]. Test-only;
// stateless.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace vx::test {

template <class List>
std::vector<std::u16string> items(const List& list) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

template <class List>
auto entries(const List& list) {
  std::vector<std::decay_t<decltype(list[0])>> all;
  for (int32_t i = 0; i < list.Count(); ++i) all.push_back(list[i]);
  return all;
}

}  // namespace vx::test
