// TvxStringsEx: the extended text facade, a second entry point to the text
// helpers of TvxStrings. Most methods hand their arguments unchanged to the
// one TvxStrings method of the same purpose (strings_ex.cpp); its own are the
// list matchers, the multi-pattern expression helpers, NormalizeIds,
// NumToAlphaNumCounter, GetFirstWords and GetStrCountExW. Used by the
// e-invoice readers, writers and look-alike builder. Stateless; safe on any
// thread (the cached stemming reaches the process-wide stop-word cache).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ansi_string_list.h"
#include "foundation/enum_names.h"
#include "foundation/records_basic.h"
#include "foundation/vx_strings.h"
#include "platform/classes/string_list.h"

// How a list matcher tests one list entry: as regular expressions, one per
// line (also every value outside the three), as a wildcard pattern for
// EqualsExW, or as a search text.
#define VX_MEMBERS_TSEARCH_WITH(X) X(TSEARCH_WITH_REGEX) X(TSEARCH_WITH_EQUALS_EX) X(TSEARCH_WITH_CONTAINS)
// The order of the list carries meaning. ContainsOneOfThemCount takes the same choice as a plain
// number, 1 for the wildcard pattern and 2 for contains, which are the places of those two entries
// counted from zero. Reordering the entries or putting a new one in front would break that match
// without a compile error.
VX_ENUM(TSEARCH_WITH, VX_MEMBERS_TSEARCH_WITH)

class TvxStringsEx {
 public:
  // Every method is static and the class holds no data, so there is nothing to construct. Deleting
  // the constructor turns an accidental object declaration into a compile error; call the methods
  // through the class name.
  TvxStringsEx() = delete;

  // --- Own operations ---

  // Whether an entry of SearchStrings passes against Content (first one
  // wins). CompareType CONTAINS: Contains with IgnoreCase; EQUALS_EX: the
  // wildcard pattern, always trimmed and ignoring case; anything else: the
  // entry's lines as regular expressions (CheckRegularExpressionsOnStr).
  static bool ContainsOneOfThem(const std::u16string& Content, const TStringList& SearchStrings, bool IgnoreCase,
                                TSEARCH_WITH CompareType);
  // Appends every passing entry to DestinationList, in list order.
  static TStringList& GetIncludedElements(const std::u16string& Content, const TStringList& SearchStrings,
                                          TStringList& DestinationList, bool IgnoreCase, TSEARCH_WITH CompareType);
  // The first passing entry, or the empty text.
  static std::u16string GetFirstIncludedElement(const std::u16string& Content, const TStringList& SearchStrings,
                                                bool IgnoreCase, TSEARCH_WITH CompareType);
  // How many entries pass: 2 contains, 1 wildcard pattern, any other value
  // the whole entry as one regular expression (not split into lines).
  static int32_t ContainsOneOfThemCount(const std::u16string& Content, const TStringList& SearchStrings,
                                        bool IgnoreCase, int32_t CompareType);

  // True when one non-blank line of ExpressionsWithCRLF, used untrimmed as
  // a regular expression, has a found match in Text. Raises Exception for
  // a line that does not compile.
  static bool CheckRegularExpressionsOnStr(const std::u16string& ExpressionsWithCRLF, const std::u16string& Text);
  // The first found match of Expression in Text, or the empty text.
  static std::u16string GetFirstFromRegularExpression(const std::u16string& Expression, const std::u16string& Text);
  // The found matches of every line's expression, merged in order (with
  // DuplIgnore skipping those already there, case ignored; Sorted keeps one
  // of texts equal but for case), as comma text or as lines ending in CR LF.
  static std::u16string GetFromRegularExpressions(const std::u16string& ExpressionsWithCRLF,
                                                  const std::u16string& Text, bool Sorted, bool DuplIgnore,
                                                  bool CommaSeparated);

  // TvxStrings::GetAllIDs.
  static TStringList& GetAllIDs(const std::u16string& Content, const std::u16string& BeginWith,
                                const std::u16string& EndWith, const std::u16string& IgnoreCharsCommaList,
                                int32_t MinLength, int32_t MaxLength, TStringList& AllIDs);
  // Trimmed, blanks removed, upper-cased, only 0-9 and A-Z kept, leading
  // zeros removed (a text of zeros only keeps them).
  static std::u16string NormalizeIds(const std::u16string& Value);
  // A counter text without a zero digit: 1-9, A-Z (and a-z with
  // UseCaseAndUpperCaseSigns) for the last place, 1-9 and A-Z for the ones
  // before it; 36 gives "11", 70 "2Z". 0 gives "0"; negative numbers one
  // character below "0".
  static std::u16string NumToAlphaNumCounter(int32_t num, bool UseCaseAndUpperCaseSigns);
  // The first count non-blank words (delimited-text items at blanks and
  // control characters, double-quoted phrases one item), trimmed; when there
  // are no more words or count <= 0, all of them each followed by a blank.
  static std::u16string GetFirstWords(const std::u16string& Content, int32_t count);
  // Overlapping occurrences of Find, both lower-cased with IgnoreCase; the
  // caller's Text is never changed. 0 for an empty Find.
  static int32_t GetStrCountExW(std::u16string Text, const std::u16string& Find, bool IgnoreCase);
  // TvxStrings::GetWordCount: blank-separated words of the trimmed text.
  static int32_t GetWordCount(const std::u16string& Content);
  // Adds nothing; returns AllCurrencies.
  static TStringList& GetAllCurrencies(const std::u16string& Content, TStringList& AllCurrencies);

  // --- Forwards to TvxStrings: text basics ---
  static bool BeginWithA(const std::string& Content, const std::string& BeginString, bool IgnoreCase,
                         bool TrimBefore);
  // The flags come as IgnoreCase, then TrimBefore, as in BeginWithA and BeginWithW. The Equals
  // methods take them the other way round, and because both are bool a call copied from one group
  // to the other still compiles with the two meanings exchanged.
  static bool BeginWithOneOfElements(const std::u16string& Content, const TStringList& BeginStrings,
                                     bool IgnoreCase, bool TrimBefore);
  // Takes UTF-16 text only. A narrow literal or std::string does not convert to std::u16string, so
  // mixing up the A and W forms is caught at compile time, unlike a mix-up of the two flags.
  static bool BeginWithW(const std::u16string& Content, const std::u16string& BeginString, bool IgnoreCase,
                         bool TrimBefore);
  // ContainsOneOfThem tests each entry through this method when CompareType is
  // TSEARCH_WITH_CONTAINS. A change in how it treats case or an empty SearchString therefore
  // reaches the list matcher as well.
  static bool Contains(const std::u16string& Content, const std::u16string& SearchString, bool IgnoreCase);
  // FromPos and ToPos stand side by side with the same type, so an exchanged pair such as 20, 5
  // instead of 5, 20 compiles and goes on as it is.
  static bool ContainsBetween(const std::u16string& Content, const std::u16string& SearchString, int32_t FromPos,
                              int32_t ToPos, bool IgnoreCase);
  // Despite the singular EndString this form takes a list; a single text goes to EndsWithW. It has
  // no TrimBefore, so a caller who needs that choice has to use EndsWithOneOfElements.
  static bool EndsWith(const std::u16string& Content, const TStringList& EndString, bool IgnoreCase);
  static bool EndsWithA(const std::string& Content, const std::string& EndString, bool IgnoreCase);
  static bool EndsWithOneOfElements(const std::u16string& Content, const TStringList& EndStrings, bool IgnoreCase,
                                    bool TrimBefore);
  // There is no trim flag here, while BeginWithW has one as its fourth argument. Code that checks
  // both ends of a text with trimming must therefore trim the text itself before this call.
  static bool EndsWithW(const std::u16string& Content, const std::u16string& EndString, bool IgnoreCase);
  // TrimBefore comes before IgnoreCase here, the reverse of the BeginWith methods. A call ending
  // in true, false asks for trimming with case respected; the same two values given to BeginWithA
  // ask for ignored case without trimming.
  static bool EqualsAnsi(const std::string& String1, const std::string& String2, bool TrimBefore, bool IgnoreCase);
  static bool EqualsW(const std::u16string& String1, const std::u16string& String2, bool TrimBefore,
                      bool IgnoreCase);
  // The searched text comes first, then F and L. All three have the same type, so the compiler
  // does not notice a wrong order; GetBetweenW keeps the same order for UTF-16 text.
  static std::string GetBetween(const std::string& Str, const std::string& F, const std::string& L);
  // Each of the two letters has a start position of its own, and the positions follow in the same
  // order as the letters. Both are int32_t, so keep the pairs together when editing a call. The
  // result is a TBetweenSearchResult record, not a text as in GetBetweenW.
  static TBetweenSearchResult GetBetweenExW(const std::u16string& Content, const std::u16string& StartLetter,
                                            const std::u16string& StopLetter, int32_t PosBeginSearchStartLetter,
                                            int32_t PosBeginSearchEndLetter);
  static std::u16string GetBetweenW(const std::u16string& Str, const std::u16string& F, const std::u16string& L);
  // FromPos comes before CountChars; both are int32_t, so an exchanged pair compiles.
  // RemoveCharsBeforeString takes the same five arguments in the same order, which lets a caller
  // read a piece and then remove it with one set of values.
  static std::u16string GetCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                             int32_t FromPos, int32_t CountChars, bool IgnoreCase);
  static int32_t GetIncludedElementCountW(const std::u16string& Content, const TStringList& SearchElements);
  static std::u16string GetLastElement(const std::u16string& Content, const std::u16string& Separator,
                                       bool IgnoreWhenItsLastPosition);
  static int32_t GetLastPosW(const std::u16string& Content, const std::u16string& SearchString, bool IgnoreCase);
  static std::u16string GetLastWords(const std::u16string& Content, int32_t Count);
  // Text is a non-const reference, so a literal, a temporary or a const string does not bind to
  // it; the caller needs a named, changeable std::string. A caller that must be sure of its own
  // text should pass a copy.
  static int32_t GetStrCountA(std::string& Text, const std::string& Find);
  // Text by value: the caller's text is never changed.
  static int32_t GetStrCountW(std::u16string Text, const std::u16string& Find);
  static bool IsEmptyA(const std::string& Content, bool UseTrim);
  static bool IsEmptyW(const std::u16string& Content, bool UseTrim);
  static bool IsLenghtSmallerAsW(const std::u16string& Content, int32_t Count, bool TrimBefore);
  static bool IsLengthBiggerAsW(const std::u16string& Content, int32_t Count, bool TrimBefore);
  static bool IsNotEmptyA(const std::string& Content, bool UseTrim);
  static bool IsNotEmptyW(const std::u16string& Content, bool UseTrim);
  // The searched-for text comes first here and the text to search second, the reverse of PosA and
  // GetLastPosW. Both arguments have the same type, so a call rewritten from one method to the
  // other must have its arguments turned round by hand.
  static int32_t LastPos(const std::string& SubStr, const std::string& S);
  // Takes several search texts in one vector, again ahead of the text to search. A braced list
  // works at the call, for example OptPos({"ab", "cd"}, S).
  static int32_t OptPos(const std::vector<std::string>& SubStr, const std::string& S);
  // Three texts of one type in a row: Source, CheckStr, Delimiter. The compiler cannot tell them
  // apart, so check their order whenever a call is changed.
  static int32_t PartPos(const std::u16string& Source, const std::u16string& CheckStr,
                         const std::u16string& Delimiter);
  // FromPos has no default and sits between the search text and the flag. A caller moving here
  // from LastPos has to supply a start position and put Content first.
  static int32_t PosA(const std::string& Content, const std::string& SearchString, int32_t FromPos,
                      bool IgnoreCase);
  static int32_t PosW(const std::u16string& Content, const std::u16string& SearchString, int32_t FromPos,
                      bool IgnoreCase);
  static int32_t RightPos(const std::string& Z, const std::string& Text);
  static int32_t RightPosL(const std::string& Z, const std::string& Text);
  static int32_t RightPosW(const std::u16string& Z, const std::u16string& Text);
  static int32_t RightPosWL(const std::u16string& Z, const std::u16string& Text);
  // The three flags at the end are all bool, in the order UseTrim, UseUpper, UseDESC. StrCompW(a,
  // b, false, true, false) sets UseUpper alone; moving true one place to the right would set
  // UseDESC instead.
  static int32_t StrCompW(const std::u16string& Value1, const std::u16string& Value2, bool UseTrim, bool UseUpper,
                          bool UseDESC);
  // The byte-string pair is named the other way round from the text pair:
  // SubStringA takes a range, SubStringExA a start only.
  static std::string SubStringA(const std::string& Content, int32_t FromPos, int32_t ToPos, bool TrimBefore,
                                bool TrimAfter);
  // An integer converts silently to bool, so a range passed here by mistake still compiles:
  // SubStringExA(text, 3, 7, true) starts at 3 and reads the 7 as TrimBefore = true, not as an end
  // position. A call with an end position belongs to SubStringA and has five arguments.
  static std::string SubStringExA(const std::string& Content, int32_t From, bool TrimBefore, bool TrimAfter);
  static std::u16string SubStringExW(const std::u16string& Content, int32_t FromPos, int32_t ToPos,
                                     bool TrimBefore, bool TrimAfter);
  // Start only, like SubStringExA; the UTF-16 form with a range is SubStringExW. When turning
  // byte-string code into UTF-16 code, SubStringA therefore becomes SubStringExW and SubStringExA
  // becomes SubStringW, not the method with the matching name.
  static std::u16string SubStringW(const std::u16string& Content, int32_t From, bool TrimBefore, bool TrimAfter);

  // --- Forwards: text editing ---
  static std::u16string Add(const std::u16string& Content, const std::u16string& AddString, int32_t Pos);
  // Pos_id is a TSEARCH_TYPE, which is a different type from the TSEARCH_WITH of the list
  // matchers. DeleteFlagWhenBeginOrEnd takes the same three arguments in the same order.
  static std::u16string AddWhenNotBeginOrEnd(const std::u16string& Content, const std::u16string& Flag,
                                             TSEARCH_TYPE Pos_id);
  // Rule is a bool placed directly after two texts. A char16_t literal converts to bool as true,
  // so a text that slips one place to the right is taken as Rule = true instead of being refused.
  static std::u16string AppendW(const std::u16string& Content, const std::u16string& AppendAllwaysText,
                                const std::u16string& AppendOnRule, bool Rule, TAPPEND_TYPE AppendType);
  // A std::string may hold zero bytes, so the result has to be handled with its length. Building
  // another string from its c_str() would stop at the first zero byte: the bytes 41 00 42 would
  // shrink to one character.
  static std::string ByteArrayToString(const TbyteArray& A);
  static std::string CheckStringSuffix(const std::string& Str, const std::string& Suffix);
  static std::u16string CheckStringSuffixW(const std::u16string& Str, const std::u16string& Suffix);
  // MyString is taken by non-const reference and the return value is only a bool, so any new text
  // can reach the caller only through its own variable. Keep a copy first if the old content is
  // still needed.
  static bool ClearStringA(std::string& MyString, int32_t Len);
  static bool ClearStringW(std::u16string& MyString, int32_t Len);
  static std::u16string DeleteFlagWhenBeginOrEnd(const std::u16string& Content, const std::u16string& Flag,
                                                 TSEARCH_TYPE Pos_id);
  static std::string DeleteFlagWhenBeginOrEndA(const std::string& Content, const std::string& Flag,
                                               TSEARCH_TYPE Pos_id);
  // Has no IgnoreCase argument; a replacement that must be able to ignore case goes through
  // ReplaceExA, which takes the same three texts in the same order and the flag after them.
  static std::string FastReplaceA(const std::string& SourceStr, const std::string& FromStr,
                                  const std::string& ToStr);
  static std::string FillBlankBackA(const std::string& Str, int32_t L);
  static std::u16string FillBlankBackW(const std::u16string& Str, int32_t L);
  static std::string FillBlankFrontA(const std::string& Str, int32_t L);
  static std::u16string FillBlankFrontW(const std::u16string& Str, int32_t L);
  // LetterCount comes before Times and both are int32_t, so 3, 2 and 2, 3 are equally valid to the
  // compiler though they are different requests.
  static std::u16string FillEachPosition(const std::u16string& Content, const std::u16string& Element,
                                         int32_t LetterCount, int32_t Times, bool FromBehind);
  static std::u16string RemoveCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                                int32_t FromPos, int32_t CountChars, bool IgnoreCase);
  static std::u16string RemoveMoreThenOn(const std::u16string& Content, const std::u16string& Element);
  static std::u16string RemoveMoreThenOneBlanks(const std::u16string& Content);
  static std::u16string RemoveMoreThenOnEx(const std::u16string& Content, const std::u16string& Element,
                                           int32_t StartPos);
  // ReplaceString stands between SearchString and FromPos; otherwise the arguments follow
  // RemoveCharsBeforeString. Its second and third texts have the same type, so an exchanged pair
  // replaces with the search text without any compile error.
  static std::u16string ReplaceCharsBeforeString(const std::u16string& Content, const std::u16string& SearchString,
                                                 const std::u16string& ReplaceString, int32_t FromPos,
                                                 int32_t CountChars, bool IgnoreCase);
  static std::string ReplaceExA(const std::string& Content, const std::string& SearchText,
                                const std::string& ReplaceText, bool IgnoreCase);
  static std::u16string ReplaceExW(const std::u16string& Content, const std::u16string& SearchText,
                                   const std::u16string& ReplaceText, bool IgnoreCase);
  static std::u16string ReplaceW(const std::u16string& Content, const std::u16string& SearchText,
                                 const std::u16string& ReplaceText);
  static std::string ShowPluralS(int32_t Count);
  static std::string ShowPluralStr(int32_t Count, const std::string& Str);
  static std::u16string ShowPluralStrW(int32_t Count, const std::u16string& Str);
  static std::u16string ShowPluralSW(int32_t Count);
  // Source is only a reference. If the caller passes the same variable as Source and as Left or
  // Right, writing the result changes the text being split, so use separate variables for all
  // three.
  static bool SplitFirstStringA(const std::string& Source, const std::string& SplitAt, std::string& Left,
                                std::string& Right);
  static bool SplitFirstStringW(const std::u16string& Source, const std::u16string& SplitAt, std::u16string& Left,
                                std::u16string& Right);
  // Fills a TAnsiStringList while SplitStringW fills a TStringList. The byte form takes its texts
  // as bytes, so the caller decides their encoding; Source and SplitAt must use the same one for
  // the separator to match.
  static bool SplitStringA(const std::string& Source, const std::string& SplitAt, TAnsiStringList& List);
  // Source and SplitAt go through the ANSI code page first: characters
  // outside it are lost.
  static bool SplitStringW(const std::u16string& Source, const std::u16string& SplitAt, TStringList& List);
  static std::string SpsA(int32_t Count);
  static std::u16string SpsW(int32_t Count);
  // The length comes from the std::string, not from a closing zero. For data with zero bytes build
  // S with an explicit length, because a string made from a plain char pointer already ends at the
  // first zero.
  static TbyteArray StringToByteArray(const std::string& S);
  // Nr widened with its sign.
  static std::string FillIntNullA(int32_t Nr, int32_t Max);
  // Nr is an int32_t, so the largest number that can be passed is 2147483647. A longer number has
  // to be kept as text and given to FillStrNullW.
  static std::u16string FillIntNullW(int32_t Nr, int32_t Max);
  // Takes the number as text, so it is not bound to the range of int32_t: 3000000000 can be passed
  // here but does not fit the Nr of FillIntNullA.
  static std::string FillStrNullA(const std::string& Str, int32_t Max);
  static std::u16string FillStrNullW(const std::u16string& Str, int32_t Max);

  // --- Forwards: ids, compressed strings, placeholders ---
  static std::string CompressString(const std::string& S);
  static std::string CreateGuidStr();
  // Returns the id as a TIdType, whereas CreateGuidStr returns a std::string. The two are separate
  // calls, so do not call both and expect two forms of the same id.
  static TIdType CreateId();
  static std::string DecompressString(const std::string& S);
  // The user and host names come from the caller, UserName first. Both are texts of the same type,
  // so an exchanged pair compiles and would put each name in the place of the other.
  static std::u16string CheckDefaultPlaceHolders(const std::u16string& Text, const std::u16string& UserName,
                                                 const std::u16string& HostName);

  // --- Forwards: numbers inside text ---
  static std::string ClearLeadingZeros(const std::string& Str);
  static std::u16string ClearLeadingZerosW(const std::u16string& Str);
  static bool ContainsNumbers(const std::u16string& Txt);
  // Content is const and the result is a new text; the caller's text stays as it was. The three
  // flags follow as ReplaceO, Replacel, WithoutMinusValues, and as they are all bool only their
  // position tells them apart.
  static std::u16string GetDezimalSign(const std::u16string& Content, bool ReplaceO, bool Replacel,
                                       bool WithoutMinusValues);
  static bool IsNumeric(const std::string& Txt, bool AllowBlanks);
  // Takes UTF-16 text although its name has no W; IsNumeric takes a byte string. AllowNumRelChars
  // is the additional third choice, so a call moved over from IsNumeric needs a value for it as
  // well as a converted text.
  static bool IsNumericEx(const std::u16string& Txt, bool AllowBlanks, bool AllowNumRelChars);
  // A bool is followed by an int32_t, and each converts silently to the other. Passing 2, false
  // instead of false, 2 compiles and arrives as AllowTypicleTypeSeparators = true with TypeId = 0.
  static bool SplitAfterLastNumber(const std::u16string& Content, std::u16string& StringBefore,
                                   std::u16string& StringBehind, bool AllowTypicleTypeSeparators, int32_t TypeId);
  // StringBefore and StringBehind are outputs in the same order as in SplitAfterLastNumber, but
  // there is no separator flag and no TypeId here. Give both outputs variables of their own, apart
  // from Content, which is read through a reference.
  static bool SplitBeforeFirstNumber(const std::u16string& Content, std::u16string& StringBefore,
                                     std::u16string& StringBehind);
  // Content is both input and output, and the bool is the only return value. Copy the text first
  // when the original spelling is needed later, for example for a message.
  static bool StandardizeMinusInNumeric(std::u16string& Content, TSEARCH_TYPE Position);

  // --- Forwards: character filters and validity tests ---
  static std::string ApplyCharsetA(const std::string& Str, const std::string& Charset, bool RemoveControlChars,
                                   bool RemoveBlanks);
  // Charset comes first here, but ApplyCharsetA takes Str first. Both are plain texts, so a call
  // converted between the two without turning the arguments round compiles and filters the
  // character set by the text.
  static std::u16string ApplyCharsetW(const std::u16string& Charset, const std::u16string& Str);
  static std::u16string BlanksToUnderScore(const std::u16string& Str);
  static std::string Breaks2BlanksA(const std::string& Text);
  static std::u16string Breaks2BlanksW(const std::u16string& Text);
  // The permitted values arrive as one text, split at Separator, so a value that contains the
  // separator itself cannot be given as one entry. Use ClearIfNotValidFromList for such values,
  // since it takes them as a ready list.
  static std::u16string ClearIfNotValid(const std::u16string& Content, const std::u16string& AllowedStringsAsCSVString,
                                        const std::u16string& Separator, bool TrimBefore, bool IgnoreCase);
  static std::u16string ClearIfNotValidFromList(const std::u16string& Content, const TStringList& AllowedStrings,
                                                bool TrimBefore, bool IgnoreCase);
  // The result is a number, while IsNotValid and the Verify methods return bool. Used directly as
  // a condition, every value other than 0 counts as true, negative ones included, and the
  // difference between the values is lost.
  static int32_t ContainHighAndLowCharsA(const std::string& Content);
  static int32_t ContainHighAndLowCharsW(const std::u16string& Content);
  static std::u16string DeleteControlChars(const std::u16string& Str);
  static std::string DeleteControlCharsA(const std::string& Str);
  static std::u16string DeleteControlCharsW(const std::u16string& Str);
  static std::u16string FormatTechnicalName(const std::u16string& Name);
  static int32_t GetLengthIgnoreLetters(const std::u16string& Content, const std::u16string& CommaSeparatedLetters,
                                        bool TrimBefore);
  // The flags are in the order TrimBefore, IgnoreCase, as in ClearIfNotValidFromList and EqualsW.
  static bool IsNotValid(const std::u16string& Content, const TStringList& NotAllowedStrings, bool TrimBefore,
                         bool IgnoreCase);
  // Charset stands before Str, as in ApplyCharsetW, so the pair can be used for a test and a
  // following filter with the same argument order.
  static bool VerifyCharset(const std::u16string& Charset, const std::u16string& Str);
  // The format comes first and the text to test second. Since both are strings, an exchanged pair
  // would silently test the format against the text.
  static bool VerifySimpleFormatA(const std::string& Format, const std::string& Str);
  static bool VerifySimpleFormatW(const std::u16string& Format, const std::u16string& Str);

  // --- Forwards: pattern and approximate equality ---
  static bool EqualsExChangeSignsW(const std::u16string& String1, const std::u16string& StringWithReplacer,
                                   bool TrimBefore, bool IgnoreCase, const std::u16string& MoreVariableCharSign,
                                   const std::u16string& OneVariableCharSign);
  // Percent is an int32_t reference, so the caller must declare a variable of exactly that type; a
  // double, as EqualsWithDistanceW needs, does not bind. Read it after the call, not within the
  // same expression as the bool result.
  static bool EqualsExUseAccuracyW(const std::u16string& String1, const std::u16string& StringWithReplacer,
                                   bool TrimBefore, bool IgnoreCase, bool UseStar, bool UseUnderline,
                                   int32_t& Percent);
  // UseStar and UseUnderline are Booleans; sign texts go to
  // EqualsExChangeSignsW (two literals here would become true, true).
  static bool EqualsExW(const std::u16string& String1, const std::u16string& StringWithReplacer, bool TrimBefore,
                        bool IgnoreCase, bool UseStar, bool UseUnderline);
  // Pointers convert to bool, so without this overload two sign literals would quietly select the
  // flag version. Here they match exactly, the deleted overload wins and the call fails to
  // compile. It catches only calls where both arguments are pointers: with one literal and one
  // bool this overload does not fit, and the literal becomes true. Single characters such as u'*'
  // convert to true as well.
  static bool EqualsExW(const std::u16string& String1, const std::u16string& StringWithReplacer, bool TrimBefore,
                        bool IgnoreCase, const char16_t* MoreVariableCharSign,
                        const char16_t* OneVariableCharSign) = delete;
  // Has neither a trim nor a case flag, unlike the other methods of this group; what a caller
  // wants in that respect must be prepared in String1 or written into the pattern.
  static bool EqualsRegExW(const std::u16string& String1, const std::u16string& StringWithPattern,
                           int32_t& Percent);
  // MaxDistance goes in by value and Percent comes back through a double reference. An int32_t
  // variable used with EqualsExUseAccuracyW cannot be reused for it.
  static bool EqualsWithDistanceW(const std::u16string& String1, const std::u16string& String2, bool TrimBefore,
                                  bool IgnoreCase, double MaxDistance, double& Percent);
  // SearchWords is the one list passed by pointer, so a call takes the address of its list object.
  // The list behind it is const; FoundWords is the one that can be written.
  static TStringList& FindSpacedWritingWords(const std::u16string& Content, const TStringList* SearchWords,
                                             TStringList& FoundWords);

  // --- Forwards: templates and rule-based replacement ---
  static int32_t CheckSearchStringWithStringTemplates(const std::u16string& Content, const std::u16string& SearchText,
                                                      const TStringList& TemplateList);
  // Pre, SearchText and Post follow the order in which they stand around the search text.
  // SearchType is a TSEARCH_TYPE, so a TSEARCH_WITH value is refused at compile time.
  static bool CheckStringTemplate(const std::u16string& Content, const std::u16string& Pre,
                                  const std::u16string& SearchText, const std::u16string& Post,
                                  TSEARCH_TYPE SearchType);
  // The templates are byte strings although Content and SearchString are UTF-16. Template texts
  // held as UTF-16 must be converted by the caller first. IgnoreCase comes after the templates,
  // not directly after ToPos as in ContainsBetween.
  static bool ContainsBetweenIgnoreTemplates(const std::u16string& Content, const std::u16string& SearchString,
                                             int32_t FromPos, int32_t ToPos,
                                             const std::vector<std::string>& ExclutionTemplates, bool IgnoreCase);
  static std::u16string GetReplacerStringForReplaceEachElement(const std::u16string& Content,
                                                               const std::u16string& ReplaceSign);
  static int32_t PosIgnoreTemplateW(const std::u16string& Content, const std::u16string& SearchString,
                                    int32_t FromPos, int32_t ToPos,
                                    const std::vector<std::string>& ExclutionTemplates, bool IgnoreCase);
  static std::u16string RemoveBlankBetween(const std::u16string& Content, const std::u16string& FromString,
                                           const std::u16string& ToString);
  static std::u16string ReplaceAfterElement(const std::u16string& Content, const std::u16string& AfterElement,
                                            const std::u16string& Source, const std::u16string& Destination);
  // Source and destination elements are each one text with commas between the elements, so an
  // element containing a comma needs attention at the caller. IgnoreCase is a single flag for the
  // whole call.
  static std::string ReplaceEachElement(const std::string& Content, const std::string& ComaSeperatedListSource,
                                        const std::string& ComaSeperatedListDestination, bool IgnoreCase);
  static std::u16string ReplaceEachElementW(const std::u16string& Content,
                                            const std::u16string& ComaSeperatedListSource,
                                            const std::u16string& ComaSeperatedListDestination, bool IgnoreCase);
  static std::u16string ReplaceWithoutPos(const std::u16string& Content, const std::u16string& SearchText,
                                          const std::u16string& ReplaceText, TSEARCH_TYPE Pos_id);
  // Pos1RuleId follows the template vector and is a plain number, not a TSEARCH_TYPE; an enum
  // value from ReplaceWithoutPos has no place here.
  static std::u16string RuleReplace(const std::u16string& Content, const std::u16string& SearchText,
                                    const std::u16string& ReplaceText, const std::vector<std::string>& RuleTemplates,
                                    int32_t Pos1RuleId);

  // --- Forwards: stemming and stop words ---
  static std::u16string DeleteStopWords(const std::u16string& Content, const std::u16string& FilePath);
  // The second argument is a language id, while DeleteStopWords has a file path there. Both are
  // texts, so when changing a call from one to the other replace that argument instead of only
  // adding the further ones.
  static std::u16string DeleteStopWordsEx(const std::u16string& Content, const std::u16string& LanguageId,
                                          const std::u16string& ListAsStringSeparatorCRLF, bool TrimBefore,
                                          bool IgnoreCase, bool UseCache);
  // The word size is an int32_t between bools and the list, so RemoveNumerical and MinSizeWord can
  // be exchanged unnoticed: 3, true instead of true, 3 arrives as true with a minimum size of 1.
  static TStringList& StemStringExW(const std::u16string& Content, const std::u16string& PathStemLanguageFiles,
                                    const std::u16string& LanguageID, bool ToLowerCase, bool RemoveNumerical,
                                    int32_t MinSizeWord, TStringList& StringList, bool UseStopWordList);
  // Has the arguments of StemStringExW without the path of the language files. When switching
  // between the two, add or drop that second argument and leave the rest in place.
  static TStringList& StemStringUseCacheW(const std::u16string& Content, const std::u16string& LanguageID,
                                          bool ToLowerCase, bool RemoveNumerical, int32_t MinSizeWord,
                                          TStringList& StringList, bool UseStopWordList);
  // Works on one word and returns it as text, with no list and no stop-word flag. A caller with a
  // whole sentence should use one of the two list forms above.
  static std::u16string StemStringW(const std::u16string& SingleWord, const std::u16string& LanguageID,
                                    bool ToLowerCase, bool RemoveNumerical, int32_t MinSizeWord);

  // --- Forwards: normalisation and decoding ---
  static std::string FlatStringA(const std::string& Str, char Delimiter, bool ConvertUmlauts);
  // Delimiter is a single character, not a text: u'_' compiles and u"_" does not. FlatStringA
  // takes a char, which cannot hold a UTF-16 unit such as U+2013.
  static std::u16string FlatStringW(const std::u16string& Str, char16_t Delimiter, bool ConvertUmlauts);
  static std::u16string HtmlToText(const std::u16string& _html);
  static std::string PrepareOCRText(const std::string& Str);
  static std::string ReplaceQuotedPrintable(const std::string& Content);
  static std::string ReplaceQuotedPrintableSimple(const std::string& Content);
  static std::u16string StringToJScriptString(const std::u16string& AValue);

  // --- Forwards: regular-expression extraction ---
  static bool CheckRegularExpressionOnStr(const std::u16string& Pattern, const std::u16string& Content);
  // WithPoint comes before WithComma. For text where the comma is the decimal sign, the values
  // false, true set WithComma alone.
  static TStringList& GetAllNumbers(const std::u16string& Content, bool WithPoint, bool WithComma,
                                    TStringList& NumberList);
  // Content comes first and the expression second, the reverse of CheckRegularExpressionOnStr. An
  // exchanged pair would compile the document text as an expression.
  static TAnsiStringList& GetAllRegExResultsA(const std::string& Content, const std::string& RegEx,
                                              TAnsiStringList& Results);
  static TStringList& GetAllRegExResultsW(const std::u16string& Content, const std::u16string& RegEx,
                                          TStringList& Results);
  // ToLower stands between two texts. If it is left out and a literal is moved into its place,
  // that literal converts to true, so count the arguments when editing a call.
  static TStringList& GetEachFragment(const std::u16string& Content, bool ToLower,
                                      const std::u16string& IgnoreLetterListCommaText, TStringList& WordList);
  // Searches byte strings but fills a TStringList, while GetAllRegExResultsA fills a
  // TAnsiStringList. The expression comes first here, and the three numbers run ElementNo,
  // FromCharNumber, ToCharNumber without any type to tell them apart.
  static TStringList& GetFromRegularExpressionExA(const std::string& SearchFragment, const std::string& Content,
                                                  int32_t ElementNo, int32_t FromCharNumber, int32_t ToCharNumber,
                                                  TStringList& Results);
  static TStringList& GetFromRegularExpressionExW(const std::u16string& SearchFragment,
                                                  const std::u16string& Content, int32_t ElementNo,
                                                  int32_t FromCharNumber, int32_t ToCharNumber,
                                                  TStringList& Results);

  // --- Forwards: dates found in text ---
  static TStringList& GetAllDatesW(const std::u16string& Content, const std::u16string& CountryId,
                                   bool GetWithOutNames, TStringList& AllDatesList);
  // The hashed form needs a THashedStringList variable from the caller, since a non-const
  // reference does not bind to a temporary. Its name differs from GetAllDatesW only in the ending;
  // the other arguments are the same.
  static THashedStringList& GetAllDatesHL(const std::u16string& Content, const std::u16string& CountryId,
                                          bool GetWithOutNames, THashedStringList& AllDatesList);
  // Returns its dates by value, so the result stays usable after AllDatesList is changed or
  // destroyed.
  static TDateTimes GetCleanDates(TFUTURE_TYPE FutureType, const TStringList& AllDatesList);
  // Input and output are separate lists. Passing one list for both would let the output be written
  // into the list being read, in spite of the const on AllDatesList.
  static TStringList& GetCleanDateWideStringList(TFUTURE_TYPE FutureType, const TStringList& AllDatesList,
                                                 TStringList& ResultWideStringList);
  static THashedStringList& GetCleanDateHashedStringList(TFUTURE_TYPE FutureType,
                                                         const THashedStringList& AllDatesList,
                                                         THashedStringList& ResultWideStringList);
  static TDateTime GetNewestDate(TFUTURE_TYPE FutureType, const TStringList& AllDatesList);
  // IsCleanlist is the caller's own statement about the list and is handed on as given, so it must
  // match how the list was made. It stands before the list, and the list is a THashedStringList
  // here, not the TStringList that GetNewestDate takes.
  static TDateTime GetNewestDateEx(TFUTURE_TYPE FutureType, bool IsCleanlist, const THashedStringList& AllDatesList);
  // Takes the same arguments as GetNewestDate, so both ends of a period can be asked for with one
  // list and one FutureType; use the same FutureType in both calls so that the two dates rest on
  // the same choice.
  static TDateTime GetOldestDate(TFUTURE_TYPE FutureType, const TStringList& AllDatesList);
};
