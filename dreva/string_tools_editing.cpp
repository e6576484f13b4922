// TvxStringTools: OCR repairs, umlauts, list conversions, text extraction,
// separator removal and the order of two characters.
#include <algorithm>

#include "dreva/char_classes.h"
#include "dreva/vx_string_tools.h"
#include "platform/text/trim.h"

using namespace vx::dreva;

namespace {

// unique compares each character with the last one kept, so a run of any length shrinks to one
// blank; erase then cuts off the leftover tail.
void merge_double_blanks(std::u16string& s) {
  auto end = std::unique(s.begin(), s.end(), [](char16_t a, char16_t b) { return a == u' ' && b == u' '; });
  s.erase(end, s.end());
}

bool is_ocr_upper(char16_t c) { return (c >= u'A' && c <= u'Z') || c == u'\u00C4' || c == u'\u00D6' || c == u'\u00DC'; }
bool is_ocr_lower(char16_t c) { return (c >= u'a' && c <= u'z') || c == u'\u00E4' || c == u'\u00F6' || c == u'\u00FC'; }

// The text is trimmed as a whole before it is split; nothing here trims the single lines.
std::vector<std::u16string> lines_of(const std::u16string& text) {
  TStringList lines;
  lines.SetText(vx::trim_copy(text));
  std::vector<std::u16string> result;
  for (int32_t i = 0; i < lines.Count(); ++i) result.push_back(lines.Get(i));
  return result;
}

// The list is cleared before the items are read, so the views must not point into its strings.
// Dots go first, so with both options "Mär." adds "Mär" and then "Maer".
void add_items(std::span<const std::u16string_view> items, TStringList& list, bool remove_dots, bool expand) {
  list.Clear();
  for (std::u16string_view item : items) {
    std::u16string text(item);
    if (remove_dots) std::erase(text, u'.');
    list.Add(text);
    if (expand) {
      std::u16string expanded = TvxStringTools::ExpandUmlauts(text);
      if (expanded != text) list.Add(expanded);
    }
  }
}

}  // namespace

// Dash forms become "-" at any confidence; the other repairs run only up to and including 85.
std::u16string TvxStringTools::FixTypicalOCRRecognitionFaults(const std::u16string& Text, double Confidence) {
  std::u16string s = Text;
  for (char16_t& c : s)
    if (is_one_of(c, kDashForms)) c = u'-';
  if (Confidence > 85) return s;

  size_t digit_like = 0;
  size_t look_alikes = 0;
  bool only_digit_chars = true;
  for (char16_t c : s) {
    if (is_one_of(c, kOcrDigitLike))
      ++digit_like;
    else if (is_one_of(c, kOcrDigitLookAlikes))
      ++look_alikes;
    else
      only_digit_chars = false;
  }
  // One character outside both sets rules out the digit repair, and so do look-alikes that
  // outnumber the digit-like characters. "1O.5I" meets the condition and becomes "10.51".
  if (only_digit_chars && digit_like > 0 && digit_like >= look_alikes) {
    replace_all(s, u'Q', u'0');
    for (char16_t c : {u'\u00D3', u'\u00F3', u'\u00D6', u'\u00F6', u'O', u'o'}) replace_all(s, c, u'0');
    for (char16_t c : {u'I', u'i', u'!'}) replace_all(s, c, u'1');
    replace_all(s, u'f', u'1');
  }

  // Counted after the digit repair, so an O already turned into 0 no longer counts as upper case.
  size_t upper = 0;
  size_t lower = 0;
  size_t other = 0;
  for (char16_t c : s) {
    if (is_ocr_upper(c))
      ++upper;
    else if (is_ocr_lower(c))
      ++lower;
    else
      ++other;
  }
  // The multiplication sign itself counts as other. "MA×" has 2 upper and 1 other and becomes
  // "MAX"; "A×" has 1 of each and stays.
  if (upper >= lower && other < upper) replace_all(s, u'\u00D7', u'X');

  // A leading small L before a capital is read as a capital I: "lBAN" becomes "IBAN".
  if (s.size() > 1 && s[0] == u'l' && is_upper_letter(s[1])) s[0] = u'I';
  return s;
}

// Returns the expanded copy and leaves AString as it was. A capital umlaut gives two capitals, so
// "Ärger" becomes "AErger".
std::u16string TvxStringTools::ExpandUmlauts(std::u16string& AString) {
  std::u16string result;
  result.reserve(AString.size());
  for (char16_t c : AString) {
    switch (c) {
      case u'\u00E4': result += u"ae"; break;
      case u'\u00F6': result += u"oe"; break;
      case u'\u00FC': result += u"ue"; break;
      case u'\u00C4': result += u"AE"; break;
      case u'\u00D6': result += u"OE"; break;
      case u'\u00DC': result += u"UE"; break;
      default: result += c;
    }
  }
  return result;
}

bool TvxStringTools::ConstArrayToStringList(std::span<const std::u16string_view> ConstArray, TStringList& List,
                                            bool RemoveDots, bool ExpandUmlauts) {
  add_items(ConstArray, List, RemoveDots, ExpandUmlauts);
  return true;
}

bool TvxStringTools::V4ListToStringList(const std::u16string& V4ListText, TStringList& List, bool RemoveDots,
                                        bool ExpandUmlauts) {
  const std::vector<std::u16string> lines = lines_of(V4ListText);
  // The views point into the strings of lines, which must stay alive and unchanged until add_items
  // returns.
  const std::vector<std::u16string_view> views(lines.begin(), lines.end());
  add_items(views, List, RemoveDots, ExpandUmlauts);
  return true;
}

std::vector<std::u16string> TvxStringTools::V4ListToConstArray(const std::u16string& V4ListText) {
  return lines_of(V4ListText);
}

std::unique_ptr<TStringList> TvxStringTools::CreateSortedList() {
  auto list = std::make_unique<TStringList>();
  list->SetSorted(true);
  // Takes effect only because the list is sorted; an unsorted TStringList keeps duplicates.
  list->SetDuplicates(dupIgnore);
  return list;
}

// Other characters turn into blanks instead of vanishing, which keeps words apart. The ends are
// not trimmed: "12 Abc-3" gives " Abc ".
std::u16string TvxStringTools::ExtractText(const std::u16string& Text) {
  std::u16string s = Text;
  for (char16_t& c : s)
    if (!is_letter(c) && c != u'\u00B0') c = u' ';
  merge_double_blanks(s);
  return s;
}

std::u16string TvxStringTools::RemoveSeparators(const std::u16string& Text, bool KeepBlanks, bool MergeBlanks,
                                                bool RemoveOnlyInnerSeparators) {
  std::u16string s;
  s.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    const bool removable = is_one_of(c, kRemovableSeparators) || (c == u' ' && !KeepBlanks);
    // Judged by the position in Text, so only its very first and last characters are protected.
    // Without KeepBlanks, "  ab" keeps the first blank and loses the second.
    const bool outer = i == 0 || i + 1 == Text.size();
    if (!removable || (RemoveOnlyInnerSeparators && outer)) s += c;
  }
  // Has to follow the removal, since dropping a separator between two blanks makes them adjacent.
  if (KeepBlanks && MergeBlanks) merge_double_blanks(s);
  return s;
}

// True when neither character occurs, or when each occurs exactly once with First in front. For
// "(" and ")", "a" and "(a)" pass, while "(a", ")a(" and "()()" fail.
bool TvxStringTools::ValidateCharOrder(char16_t First, char16_t Second, const std::u16string& TestString) {
  const auto firsts = std::count(TestString.begin(), TestString.end(), First);
  const auto seconds = std::count(TestString.begin(), TestString.end(), Second);
  if (firsts == 0 && seconds == 0) return true;
  return firsts == 1 && seconds == 1 && TestString.find(First) < TestString.find(Second);
}
