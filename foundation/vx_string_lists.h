// TvxStringLists: helpers over whole string lists: look up an object or a
// value, replace in or delete by a part of each entry, join a range of
// entries, drop blank lines. Used by the number finder, the element
// extraction and scripts (published under these names). Stateless; lists
// belong to the caller and must not change on another thread during a call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/classes/object.h"
#include "platform/classes/string_list.h"

class TvxStringLists {
 public:
  TvxStringLists() = delete;

  // The entry part a StringListElement selects, compared exactly: "NAMES"
  // the text before the first "=", "VALUE" the text after it, anything else
  // (callers pass "NAMES_AND_VALUES") the whole entry. The ...WideStringList
  // forms read and write an entry's value through its name, that is through
  // the first entry of that name; the others use the entry's position.
  // Lists are changed in place and returned; errors of the list reach the
  // caller.

  // The object of the entry found by the list's own IndexOf(Key); null when
  // there is none.
  static TObject* GetObjectByNameFromStringList(const std::u16string& Key, const TStringList& StringList);
  // Index of the first entry (last with Inverse) whose value equals
  // SearchString (TvxStrings::EqualsW); -1 when none does.
  static int32_t FindValueInStringList(const std::u16string& SearchString, const TStringList& StringList,
                                       bool TrimBefore, bool IgnoreCase, bool Inverse);

  // With WholeWord a part equal to SearchFlag becomes ReplaceFlag; without
  // it every occurrence in the part is replaced (TvxStrings::ReplaceW).
  // Only entries whose part changes are rewritten. A value that becomes
  // empty deletes its entry (the list's rule); the walk still visits each
  // entry present at the start once.
  static TStringList& ReplaceInStringList(TStringList& StringList, const std::u16string& SearchFlag,
                                          const std::u16string& ReplaceFlag, bool IgnoreCase, bool WholeWord,
                                          const std::u16string& StringListElement);
  static TStringList& ReplaceInWideStringList(TStringList& StringList, const std::u16string& SearchFlag,
                                              const std::u16string& ReplaceFlag, bool IgnoreCase, bool WholeWord,
                                              const std::u16string& StringListElement);

  // Deletes the entries whose part contains SearchFlag (with WholeWord:
  // equals it, so an empty SearchFlag then selects the empty parts).
  static TStringList& DeleteWhenEqualsInStringList(TStringList& StringList, const std::u16string& SearchFlag,
                                                   bool IgnoreCase, bool WholeWord,
                                                   const std::u16string& StringListElement);
  static TStringList& DeleteWhenEqualsInWideStringList(TStringList& StringList, const std::u16string& SearchFlag,
                                                       bool IgnoreCase, bool WholeWord,
                                                       const std::u16string& StringListElement);
  // Keeps the entries whose part contains (with WholeWord: equals) one of
  // the comma-text entries of SearchFlagCommaSeparated, and every entry
  // whose text equals a kept one ignoring case; no search texts deletes all.
  static TStringList& DeleteWhenNotEqualsInStringList(TStringList& StringList,
                                                      const std::u16string& SearchFlagCommaSeparated,
                                                      bool IgnoreCase, bool WholeWord,
                                                      const std::u16string& StringListElement);

  // Entries BeginIndex..EndIndex (indexes outside the list skipped) joined;
  // with WithCRLF separated by CR LF.
  static std::u16string AddValues(const TStrings& List, int32_t BeginIndex, int32_t EndIndex, bool WithCRLF);
  static std::u16string AddValues(const TStringList& List, int32_t BeginIndex, int32_t EndIndex, bool WithCRLF);
  // All entries joined without a separator.
  static std::u16string GetCompleteContentWithoutCRLFAtEnd(const TStringList& StringList);
  // Deletes every entry that is empty after trimming.
  static void RemoveEmptyLines(TStringList& Strings);
};
