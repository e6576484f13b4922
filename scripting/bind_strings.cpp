// Script binding of TvxStrings: every public class method, one line each.
// Where overloads differ only in UTF-16 and 8-bit text, the UTF-16 form is
// bound first, so a script's text picks it. The forms over the hashed and
// the 8-bit string lists are not bound where another form of the name takes
// the same arguments: scripts cannot make those lists.
#include "foundation/vx_strings.h"
#include "platform/script/script_binder.h"
#include "scripting/class_bindings.h"
#include "scripting/id_type_conversion.h"

using namespace vx::script;

namespace {

// The form of GetNewestDate over a hashed list (which scripts cannot make)
// keeps its argument count and raises.
TDateTime GetNewestDateOfHashedList(TFUTURE_TYPE, bool, const Variant&) {
  // Ends each call of the three-argument form, so the TDateTime return type is there only to give
  // the function a signature the binder can take. The two-argument form over a plain string list
  // is bound under the same name and does work. NotSupported(), as used for ApplyTvxCharset, takes
  // just a name and so cannot mark one form out of two; a function with the right parameter list
  // does that instead. The text is written by hand in the same wording that unsupported members
  // give, "TvxStrings.ApplyTvxCharset is not supported on this platform", so the two should be
  // changed together.
  throw EScriptError("TvxStrings.GetNewestDate is not supported on this platform");
}

// Fills the member table and is handed to MakeClassTable below. The address of an overloaded
// function is ambiguous until a cast picks one signature, so each form of an overloaded name gets
// its own line with a static_cast. S, A and L shorten these casts and must match the declared
// parameter types exactly, or the cast does not compile. GetBetweenW, for instance, has a form
// with three texts that returns a text, and one with two more int32_t arguments that returns a
// record. ResultIsDate() stands right behind the method whose result it marks, so keep the two
// lines together when moving methods.
void bind_strings(ClassBinder<TvxStrings>& c) {
  using S = const std::u16string&;
  using A = const std::string&;
  using L = const TStringList&;
  // The five-argument GetBetweenW returns this struct by value and a script reads it by field
  // name: GetBetweenW('a[bc]d', '[', ']', 1, 1) gives ResultString 'bc' and BeginPos 2. The quoted
  // names are what scripts depend on; if a C++ member is renamed, change the pointer and keep the
  // text. The test over the public members compares the names in foundation/vx_strings.h with the
  // methods bound below, so a new public method needs a line here, or a NotSupported() line if
  // scripts cannot supply its arguments. It compares names only, so neither a left-out overload
  // nor a left-out record field shows up there.
  c.Record<TBetweenSearchResult>(u"TBetweenSearchResult")
      .Field(u"ResultString", &TBetweenSearchResult::ResultString)
      .Field(u"BeginPos", &TBetweenSearchResult::BeginPos)
      .Field(u"EndPos", &TBetweenSearchResult::EndPos);

  // Text basics.
  c.Method(u"IsEmptyW", &TvxStrings::IsEmptyW)
      .Method(u"IsEmptyA", &TvxStrings::IsEmptyA)
      .Method(u"IsNotEmptyW", &TvxStrings::IsNotEmptyW)
      .Method(u"IsNotEmptyA", &TvxStrings::IsNotEmptyA)
      .Method(u"IsLengthBiggerAsW", &TvxStrings::IsLengthBiggerAsW)
      .Method(u"IsLenghtSmallerAsW", &TvxStrings::IsLenghtSmallerAsW)
      .Method(u"EqualsW", &TvxStrings::EqualsW)
      .Method(u"EqualsAnsi", &TvxStrings::EqualsAnsi)
      .Method(u"StrCompW", &TvxStrings::StrCompW)
      .Method(u"PosW", &TvxStrings::PosW)
      .Method(u"PosA", &TvxStrings::PosA)
      .Method(u"GetLastPosW", &TvxStrings::GetLastPosW)
      .Method(u"LastPos", &TvxStrings::LastPos)
      .Method(u"RightPosL", &TvxStrings::RightPosL)
      .Method(u"RightPosWL", &TvxStrings::RightPosWL)
      .Method(u"RightPos", &TvxStrings::RightPos)
      .Method(u"RightPosW", &TvxStrings::RightPosW)
      .Method(u"OptPos", &TvxStrings::OptPos)
      .Method(u"PartPos", &TvxStrings::PartPos)
      .Method(u"BeginWith", &TvxStrings::BeginWith)
      .Method(u"BeginWithA", &TvxStrings::BeginWithA)
      .Method(u"EndsWith", static_cast<bool (*)(S, S, bool)>(&TvxStrings::EndsWith))
      .Method(u"EndsWith", static_cast<bool (*)(S, L, bool)>(&TvxStrings::EndsWith))
      .Method(u"EndsWithA", &TvxStrings::EndsWithA)
      .Method(u"BeginWithOneOfElements", &TvxStrings::BeginWithOneOfElements)
      .Method(u"EndsWithOneOfElements", &TvxStrings::EndsWithOneOfElements)
      .Method(u"Contains", &TvxStrings::Contains)
      .Method(u"ContainsBetween", &TvxStrings::ContainsBetween)
      .Method(u"GetIncludedElementCountW", &TvxStrings::GetIncludedElementCountW)
      .Method(u"SubStringW", static_cast<std::u16string (*)(S, int32_t, bool, bool)>(&TvxStrings::SubStringW))
      .Method(u"SubStringW", static_cast<std::u16string (*)(S, int32_t, int32_t, bool, bool)>(&TvxStrings::SubStringW))
      .Method(u"SubStringA", static_cast<std::string (*)(A, int32_t, int32_t, bool, bool)>(&TvxStrings::SubStringA))
      .Method(u"SubStringA", static_cast<std::string (*)(A, int32_t, bool, bool)>(&TvxStrings::SubStringA))
      .Method(u"GetBetween", &TvxStrings::GetBetween)
      .Method(u"GetBetweenW", static_cast<std::u16string (*)(S, S, S)>(&TvxStrings::GetBetweenW))
      .Method(u"GetBetweenW", static_cast<TBetweenSearchResult (*)(S, S, S, int32_t, int32_t)>(&TvxStrings::GetBetweenW))
      .Method(u"GetCharsBeforeString", &TvxStrings::GetCharsBeforeString)
      .Method(u"GetLastWords", &TvxStrings::GetLastWords)
      .Method(u"GetLastElement", &TvxStrings::GetLastElement)
      .Method(u"GetStrCount", &TvxStrings::GetStrCount)
      .Method(u"GetStrCountW", &TvxStrings::GetStrCountW)
      .Method(u"GetStrCountExW", &TvxStrings::GetStrCountExW)
      .Method(u"GetWordCount", &TvxStrings::GetWordCount)
      .Method(u"GetWordCountAfter", &TvxStrings::GetWordCountAfter);

  // Editing.
  c.Method(u"ReplaceW", static_cast<std::u16string (*)(S, S, S)>(&TvxStrings::ReplaceW))
      .Method(u"ReplaceW", static_cast<std::u16string (*)(S, S, S, bool)>(&TvxStrings::ReplaceW))
      .Method(u"ReplaceA", &TvxStrings::ReplaceA)
      .Method(u"FastReplaceA", &TvxStrings::FastReplaceA)
      .Method(u"ReplaceCharsBeforeString", &TvxStrings::ReplaceCharsBeforeString)
      .Method(u"RemoveCharsBeforeString", &TvxStrings::RemoveCharsBeforeString)
      .Method(u"RemoveMoreThenOneBlanks", &TvxStrings::RemoveMoreThenOneBlanks)
      .Method(u"RemoveMoreThenOn", static_cast<std::u16string (*)(S, S)>(&TvxStrings::RemoveMoreThenOn))
      .Method(u"RemoveMoreThenOn", static_cast<std::u16string (*)(S, S, int32_t)>(&TvxStrings::RemoveMoreThenOn))
      .Method(u"Add", &TvxStrings::Add)
      .Method(u"AppendW", &TvxStrings::AppendW)
      .Method(u"AddWhenNotBeginOrEnd", &TvxStrings::AddWhenNotBeginOrEnd)
      .Method(u"DeleteFlagWhenBeginOrEnd", &TvxStrings::DeleteFlagWhenBeginOrEnd)
      .Method(u"DeleteFlagWhenBeginOrEndA", &TvxStrings::DeleteFlagWhenBeginOrEndA)
      .Method(u"CheckStringSuffix", &TvxStrings::CheckStringSuffix)
      .Method(u"CheckStringSuffixW", &TvxStrings::CheckStringSuffixW)
      .Method(u"FillBlankFront", static_cast<std::u16string (*)(S, int32_t)>(&TvxStrings::FillBlankFront))
      .Method(u"FillBlankFront", static_cast<std::string (*)(A, int32_t)>(&TvxStrings::FillBlankFront))
      .Method(u"FillBlankBack", static_cast<std::u16string (*)(S, int32_t)>(&TvxStrings::FillBlankBack))
      .Method(u"FillBlankBack", static_cast<std::string (*)(A, int32_t)>(&TvxStrings::FillBlankBack))
      .Method(u"FillIntNull", &TvxStrings::FillIntNull)
      .Method(u"FillIntNullW", &TvxStrings::FillIntNullW)
      .Method(u"FillStrNull", &TvxStrings::FillStrNull)
      .Method(u"FillStrNullW", &TvxStrings::FillStrNullW)
      .Method(u"FillEachPosition", &TvxStrings::FillEachPosition)
      .Method(u"ShowPluralS", &TvxStrings::ShowPluralS)
      .Method(u"Sps", &TvxStrings::Sps)
      .Method(u"ShowPluralSW", &TvxStrings::ShowPluralSW)
      .Method(u"SpsW", &TvxStrings::SpsW)
      .Method(u"ShowPluralStr", &TvxStrings::ShowPluralStr)
      .Method(u"ShowPluralStrW", &TvxStrings::ShowPluralStrW)
      .Method(u"SplitFirstString", &TvxStrings::SplitFirstString)
      .Method(u"SplitFirstStringW", &TvxStrings::SplitFirstStringW)
      .Method(u"SplitString", static_cast<bool (*)(A, A, TStringList&)>(&TvxStrings::SplitString))
      .Method(u"SplitStringW", &TvxStrings::SplitStringW)
      .Method(u"ClearString", &TvxStrings::ClearString)
      .Method(u"ClearStringW", &TvxStrings::ClearStringW)
      .Method(u"ByteArrayToString", &TvxStrings::ByteArrayToString)
      .Method(u"StringToByteArray", &TvxStrings::StringToByteArray);

  // Character filters.
  c.Method(u"DeleteControlChars", static_cast<std::u16string (*)(S)>(&TvxStrings::DeleteControlChars))
      .Method(u"DeleteControlChars", static_cast<std::string (*)(A)>(&TvxStrings::DeleteControlChars))
      .Method(u"DeleteControlCharsW", &TvxStrings::DeleteControlCharsW)
      .Method(u"Breaks2Blanks", &TvxStrings::Breaks2Blanks)
      .Method(u"Breaks2BlanksW", &TvxStrings::Breaks2BlanksW)
      .Method(u"BlanksToUnderScore", &TvxStrings::BlanksToUnderScore)
      .Method(u"FormatTechnicalName", &TvxStrings::FormatTechnicalName)
      .Method(u"VerifyCharset", &TvxStrings::VerifyCharset)
      .Method(u"ApplyCharset", &TvxStrings::ApplyCharset)
      .NotSupported(u"ApplyTvxCharset")  // a set of 256 character codes has no script form
      .Method(u"ApplyCharsetA", &TvxStrings::ApplyCharsetA)
      .Method(u"VerifySimpleFormat", static_cast<bool (*)(S, S)>(&TvxStrings::VerifySimpleFormat))
      .Method(u"VerifySimpleFormat", static_cast<bool (*)(A, A)>(&TvxStrings::VerifySimpleFormat))
      .Method(u"ContainHighAndLowChars", static_cast<int32_t (*)(S)>(&TvxStrings::ContainHighAndLowChars))
      .Method(u"ContainHighAndLowChars", static_cast<int32_t (*)(A)>(&TvxStrings::ContainHighAndLowChars))
      .Method(u"IsNotValid", &TvxStrings::IsNotValid)
      .Method(u"ClearIfNotValid", static_cast<std::u16string (*)(S, L, bool, bool)>(&TvxStrings::ClearIfNotValid))
      .Method(u"ClearIfNotValid", static_cast<std::u16string (*)(S, S, S, bool, bool)>(&TvxStrings::ClearIfNotValid))
      .Method(u"GetLengthIgnoreLetters", &TvxStrings::GetLengthIgnoreLetters);

  // Patterns and approximate equality.
  c.Method(u"EqualsExW", static_cast<bool (*)(S, S, bool, bool, bool, bool, int32_t&)>(&TvxStrings::EqualsExW))
      .Method(u"EqualsExW", static_cast<bool (*)(S, S, bool, bool, S, S)>(&TvxStrings::EqualsExW))
      .Method(u"EqualsExW", static_cast<bool (*)(S, S, bool, bool, bool, bool)>(&TvxStrings::EqualsExW))
      .Method(u"EqualsWithDistanceW", &TvxStrings::EqualsWithDistanceW)
      .Method(u"EqualsRegExW", &TvxStrings::EqualsRegExW)
      .Method(u"FindSpacedWritingWords", &TvxStrings::FindSpacedWritingWords);

  // Templates and rule-based replacement.
  c.Method(u"ReplaceElementWhenInQuotationMarks", &TvxStrings::ReplaceElementWhenInQuotationMarks)
      .Method(u"CheckStringTemplate", &TvxStrings::CheckStringTemplate)
      .Method(u"CheckSearchStringWithStringTemplates", &TvxStrings::CheckSearchStringWithStringTemplates)
      .Method(u"PosIgnoreTemplateW", &TvxStrings::PosIgnoreTemplateW)
      .Method(u"ContainsBetweenIgnoreTemplates", &TvxStrings::ContainsBetweenIgnoreTemplates)
      .Method(u"RemoveBlankBetween", &TvxStrings::RemoveBlankBetween)
      .Method(u"ReplaceAfterElement", &TvxStrings::ReplaceAfterElement)
      .Method(u"RuleReplace", &TvxStrings::RuleReplace)
      .Method(u"ReplaceWithoutPos", &TvxStrings::ReplaceWithoutPos)
      .Method(u"ReplaceEachElement", &TvxStrings::ReplaceEachElement)
      .Method(u"ReplaceEachElementW", &TvxStrings::ReplaceEachElementW)
      .Method(u"ReplaceEachElementWEx", &TvxStrings::ReplaceEachElementWEx)
      .Method(u"GetReplacerStringForReplaceEachElement", &TvxStrings::GetReplacerStringForReplaceEachElement);

  // Normalising and decoding.
  c.Method(u"FlatString", &TvxStrings::FlatString)
      .Method(u"FlatStringW", &TvxStrings::FlatStringW)
      .Method(u"PrepareOCRText", &TvxStrings::PrepareOCRText)
      .Method(u"StringToJScriptString", &TvxStrings::StringToJScriptString)
      .Method(u"ReplaceQuotedPrintableSimple", &TvxStrings::ReplaceQuotedPrintableSimple)
      .Method(u"ReplaceQuotedPrintable", &TvxStrings::ReplaceQuotedPrintable)
      .Method(u"HtmlToText", &TvxStrings::HtmlToText)
      .Method(u"CheckDefaultPlaceHolders", &TvxStrings::CheckDefaultPlaceHolders);

  // Numbers inside text.
  c.Method(u"IsNumeric", static_cast<bool (*)(S, bool, bool)>(&TvxStrings::IsNumeric))
      .Method(u"IsNumeric", static_cast<bool (*)(A, bool)>(&TvxStrings::IsNumeric))
      .Method(u"ContainsNumbers", &TvxStrings::ContainsNumbers)
      .Method(u"ClearLeadingZeros", &TvxStrings::ClearLeadingZeros)
      .Method(u"ClearLeadingZerosW", &TvxStrings::ClearLeadingZerosW)
      .Method(u"SplitBeforeFirstNumber", &TvxStrings::SplitBeforeFirstNumber)
      .Method(u"SplitAfterLastNumber", &TvxStrings::SplitAfterLastNumber)
      .Method(u"StandardizeMinusInNumeric", &TvxStrings::StandardizeMinusInNumeric)
      .Method(u"GetDezimalSign", &TvxStrings::GetDezimalSign);

  // Regular-expression extraction.
  c.Method(u"CheckRegularExpressionOnStr", &TvxStrings::CheckRegularExpressionOnStr)
      .Method(u"GetAllRegExResults", static_cast<TStringList& (*)(S, S, TStringList&)>(&TvxStrings::GetAllRegExResults))
      .Method(u"GetFirstRegExResultAndIndexFromList",
              static_cast<std::u16string (*)(S, L, int32_t, int32_t&)>(&TvxStrings::GetFirstRegExResultAndIndexFromList))
      .Method(u"GetFirstRegExResultAndIndexFromList",
              static_cast<std::u16string (*)(S, L, int32_t&)>(&TvxStrings::GetFirstRegExResultAndIndexFromList))
      .Method(u"GetFromRegularExpressionEx",
              static_cast<TStringList& (*)(S, S, int32_t, int32_t, int32_t, TStringList&)>(
                  &TvxStrings::GetFromRegularExpressionEx))
      .Method(u"GetFromRegularExpressionEx",
              static_cast<TStringList& (*)(A, A, int32_t, int32_t, int32_t, TStringList&)>(
                  &TvxStrings::GetFromRegularExpressionEx))
      .Method(u"GetAllIDs", &TvxStrings::GetAllIDs)
      .Method(u"GetAllNumbers", &TvxStrings::GetAllNumbers)
      .Method(u"GetEachFragment", &TvxStrings::GetEachFragment);

  // Stemming and stop words.
  c.Method(u"StemStringW",
           static_cast<TStringList& (*)(S, S, S, bool, bool, int32_t, TStringList&, bool)>(&TvxStrings::StemStringW))
      .Method(u"StemStringW", static_cast<std::u16string (*)(S, S, bool, bool, int32_t)>(&TvxStrings::StemStringW))
      .Method(u"StemStringUseCacheW", &TvxStrings::StemStringUseCacheW)
      .Method(u"DeleteStopWords", static_cast<std::u16string (*)(S, S)>(&TvxStrings::DeleteStopWords))
      .Method(u"DeleteStopWords", static_cast<std::u16string (*)(S, S, S, bool, bool, bool)>(&TvxStrings::DeleteStopWords));

  // Dates found in text.
  c.Method(u"GetAllDatesW", static_cast<TStringList& (*)(S, S, bool, TStringList&)>(&TvxStrings::GetAllDatesW))
      .Method(u"GetCleanDates", &TvxStrings::GetCleanDates)
      .ResultIsDate()
      .Method(u"GetCleanDateWideStringList", &TvxStrings::GetCleanDateWideStringList)
      .NotSupported(u"GetCleanDateHashedStringList")  // takes and fills hashed string lists
      .Method(u"GetNewestDate", static_cast<TDateTime (*)(TFUTURE_TYPE, L)>(&TvxStrings::GetNewestDate))
      .ResultIsDate()
      .Method(u"GetNewestDate", &GetNewestDateOfHashedList)
      .Method(u"GetOldestDate", &TvxStrings::GetOldestDate)
      .ResultIsDate();

  // Currencies, abbreviations, ids and compressed strings.
  c.Method(u"GetAllCurrencies", &TvxStrings::GetAllCurrencies)
      .Method(u"GetAbbreviationList", &TvxStrings::GetAbbreviationList)
      .Method(u"CreateGuidStr", &TvxStrings::CreateGuidStr)
      .Method(u"CreateId", &TvxStrings::CreateId)
      .Method(u"CompressString", &TvxStrings::CompressString)
      .Method(u"DecompressString", &TvxStrings::DecompressString);
}

}  // namespace

// The only way into this file from outside, as the binding function above has internal linkage.
// The order of calls matters for a host that brings its own TvxStrings: it has to define that
// class before calling this function. The engine then keeps the host's class whole and gains none
// of the methods bound here; with a class that has just a method Mine, a lookup of posw finds
// nothing.
void RegisterTvxStringsClass(Engine& engine) {
  // A static local is initialised by the first call that reaches it, and the language makes other
  // threads arriving at the same moment wait until that is done. So bind_strings runs once,
  // however many engines are set up and on however many threads. If building the table throws, the
  // static counts as not initialised and the next call tries again. The lambda-free form, with a
  // plain function as the last argument, keeps the long member list out of this function. The
  // quoted name is the one scripts write before the dot, as in TvxStrings.PosW.
  static const auto table = MakeClassTable<TvxStrings>(u"TvxStrings", {}, bind_strings);
  // Runs on each call, unlike the initialisation above: the table is common to the process, but
  // every engine has to be told about the class separately. With 100 engines there are 100 calls
  // of DefineIn and still one table. As the table is shared between threads, nothing specific to
  // one engine may be stored in it.
  table->DefineIn(engine);
}
