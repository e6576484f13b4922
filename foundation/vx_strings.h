// TvxStrings: the text helpers of the whole system, class methods only, no
// state. Published to scripts, so names, parameter names and order are an
// interface. Declarations are grouped by topic; each group's methods live in
// their own source file (text basics: strings_basic.cpp).
// Stateless; safe on any thread. Lists passed in are only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/string_list.h"

// Result of the positional GetBetweenW: the text between the two letters
// and the 1-based positions where they were found (0 when not).
struct TBetweenSearchResult {
  std::u16string ResultString;
  int32_t BeginPos = 0;
  int32_t EndPos = 0;
};

class TvxStrings {
 public:
  TvxStrings() = delete;

  // --- Text basics (strings_basic.cpp) ---
  // Trimming removes every character at or below U+0020 (byte 0x20) at both
  // ends; IgnoreCase/UseUpper fold both sides with UpperCaseCopy after the
  // optional trimming. An empty sought text is never found.

  static bool IsEmptyW(const std::u16string& Content, bool UseTrim);
  static bool IsEmptyA(const std::string& Content, bool UseTrim);
  static bool IsNotEmptyW(const std::u16string& Content, bool UseTrim);
  static bool IsNotEmptyA(const std::string& Content, bool UseTrim);
  static bool IsLengthBiggerAsW(const std::u16string& Content, int32_t Count, bool TrimBefore);
  static bool IsLenghtSmallerAsW(const std::u16string& Content, int32_t Count, bool TrimBefore);

  static bool EqualsW(const std::u16string& String1, const std::u16string& String2, bool TrimBefore,
                      bool IgnoreCase);
  static bool EqualsAnsi(const std::string& String1, const std::string& String2, bool TrimBefore, bool IgnoreCase);
  // Ordinal code-unit comparison: -1, 0 or 1; negated with UseDESC.
  static int32_t StrCompW(const std::u16string& Value1, const std::u16string& Value2, bool UseTrim, bool UseUpper,
                          bool UseDESC);

  // 1-based position of the first occurrence at FromPos or later (a
  // FromPos of 0 or less counts as 1); 0 when none.
  static int32_t PosW(const std::u16string& Content, const std::u16string& SearchString, int32_t FromPos,
                      bool IgnoreCase);
  // The same on bytes; IgnoreCase folds ASCII a-z only.
  static int32_t PosA(const std::string& Content, const std::string& SearchString, int32_t FromPos,
                      bool IgnoreCase);
  // Start of the last (possibly overlapping) occurrence; 0 when none.
  static int32_t GetLastPosW(const std::u16string& Content, const std::u16string& SearchString, bool IgnoreCase);
  static int32_t LastPos(const std::string& SubStr, const std::string& S);
  // Z must be one character: position from the left (RightPosL /
  // RightPosWL) or from the right end (RightPos / RightPosW) of its last
  // occurrence in Text; -1 when none.
  static int32_t RightPosL(const std::string& Z, const std::string& Text);
  static int32_t RightPosWL(const std::u16string& Z, const std::u16string& Text);
  static int32_t RightPos(const std::string& Z, const std::string& Text);
  static int32_t RightPosW(const std::u16string& Z, const std::u16string& Text);
  // Position of the first element (in array order) found in S no later
  // than its successor; -1 for an empty array.
  static int32_t OptPos(const std::vector<std::string>& SubStr, const std::string& S);
  // Position in CheckStr of the first delimited part of Source (part plus
  // Delimiter) found there; the part after the last Delimiter is not tried.
  static int32_t PartPos(const std::u16string& Source, const std::u16string& CheckStr,
                         const std::u16string& Delimiter);

  static bool BeginWith(const std::u16string& Content, const std::u16string& BeginString, bool IgnoreCase,
                        bool TrimBefore);
  static bool BeginWithA(const std::string& Content, const std::string& BeginString, bool IgnoreCase,
                         bool TrimBefore);
  static bool EndsWith(const std::u16string& Content, const std::u16string& EndString, bool IgnoreCase);
  static bool EndsWithA(const std::string& Content, const std::string& EndString, bool IgnoreCase);
  static bool EndsWith(const std::u16string& Content, const TStringList& EndString, bool IgnoreCase);
  static bool BeginWithOneOfElements(const std::u16string& Content, const TStringList& BeginStrings,
                                     bool IgnoreCase, bool TrimBefore);
  static bool EndsWithOneOfElements(const std::u16string& Content, const TStringList& EndStrings, bool IgnoreCase,
                                    bool TrimBefore);
  static bool Contains(const std::u16string& Content, const std::u16string& SearchString, bool IgnoreCase);
  // Looks only at the characters FromPos to ToPos - 1.
  static bool ContainsBetween(const std::u16string& Content, const std::u16string& SearchString, int32_t FromPos,
                              int32_t ToPos, bool IgnoreCase);
  // Number of non-empty entries found in Content, ignoring case.
  static int32_t GetIncludedElementCountW(const std::u16string& Content, const TStringList& SearchElements);

  static std::u16string SubStringW(const std::u16string& Content, int32_t From, bool TrimBefore, bool TrimAfter);
  // ToPos - FromPos characters from FromPos (a FromPos below 1 starts at
  // the first character).
  static std::u16string SubStringW(const std::u16string& Content, int32_t FromPos, int32_t ToPos, bool TrimBefore,
                                   bool TrimAfter);
  static std::string SubStringA(const std::string& Content, int32_t FromPos, int32_t ToPos, bool TrimBefore,
                                bool TrimAfter);
  static std::string SubStringA(const std::string& Content, int32_t From, bool TrimBefore, bool TrimAfter);
  // Trimmed text between the first F and the first L after it. With an
  // empty L: the text after F (all of Str when F is empty too; the empty
  // text when F does not occur).
  static std::string GetBetween(const std::string& Str, const std::string& F, const std::string& L);
  // Trimmed text between the first F and the last character L.
  static std::u16string GetBetweenW(const std::u16string& Str, const std::u16string& F, const std::u16string& L);
  static TBetweenSearchResult GetBetweenW(const std::u16string& Content, const std::u16string& StartLetter,
                                          const std::u16string& StopLetter, int32_t PosBeginSearchStartLetter,
                                          int32_t PosBeginSearchEndLetter);
  static std::u16string GetCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                             int32_t FromPos, int32_t CountChars, bool IgnoreCase);
  // The last Count words (all for Count <= 0); double-quoted phrases are
  // one word.
  static std::u16string GetLastWords(const std::u16string& Content, int32_t Count);
  static std::u16string GetLastElement(const std::u16string& Content, const std::u16string& Separator,
                                       bool IgnoreWhenItsLastPosition);

  // Overlapping occurrences count. Text is not changed, except by
  // GetStrCountExW with IgnoreCase, which lower-cases the caller's Text.
  static int32_t GetStrCount(std::string& Text, const std::string& Find);
  static int32_t GetStrCountW(std::u16string& Text, const std::u16string& Find);
  static int32_t GetStrCountExW(std::u16string& Text, const std::u16string& Find, bool IgnoreCase);
  // Words separated by blanks (U+0020) in the trimmed Content.
  static int32_t GetWordCount(const std::u16string& Content);
  static int32_t GetWordCountAfter(const std::u16string& Content, const std::u16string& SearchElement,
                                   int32_t DefaultValue);
};
