// The built-in merge definitions of the page compiler.
#include "dreva/merge_definition_defaults.h"

namespace vx {
namespace {

using enum TvxElementSubDataType;

// Key words for FloatKeyWordMerge, sought left, right and above the number, so that "EUR 12,50",
// "12,50 KG" and a column headed "PCS" are all covered. Currency signs, currency codes, units of
// measure and words for pieces share one list and are not told apart afterwards. Several signs
// occur more than once, U+20A6 for example, and each repeat counts towards the bound of 206. With
// a fixed bound, one entry too many fails to compile, while a removed entry leaves an empty view
// at the end, so change the bound together with the list.
constexpr std::u16string_view kFloatKeyWordMergeKeyWords[206] = {
    u"%", u"\"", u"$", u"\u20AC", u"\u00A5", u"\u00A3", u"\u20BA", u"\u20B9", u"\u20A9", u"\u20BD", u"R$",
    u"C$", u"A$", u"NZ$", u"S$", u"HK$", u"z\u0142", u"\u20B4", u"\u20A6", u"\u20AA", u"\u20A1", u"\u20B2",
    u"\u20B1", u"\u20B5", u"\u20AB", u"\u0E3F", u"\u20B1", u"\u062F.\u0625", u"\u0631.\u0633",
    u"\u0631.\u0642", u"\u062F.\u0643", u"\u062F.\u0628", u"\uFDFC", u"\u20AD", u"\u20AE", u"\u043B\u0432",
    u"\u20BC", u"\u20A1", u"K\u010D", u"RD$", u"\u062F\u062C", u"\u00A3", u"\u0192", u"\u043B\u0432",
    u"\u20B8", u"\u20A6", u"Nu.", u"\u20B2", u"\uFDFC", u"\u17DB", u"\u20A8", u"\u20BA", u"TT$", u"\u20B4",
    u"\u20AB", u"WS$", u"\u20A3", u"\u20A4", u"\u20A5", u"\u20A6", u"\u20A7", u"\u20A8", u"\u0BF9", u"\u20AA",
    u"\u20A9", u"\u20B8", u"\u20AE", u"\u20A6", u"\u20A9", u"z\u0142", u"\u20B9", u"\u20B2", u"\u20B1",
    u"\u20B5", u"\u20BA", u"\u20BC", u"\u20A6", u"\u20B1", u"\u20A1", u"RD$", u"\u20AE", u"\u20A9", u"\u00A5",
    u"\u20A4", u"AUD", u"BGN", u"BRL", u"BTC", u"CAD", u"CHF", u"CNY", u"CZK", u"DKK", u"EUR", u"GBP", u"HKD",
    u"HRK", u"HUF", u"IDR", u"ILS", u"INR", u"JPY", u"KRW", u"MXN", u"MYR", u"NOK", u"NZD", u"PHP", u"PLN",
    u"RON", u"RUB", u"SEK", u"SGD", u"THB", u"TRY", u"USD", u"US$", u"ZAR", u"GT", u"MT", u"KT", u"T", u"KG",
    u"G", u"MG", u"\u039CG", u"NG", u"PG", u"KM", u"HM", u"DAM", u"M", u"DM", u"CM", u"MM", u"\u00B5M", u"NM",
    u"FT", u"IN", u"HL", u"L", u"DL", u"CL", u"ML", u"\u00B5L", u"NL", u"PL", u"FL", u"M\u00B3", u"M3",
    u"\u00B5M\u00B3", u"\u00B5M3", u"MM\u00B3", u"MM3", u"CM\u00B3", u"CM3", u"DM\u00B3", u"DM3", u"KM\u00B3",
    u"KM3", u"CU.IN.", u"CU.FT.", u"CU.YD.", u"RT", u"BRT", u"NRT", u"FL.OZ.", u"KM\u00B2", u"KM2", u"HA",
    u"A", u"M\u00B2", u"M2", u"DM\u00B2", u"CM\u00B2", u"CM2", u"MM\u00B2", u"MM2", u"\u00B5M\u00B2",
    u"\u00B5M2", u"NM\u00B2", u"NM2", u"ST", u"STK", u"STCK", u"ST\u00DCCK", u"ST(K)", u"PIECE", u"PIECES",
    u"PI\u00C8CE", u"UNIT\u00C0", u"PCS", u"PCE", u"UDS", u"PZ", u"UNIT", u"UNITS", u"FL.", u"BTL", u"KART.",
    u"KT.", u"PAL.", u"EP", u"SATZ", u"ROLLE", u"METER",
};

// Shared by EMailMerge and EMailFreeMerge, so a change here affects both. The last group must
// occur at least once, which means a dot and a further part have to follow the first label after
// the @; a bare host name there does not match. Both letter cases are in the classes, so the
// pattern itself does not depend on the text being upper-cased first, and the lower-casing is left
// to the merge modifier.
constexpr std::u16string_view kEMailMergeValidation[1] = {
    u"[_a-zA-Z\\d\\-\\.]+@[_a-zA-Z\\d\\-]+(\\.[_a-zA-Z\\d\\-]+)+",
};

// Given to EMailMerge alone, which runs at vxPP_High. EMailFreeMerge has the same pattern without
// key words at vxPP_Normal, so an address with no label near it still has a definition that fits.
constexpr std::u16string_view kEMailMergeKeyWords[3] = {
    u"EMAIL", u"MAIL", u"CONTACT",
};

// Two shapes, shared by UrlMerge and UrlFreeMerge. The first takes addresses written without a
// scheme and lists the German umlauts next to the ASCII letters. The second needs a scheme:
// (ht|f)tp(s?) expands to http, https, ftp and ftps, which like news must be followed by "://",
// while mailto needs just its colon. Its \S+ runs to the next white space, so punctuation directly
// behind an address becomes part of the match.
constexpr std::u16string_view kUrlMergeValidation[2] = {
    u"www.([a-z\u00E4\u00F6\u00FC]|[A-Z\u00C4\u00D6\u00DC]|[0-9]|[/.-]|[~])*",
    u"((mailto\\:|(news|(ht|f)tp(s?))\\://){1}\\S+)",
};

// Labels for UrlMerge, looked for to the left and above. UrlFreeMerge does without them; it
// restricts its elements by attribute instead (text, separator or separator group) and has the
// lower priority.
constexpr std::u16string_view kUrlMergeKeyWords[5] = {
    u"WEB", u"URL", u"WWW", u"INTERNET", u"INET",
};

// One alternation with a branch per country: the code, then the exact count of digits and letters.
// The DE branch is 2 + 20 = 22 characters, the AT branch 2 + 18 = 20. The PL branch is followed by
// a bare [0-9]{26}, so a 26-digit number without a country code passes too. The branches have no
// room for blanks or dashes and know upper-case letters alone, which is why both IBAN definitions
// set vxMC_IgnoreSeparators and vxMC_UppercaseRegExCheck. The string pieces are joined by the
// compiler and break in the middle of tokens, so edit across the joints with care.
constexpr std::u16string_view kIBANKeyWordMergeValidation[1] = {
    u"(AL)\\d{10}[0-9A-Z]{16}|(AD)\\d{10}[0-9A-Z]{12}|(AT)\\d{18}|(BH)\\d{2}[A-Z]{4}[0-9A-Z]{14}|(BE)"
        u"\\d{14}|(BA)\\d{18}|(BG)\\d{2}[A-Z]{4}\\d{6}[0-9A-Z]{8}|(HR)\\d{19}|(CY)\\d{10}[0-9A-Z]{16}|(CZ)"
        u"\\d{22}|(DK)\\d{16}|(FO)\\d{16}|(GL)\\d{16}|(DO)\\d{2}[0-9A-Z]{4}\\d{20}|(EE)\\d{18}|(FI)\\d{16}"
        u"|(FR)\\d{12}[0-9A-Z]{11}\\d{2}|(GE)\\d{2}[A-Z]{2}\\d{16}|(DE)\\d{20}|(GI)\\d{2}[A-Z]{4}[0-9A-Z]{"
        u"15}|(GR)\\d{9}[0-9A-Z]{16}|(HU)\\d{26}|(IS)\\d{24}|(IE)\\d{2}[A-Z]{4}\\d{14}|(IL)\\d{21}|(IT)\\d"
        u"{2}[A-Z]\\d{10}[0-9A-Z]{12}|(KW)\\d{2}[A-Z]{4}22!|(LV)\\d{2}[A-Z]{4}[0-9A-Z]{13}|(LB)\\d{6}[0-9A"
        u"-Z]{20}|(LI)\\d{7}[0-9A-Z]{12}|(LT)\\d{18}|(LU)\\d{5}[0-9A-Z]{13}|(MK)\\d{5}[0-9A-Z]{10}\\d{2}|("
        u"MT)\\d{2}[A-Z]{4}\\d{5}[0-9A-Z]{18}|(MR13)\\d{23}|(MU)\\d{2}[A-Z]{4}\\d{19}[A-Z]{3}|(MC)\\d{12}["
        u"0-9A-Z]{11}\\d{2}|(ME)\\d{20}|(NL)\\d{2}[A-Z]{4}\\d{10}|(NO)\\d{13}|(PL)\\d{10}[0-9A-Z]{16}|[0-9"
        u"]{26}|(PT)\\d{23}|(RO)\\d{2}[A-Z]{4}[0-9A-Z]{16}|(SM)\\d{2}[A-Z]\\d{10}[0-9A-Z]{12}|(SA)\\d{4}[0"
        u"-9A-Z]{18}|(RS)\\d{20}|(SK)\\d{22}|(SI)\\d{17}|(ES)\\d{22}|(SE)\\d{22}|(CH)\\d{7}[0-9A-Z]{12}|(T"
        u"N59)\\d{20}|(TR)\\d{7}[0-9A-Z]{17}|(AE)\\d{21}|(GB)\\d{2}[A-Z]{4}\\d{14}",
};

// Used by IBANKeyWordMerge with a distance factor of 1.5. IBANFreeMerge takes the same pattern
// without key words, at lower priority but with a factor of 3.5, so it tolerates wider gaps
// between the parts of a number.
constexpr std::u16string_view kIBANKeyWordMergeKeyWords[2] = {
    u"IBAN", u"KONTA",
};

// Four letters, a listed country code, two letters or digits and an optional group of three: 4 + 2
// + 2 = 8 characters, or 11 with the group. The country list is what turns away many ordinary
// words: CONTRACT has RA in fifth and sixth place, which is not listed, and fails. The closing \b
// rejects lengths in between; in ABCDDE12X the first eight characters fit, but X follows without a
// word end. The limits of 6 and 12 in the two definitions are wider than the pattern, so the
// pattern decides the length.
constexpr std::u16string_view kSWIFTKeyWordMergeValidation[1] = {
    u"([A-Z]){4}(AF|AX|AL|DZ|AS|AD|AO|AI|AQ|AG|AR|AM|AW|AU|AZ|BS|BH|BD|BB|BY|BE|BZ|BJ|BM|BT|BO|BA|BW|B"
        u"V|BR|IO|BN|BG|BF|BI|KH|CM|CA|CV|KY|CF|TD|CL|CN|CX|CC|CO|KM|CG|CD|CK|CR|CI|HR|CU|CY|CZ|DK|DJ|DM|D"
        u"O|EC|EG|SV|GQ|ER|EE|ET|FK|FO|FJ|FI|FR|GF|PF|TF|GA|GM|GE|DE|GH|GI|GR|GL|GD|GP|GU|GT|GG|GN|GW|GY|H"
        u"T|HM|VA|HN|HK|HU|IS|IN|ID|IR|IQ|IE|IM|IL|IT|JM|JP|JE|JO|KZ|KE|KI|KP|KR|KW|KG|LA|LV|LB|LS|LR|LY|L"
        u"I|LT|LU|MO|MK|MG|MW|MY|MV|ML|MT|MH|MQ|MR|MU|YT|MX|FM|MD|MC|MC|MN|ME|MS|MA|MZ|MM|MA|NR|NP|NL|AN|N"
        u"C|NZ|NI|NE|NG|NU|NF|MP|NO|OM|PK|PW|PS|PA|PG|PY|PE|PH|PN|PL|PT|PR|QA|RE|RO|RU|RW|SH|KN|LC|PM|VC|W"
        u"S|SM|ST|SA|SN|RS|SC|SL|SG|SK|SI|SB|SO|ZA|GS|ES|LK|SD|SR|SJ|SZ|SE|CH|SY|TW|TJ|TZ|TH|TL|TG|TK|TO|T"
        u"T|TN|TR|TM|TC|TV|UG|UA|AE|GB|US|UM|UY|UZ|VU|VE|VN|VG|VI|WF|EH|YE|ZM|ZW)([0-9A-Z]){2}([0-9A-Z]{3}"
        u"){0,1}(\\b)",
};

// Names text that fits the validation but is really the label BIC run together with what follows.
// BICADEFF shows the need: BICA, DE and FF satisfy the validation pattern, and BIC plus five more
// characters satisfies this one. Both SWIFT definitions carry it, since the free variant meets the
// same text.
constexpr std::u16string_view kSWIFTKeyWordMergeExclusion[1] = {
    u"BIC([0-9A-Z]){3,10}",
};

// The combined spellings stand beside the single words in both orders. SWIFTKeyWordMerge, which
// uses this list, is the one definition with a key word accuracy other than 0; it asks for 80.
constexpr std::u16string_view kSWIFTKeyWordMergeKeyWords[4] = {
    u"BIC", u"SWIFT", u"BIC-SWIFT", u"SWIFT-BIC",
};

// A branch per country prefix, each with its own digit count: DE takes nine digits, 11 characters
// in all, and AT a literal U and eight digits, also 11. Greece is accepted under EL and GR. GB has
// three forms: nine digits, twelve digits, or two letters and three digits. After the PL branch
// comes a bare [0-9]{10}, so any ten digits pass without a prefix; the key words have to tell such
// a number from others, and no free variant uses this pattern. Separators are not part of any
// branch, hence vxMC_IgnoreSeparators in the definition.
constexpr std::u16string_view kUSTIDKeyWordMergeValidation[1] = {
    u"(AT)U[0-9]{8}|(BE)0[0-9]{9}|(BG)[0-9]{9,10}|(CY)[0-9]{8}L|(CZ)[0-9]{8,10}|(DE)[0-9]{9}|(DK)[0-9]"
        u"{8}|(EE)[0-9]{9}|(EL|GR)[0-9]{9}|(ES)[0-9A-Z][0-9]{7}[0-9A-Z]|(FI)[0-9]{8}|(FR)[0-9A-Z]{2}[0-9]{"
        u"9}|(GB)([0-9]{9}([0-9]{3})?|[A-Z]{2}[0-9]{3})|(HU)[0-9]{8}|(IE)[0-9]S[0-9]{5}L|(IT)[0-9]{11}|(LT"
        u")([0-9]{9}|[0-9]{12})|(LU)[0-9]{8}|(LV)[0-9]{11}|(MT)[0-9]{8}|(NL)[0-9]{9}B[0-9]{2}|(PL)[0-9]{10"
        u"}|[0-9]{10}|(PT)[0-9]{9}|(RO)[0-9]{2,10}|(SE)[0-9]{12}|(SI)[0-9]{8}|(SK)[0-9]{10}",
};

// Tax labels from several languages in one list, since the document's language is not asked for.
// NIP stands in it twice and both count towards the bound of 26. SE is a label here and at the
// same time a country prefix in the validation pattern.
constexpr std::u16string_view kUSTIDKeyWordMergeKeyWords[26] = {
    u"UST", u"USTID", u"USTIDENT", u"UID", u"UMSATZSTEUERID", u"VAT", u"DDS", u"FPA", u"DI\u010C", u"SE",
    u"KMKR", u"IVA", u"ALV", u"TVA", u"PDV", u"PVM", u"IBLC", u"BTW", u"NIP", u"NIPC", u"CIF", u"MOMS", u"DDV",
    u"DPH", u"COE", u"NIP",
};

// Either eight digits or a long form of 8 + 1 + 13 + 5 = 27 digits: eight zeros, a 1 or 2,
// thirteen free digits and five nines. The definition keeps the wide length limits 0 to 99,
// because a limit fitted to the eight-digit form would shut out the long one.
constexpr std::u16string_view kBLZKeyWordMergeValidation[2] = {
    u"\\d{8}", u"0{8}(1|2)\\d{13}9{5}",
};

// Eight digits alone say nothing about what a number is, so BLZKeyWordMerge depends on one of
// these words to the left or above. There is no variant of it without key words.
constexpr std::u16string_view kBLZKeyWordMergeKeyWords[4] = {
    u"BLZ", u"BANKLEITZAHL", u"BANK", u"BANQUE",
};

// Three shapes: 5 to 10 digits, a 3-7-2 grouping whose dashes are required (14 characters), and
// exactly 20 digits. The \b keeps a match from ending inside a number: read from the start of a
// 12-digit run, none of the lengths 5 to 10 stops at a word end. Neither vxMC_IgnoreSeparators nor
// vxMM_RemoveDashes is set in KtoKeyWordMerge, so the dashes are still there for the second shape.
constexpr std::u16string_view kKtoKeyWordMergeValidation[3] = {
    u"\\d{5,10}(\\b)", u"\\d{3}-\\d{7}-\\d{2}(\\b)", u"\\d{20}(\\b)",
};

// Labels for an account number in its national form. KONTA, one letter away from KONTO, belongs to
// the IBAN list instead, so the two lists lead to different data types.
constexpr std::u16string_view kKtoKeyWordMergeKeyWords[4] = {
    u"KONTO", u"KTO", u"COMPTE", u"ACCOUNT",
};

// The first shape has three digit groups with a slash or dash between them, each separator chosen
// on its own, so 12/345/67890 and 12/345-6789 both fit. The second is a plain run of 10 or 11
// digits that must end at a word end. The third is a fixed 8-1-2 grouping such as 12345678-1-23.
// Two of the three need their separators, so TaxKeyWordMerge, unlike the VAT definition, must not
// drop them.
constexpr std::u16string_view kTaxKeyWordMergeValidation[3] = {
    u"[0-9]{2,3}[/-][0-9]{3,4}[/-][0-9]{4,5}", u"\\d{10,11}(\\b)", u"([0-9]{8})(-)([0-9]{1})(-)([0-9]{2})",
};

// Words for tax in several languages, in capitals including the accented letters; the last entry
// is Cyrillic. ST is also in kFloatKeyWordMergeKeyWords, where it stands among the words for
// pieces; the lists serve separate definitions, so the entry has to be kept or removed in each by
// itself.
constexpr std::u16string_view kTaxKeyWordMergeKeyWords[18] = {
    u"STEUER", u"ST", u"TAX", u"AD\u00D3SZ\u00C1M", u"AD\u00D3Z\u00C1S", u"AD\u00D3", u"IMP\u00D4T",
    u"FISCALIT\u00C9", u"FISCALE", u"IMPOZIT", u"TAX\u0102", u"DA\u0147", u"DA\u0147OV\u00DD", u"VERGI",
    u"PODATEK", u"OPODATKOWANIE", u"TAKSA", u"\u0414\u0410\u041D\u042A\u041A",
};

// Twelve characters: two letters, nine letters or digits, and a final digit. AB1234567890 splits
// into AB, 123456789 and 0. The shape alone is tested; the check digit is not calculated, so a
// mistyped number of the right form passes.
constexpr std::u16string_view kISINKeyWordMergeValidation[1] = {
    u"([A-Z]{2}[A-Z0-9]{9}[0-9])",
};

// The label matters because twelve capitals and digits also fit the pattern of CustomerIdMerge,
// which has the same priority. The key word near the value is what separates the two.
constexpr std::u16string_view kISINKeyWordMergeKeyWords[1] = {
    u"ISIN",
};

// Exactly six characters. A word such as NUMMER has this form just as 123456 does, so the pattern
// is usable with a key word close by and has no free variant.
constexpr std::u16string_view kWKNKeyWordMergeValidation[1] = {
    u"[A-Z0-9^OI]{6}",
};

// The single fixed label; auto_key_words is on in WKNKeyWordMerge as well, as in the other
// identifier definitions that carry key words.
constexpr std::u16string_view kWKNKeyWordMergeKeyWords[1] = {
    u"WKN",
};

// Overlapping shapes for the many ways of writing a phone number. The first needs a leading +, (+,
// (0 or 0 and allows no blanks: 0711/12345 is 0, then 7, then 11/12345. The second is for
// international numbers with the area part between blanks or dashes, or in parentheses. The fourth
// covers 555-1234, with an optional area code as in (555) 123-4567. The last takes three to five
// digits in parentheses followed by digits or dashes. Such loose patterns fit many other numbers,
// and CNPhoneKeyWordMerge is the one definition at vxPP_Low, behind the stricter ones.
constexpr std::u16string_view kCNPhoneKeyWordMergeValidation[6] = {
    u"((\\+|\\(\\+|\\(0|0){1})([0-9]{1})([0-9\\/\\-\\(\\)]{1,25})(\\b)",
    u"((\\+[0-9]{2,4}([ -][0-9]+?[ -]| ?\\([0-9]+?\\) ?)))(\\b)",
    u"(\\(0[0-9 ]+?\\) ?)|(0[0-9]+? ?( |-|\\/) ?)(\\b)", u"((\\(\\d{3}\\) ?)|(\\d{3}-))?\\d{3}-\\d{4}(\\b)",
    u"([0+]?[0+]?\\d[-\\d/ ()]{5,}\\d)?(\\b)", u"[(]\\d{3,5}[)][0-9-]{2,15}",
};

// Words for telephone, fax and mobile are in one list, so a fax number also gets the data type
// vxDT_CallNumber_Phone. T and F are complete entries; T is a unit in the float list too. Apart
// from FloatKeyWordMerge, this is the one definition that also accepts its label on the right of
// the number.
constexpr std::u16string_view kCNPhoneKeyWordMergeKeyWords[22] = {
    u"TEL", u"TELEFON", u"PHONE", u"SERVICE", u"HOTLINE", u"SUPPORT", u"T\u00C9L\u00C9PHONE", u"TELEFONO",
    u"TEL\u00C9FONO", u"TELEFONE", u"T\u00C9L", u"TELEFO", u"TELE", u"TELEFONNR", u"FON", u"T", u"FAX",
    u"TELEFAX", u"F", u"HANDY", u"MOBIL", u"MOBILE",
};

// The register letters are part of the value, so CRMerge needs no key words. The longest match is
// 3 + 7 = 10 characters, which equals the definition's max_length; allowing more digits means
// raising both. At the lower end the definition is stricter: HRB and two digits make 5 characters,
// while min_length is 6. The pattern has no place for a blank between letters and digits.
constexpr std::u16string_view kCRMergeValidation[1] = {
    u"(HRA|HRB)\\d{2,7}(\\b)",
};

// Thirteen digits up to a word end, matched by a min_length and max_length of 13 in GLNMerge. A
// check digit is not verified.
constexpr std::u16string_view kGLNMergeValidation[1] = {
    u"\\d{13}(\\b)",
};

// Two labels for the same number. They are needed because other 13-digit numbers, such as EAN-13
// article codes, look exactly alike.
constexpr std::u16string_view kGLNMergeKeyWords[2] = {
    u"GLN", u"ILN",
};

// Two letters and eight digits make the 10 characters to which WEEEMerge fixes both its length
// limits. The letters are not compared with a country list, so any two capitals pass.
constexpr std::u16string_view kWEEEMergeValidation[1] = {
    u"[A-Z]{2}\\d{8}(\\b)",
};

// Without this label the value could not be told from some VAT numbers: DK and eight digits
// satisfies the pattern above as well as the DK branch of the VAT pattern, and both definitions
// have vxPP_High.
constexpr std::u16string_view kWEEEMergeKeyWords[1] = {
    u"WEEE",
};

// Between 4 and 12 capitals or digits, with no separators inside. The definition's min_length is
// 3, so the lower limit that counts is the 4 in the pattern, while the upper limit is 12 in both
// places. Ordinary words of that length fit too, so the result depends on the key words.
// CustomerIdMerge sets vxMC_RemoveBlanks, as the pattern has no place for blanks in a number
// printed in groups.
constexpr std::u16string_view kCustomerIdMergeValidation[1] = {
    u"[A-Z0-9]{4,12}(\\b)",
};

// Words for customer in German, English, French and Polish or Spanish forms. CLIENTA and KLIENTA
// are entries of their own beside CLIENT; key_word_accuracy is 0 here, as in nearly all
// definitions.
constexpr std::u16string_view kCustomerIdMergeKeyWords[5] = {
    u"KUNDEN", u"CUSTOMER", u"CLIENT", u"CLIENTA", u"KLIENTA",
};

// A first character, 2 to 25 in the middle and a last one, so 4 to 27 in all; the max_length of 15
// in DocumentIdMerge is the tighter upper limit. Dashes, slashes and dots may stand in the middle
// but not at either end, and # may also come first. In "RE-1000/17." the match is R, then
// E-1000/1, then 7, and the full stop that ends the sentence stays outside.
constexpr std::u16string_view kDocumentIdMergeValidation[1] = {
    u"[A-Z0-9#]{1}[A-Z0-9-\\/.#]{2,25}[A-Z0-9]{1}(\\b)",
};

// Full words stand next to their shortened forms, such as RECHNUNG and RECH or AUFTRAG and AUFTR.
// The definition that uses them looks in vxPA_UpperHalf alone; besides SWIFTFreeMerge it is the
// one entry that does not cover the full page.
constexpr std::u16string_view kDocumentIdMergeKeyWords[18] = {
    u"BELEG", u"REFERENZ", u"RECHNUNG", u"RECH", u"BESTELLUNG", u"BESTELL", u"BEST", u"AUFTRAG", u"AUFTR",
    u"GUTSCHRIFT", u"LIEFERSCHEIN", u"LIEFER", u"LIEF", u"ANGEBOT", u"ANGEB", u"REF", u"REFERENCE", u"RG",
};

// Five branches: day-month-year, year-month-day, month-day-year, day with month name, and month
// name with day. Where the numbers decide, one branch fits: with 04 first and 25 second, 25 cannot
// be a month, so the third applies. The month names are written out twice, in the fourth and fifth
// branches, so a new name must go into both. They are capitals, hence vxMC_UppercaseRegExCheck.
// Blanks may be gone: MARCH122021 reads as 12, 20 and 21. The shortest numeric form has six
// characters, which is DateMerge's min_length.
constexpr std::u16string_view kDateMergeValidation[1] = {
    u"((3[01]|[12][0-9]|0[1-9]|[1-9])[-\\/.](1[012]|0[1-9]|[1-9])[-\\/.](19|20)?\\d{2}(\\b))|((\\d{2}|"
        u"(19|20)?\\d{2})[-\\/.](1[012]|0[1-9]|[1-9])[-\\/.](3[01]|[12][0-9]|0[1-9]|[1-9]))|((1[012]|0[1-9"
        u"]|[1-9])[-\\/.](3[01]|[12][0-9]|0[1-9]|[1-9])[-\\/.](19|20)?\\d{2}(\\b))|(([1-9]|0[1-9]|[12][0-9"
        u"]|3[01])([A-Z]{2}|[A-Z]{2}(OF)|(OF)|[-\\.]?( )?)(JANUAR|FEBRUAR|M\u00C4RZ|APRIL|MAI|JUNI|JULI|AU"
        u"GUST|SEPTEMBER|OKTOBER|NOVEMBER|DEZEMBER|JANVIER|F\u00C9VRIER|MARS|AVRIL|MAI|JUIN|JUILLET|AO"
        u"\u00DBT|SEPTEMBRE|OCTOBRE|NOVEMBRE|D\u00C9CEMBRE|JANUARY|FEBRUARY|MARCH|APRIL|MAY|JUNE|JULI|AUGU"
        u"ST|SEPTEMBER|OCTOBER|NOVEMBER|DECEMBER|STYCZE\u0143|STYCZNIA|LUTY|LUTEGO|MARZEC|MARCA|KWIECIE"
        u"\u0143|KWIETNIA|MAJ|MAJA|CZERWIEC|CZERWCA|LIPIEC|LIPCA|SIERPIE\u0143|SIERPNIA|WRZESIE\u0143|WRZE"
        u"\u015ANIA|PA\u0179DZIERNIK|PA\u0179DZIERNIKA|LISTOPAD|LISTOPADA|GRUDZIE\u0143|GRUDNIA|LEDEN|"
        u"\u00DANOR|B\u0158EZEN|DUBEN|KV\u011ATEN|\u010CERVEN|\u010CERVENEC|SRPEN|Z\u00C1\u0158\u00CD|"
        u"\u0158\u00CDJEN|LISTOPAD|PROSINEC|JANU\u00C1R|FEBRU\u00C1R|MAREC|APR\u00CDL|M\u00C1J|J\u00DAN|J"
        u"\u00DAL|AUGUST|SEPTEMBER|OKT\u00D3BER|NOVEMBER|DECEMBER|TAMMIKUU|HELMIKUU|MAALISKUU|HUHTIKUU|TOU"
        u"KOKUU|KES\u00C4KUU|HEIN\u00C4KUU|ELOKUU|SYYSKUU|LOKAKUU|MARRASKUU|JOULUKUU|JANUARI|FEBRUARI|MARS"
        u"|APRIL|MAJ|JUNI|JULI|AUGUSTI|SEPTEMBER|OKTOBER|NOVEMBER|DECEMBER|JANUARI|FEBRUARI|MARTS|APRIL|MA"
        u"J|JUNI|JULI|AUGUSTI|SEPTEMBER|OKTOBER|NOVEMBER|DECEMBER|JAN\u00DAAR|FEBR\u00DAAR|MARS|APR\u00CDL"
        u"|MA\u00CD|J\u00DAN\u00CD|J\u00DAL\u00CD|\u00C1G\u00DAST|SEPTEMBER|OKT\u00D3BER|N\u00D3VEMBER|DES"
        u"EMBER|OCAK|\u015EUBAT|MART|NISAN|MAY\u0131S|HAZIRAN|TEMMUZ|A\u011EUSTOS|EYL\u00DCL|EKIM|KAS"
        u"\u0131M|ARAL\u0131K|JAN|F\u00C9V|STY|LED|TAM|OCA|FEB|LUT|\u00DANO|HEL|\u015EUB|M\u00C4R|MAR|B"
        u"\u0158E|MAA|APR|AVR|KWI|DUB|HUH|NIS|MAI|MAY|MAJ|KV\u011A|M\u00C1J|TOU|MA\u00CD|JUN|JUI|CZE|"
        u"\u010CER|J\u00DAN|KES|J\u00DAN|HAZ|JUL|JUIL|LIP|\u010CERV|J\u00DAL|HEI|J\u00DAL|TEM|AUG|AO\u00DB"
        u"|SIE|SRP|ELO|\u00C1G\u00DA|A\u011EU|SEP|WRZ|Z\u00C1\u0158|SYY|EYL|OKT|OCT|PA\u0179|\u0158\u00CDJ"
        u"|LOK|EKI|NOV|LIS|LIST|MARR|N\u00D3V|KAS|DEZ|D\u00C9C|DEC|GRU|PRO|JOU|DES|ARA)(.)?( )?(19|20)?\\d"
        u"{2}(\\b))|((JANUAR|FEBRUAR|M\u00C4RZ|APRIL|MAI|JUNI|JULI|AUGUST|SEPTEMBER|OKTOBER|NOVEMBER|DEZEM"
        u"BER|JANVIER|F\u00C9VRIER|MARS|AVRIL|MAI|JUIN|JUILLET|AO\u00DBT|SEPTEMBRE|OCTOBRE|NOVEMBRE|D"
        u"\u00C9CEMBRE|JANUARY|FEBRUARY|MARCH|APRIL|MAY|JUNE|JULI|AUGUST|SEPTEMBER|OCTOBER|NOVEMBER|DECEMB"
        u"ER|STYCZE\u0143|STYCZNIA|LUTY|LUTEGO|MARZEC|MARCA|KWIECIE\u0143|KWIETNIA|MAJ|MAJA|CZERWIEC|CZERW"
        u"CA|LIPIEC|LIPCA|SIERPIE\u0143|SIERPNIA|WRZESIE\u0143|WRZE\u015ANIA|PA\u0179DZIERNIK|PA\u0179DZIE"
        u"RNIKA|LISTOPAD|LISTOPADA|GRUDZIE\u0143|GRUDNIA|LEDEN|\u00DANOR|B\u0158EZEN|DUBEN|KV\u011ATEN|"
        u"\u010CERVEN|\u010CERVENEC|SRPEN|Z\u00C1\u0158\u00CD|\u0158\u00CDJEN|LISTOPAD|PROSINEC|JANU\u00C1"
        u"R|FEBRU\u00C1R|MAREC|APR\u00CDL|M\u00C1J|J\u00DAN|J\u00DAL|AUGUST|SEPTEMBER|OKT\u00D3BER|NOVEMBE"
        u"R|DECEMBER|TAMMIKUU|HELMIKUU|MAALISKUU|HUHTIKUU|TOUKOKUU|KES\u00C4KUU|HEIN\u00C4KUU|ELOKUU|SYYSK"
        u"UU|LOKAKUU|MARRASKUU|JOULUKUU|JANUARI|FEBRUARI|MARS|APRIL|MAJ|JUNI|JULI|AUGUSTI|SEPTEMBER|OKTOBE"
        u"R|NOVEMBER|DECEMBER|JANUARI|FEBRUARI|MARTS|APRIL|MAJ|JUNI|JULI|AUGUSTI|SEPTEMBER|OKTOBER|NOVEMBE"
        u"R|DECEMBER|JAN\u00DAAR|FEBR\u00DAAR|MARS|APR\u00CDL|MA\u00CD|J\u00DAN\u00CD|J\u00DAL\u00CD|"
        u"\u00C1G\u00DAST|SEPTEMBER|OKT\u00D3BER|N\u00D3VEMBER|DESEMBER|OCAK|\u015EUBAT|MART|NISAN|MAY"
        u"\u0131S|HAZIRAN|TEMMUZ|A\u011EUSTOS|EYL\u00DCL|EKIM|KAS\u0131M|ARAL\u0131K|JAN|F\u00C9V|STY|LED|"
        u"TAM|OCA|FEB|LUT|\u00DANO|HEL|\u015EUB|M\u00C4R|MAR|B\u0158E|MAA|APR|AVR|KWI|DUB|HUH|NIS|MAI|MAY|"
        u"MAJ|KV\u011A|M\u00C1J|TOU|MA\u00CD|JUN|JUI|CZE|\u010CER|J\u00DAN|KES|J\u00DAN|HAZ|JUL|JUIL|LIP|"
        u"\u010CERV|J\u00DAL|HEI|J\u00DAL|TEM|AUG|AO\u00DB|SIE|SRP|ELO|\u00C1G\u00DA|A\u011EU|SEP|WRZ|Z"
        u"\u00C1\u0158|SYY|EYL|OKT|OCT|PA\u0179|\u0158\u00CDJ|LOK|EKI|NOV|LIS|LIST|MARR|N\u00D3V|KAS|DEZ|D"
        u"\u00C9C|DEC|GRU|PRO|JOU|DES|ARA)(|(THE))((3[01]|[12][0-9]|[1-9]))([A-Z]{2},|,|)(19|20)?\\d{2}(\\"
        u"b))",
};

// The 12-hour branch with AM or PM comes first on purpose: where alternatives are tried from left
// to right, the 24-hour branch would be content with the 9:30 of "9:30 PM" and lose the rest. Hour
// 0 exists in the second branch alone, so 0:15 is read there. The closing \b refuses 12:345, where
// a digit follows the minutes. AM and PM are capitals, which is why TimeMerge sets
// vxMC_UppercaseRegExCheck.
constexpr std::u16string_view kTimeMergeValidation[1] = {
    u"((([0]?[1-9]|1[0-2])(:)[0-5][0-9]((:)[0-5][0-9])?( )?(AM|PM))|(([0]?[0-9]|1[0-9]|2[0-3])(:)[0-5]"
        u"[0-9]((:)[0-5][0-9])?))(\\b)",
};

// Entries up to IdMerge choose elements by attributes and leave the data type undefined; from
// EMailMerge on, each has a validation pattern, vxMC_CompileElementsByRegEx and a concrete data
// type. Where a pattern has a labelled and a free entry, the labelled one is vxPP_High and the
// free one vxPP_Normal. Entries with several attribute requirements set
// vxMC_CompoundAttributeRequirementsOperatorOR, except UCaseText, which names text and upper case
// without it. Designated initializers must keep the order in which the struct declares its fields,
// or the table does not compile.
constexpr BuiltInMergeDefinition kDefinitions[] = {
    {.name = u"NumericMerge",
     .priority = vxPP_Highest,
     .attribute_requirements = {vxEA_SimpleNumeric},
     .final_attribute_requirements = {vxEA_SimpleNumeric},
     .merge_conditions = {},
     .merge_modifiers = {},
     .data_type = vxDT_Undefined,
     .validation = {},
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.1,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"IntegerMerge",
     .priority = vxPP_Highest,
     .attribute_requirements = {vxEA_Numeric, vxEA_SimpleNumeric, vxEA_StrictInteger, vxEA_Separator},
     .final_attribute_requirements = {vxEA_StrictInteger},
     .merge_conditions = {vxMC_CompoundAttributeRequirementsOperatorOR},
     .merge_modifiers = {},
     .data_type = vxDT_Undefined,
     .validation = {},
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.6,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"TextMerge",
     .priority = vxPP_Highest,
     .attribute_requirements = {vxEA_StrictText},
     .final_attribute_requirements = {vxEA_StrictText},
     .merge_conditions = {},
     .merge_modifiers = {},
     .data_type = vxDT_Undefined,
     .validation = {},
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.0,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"UCaseText",
     .priority = vxPP_Highest,
     .attribute_requirements = {vxEA_Text, vxEA_UpperCase},
     .final_attribute_requirements = {vxEA_UpperCase},
     .merge_conditions = {},
     .merge_modifiers = {},
     .data_type = vxDT_Undefined,
     .validation = {},
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.0,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"FloatMerge",
     .priority = vxPP_Highest,
     .attribute_requirements = {vxEA_Float, vxEA_Separator},
     .final_attribute_requirements = {vxEA_StrictFloat},
     .merge_conditions = {vxMC_CompoundAttributeRequirementsOperatorOR},
     .merge_modifiers = {},
     .data_type = vxDT_Undefined,
     .validation = {},
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.0,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"FloatMergeDetached",
     .priority = vxPP_High,
     .attribute_requirements = {vxEA_Float, vxEA_Separator},
     .final_attribute_requirements = {vxEA_StrictFloat},
     .merge_conditions = {vxMC_Detached, vxMC_CompoundAttributeRequirementsOperatorOR, vxMC_KeepSpaceBlanks},
     .merge_modifiers = {},
     .data_type = vxDT_Undefined,
     .validation = {},
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.5,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"FloatKeyWordMerge",
     .priority = vxPP_Highest,
     .attribute_requirements = {vxEA_Float, vxEA_Separator},
     .final_attribute_requirements = {vxEA_StrictFloat},
     .merge_conditions = {vxMC_CompoundAttributeRequirementsOperatorOR},
     .merge_modifiers = {},
     .data_type = vxDT_Undefined,
     .validation = {},
     .exclusion = {},
     .key_words = kFloatKeyWordMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Right, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.0,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"SeparatorMerge",
     .priority = vxPP_Highest,
     .attribute_requirements = {vxEA_Separator, vxEA_SeparatorGroup},
     .final_attribute_requirements = {vxEA_SeparatorGroup},
     .merge_conditions = {vxMC_CompoundAttributeRequirementsOperatorOR},
     .merge_modifiers = {},
     .data_type = vxDT_Undefined,
     .validation = {},
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.5,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"IdMerge",
     .priority = vxPP_Highest,
     .attribute_requirements = {vxEA_Numeric, vxEA_Identifier, vxEA_SingleChar},
     .final_attribute_requirements = {vxEA_Identifier},
     .merge_conditions = {vxMC_CompoundAttributeRequirementsOperatorOR},
     .merge_modifiers = {},
     .data_type = vxDT_Undefined,
     .validation = {},
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.0,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"EMailMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_LowerCase},
     .data_type = vxDT_WWW_EMail,
     .validation = kEMailMergeValidation,
     .exclusion = {},
     .key_words = kEMailMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.0,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"EMailFreeMerge",
     .priority = vxPP_Normal,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_LowerCase},
     .data_type = vxDT_WWW_EMail,
     .validation = kEMailMergeValidation,
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.0,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"UrlMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_LowerCase},
     .data_type = vxDT_WWW_URL,
     .validation = kUrlMergeValidation,
     .exclusion = {},
     .key_words = kUrlMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.0,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"UrlFreeMerge",
     .priority = vxPP_Normal,
     .attribute_requirements = {vxEA_Text, vxEA_Separator, vxEA_SeparatorGroup},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx, vxMC_CompoundAttributeRequirementsOperatorOR},
     .merge_modifiers = {vxMM_LowerCase},
     .data_type = vxDT_WWW_URL,
     .validation = kUrlMergeValidation,
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 1.0,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"IBANKeyWordMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx, vxMC_UppercaseRegExCheck, vxMC_IgnoreSeparators},
     .merge_modifiers = {vxMM_UpperCase, vxMM_RemoveDashes},
     .data_type = vxDT_Identifier_IBAN,
     .validation = kIBANKeyWordMergeValidation,
     .exclusion = {},
     .key_words = kIBANKeyWordMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 1.5,
     .min_length = 8,
     .max_length = 40,
     .page_area = {vxPA_FullPage}},
    {.name = u"IBANFreeMerge",
     .priority = vxPP_Normal,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx, vxMC_UppercaseRegExCheck, vxMC_IgnoreSeparators},
     .merge_modifiers = {vxMM_UpperCase, vxMM_RemoveDashes},
     .data_type = vxDT_Identifier_IBAN,
     .validation = kIBANKeyWordMergeValidation,
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 3.5,
     .min_length = 8,
     .max_length = 40,
     .page_area = {vxPA_FullPage}},
    {.name = u"SWIFTKeyWordMerge",
     .priority = vxPP_High,
     .attribute_requirements = {vxEA_Text, vxEA_SimpleNumeric, vxEA_Identifier},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx, vxMC_UppercaseRegExCheck,
         vxMC_CompoundAttributeRequirementsOperatorOR},
     .merge_modifiers = {vxMM_UpperCase},
     .data_type = vxDT_Identifier_SWIFT,
     .validation = kSWIFTKeyWordMergeValidation,
     .exclusion = kSWIFTKeyWordMergeExclusion,
     .key_words = kSWIFTKeyWordMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 80,
     .auto_key_words = true,
     .max_distance_factor = 1.5,
     .min_length = 6,
     .max_length = 12,
     .page_area = {vxPA_FullPage}},
    {.name = u"SWIFTFreeMerge",
     .priority = vxPP_Normal,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_UpperCase},
     .data_type = vxDT_Identifier_SWIFT,
     .validation = kSWIFTKeyWordMergeValidation,
     .exclusion = kSWIFTKeyWordMergeExclusion,
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 3.5,
     .min_length = 6,
     .max_length = 12,
     .page_area = {vxPA_Header, vxPA_LowerThird}},
    {.name = u"USTIDKeyWordMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx, vxMC_UppercaseRegExCheck, vxMC_IgnoreSeparators},
     .merge_modifiers = {vxMM_UpperCase, vxMM_RemoveDashes},
     .data_type = vxDT_Identifier_VAT,
     .validation = kUSTIDKeyWordMergeValidation,
     .exclusion = {},
     .key_words = kUSTIDKeyWordMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 2.1,
     .min_length = 8,
     .max_length = 20,
     .page_area = {vxPA_FullPage}},
    {.name = u"BLZKeyWordMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_UpperCase},
     .data_type = vxDT_Identifier_BLZ,
     .validation = kBLZKeyWordMergeValidation,
     .exclusion = {},
     .key_words = kBLZKeyWordMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 1.5,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"KtoKeyWordMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_UpperCase},
     .data_type = vxDT_Identifier_BAN,
     .validation = kKtoKeyWordMergeValidation,
     .exclusion = {},
     .key_words = kKtoKeyWordMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 1.5,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"TaxKeyWordMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_UpperCase},
     .data_type = vxDT_Identifier_TAX,
     .validation = kTaxKeyWordMergeValidation,
     .exclusion = {},
     .key_words = kTaxKeyWordMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 1.5,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"ISINKeyWordMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_UpperCase},
     .data_type = vxDT_Identifier_ISIN,
     .validation = kISINKeyWordMergeValidation,
     .exclusion = {},
     .key_words = kISINKeyWordMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 1.5,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"WKNKeyWordMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_UpperCase},
     .data_type = vxDT_Identifier_WKN,
     .validation = kWKNKeyWordMergeValidation,
     .exclusion = {},
     .key_words = kWKNKeyWordMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 1.5,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"CNPhoneKeyWordMerge",
     .priority = vxPP_Low,
     .attribute_requirements = {},
     .final_attribute_requirements = {vxEA_Numeric},
     .merge_conditions = {vxMC_IgnoreFinalSeparatorChars, vxMC_CompileElementsByRegEx},
     .merge_modifiers = {},
     .data_type = vxDT_CallNumber_Phone,
     .validation = kCNPhoneKeyWordMergeValidation,
     .exclusion = {},
     .key_words = kCNPhoneKeyWordMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Right, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 2.0,
     .min_length = 0,
     .max_length = 99,
     .page_area = {vxPA_FullPage}},
    {.name = u"CRMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_UpperCase},
     .data_type = vxDT_Identifier_COMREG,
     .validation = kCRMergeValidation,
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 3.5,
     .min_length = 6,
     .max_length = 10,
     .page_area = {vxPA_FullPage}},
    {.name = u"GLNMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_UpperCase},
     .data_type = vxDT_Identifier_GLN,
     .validation = kGLNMergeValidation,
     .exclusion = {},
     .key_words = kGLNMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 3.5,
     .min_length = 13,
     .max_length = 13,
     .page_area = {vxPA_FullPage}},
    {.name = u"WEEEMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx},
     .merge_modifiers = {vxMM_UpperCase},
     .data_type = vxDT_Identifier_WEEE,
     .validation = kWEEEMergeValidation,
     .exclusion = {},
     .key_words = kWEEEMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 3.5,
     .min_length = 10,
     .max_length = 10,
     .page_area = {vxPA_FullPage}},
    {.name = u"CustomerIdMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx, vxMC_RemoveBlanks},
     .merge_modifiers = {},
     .data_type = vxDT_Identifier_Customer,
     .validation = kCustomerIdMergeValidation,
     .exclusion = {},
     .key_words = kCustomerIdMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 3.5,
     .min_length = 3,
     .max_length = 12,
     .page_area = {vxPA_FullPage}},
    {.name = u"DocumentIdMerge",
     .priority = vxPP_High,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx, vxMC_RemoveBlanks},
     .merge_modifiers = {},
     .data_type = vxDT_Identifier_Document,
     .validation = kDocumentIdMergeValidation,
     .exclusion = {},
     .key_words = kDocumentIdMergeKeyWords,
     .key_word_positions = {vxRP_Left, vxRP_Above},
     .key_word_accuracy = 0,
     .auto_key_words = true,
     .max_distance_factor = 3.5,
     .min_length = 3,
     .max_length = 15,
     .page_area = {vxPA_UpperHalf}},
    {.name = u"DateMerge",
     .priority = vxPP_Highest,
     .attribute_requirements = {},
     .final_attribute_requirements = {vxEA_AlphaNumeric},
     .merge_conditions = {vxMC_CompileElementsByRegEx, vxMC_UppercaseRegExCheck, vxMC_RemoveBlanks},
     .merge_modifiers = {vxMM_KeepBlanks},
     .data_type = vxDT_DateTime_Date,
     .validation = kDateMergeValidation,
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 2.0,
     .min_length = 6,
     .max_length = 25,
     .page_area = {vxPA_FullPage}},
    {.name = u"TimeMerge",
     .priority = vxPP_Normal,
     .attribute_requirements = {},
     .final_attribute_requirements = {},
     .merge_conditions = {vxMC_CompileElementsByRegEx, vxMC_UppercaseRegExCheck},
     .merge_modifiers = {vxMM_KeepBlanks},
     .data_type = vxDT_DateTime_Time,
     .validation = kTimeMergeValidation,
     .exclusion = {},
     .key_words = {},
     .key_word_positions = {},
     .key_word_accuracy = 0,
     .auto_key_words = false,
     .max_distance_factor = 2.0,
     .min_length = 3,
     .max_length = 15,
     .page_area = {vxPA_FullPage}},
};

}  // namespace

// Hands out a view of the constant table and copies nothing. The table has static storage, so the
// span stays valid for the whole run and callers need not keep or free anything. Its length comes
// from the array, so an entry added to kDefinitions is included without a change here, and the
// order is that of the table.
std::span<const BuiltInMergeDefinition> built_in_merge_definitions() { return kDefinitions; }

}  // namespace vx
