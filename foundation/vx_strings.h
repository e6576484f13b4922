// TvxStrings: the text helpers of the whole system, class methods only, no
// state. Published to scripts, so names, parameter names and order are an
// interface. Declarations are grouped by topic; each group's methods live in
// their own source file (text basics: strings_basic.cpp, editing:
// strings_editing.cpp, character filters: strings_filters.cpp, patterns:
// strings_patterns.cpp, templates: strings_templates.cpp, normalising and
// decoding: strings_normalise.cpp, numbers inside text: strings_numbers.cpp,
// regular-expression extraction: strings_regex.cpp, dates found in text:
// strings_dates.cpp, currencies and abbreviations: strings_analysis.cpp,
// ids and compressed strings: strings_ids.cpp, stemming and stop words:
// strings_stemming.cpp).
// Stateless; safe on any thread (the cached stemming variant reads the
// process-wide stop-word cache, stopword_cache.h). Lists passed in are only read, except by
// the split and extraction methods, which append to them.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ansi_string_list.h"
#include "foundation/enum_names.h"
#include "foundation/records_basic.h"
#include "platform/datetime/date_time.h"
#include "platform/classes/string_list.h"

// Result of the positional GetBetweenW: the text between the two letters
// and the 1-based positions where they were found (0 when not).
struct TBetweenSearchResult {
  std::u16string ResultString;
  int32_t BeginPos = 0;
  int32_t EndPos = 0;
};

// Which end of a text AddWhenNotBeginOrEnd and DeleteFlagWhenBeginOrEnd
// look at: the beginning, the end or both.
#define VX_MEMBERS_TSEARCH_TYPE(X) X(FIRST_POS) X(LAST_POS) X(EACH_POS)
VX_ENUM(TSEARCH_TYPE, VX_MEMBERS_TSEARCH_TYPE)

// Whether AppendW puts its texts in front of the content or behind it.
#define VX_MEMBERS_TAPPEND_TYPE(X) X(REPLACE_FIRST) X(REPLACE_LAST)
VX_ENUM(TAPPEND_TYPE, VX_MEMBERS_TAPPEND_TYPE)

// Which dates the date cleaning keeps: those not after now, those after
// now, or all of them.
#define VX_MEMBERS_TFUTURE_TYPE(X) X(NOT_IN_FUTURE) X(IN_FUTURE) X(OLD_AND_FUTURE)
VX_ENUM(TFUTURE_TYPE, VX_MEMBERS_TFUTURE_TYPE)

// A dynamic array of date-time values.
using TDateTimes = std::vector<TDateTime>;

// A dynamic array of bytes.
using TbyteArray = std::vector<uint8_t>;

// A set of 8-bit character codes (0 to 255).
using TvxCharSet = std::bitset<256>;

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

  // --- Text editing (strings_editing.cpp) ---
  // Results are new texts; only the by-reference parameters are written.
  // Replacing is exact, left to right and non-overlapping, and an inserted
  // text is never searched again. An empty search text changes nothing.

  static std::u16string ReplaceW(const std::u16string& Content, const std::u16string& SearchText,
                                 const std::u16string& ReplaceText);
  static std::u16string ReplaceW(const std::u16string& Content, const std::u16string& SearchText,
                                 const std::u16string& ReplaceText, bool IgnoreCase);
  // IgnoreCase folds ASCII a-z only; without it FastReplaceA.
  static std::string ReplaceA(const std::string& Content, const std::string& SearchText,
                              const std::string& ReplaceText, bool IgnoreCase);
  // Replaces in repeated passes while FromStr still occurs ('aaaa', 'aa' ->
  // 'a' gives 'a'); one pass when ToStr contains FromStr. Passes stop after
  // length(SourceStr) + 1 of them, and when ToStr is longer than FromStr
  // also once the result is 64 times as long as SourceStr.
  static std::string FastReplaceA(const std::string& SourceStr, const std::string& FromStr,
                                  const std::string& ToStr);
  // The up to CountChars characters right before the first occurrence
  // (PosW) replaced by ReplaceString; a CountChars of 0 or less inserts it
  // before the occurrence. Content unchanged when nothing is found.
  static std::u16string ReplaceCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                                 const std::u16string& ReplaceString, int32_t FromPos,
                                                 int32_t CountChars, bool IgnoreCase);
  static std::u16string RemoveCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                                int32_t FromPos, int32_t CountChars, bool IgnoreCase);
  // Runs of blanks (U+0020 only) become one blank.
  static std::u16string RemoveMoreThenOneBlanks(const std::u16string& Content);
  // Runs of two or more Element texts become one Element; with StartPos the
  // first StartPos - 1 characters are kept as they are.
  static std::u16string RemoveMoreThenOn(const std::u16string& Content, const std::u16string& Element);
  static std::u16string RemoveMoreThenOn(const std::u16string& Content, const std::u16string& Element,
                                         int32_t StartPos);

  // AddString after the first Pos characters (in front for Pos <= 0, at
  // the end for Pos at or beyond the length).
  static std::u16string Add(const std::u16string& Content, const std::u16string& AddString, int32_t Pos);
  // REPLACE_LAST: Content + AppendAllwaysText (+ AppendOnRule when Rule);
  // otherwise the same texts in front, AppendOnRule outermost.
  static std::u16string AppendW(const std::u16string& Content, const std::u16string& AppendAllwaysText,
                                const std::u16string& AppendOnRule, bool Rule, TAPPEND_TYPE AppendType);
  // Flag put in front / appended where the text does not already begin
  // (BeginWith, trimmed) / end (EndsWith, exact) with it; EACH_POS does the
  // front first. An empty Flag changes nothing.
  static std::u16string AddWhenNotBeginOrEnd(const std::u16string& Content, const std::u16string& Flag,
                                             TSEARCH_TYPE Pos_id);
  // Flag removed where the text begins (BeginWith, trimmed) / ends
  // (EndsWith, exact) with it. At the front the flag is taken from after
  // the characters at or below U+0020 that begin Content, which stay.
  static std::u16string DeleteFlagWhenBeginOrEnd(const std::u16string& Content, const std::u16string& Flag,
                                                 TSEARCH_TYPE Pos_id);
  static std::string DeleteFlagWhenBeginOrEndA(const std::string& Content, const std::string& Flag,
                                               TSEARCH_TYPE Pos_id);
  // Str followed by Suffix unless either is empty or Str ends with it.
  static std::string CheckStringSuffix(const std::string& Str, const std::string& Suffix);
  static std::u16string CheckStringSuffixW(const std::u16string& Str, const std::u16string& Suffix);

  // Blanks in front of / behind Str up to length L; never cut.
  static std::string FillBlankFront(const std::string& Str, int32_t L);
  static std::u16string FillBlankFront(const std::u16string& Str, int32_t L);
  static std::string FillBlankBack(const std::string& Str, int32_t L);
  static std::u16string FillBlankBack(const std::u16string& Str, int32_t L);
  // Zeros in front up to length Max, at most 61 of them; never cut.
  static std::string FillIntNull(int64_t Nr, int32_t Max);
  static std::u16string FillIntNullW(int64_t Nr, int32_t Max);
  static std::string FillStrNull(const std::string& Str, int32_t Max);
  static std::u16string FillStrNullW(const std::u16string& Str, int32_t Max);
  // Element inserted after every LetterCount characters, at most Times
  // times, counted from the end with FromBehind ('123456', '.', 3, 9, true
  // gives '.123.456'). Nothing inserted for LetterCount or Times <= 0.
  static std::u16string FillEachPosition(const std::u16string& Content, const std::u16string& Element,
                                         int32_t LetterCount, int32_t Times, bool FromBehind);

  // The suffix for every Count but exactly 1 ("s" or Str); empty for 1.
  static std::string ShowPluralS(int32_t Count);
  static std::string Sps(int32_t Count);
  static std::u16string ShowPluralSW(int32_t Count);
  static std::u16string SpsW(int32_t Count);
  static std::string ShowPluralStr(int32_t Count, const std::string& Str);
  static std::u16string ShowPluralStrW(int32_t Count, const std::u16string& Str);

  // Left/Right: the texts before and after the first SplitAt, true. When
  // SplitAt does not occur (or Source or SplitAt is empty): Left = Source,
  // Right empty, false.
  static bool SplitFirstString(const std::string& Source, const std::string& SplitAt, std::string& Left,
                               std::string& Right);
  static bool SplitFirstStringW(const std::u16string& Source, const std::u16string& SplitAt, std::u16string& Left,
                                std::u16string& Right);
  // Appends the parts between the SplitAt texts to List (not cleared): n
  // separators give n + 1 parts, empty ones included; an empty Source or
  // SplitAt adds nothing. False when the list rejects an entry (the parts
  // added so far stay). The TStringList form converts from the ANSI code page.
  static bool SplitString(const std::string& Source, const std::string& SplitAt, TStringList& List);
  static bool SplitString(const std::string& Source, const std::string& SplitAt, TAnsiStringList& List);
  static bool SplitStringW(const std::u16string& Source, const std::u16string& SplitAt, TStringList& List);

  // Overwrite the first Len bytes / code units of the variable's own buffer
  // with zeros (Len <= 0 or beyond the length: all of them); the length
  // stays. The zeroing is not optimised away. Copies made earlier (other
  // variables, buffers given up when the text grew) are not wiped. True.
  static bool ClearString(std::string& MyString, int32_t Len);
  static bool ClearStringW(std::u16string& MyString, int32_t Len);
  static std::string ByteArrayToString(const TbyteArray& A);
  static TbyteArray StringToByteArray(const std::string& S);

  // --- Character filters and validity tests (strings_filters.cpp) ---
  // Character by character; nothing here raises except
  // GetLengthIgnoreLetters (the count error of ReplaceEachElementW).

  // Every character below U+0020 (byte 0x20) becomes a blank.
  static std::string DeleteControlChars(const std::string& Str);
  static std::u16string DeleteControlChars(const std::u16string& Str);
  static std::u16string DeleteControlCharsW(const std::u16string& Str);
  // CR LF becomes one blank, then every remaining LF one blank; a lone CR
  // stays.
  static std::string Breaks2Blanks(const std::string& Text);
  static std::u16string Breaks2BlanksW(const std::u16string& Text);
  static std::u16string BlanksToUnderScore(const std::u16string& Str);
  // Blanks, "," and "/" become "_".
  static std::u16string FormatTechnicalName(const std::u16string& Name);

  // True when every character of Str occurs in Charset (true for an empty
  // Str, false for a non-empty Str with an empty Charset).
  static bool VerifyCharset(const std::u16string& Charset, const std::u16string& Str);
  // The characters of Str found in Charset; Str itself for an empty Charset.
  static std::u16string ApplyCharset(const std::u16string& Charset, const std::u16string& Str);
  // The characters below 256 that are in ACharset; with AInverted all the
  // others (characters from 256 up included).
  static std::u16string ApplyTvxCharset(const std::u16string& AString, const TvxCharSet& ACharset,
                                        bool AInverted);
  // Control bytes to blanks (when asked), bytes outside Charset to blanks,
  // blanks removed (RemoveBlanks) or runs collapsed to one, trimmed.
  static std::string ApplyCharsetA(const std::string& Str, const std::string& Charset, bool RemoveControlChars,
                                   bool RemoveBlanks);

  // Same length and every position matching: "#" a digit or "#", "$" any
  // character, everything else itself.
  static bool VerifySimpleFormat(const std::string& Format, const std::string& Str);
  static bool VerifySimpleFormat(const std::u16string& Format, const std::u16string& Str);
  // 1 only high letter shapes (A, b, 0 ...), 2 only low ones (g, p, ";"
  // ...), 3 both ("j" is both), 0 neither.
  static int32_t ContainHighAndLowChars(const std::string& Content);
  static int32_t ContainHighAndLowChars(const std::u16string& Content);
  // True when Content equals (EqualsW) an entry of the list.
  static bool IsNotValid(const std::u16string& Content, const TStringList& NotAllowedStrings, bool TrimBefore,
                         bool IgnoreCase);
  // The empty text when Content equals an entry of the list, else Content.
  static std::u16string ClearIfNotValid(const std::u16string& Content, const TStringList& AllowedStrings,
                                        bool TrimBefore, bool IgnoreCase);
  static std::u16string ClearIfNotValid(const std::u16string& Content, const std::u16string& AllowedStringsAsCSVString,
                                        const std::u16string& Seperator, bool TrimBefore, bool IgnoreCase);
  // Length of Content (trimmed when asked) without every occurrence of the
  // comma-separated elements. Raises the count error of
  // ReplaceEachElementW when the list is not plainly comma-separated.
  static int32_t GetLengthIgnoreLetters(const std::u16string& Content, const std::u16string& CommaSeparatedLetters,
                                        bool TrimBefore);

  // --- Pattern and approximate equality (strings_patterns.cpp) ---

  // Wildcard equality of String1 with the pattern StringWithReplacer: "*"
  // (UseStar) takes any run, "_" (UseUnderline) exactly one character. A
  // "*" piece binds to its first occurrence and is never moved back ("*b"
  // fails against "abab"); two stars in a row never match. Percent is 100
  // when true, else 0.
  static bool EqualsExW(const std::u16string& String1, const std::u16string& StringWithReplacer, bool TrimBefore,
                        bool IgnoreCase, bool UseStar, bool UseUnderline, int32_t& Percent);
  // The signs as texts: a non-empty MoreVariableCharSign is the star, a
  // non-empty OneVariableCharSign other than it the one-character sign.
  static bool EqualsExW(const std::u16string& String1, const std::u16string& StringWithReplacer, bool TrimBefore,
                        bool IgnoreCase, const std::u16string& MoreVariableCharSign,
                        const std::u16string& OneVariableCharSign);
  // Two sign literals (u"*", u"?") would bind to the Boolean form below (a
  // pointer converts to bool before it becomes a text); pass std::u16string.
  static bool EqualsExW(const std::u16string& String1, const std::u16string& StringWithReplacer, bool TrimBefore,
                        bool IgnoreCase, const char16_t* MoreVariableCharSign,
                        const char16_t* OneVariableCharSign) = delete;
  // UseStar and UseUnderline are Booleans; the signs are "*" and "_".
  static bool EqualsExW(const std::u16string& String1, const std::u16string& StringWithReplacer, bool TrimBefore,
                        bool IgnoreCase, bool UseStar, bool UseUnderline);
  // Percent := the Damerau-Levenshtein accuracy; true when it reaches
  // MaxDistance (the least similarity in percent, despite the name).
  static bool EqualsWithDistanceW(const std::u16string& String1, const std::u16string& String2, bool TrimBefore,
                                  bool IgnoreCase, double MaxDistance, double& Percent);
  // True (Percent 100) when the first match of the expression anywhere in
  // String1 is not empty; "." matches line breaks. A match that runs into
  // the engine's limits is no match. Raises Exception for an expression
  // that does not compile.
  static bool EqualsRegExW(const std::u16string& String1, const std::u16string& StringWithPattern,
                           int32_t& Percent);
  // Adds to FoundWords the words written with blanks between their letters
  // ("W O R D" gives "WORD", runs of three letters or more), or the first
  // of SearchWords close enough to such a run; SearchWords may be null.
  static TStringList& FindSpacedWritingWords(const std::u16string& Content, const TStringList* SearchWords,
                                             TStringList& FoundWords);

  // --- Templates and rule-based replacement (strings_templates.cpp) ---
  // A template holds "%SEARCH_STRING%" where the search text stands.
  // Searches are case-sensitive unless IgnoreCase says otherwise; 8-bit
  // template arrays are read in the ANSI code page.

  // Between pairs of double quotes every SearchForReplace becomes ReplaceIn.
  static std::u16string ReplaceElementWhenInQuotationMarks(const std::u16string& Content, char16_t SearchForReplace,
                                                           char16_t ReplaceIn);
  // False when an occurrence of SearchText that SearchType selects (the
  // first, the last, every one) is not embedded in Pre + SearchText + Post.
  static bool CheckStringTemplate(const std::u16string& Content, const std::u16string& Pre,
                                  const std::u16string& SearchText, const std::u16string& Post,
                                  TSEARCH_TYPE SearchType);
  // The number (from 1) of the first occurrence of SearchText that no
  // template of the list covers; 0 when all are covered or there is none.
  static int32_t CheckSearchStringWithStringTemplates(const std::u16string& Content, const std::u16string& SearchText,
                                                      const TStringList& TemplateList);
  // Position of the first occurrence between FromPos and ToPos that lies in
  // none of the exclusion templates; 0 when none.
  static int32_t PosIgnoreTemplateW(const std::u16string& Content, const std::u16string& SearchString,
                                    int32_t FromPos, int32_t ToPos,
                                    const std::vector<std::string>& ExclutionTemplates, bool IgnoreCase);
  static bool ContainsBetweenIgnoreTemplates(const std::u16string& Content, const std::u16string& SearchString,
                                             int32_t FromPos, int32_t ToPos,
                                             const std::vector<std::string>& ExclutionTemplates, bool IgnoreCase);
  // One blank removed after FromString, before ToString or between them
  // ("%ALL%" for the side that does not matter).
  static std::u16string RemoveBlankBetween(const std::u16string& Content, const std::u16string& FromString,
                                           const std::u16string& ToString);
  // Each AfterElement replaces the first Source after it by Destination.
  static std::u16string ReplaceAfterElement(const std::u16string& Content, const std::u16string& AfterElement,
                                            const std::u16string& Source, const std::u16string& Destination);
  // SearchText replaced by ReplaceText where a rule template fits, rule
  // after rule; the rule Pos1RuleId only at the start of the text.
  static std::u16string RuleReplace(const std::u16string& Content, const std::u16string& SearchText,
                                    const std::u16string& ReplaceText, const std::vector<std::string>& RuleTemplates,
                                    int32_t Pos1RuleId);
  // Every occurrence replaced except the first (FIRST_POS), the last
  // (LAST_POS) or the first and the last (EACH_POS).
  static std::u16string ReplaceWithoutPos(const std::u16string& Content, const std::u16string& SearchText,
                                          const std::u16string& ReplaceText, TSEARCH_TYPE Pos_id);
  // Element i of the source comma text replaced by element i of the
  // destination comma text, in order. Raises Exception "the two given
  // listStrings has diverent counts... (n/m)" when the counts differ.
  static std::string ReplaceEachElement(const std::string& Content, const std::string& ComaSeperatedListSource,
                                        const std::string& ComaSeperatedListDestination, bool IgnoreCase);
  static std::u16string ReplaceEachElementW(const std::u16string& Content,
                                            const std::u16string& ComaSeperatedListSource,
                                            const std::u16string& ComaSeperatedListDestination, bool IgnoreCase);
  // Every name of the name=value list replaced by its value, in order.
  static std::u16string ReplaceEachElementWEx(const std::u16string& Content, const TStringList& AEqualsBList,
                                              bool IgnoreCase);
  // ReplaceSign once per element of the comma list Content ("a,b,c", "x"
  // gives "x,x,x"); the commas are counted as characters.
  static std::u16string GetReplacerStringForReplaceEachElement(const std::u16string& Content,
                                                               const std::u16string& ReplaceSign);

  // --- Text normalisation and decoding (strings_normalise.cpp) ---

  // Blanks to Delimiter, umlauts written out (ConvertUmlauts), everything
  // but 0-9, A-Z, a-z and "_" to Delimiter. Bytes in the ANSI code page.
  static std::string FlatString(const std::string& Str, char Delimiter, bool ConvertUmlauts);
  static std::u16string FlatStringW(const std::u16string& Str, char16_t Delimiter, bool ConvertUmlauts);
  // Only letters, digits, German umlauts and single blanks left; runs of
  // four equal characters shortened, characters standing alone removed.
  static std::string PrepareOCRText(const std::string& Str);
  // Escaped for a JavaScript/JSON string literal, without the quotes.
  static std::u16string StringToJScriptString(const std::u16string& AValue);
  // Table-driven: the codes of the decoding table replaced one after the
  // other (ignoring case), unknown codes kept, soft line breaks removed.
  static std::string ReplaceQuotedPrintableSimple(const std::string& Content);
  // Every "=XX" decoded; an "=" without two hexadecimal digits after it is
  // dropped with them.
  static std::string ReplaceQuotedPrintable(const std::string& Content);
  // The plain text of an HTML fragment's body as a browser shows it.
  static std::u16string HtmlToText(const std::u16string& _html);

  // --- Placeholder expansion (placeholders.cpp) ---

  // Expands the default placeholders (%date, %time, %timestamp, %yyyy,
  // %username, %computername, %guid, ...), each written all in lower or all
  // in upper case, with the current local date and time under the default
  // format settings. An empty UserName / HostName takes the process's user
  // name / the host name. Never fails.
  static std::u16string CheckDefaultPlaceHolders(const std::u16string& Text, const std::u16string& UserName,
                                                 const std::u16string& HostName);

  // --- Numbers inside text (strings_numbers.cpp) ---
  // Digits are the ASCII digits 0-9 only.

  // Every byte a digit (or, with AllowBlanks, a digit or a blank); true for
  // the empty text.
  static bool IsNumeric(const std::string& Txt, bool AllowBlanks);
  // Digits; with AllowBlanks also the blank; with both flags also "+", ",",
  // "-" and "." (AllowNumRelChars alone has no effect). True when empty.
  static bool IsNumeric(const std::u16string& Txt, bool AllowBlanks, bool AllowNumRelChars);
  static bool ContainsNumbers(const std::u16string& Txt);
  // Str from its first character that is not "0"; a text of zeros only
  // (and the empty text) comes back unchanged.
  static std::string ClearLeadingZeros(const std::string& Str);
  static std::u16string ClearLeadingZerosW(const std::u16string& Str);
  // Splits in front of the first digit: true, StringBefore the text before
  // it, StringBehind the rest. False without a digit; outputs untouched.
  static bool SplitBeforeFirstNumber(const std::u16string& Content, std::u16string& StringBefore,
                                     std::u16string& StringBehind);
  // Splits after the last number character: the digits, plus with
  // AllowTypicleTypeSeparators "." and "," for TypeId 5 (vxFDT_Currency) or
  // ".", "-" and "/" for TypeId 2 (vxFDT_Date). False when there is none;
  // outputs untouched.
  static bool SplitAfterLastNumber(const std::u16string& Content, std::u16string& StringBefore,
                                   std::u16string& StringBehind, bool AllowTypicleTypeSeparators, int32_t TypeId);
  // Trims Content (kept even on failure), takes one "-" off each end and
  // puts a removed minus in front (FIRST_POS) or behind (LAST_POS); EACH_POS
  // leaves the trimmed text. False when a "-" remains inside.
  static bool StandardizeMinusInNumeric(std::u16string& Content, TSEARCH_TYPE Position);
  // "." or "," by a vote over the numbers in Content (a tie and a text
  // without numbers give ","). ReplaceO / Replacel read the letters O and l
  // as the digits 0 and 1. WithoutMinusValues has no effect.
  static std::u16string GetDezimalSign(const std::u16string& Content, bool ReplaceO, bool Replacel,
                                       bool WithoutMinusValues);

  // --- Regular-expression extraction (strings_regex.cpp) ---
  // Expressions run with the engine's defaults (case-sensitive, "." matches
  // line breaks, "^"/"$" at the ends of the whole text, greedy). A walk takes
  // every match, going on at the end of the last one (one character further
  // after an empty match). A "found" match is one that is not blank after
  // trimming; the untrimmed match is what is taken. An expression that does
  // not compile raises Exception with the engine's message; a match that hits
  // the engine's limits ends the walk as "no match". Result lists are the
  // caller's: matches are appended, nothing is cleared, the list is returned.

  // True when Pattern has a found match in Content.
  static bool CheckRegularExpressionOnStr(const std::u16string& Pattern, const std::u16string& Content);
  static TStringList& GetAllRegExResults(const std::u16string& Content, const std::u16string& RegEx,
                                         TStringList& Results);
  // Runs over the ANSI code page conversion of both texts (one byte = one
  // character) and appends the matches converted back.
  static TAnsiStringList& GetAllRegExResults(const std::string& Content, const std::string& RegEx,
                                             TAnsiStringList& Results);
  // The first found match of the first expression of RegExPhases, from
  // StartIndex (a negative one counts as 0), that has one; FoundIndex is
  // that expression's index. Blank entries are skipped. Empty and -1 when
  // none has a found match.
  static std::u16string GetFirstRegExResultAndIndexFromList(const std::u16string& Content,
                                                            const TStringList& RegExPhases, int32_t StartIndex,
                                                            int32_t& FoundIndex);
  static std::u16string GetFirstRegExResultAndIndexFromList(const std::u16string& Content,
                                                            const TStringList& RegExPhases, int32_t& FoundIndex);
  // Appends the found matches of SearchFragment and then cuts every entry
  // of Results (old ones too) down to what its ElementNo-th (1-based)
  // bracketed group stands for: the matches of the groups before it are
  // cut from the front, those of the groups after it from the end. Raises
  // "elementNo not found..." when there are fewer groups; the first and the
  // last group raise the engine's "empty expression" error, and an entry
  // the neighbouring groups do not match raises the list's index error.
  // FromCharNumber and ToCharNumber have no effect.
  static TStringList& GetFromRegularExpressionEx(const std::u16string& SearchFragment, const std::u16string& Content,
                                                 int32_t ElementNo, int32_t FromCharNumber, int32_t ToCharNumber,
                                                 TStringList& Results);
  // The same over the ANSI code page conversion of both texts.
  static TStringList& GetFromRegularExpressionEx(const std::string& SearchFragment, const std::string& Content,
                                                 int32_t ElementNo, int32_t FromCharNumber, int32_t ToCharNumber,
                                                 TStringList& Results);
  // Ids: BeginWith, then digits or ignore characters (the characters of
  // IgnoreCharsCommaList without its commas), then EndWith; BeginWith and
  // EndWith are expression text. Each match, prefix and suffix included,
  // minus its ignore characters, is appended when its length lies in
  // MinLength..MaxLength.
  static TStringList& GetAllIDs(const std::u16string& Content, const std::u16string& BeginWith,
                                const std::u16string& EndWith, const std::u16string& IgnoreCharsCommaList,
                                int32_t MinLength, int32_t MaxLength, TStringList& AllIDs);
  // Numbers: a digit and up to 200 digits or allowed separators ("." with
  // WithPoint, "," with WithComma); a separator at the end is dropped.
  static TStringList& GetAllNumbers(const std::u16string& Content, bool WithPoint, bool WithComma,
                                    TStringList& NumberList);
  // Every entry of the comma text IgnoreLetterListCommaText becomes a blank
  // (exact, in list order), the text is lower-cased with ToLower, runs of
  // blanks become one and the text is split at every blank (a leading or
  // trailing blank gives an empty fragment).
  static TStringList& GetEachFragment(const std::u16string& Content, bool ToLower,
                                      const std::u16string& IgnoreLetterListCommaText, TStringList& WordList);

  // --- Stemming and stop words (strings_stemming.cpp) ---
  // Language codes are trimmed and compared ignoring case. The list and
  // single-word forms of StemStringW know en, fr, sp, it, hu, da, fi, no, po
  // (Porter), pt, ro, ru, sw and de (stemmed with the Swedish stemmer);
  // StemStringUseCacheW knows en, fr, es, it, hu, da, fi, no, po, pt, ro, ru,
  // sv and de (German) and stems each word after a round trip through the
  // ANSI code page. Any other code: words come back unstemmed and no stop
  // words are removed. Stored stems depend on both tables: keep them.

  // Stop words removed (file "stopList_<code>.txt" in PathStemLanguageFiles,
  // when UseStopWordList and the file exists), text flattened and cut into
  // lower-case words; words of at least MinSizeWord code units are stemmed
  // and appended to StringList (not cleared), shorter ones dropped (kept
  // when there is no stemmer). Returns StringList.
  static TStringList& StemStringW(const std::u16string& Content, const std::u16string& PathStemLanguageFiles,
                                  const std::u16string& LanguageID, bool ToLowerCase, bool RemoveNumerical,
                                  int32_t MinSizeWord, TStringList& StringList, bool UseStopWordList);
  // The stem of the prepared word (its words joined by line breaks); empty
  // when it is shorter than MinSizeWord and there is a stemmer.
  static std::u16string StemStringW(const std::u16string& SingleWord, const std::u16string& LanguageID,
                                    bool ToLowerCase, bool RemoveNumerical, int32_t MinSizeWord);
  // Like the list form, with the stop words of the process-wide cache.
  static TStringList& StemStringUseCacheW(const std::u16string& Content, const std::u16string& LanguageID,
                                          bool ToLowerCase, bool RemoveNumerical, int32_t MinSizeWord,
                                          TStringList& StringList, bool UseStopWordList);
  // Every blank + word + blank becomes one blank, ignoring case, for each
  // line of the file in order (of two stop words in a row only the first
  // goes). Raises the list's file error when the file cannot be read.
  static std::u16string DeleteStopWords(const std::u16string& Content, const std::u16string& FilePath);
  // The same with the lines of ListAsStringSeparatorCRLF, or with the
  // cache's list for LanguageId when UseCache (none cached: nothing
  // removed). Content is trimmed first with TrimBefore and lower-cased with
  // IgnoreCase; the matching ignores case either way.
  static std::u16string DeleteStopWords(const std::u16string& Content, const std::u16string& LanguageId,
                                        const std::u16string& ListAsStringSeparatorCRLF, bool TrimBefore,
                                        bool IgnoreCase, bool UseCache);

  // --- Dates found in text (strings_dates.cpp) ---
  // Dates are found with fixed expressions for numeric dates and for month
  // names in German, English, French, Spanish and Italian, chosen by
  // CountryId ("de", "fr", "en", "us", "it", "es", trimmed, any case; any
  // other id runs the five expressions of all languages one after the
  // other, so one date may be found twice). The content is lower-cased
  // first, so entries are lower-case. The name-free form replaces month
  // words by month numbers and drops every blank ("12. märz 2021" gives
  // "12.03.2021"). "Now" is the local time of the clock seam.

  // Appends each found text, or its name-free form with GetWithOutNames.
  static TStringList& GetAllDatesW(const std::u16string& Content, const std::u16string& CountryId,
                                   bool GetWithOutNames, TStringList& AllDatesList);
  // Appends found text "=" name-free form (the found text again without
  // GetWithOutNames).
  static THashedStringList& GetAllDatesW(const std::u16string& Content, const std::u16string& CountryId,
                                         bool GetWithOutNames, THashedStringList& AllDatesList);
  // Reads day, month and year (a two-digit year above 70 is 19xx, else 20xx)
  // of each date text; a text that is no date gives 0. NOT_IN_FUTURE keeps
  // values not after now. The first entry that raises ends the scan.
  static TDateTimes GetCleanDates(TFUTURE_TYPE FutureType, const TStringList& AllDatesList);
  // The same cleaning; the kept dates as "yyyy-mm-dd" texts. The result list
  // is made sorted without duplicates. NOT_IN_FUTURE keeps values before now.
  static TStringList& GetCleanDateWideStringList(TFUTURE_TYPE FutureType, const TStringList& AllDatesList,
                                                 TStringList& ResultWideStringList);
  // The same on the values of name=date entries (each name's first value);
  // adds name "=" "yyyy-mm-dd".
  static THashedStringList& GetCleanDateHashedStringList(TFUTURE_TYPE FutureType,
                                                         const THashedStringList& AllDatesList,
                                                         THashedStringList& ResultWideStringList);
  // The newest / oldest kept date of the date texts; 0 when there is none.
  static TDateTime GetNewestDate(TFUTURE_TYPE FutureType, const TStringList& AllDatesList);
  // IsCleanlist: the list already holds name=yyyy-mm-dd entries (as from
  // GetCleanDateHashedStringList); else it is cleaned first.
  static TDateTime GetNewestDate(TFUTURE_TYPE FutureType, bool IsCleanlist, const THashedStringList& AllDatesList);
  static TDateTime GetOldestDate(TFUTURE_TYPE FutureType, const TStringList& AllDatesList);

  // --- Currencies and abbreviations (strings_analysis.cpp) ---

  // Rewrites AllCurrencies as its earlier entries followed by the currency
  // codes (EUR, USD, CHF, RUB, JPY, CNY) of the currency words and signs in
  // Content ("100 Euro" gives EUR, "10 US$" USD), in text order per
  // currency.
  static TStringList& GetAllCurrencies(const std::u16string& Content, TStringList& AllCurrencies);
  // Appends the possible abbreviations of one word, longest first: its
  // prefixes of MinLength characters or more (never the whole word), their
  // transliterations (ä as ae ...) and its consonant form, each followed by
  // "." with UsePointAtEnd. Adds nothing for an empty word.
  static TStringList& GetAbbreviationList(const std::u16string& Content, int32_t MinLength, bool UsePointAtEnd,
                                          TStringList& ResultList);

  // --- Ids and compressed strings (strings_ids.cpp) ---

  // A new random GUID text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
  static std::string CreateGuidStr();
  // A new id: the 32 upper-case hexadecimal digits of a new GUID.
  static TIdType CreateId();
  // One zlib stream (level 9) over a 4-byte little-endian length and S.
  static std::string CompressString(const std::string& S);
  // Raises EZDecompressionError ("data error") for anything that is not a
  // complete compressed string.
  static std::string DecompressString(const std::string& S);
};

// Value rounded half away from zero to Digits decimal places
// (TvxMath::RoundTo; Digits is narrowed to its low 8 bits).
double RoundToDigits(double Value, int32_t Digits);
