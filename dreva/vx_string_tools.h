// TvxStringTools: judges single recognised texts for the page compiler: one
// predicate per element attribute and their set (GetAttributes), the repair
// of typical OCR faults, umlaut expansion, list conversions, separator
// removal and regular-expression checks. Used by the page-compiler model and
// the project loading. Class methods only, no state; safe on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dreva/page_compiler_types.h"
#include "platform/classes/string_list.h"

class TvxStringTools {
 public:
  // Class names on the console line of a pattern that does not compile.
  static constexpr const char* kTRegExErrorClass = "ERegExpr";
  static constexpr const char* kPerlRegExErrorClass = "EPCREError";

  // ---- Predicates: none raises; the empty text gives false unless said.
  static bool IsNumeric(const std::u16string& Text);
  static bool IsSimpleNumeric(const std::u16string& Text);
  static bool IsValidNumeric(const std::u16string& Text);
  static bool IsAlphaNumeric(const std::u16string& Text);
  static bool IsFloat(const std::u16string& Text);
  // PageArea and SizeGroup do not change the result.
  static bool IsStrictFloat(const std::u16string& Text, TvxPageArea PageArea, TvxSizeGroup SizeGroup);
  static bool IsStrictInteger(const std::u16string& Text);
  static bool IsIdentifier(const std::u16string& Text);
  // True for the empty text.
  static bool IsLowerCase(const std::u16string& Text);
  // True for the empty text; "." counts as upper case with AllowPoints.
  static bool IsUpperCase(const std::u16string& Text, bool AllowPoints);
  // True for the empty text.
  static bool IsText(const std::u16string& Text);
  // True for the empty text.
  static bool IsStrictText(const std::u16string& Text);
  static bool IsSeparator(const std::u16string& Text);
  static bool IsSeparatorGroup(const std::u16string& Text);
  static bool IsDash(const std::u16string& Text);
  static bool IsLine(const std::u16string& Text);
  static bool IsSplitter(const std::u16string& Text);
  static bool IsClosingBracket(const std::u16string& Text);
  static bool IsOpeningBracket(const std::u16string& Text);
  static bool IsAcronym(const std::u16string& Text);
  // The upper-cased text is a built-in currency code, or the text itself a
  // built-in currency symbol.
  static bool IsCurrencyId(const std::u16string& Text);
  static bool StartsWithDash(const std::u16string& Text);
  static bool EndsWithDash(const std::u16string& Text);
  // True for the empty text.
  static bool ContainsOnlyLowChars(const std::u16string& Text);
  static bool ContainsSublineChars(const std::u16string& Text);
  static bool ContainsOpeningBracket(const std::u16string& Text);
  static bool ContainsClosingBracket(const std::u16string& Text);
  // True for the empty text.
  static bool ContainsOnlyBarChars(const std::u16string& Text);

  // The set of the attributes whose predicates hold.
  static TvxElementAttributes GetAttributes(const std::u16string& Value, TvxPageArea PageArea, TvxSizeGroup SizeGroup);

  // Dash forms become "-"; at Confidence 85 or less digit look-alikes in a
  // number, "×" in upper-case words and a leading "l" before an upper-case
  // letter are repaired.
  static std::u16string FixTypicalOCRRecognitionFaults(const std::u16string& Text, double Confidence);
  // The text with ä ö ü Ä Ö Ü as ae oe ue AE OE UE; AString is not changed.
  static std::u16string ExpandUmlauts(std::u16string& AString);

  // Empties List and adds every item (without "." with RemoveDots; with
  // ExpandUmlauts also the expanded form after an item when it differs).
  // Returns true.
  static bool ConstArrayToStringList(std::span<const std::u16string_view> ConstArray, TStringList& List,
                                     bool RemoveDots, bool ExpandUmlauts);
  // The same for the lines of the trimmed V4ListText.
  static bool V4ListToStringList(const std::u16string& V4ListText, TStringList& List, bool RemoveDots,
                                 bool ExpandUmlauts);
  // The lines of the trimmed text.
  static std::vector<std::u16string> V4ListToConstArray(const std::u16string& V4ListText);
  // A new sorted list that ignores duplicates.
  static std::unique_ptr<TStringList> CreateSortedList();

  // Every character that is no letter or "°" becomes a blank; double blanks
  // are merged.
  static std::u16string ExtractText(const std::u16string& Text);
  static std::u16string RemoveSeparators(const std::u16string& Text, bool KeepBlanks, bool MergeBlanks,
                                         bool RemoveOnlyInnerSeparators);
  // True when neither character occurs, or each once and First before Second.
  static bool ValidateCharOrder(char16_t First, char16_t Second, const std::u16string& TestString);

  // Whether the first match of RegEx in TestString (upper-cased first with
  // UpperCaseTest) is the whole TestString. The TRegEx form uses the system's
  // defaults ("." matches line breaks), the Perl form PCRE's own ("." does
  // not). A pattern that does not compile gives false and one line on
  // standard output: the class name above, " - ", the message, and for the
  // TRegEx form " (", the expression and ")". A match limit hit gives false.
  static bool ValidateStringByTRegEx(const std::u16string& RegEx, const std::u16string& TestString,
                                     bool UpperCaseTest);
  static bool ValidateStringByPerlRegEx(const std::u16string& RegEx, const std::u16string& TestString,
                                        bool UpperCaseTest);
  // Empties Results, adds every non-empty match in text order and returns
  // their number. A pattern that does not compile gives 0; a match limit hit
  // ends the walk with the matches found so far.
  static int32_t GetAllRegExResults(const std::u16string& Text, const std::u16string& RegEx, TStringList& Results);
};
