// The system's read-only tables: XML entities, extensions and MIME types,
// languages with their ISO 639 codes and Windows language identifiers,
// weekday names and codes, HTML character entities. Users scan them from the
// first row; file names, date parsing and system information rely on them.
// Constant data; safe on any thread.
#pragma once

#include <array>
#include <string_view>

// A character and its XML entity reference ("&" -> "&amp;").
struct TXMLEntityRow {
  std::u16string_view Character;
  std::u16string_view Entity;
};

// An extension without dot and its MIME type, both lower case.
struct TMimeTypeRow {
  std::string_view Extension;
  std::string_view MimeType;
};

// A language: ISO 639-1 code, English name, ISO 639-2 bibliographic and
// terminology codes, Windows three-letter abbreviation and Windows language
// identifier (four hexadecimal digits). Codes in upper case; absent values
// are empty.
struct TLanguageRow {
  std::u16string_view Iso639_1;
  std::u16string_view Name;
  std::u16string_view Iso639_2B;
  std::u16string_view Iso639_2T;
  std::u16string_view WindowsCode;
  std::u16string_view LanguageId;
};

// A weekday's name in five languages.
struct TWeekdayNameRow {
  std::u16string_view English;
  std::u16string_view German;
  std::u16string_view French;
  std::u16string_view Italian;
  std::u16string_view Polish;
};

// An HTML named entity reference and its decimal reference ("&nbsp;", "&#160;").
struct THTMLEntityRow {
  std::u16string_view Named;
  std::u16string_view Decimal;
};

extern const std::array<TXMLEntityRow, 5> XMLEntityTable;
extern const std::array<TMimeTypeRow, 206> MimeTypeTable;
extern const std::array<TLanguageRow, 261> LanguageTable;
// The weekday tables begin with Sunday: row n is day-of-week n + 1.
extern const std::array<TWeekdayNameRow, 7> WeekdayNameTable;
extern const std::array<std::u16string_view, 7> WeekdayCodeTable;
extern const std::array<THTMLEntityRow, 252> HTMLEntityTable;
