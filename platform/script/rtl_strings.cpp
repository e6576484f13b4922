// The run-time library's string routines.
#include <algorithm>
#include <climits>

#include "platform/script/rtl_internal.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/case_fold.h"
#include "platform/text/collate.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx::script::rtl {

namespace {

using Ctx = CallContext;

std::u16string str(Ctx& c, int i) { return c.GetInputArgAsString(i); }
int64_t num(Ctx& c, int i) { return c.GetInputArgAsInt64(i); }

// Copy's rules: a 1-based start below 1 counts as 1, a negative count as 0.
std::u16string copy_of(const std::u16string& s, int64_t index, int64_t count) {
  // Only the start moves, and the count is not shortened for it: Copy('hello', -2, 3) starts at 1
  // and still takes three characters, 'hel'.
  if (index < 1) index = 1;
  if (count <= 0 || index > static_cast<int64_t>(s.size())) return {};
  // The count is cut to the text's length before the cast, and substr stops at the end by itself:
  // 'hello' from 4 with INT32_MAX asks for 5 and gets 'lo'.
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(s.size()))));
}

// Positions are 1-based and 0 means not found, so an empty search text or an offset outside the
// text gives 0 instead of an error. 'na' in 'banana' from 4 searches from position 3, hits 4 and
// returns 5.
int64_t pos_of(const std::u16string& sub, const std::u16string& s, int64_t offset) {
  if (sub.empty() || offset < 1 || offset > static_cast<int64_t>(s.size())) return 0;
  size_t at = s.find(sub, static_cast<size_t>(offset - 1));
  return at == std::u16string::npos ? 0 : static_cast<int64_t>(at) + 1;
}

// Compares code units by value. 'abd' against 'abc' gives 1 from the first unequal unit, 'ab'
// against 'abcd' gives -2 from the lengths; only the sign carries meaning for callers.
int compare_ordinal(const std::u16string& a, const std::u16string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool starts_with_ci(const std::u16string& s, const std::u16string& prefix) {
  return s.size() >= prefix.size() && vx::collate(std::u16string_view(s).substr(0, prefix.size()), prefix, true) == 0;
}

// A quote inside the text is doubled so that it can be told from the closing one: it's becomes
// 'it''s'. An empty text gives the two outer quotes.
std::u16string quoted(const std::u16string& s, char16_t quote) {
  std::u16string out(1, quote);
  for (char16_t c : s) {
    out += c;
    if (c == quote) out += c;
  }
  out += quote;
  return out;
}

// The search runs over upper-cased copies when case is ignored, while the output is cut from `s`
// itself. Inserted text is not searched again: 'a' replaced by 'aa' in 'aba' gives 'aabaa'.
std::u16string replace_text(const std::u16string& s, const std::u16string& from, const std::u16string& to, bool all,
                            bool ignore_case) {
  // An empty search text would be found at each position without moving `at` forward, and
  // replacing all would not end.
  if (from.empty()) return s;
  std::u16string hay = ignore_case ? vx::upper_copy(s) : s;
  std::u16string needle = ignore_case ? vx::upper_copy(from) : from;
  std::u16string out;
  size_t at = 0;
  for (;;) {
    size_t hit = hay.find(needle, at);
    if (hit == std::u16string::npos) break;
    out.append(s, at, hit - at);
    out += to;
    at = hit + from.size();
    if (!all) break;
  }
  out.append(s, at, std::u16string::npos);
  return out;
}

// Parses into 64 bits and checks the range afterwards, so 2147483648 raises the same conversion
// error as text that is no number, instead of wrapping.
int32_t str_to_int(const std::u16string& s) {
  int64_t v = 0;
  if (!TryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX)
    throw EConvertError(u"'" + s + u"' is not a valid integer value");
  return static_cast<int32_t>(v);
}

}  // namespace

// In def the two numbers are the argument count and how many of the last ones may be left out;
// Copy, with 3 and 1, tests InputArgCount() for its third. SetVarArgs lists the positions that a
// handler writes back through SetInputArg, so the two must agree.
void add_strings(Engine& e) {
  def(e, u"Length", 1, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    if (const std::u16string* t = v.text()) return ret(c, int_result(static_cast<int64_t>(t->size())));
    if (const std::string* t = v.ansi_text()) return ret(c, int_result(static_cast<int64_t>(t->size())));
    // Both bounds belong to the array: 0..4 gives 4 - 0 + 1 = 5. The first is widened to 64 bits
    // so that the subtraction cannot overflow.
    if (v.is_array()) return ret(c, int_result(static_cast<int64_t>(v.array_high_bound()) - v.array_low_bound() + 1));
    ret(c, int_result(static_cast<int64_t>(v.is_empty() ? 0 : v.to_string().size())));
  });
  def(e, u"Copy", 3, 1, [](Ctx& c) {
    int64_t count = c.InputArgCount() > 2 ? num(c, 2) : INT32_MAX;
    ret(c, Variant(copy_of(str(c, 0), num(c, 1), count)));
  });
  def(e, u"Pos", 2, 0, [](Ctx& c) { ret(c, int_result(pos_of(str(c, 0), str(c, 1), 1))); });
  def(e, u"PosEx", 3, 1, [](Ctx& c) {
    ret(c, int_result(pos_of(str(c, 0), str(c, 1), c.InputArgCount() > 2 ? num(c, 2) : 1)));
  });
  def(e, u"Delete", 3, 0, [](Ctx& c) {
    std::u16string s = str(c, 0);
    int64_t index = num(c, 1), count = num(c, 2);
    // Unlike Copy, a start below 1 is not moved up: the text then stays whole. A count past the
    // end removes the rest, so 'hello' from 3 with 100 leaves 'he'.
    if (index >= 1 && index <= static_cast<int64_t>(s.size()) && count > 0)
      s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
    c.SetInputArg(0, Variant(std::move(s)));
  }).SetVarArgs({0});
  def(e, u"Insert", 3, 0, [](Ctx& c) {
    std::u16string s = str(c, 1);
    // The position is held within 1 and size + 1, where the last one appends: for 'abc', 10
    // becomes 4 and 0 becomes 1.
    int64_t index = std::clamp<int64_t>(num(c, 2), 1, static_cast<int64_t>(s.size()) + 1);
    s.insert(static_cast<size_t>(index - 1), str(c, 0));
    c.SetInputArg(1, Variant(std::move(s)));
  }).SetVarArgs({1});
  def(e, u"SetLength", 2, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    int64_t n = std::max<int64_t>(0, num(c, 1));
    if (v.is_array()) {
      // The items are copied before resizing, because `v` refers to the argument that SetInputArg
      // replaces. The low bound carries over to the new array.
      std::vector<Variant> items(v.array_items().begin(), v.array_items().end());
      items.resize(static_cast<size_t>(n));
      return c.SetInputArg(0, Variant::FromArray(std::move(items), v.array_low_bound()));
    }
    std::u16string s = v.is_empty() ? std::u16string() : v.to_string();
    s.resize(static_cast<size_t>(n), u' ');
    c.SetInputArg(0, Variant(std::move(s)));
  }).SetVarArgs({0});
  def(e, u"StringOfChar", 2, 0, [](Ctx& c) {
    std::u16string ch = str(c, 0);
    // A first argument that is no text is a character code: 65 gives 'A'. Without this its text
    // form '65' would supply the character '6'.
    if (c.GetInputArg(0).VarType() != varUString && c.GetInputArg(0).VarType() != varString)
      ch = std::u16string(1, static_cast<char16_t>(num(c, 0)));
    ret(c, Variant(std::u16string(static_cast<size_t>(std::max<int64_t>(0, num(c, 1))), ch.empty() ? u'\0' : ch[0])));
  });
  def(e, u"DupeString", 2, 0, [](Ctx& c) {
    std::u16string s = str(c, 0), out;
    for (int64_t i = 0; i < num(c, 1); ++i) out += s;
    ret(c, Variant(std::move(out)));
  });
  def(e, u"Chr", 1, 0, [](Ctx& c) { ret(c, Variant(std::u16string(1, static_cast<char16_t>(num(c, 0))))); });
  def(e, u"Ord", 1, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    if (const std::u16string* t = v.text()) return ret(c, int_result(t->empty() ? 0 : (*t)[0]));
    // The unsigned cast keeps bytes from 128 up positive: 0xE9 gives 233, not -23.
    if (const std::string* t = v.ansi_text()) return ret(c, int_result(t->empty() ? 0 : static_cast<uint8_t>((*t)[0])));
    // A Boolean is mapped by hand, so True gives 1 whatever number the variant conversion would
    // yield.
    ret(c, int_result(v.VarType() == varBoolean ? (v.to_bool() ? 1 : 0) : v.to_int64()));
  });
  def(e, u"UpperCase", 1, 0, [](Ctx& c) { ret(c, Variant(vx::ascii_upper_copy(str(c, 0)))); });
  def(e, u"LowerCase", 1, 0, [](Ctx& c) { ret(c, Variant(vx::ascii_lower_copy(str(c, 0)))); });
  def(e, u"AnsiUpperCase", 1, 0, [](Ctx& c) { ret(c, Variant(vx::upper_copy(str(c, 0)))); });
  def(e, u"AnsiLowerCase", 1, 0, [](Ctx& c) { ret(c, Variant(vx::lower_copy(str(c, 0)))); });
  def(e, u"Trim", 1, 0, [](Ctx& c) { ret(c, Variant(vx::trim_copy(str(c, 0)))); });
  def(e, u"TrimLeft", 1, 0, [](Ctx& c) {
    std::u16string s = str(c, 0);
    // Everything up to and including the space character counts as blank, tabs and line ends too.
    // For a blank text `b` reaches the size, where substr still gives an empty text.
    size_t b = 0;
    while (b < s.size() && s[b] <= u' ') ++b;
    ret(c, Variant(s.substr(b)));
  });
  def(e, u"TrimRight", 1, 0, [](Ctx& c) {
    std::u16string s = str(c, 0);
    size_t n = s.size();
    while (n > 0 && s[n - 1] <= u' ') --n;
    s.resize(n);
    ret(c, Variant(std::move(s)));
  });
  // These constants are the element numbers that StringReplace tests with set_has; both places
  // must keep the same numbers.
  e.AddConstant(u"rfReplaceAll", Variant(0));
  e.AddConstant(u"rfIgnoreCase", Variant(1));
  def(e, u"StringReplace", 4, 0, [](Ctx& c) {
    const Variant& flags = c.GetInputArg(3);
    ret(c, Variant(replace_text(str(c, 0), str(c, 1), str(c, 2), set_has(flags, 0), set_has(flags, 1))));
  });
  def(e, u"CompareStr", 2, 0, [](Ctx& c) { ret(c, int_result(compare_ordinal(str(c, 0), str(c, 1)))); });
  def(e, u"CompareText", 2, 0, [](Ctx& c) {
    ret(c, int_result(compare_ordinal(vx::ascii_upper_copy(str(c, 0)), vx::ascii_upper_copy(str(c, 1)))));
  });
  def(e, u"SameText", 2, 0, [](Ctx& c) {
    ret(c, Variant(vx::ascii_upper_copy(str(c, 0)) == vx::ascii_upper_copy(str(c, 1))));
  });
  def(e, u"AnsiCompareStr", 2, 0, [](Ctx& c) { ret(c, int_result(vx::collate(str(c, 0), str(c, 1), false))); });
  def(e, u"AnsiCompareText", 2, 0, [](Ctx& c) { ret(c, int_result(vx::collate(str(c, 0), str(c, 1), true))); });
  def(e, u"AnsiSameText", 2, 0, [](Ctx& c) { ret(c, Variant(vx::collate(str(c, 0), str(c, 1), true) == 0)); });
  def(e, u"QuotedStr", 1, 0, [](Ctx& c) { ret(c, Variant(quoted(str(c, 0), u'\''))); });
  def(e, u"AnsiQuotedStr", 2, 0, [](Ctx& c) {
    std::u16string q = str(c, 1);
    ret(c, Variant(quoted(str(c, 0), q.empty() ? u'"' : q[0])));
  });
  def(e, u"LeftStr", 2, 0, [](Ctx& c) { ret(c, Variant(copy_of(str(c, 0), 1, num(c, 1)))); });
  def(e, u"RightStr", 2, 0, [](Ctx& c) {
    std::u16string s = str(c, 0);
    // Holding the count within the text keeps the start from wrapping below zero: 'hello' with 2
    // starts at 3 and gives 'lo', with 9 it gives the whole text.
    int64_t n = std::clamp<int64_t>(num(c, 1), 0, static_cast<int64_t>(s.size()));
    ret(c, Variant(s.substr(s.size() - static_cast<size_t>(n))));
  });
  def(e, u"MidStr", 3, 0, [](Ctx& c) { ret(c, Variant(copy_of(str(c, 0), num(c, 1), num(c, 2)))); });
  def(e, u"ReverseString", 1, 0, [](Ctx& c) {
    std::u16string s = str(c, 0);
    std::reverse(s.begin(), s.end());
    ret(c, Variant(std::move(s)));
  });
  def(e, u"ContainsText", 2, 0, [](Ctx& c) {
    // An empty search text is found at position 0, so the answer is True, where Pos would give 0.
    ret(c, Variant(vx::upper_copy(str(c, 0)).find(vx::upper_copy(str(c, 1))) != std::u16string::npos));
  });
  def(e, u"StartsText", 2, 0, [](Ctx& c) { ret(c, Variant(starts_with_ci(str(c, 1), str(c, 0)))); });
  def(e, u"EndsText", 2, 0, [](Ctx& c) {
    std::u16string sub = str(c, 0), s = str(c, 1);
    // The size test must come first: for a text shorter than the ending, the subtraction would
    // wrap.
    ret(c, Variant(s.size() >= sub.size() &&
                   vx::collate(std::u16string_view(s).substr(s.size() - sub.size()), sub, true) == 0));
  });
  def(e, u"LastDelimiter", 2, 0, [](Ctx& c) {
    std::u16string delims = str(c, 0), s = str(c, 1);
    // Finds the last character that is one of the delimiters, not the delimiters as a whole: './'
    // in 'a.b/c' gives 4.
    size_t at = s.find_last_of(delims);
    ret(c, int_result(at == std::u16string::npos ? 0 : static_cast<int64_t>(at) + 1));
  });
  def(e, u"IntToStr", 1, 0, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    if (const int64_t* p = v.int_payload(); p && vx::is_integer_var_code(v.VarType()))
      return ret(c, Variant(std::u16string(vx::utf8_to_utf16(std::to_string(*p)))));
    ret(c, Variant(vx::utf8_to_utf16(std::to_string(v.to_int64()))));
  });
  def(e, u"IntToHex", 2, 1, [](Ctx& c) {
    const Variant& v = c.GetInputArg(0);
    int32_t digits = c.InputArgCount() > 1 ? c.GetInputArgAsInteger(1) : 0;
    ret(c, Variant(v.VarType() == varInt64 ? IntToHex(v.to_int64(), digits) : IntToHex(v.to_int32(), digits)));
  });
  def(e, u"StrToInt", 1, 0, [](Ctx& c) { ret(c, Variant(str_to_int(str(c, 0)))); });
  def(e, u"StrToIntDef", 2, 0, [](Ctx& c) {
    int64_t v = 0;
    std::u16string s = str(c, 0);
    // The same 32-bit range as StrToInt, but bad text and a number out of range both give the
    // default instead of raising.
    if (TryStrToInt64(s, v) && v >= INT32_MIN && v <= INT32_MAX) return ret(c, Variant(static_cast<int32_t>(v)));
    ret(c, Variant(c.GetInputArgAsInteger(1)));
  });
  def(e, u"StrToInt64", 1, 0, [](Ctx& c) { ret(c, Variant(StrToInt64(str(c, 0)))); });
  def(e, u"StrToInt64Def", 2, 0, [](Ctx& c) {
    int64_t v = 0;
    ret(c, Variant(TryStrToInt64(str(c, 0), v) ? v : c.GetInputArgAsInt64(1)));
  });
  def(e, u"FloatToStr", 1, 0, [](Ctx& c) { ret(c, Variant(FloatToStr(c.GetInputArgAsFloat(0)))); });
  def(e, u"StrToFloat", 1, 0, [](Ctx& c) { ret(c, Variant(StrToFloat(str(c, 0)))); });
  def(e, u"StrToFloatDef", 2, 0, [](Ctx& c) {
    double v = 0;
    ret(c, Variant(TryStrToFloat(str(c, 0), v) ? v : c.GetInputArgAsFloat(1)));
  });
  def(e, u"FormatFloat", 2, 0, [](Ctx& c) { ret(c, Variant(FormatFloat(str(c, 0), c.GetInputArgAsFloat(1)))); });
  def(e, u"Format", 2, 0, [](Ctx& c) { ret(c, Variant(Format(str(c, 0), format_args(c.GetInputArg(1))))); });
}

}  // namespace vx::script::rtl
