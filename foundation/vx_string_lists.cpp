// TvxStringLists: lookups, part-wise replacement and deletion, joining and
// blank-line removal over the caller's string lists.

#include "foundation/vx_string_lists.h"

#include <algorithm>
#include <vector>

#include "platform/text/trim.h"
#include "foundation/vx_strings.h"

namespace {

// The piece of an entry a call works on. read_part and write_part both switch over it, so a new
// part needs a case in each of them.
enum class EntryPart { names, value, whole };

// The comparison is exact: "names" or a misspelt word falls through to the whole entry without an
// error, which for the deleting functions changes what gets deleted.
EntryPart select_part(const std::u16string& element) {
  if (element == u"NAMES") return EntryPart::names;
  if (element == u"VALUE") return EntryPart::value;
  return EntryPart::whole;
}

// The value of entry i: by position, or through the entry's name (the
// value of the first entry with that name).
std::u16string value_of(const TStringList& list, int32_t i, bool by_name) {
  // Entries that share a name read alike when by_name is set: in "a=1", "a=2" the second entry
  // yields "1", by position "2".
  return by_name ? list.GetValue(list.GetName(i)) : list.GetValueFromIndex(i);
}

// by_name matters here for values alone; names and whole entries are read by position in either
// mode.
std::u16string read_part(const TStringList& list, int32_t i, EntryPart part, bool by_name) {
  switch (part) {
    case EntryPart::names:
      return list.GetName(i);
    case EntryPart::value:
      return value_of(list, i, by_name);
    case EntryPart::whole:
      break;
  }
  return list[i];
}

// The whole-word test compares the entire part untrimmed, so " x " does not equal "x". An empty
// search equals an empty part, yet Contains finds it nowhere.
bool part_matches(const std::u16string& part, const std::u16string& search, bool ignore_case, bool whole_word) {
  return whole_word ? TvxStrings::EqualsW(part, search, false, ignore_case)
                    : TvxStrings::Contains(part, search, ignore_case);
}

// Writes a changed part back: a name becomes the entry's new name in front
// of its value, a value goes in by position or through the name, a whole
// entry is replaced.
void write_part(TStringList& list, int32_t i, EntryPart part, bool by_name, const std::u16string& text) {
  switch (part) {
    case EntryPart::names: {
      std::u16string entry = text;
      entry += list.NameValueSeparator();
      // The value has to be read before Put stores the new name, because by_name looks it up under
      // the old one.
      entry += value_of(list, i, by_name);
      list.Put(i, entry);
      return;
    }
    case EntryPart::value:
      // Through the name, the write lands on the first entry of that name, which can lie before i;
      // entry i itself may stay as it was.
      if (by_name)
        list.SetValue(list.GetName(i), text);
      else
        list.SetValueFromIndex(i, text);
      return;
    case EntryPart::whole:
      list.Put(i, text);
      return;
  }
}

// Walks the list once while its own writes may shrink it. remaining limits the steps to the
// starting count, and i advances only when no entry vanished. Emptying "x" in "a=x", "b=xx",
// "c=x1" deletes at index 0 twice, then turns the third entry into "c=1" and moves on.
TStringList& replace_in(TStringList& list, const std::u16string& search, const std::u16string& replace,
                        bool ignore_case, bool whole_word, const std::u16string& element, bool by_name) {
  const EntryPart part = select_part(element);
  int32_t i = 0;
  for (int32_t remaining = list.Count(); remaining > 0 && i < list.Count(); --remaining) {
    const std::u16string current = read_part(list, i, part, by_name);
    std::u16string updated;
    // whole_word means the part as a whole, not a word inside it: searching "O" leaves "OO" alone,
    // while the other branch would replace both letters.
    if (whole_word) {
      if (TvxStrings::EqualsW(current, search, false, ignore_case)) updated = replace;
      else updated = current;
    } else {
      updated = TvxStrings::ReplaceW(current, search, replace, ignore_case);
    }
    // Rewriting an unchanged part could only do harm: an empty value would
    // delete its entry, an entry without "=" would gain one.
    if (updated == current) {
      ++i;
      continue;
    }
    // write_part does not report a deletion, so the count before and after the write has to reveal
    // it.
    const int32_t before = list.Count();
    write_part(list, i, part, by_name, updated);
    // An emptied value deletes its entry, which lies at i or (through the
    // name) before it: the next entry of the walk has moved to i.
    if (list.Count() >= before) ++i;
  }
  return list;
}

// Collects first and deletes afterwards, because values read through a name depend on the entries
// still present. Searching "1" by name in "a=1", "a=2", "b=2" hits both a entries; had "a=1" gone
// during the walk, the second would have read "2" and stayed.
TStringList& delete_when_equals(TStringList& list, const std::u16string& search, bool ignore_case, bool whole_word,
                                const std::u16string& element, bool by_name) {
  const EntryPart part = select_part(element);
  std::vector<std::u16string> hits;
  const int32_t n = list.Count();
  for (int32_t i = 0; i < n; ++i) {
    // The entry's full text is stored, not its index or matched part. Equal entries that both
    // match are stored twice and so cost two deletions.
    if (part_matches(read_part(list, i, part, by_name), search, ignore_case, whole_word)) hits.push_back(list[i]);
  }
  // Each collected text deletes the first entry equal to it under the
  // list's own comparison, which need not be the entry it came from.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    int32_t j = list.IndexOf(*it);
    if (j >= 0) list.Delete(j);
  }
  return list;
}

}  // namespace

// The key is compared with the whole entry text, so "beta" does not find "beta=1". Null can also
// mean that the entry was found but carries no object.
TObject* TvxStringLists::GetObjectByNameFromStringList(const std::u16string& Key, const TStringList& StringList) {
  int32_t i = StringList.IndexOf(Key);
  return i >= 0 ? StringList.Objects(i) : nullptr;
}

// Inverse changes only the search direction; the result is still a normal list index. With five
// entries, k = 0 looks at index 4 first. Values are read by position, so entries with a repeated
// name are each tested on their own value.
int32_t TvxStringLists::FindValueInStringList(const std::u16string& SearchString, const TStringList& StringList,
                                              bool TrimBefore, bool IgnoreCase, bool Inverse) {
  const int32_t n = StringList.Count();
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = Inverse ? n - 1 - k : k;
    if (TvxStrings::EqualsW(StringList.GetValueFromIndex(i), SearchString, TrimBefore, IgnoreCase)) return i;
  }
  return -1;
}

// Works by position: replacing "2" by "9" in the values of "a=1", "a=2" gives "a=1", "a=9". The
// name-based form below leaves that list unchanged, since both entries read as "1".
TStringList& TvxStringLists::ReplaceInStringList(TStringList& StringList, const std::u16string& SearchFlag,
                                                 const std::u16string& ReplaceFlag, bool IgnoreCase, bool WholeWord,
                                                 const std::u16string& StringListElement) {
  return replace_in(StringList, SearchFlag, ReplaceFlag, IgnoreCase, WholeWord, StringListElement, false);
}

TStringList& TvxStringLists::ReplaceInWideStringList(TStringList& StringList, const std::u16string& SearchFlag,
                                                     const std::u16string& ReplaceFlag, bool IgnoreCase,
                                                     bool WholeWord, const std::u16string& StringListElement) {
  return replace_in(StringList, SearchFlag, ReplaceFlag, IgnoreCase, WholeWord, StringListElement, true);
}

TStringList& TvxStringLists::DeleteWhenEqualsInStringList(TStringList& StringList, const std::u16string& SearchFlag,
                                                          bool IgnoreCase, bool WholeWord,
                                                          const std::u16string& StringListElement) {
  return delete_when_equals(StringList, SearchFlag, IgnoreCase, WholeWord, StringListElement, false);
}

TStringList& TvxStringLists::DeleteWhenEqualsInWideStringList(TStringList& StringList,
                                                              const std::u16string& SearchFlag, bool IgnoreCase,
                                                              bool WholeWord,
                                                              const std::u16string& StringListElement) {
  return delete_when_equals(StringList, SearchFlag, IgnoreCase, WholeWord, StringListElement, true);
}

// Two passes: the first marks the matching entries and gathers their texts, the second deletes the
// rest. Matching must finish first, because an early entry may be saved by an equal text that
// matches further down.
TStringList& TvxStringLists::DeleteWhenNotEqualsInStringList(TStringList& StringList,
                                                             const std::u16string& SearchFlagCommaSeparated,
                                                             bool IgnoreCase, bool WholeWord,
                                                             const std::u16string& StringListElement) {
  TStringList searches;
  // Comma text also splits at blanks outside quotes: 1 "x 1" gives the two searches "1" and "x 1".
  // A search containing a blank therefore has to be quoted.
  searches.SetCommaText(SearchFlagCommaSeparated);
  const EntryPart part = select_part(StringListElement);
  const int32_t n = StringList.Count();
  std::vector<bool> stays(static_cast<size_t>(n), false);
  TStringList staying;  // a plain list: texts compared ignoring case
  for (int32_t i = 0; i < n; ++i) {
    const std::u16string p = read_part(StringList, i, part, false);
    for (int32_t s = 0; s < searches.Count(); ++s) {
      if (part_matches(p, searches[s], IgnoreCase, WholeWord)) {
        stays[static_cast<size_t>(i)] = true;
        staying.Add(StringList[i]);
        break;
      }
    }
  }
  // Runs from the end so that a deletion shifts only entries already handled; stays[i] keeps
  // describing entry i.
  for (int32_t i = n - 1; i >= 0; --i) {
    // The second condition spares unmarked entries too: once "Key=v" is kept, "key=V" stays as
    // well, even when the caller's list is case sensitive.
    if (!stays[static_cast<size_t>(i)] && staying.IndexOf(StringList[i]) < 0) StringList.Delete(i);
  }
  return StringList;
}

std::u16string TvxStringLists::AddValues(const TStrings& List, int32_t BeginIndex, int32_t EndIndex,
                                         bool WithCRLF) {
  std::u16string out;
  // Clamping makes any pair of bounds usable: -5..99 on three entries becomes 0..2. A reversed
  // range or an empty list leaves first above last, and the loop does not run.
  const int32_t first = std::max(BeginIndex, 0);
  const int32_t last = std::min(EndIndex, List.Count() - 1);
  for (int32_t i = first; i <= last; ++i) {
    out += List.Get(i);
    if (WithCRLF) out += u"\r\n";
  }
  // The check on the range protects the subtraction: with nothing joined, size() - 2 would wrap
  // round to a huge length. Just the last added separator goes; line ends inside the entries stay.
  if (WithCRLF && first <= last) out.resize(out.size() - 2);
  return out;
}

std::u16string TvxStringLists::AddValues(const TStringList& List, int32_t BeginIndex, int32_t EndIndex,
                                         bool WithCRLF) {
  std::u16string out;
  const int32_t first = std::max(BeginIndex, 0);
  const int32_t last = std::min(EndIndex, List.Count() - 1);
  // Sums the lengths first so that the text is allocated once. The sum includes the final
  // separator, which is appended below before it is cut off.
  size_t size = 0;
  for (int32_t i = first; i <= last; ++i) size += List[i].size() + (WithCRLF ? 2 : 0);
  out.reserve(size);
  for (int32_t i = first; i <= last; ++i) {
    out += List[i];
    if (WithCRLF) out += u"\r\n";
  }
  if (WithCRLF && first <= last) out.resize(out.size() - 2);
  return out;
}

// An empty list passes -1 as the end index, which AddValues turns into an empty text.
std::u16string TvxStringLists::GetCompleteContentWithoutCRLFAtEnd(const TStringList& StringList) {
  return AddValues(StringList, 0, StringList.Count() - 1, false);
}

void TvxStringLists::RemoveEmptyLines(TStringList& Strings) {
  // Going backwards keeps the indexes still to be visited valid after a deletion. Trimming serves
  // the test alone: a kept entry such as " b " retains its blanks.
  for (int32_t i = Strings.Count() - 1; i >= 0; --i) {
    if (vx::trim_view(Strings[i]).empty()) Strings.Delete(i);
  }
}
