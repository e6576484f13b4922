/*
 * Creates, fills, copies and reloads the word lists by walking two tables of member pointers.
 * kAllLists drives creation and Assign, while kSources drives filling, first from the constant
 * tables in the constructor and later from stored text in LoadFromV4. A list named only in
 * kAllLists is created and copied but gets no content here. A new list therefore needs an entry in
 * kAllLists, and a row in kSources if it is to be filled; a row without the kAllLists entry would
 * make the constructor dereference a null pointer.
 */
#include "dreva/page_compiler_lists.h"

#include <span>
#include <string_view>

#include "config/vx_config_manager.h"
#include "dreva/page_compiler_node.h"
#include "dreva/vx_dreva_page_compiler_defaults.h"
#include "dreva/vx_string_tools.h"
#include "platform/rtl/exception.h"

namespace {

using List = std::unique_ptr<TStringList> TvxPageCompilerLists::*;
namespace defaults = vxDrevaPageCompilerDefaults;

// Every list, in the order of the fields.
constexpr List kAllLists[] = {
    &TvxPageCompilerLists::CURRENCY_CODES,         &TvxPageCompilerLists::CURRENCY_SYMBOLS,
    &TvxPageCompilerLists::KEYWORDS_COMMON,        &TvxPageCompilerLists::MERGEWORDS_IDENTIFIER,
    &TvxPageCompilerLists::MERGEWORDS_SPACETYPED,  &TvxPageCompilerLists::SPLITWORDS_IDENTIFIER,
    &TvxPageCompilerLists::SPLITWORDS_NUMERIC,     &TvxPageCompilerLists::STOPWORDS_WWW,
    &TvxPageCompilerLists::UNITS_AREA,             &TvxPageCompilerLists::UNITS_LENGTH,
    &TvxPageCompilerLists::UNITS_PIECE,            &TvxPageCompilerLists::UNITS_RATIO,
    &TvxPageCompilerLists::UNITS_VOLUME,           &TvxPageCompilerLists::UNITS_WEIGHT,
    &TvxPageCompilerLists::UNITS_ELECTRICITY,      &TvxPageCompilerLists::UNITS,
    &TvxPageCompilerLists::UNITS_NORM_AREA,        &TvxPageCompilerLists::UNITS_NORM_LENGTH,
    &TvxPageCompilerLists::UNITS_NORM_PIECE,       &TvxPageCompilerLists::UNITS_NORM_RATIO,
    &TvxPageCompilerLists::UNITS_NORM_VOLUME,      &TvxPageCompilerLists::UNITS_NORM_WEIGHT,
    &TvxPageCompilerLists::UNITS_NORM_ELECTRICITY, &TvxPageCompilerLists::UNITS_NORM,
    &TvxPageCompilerLists::ABBREVIATIONS,          &TvxPageCompilerLists::DOCUMENTTYPES,
    &TvxPageCompilerLists::SUFFIXES_KEYWORDS_NUMBERS, &TvxPageCompilerLists::SUFFIXES_KEYWORDS_DATES,
    &TvxPageCompilerLists::PREFIXES_KEYWORDS_NUMBERS, &TvxPageCompilerLists::PREFIXES_KEYWORDS_DATES,
};

// How one list is filled: its built-in table, the name of the stored value
// that replaces it, and the options of the copy.
struct ListSource {
  // A pointer to the member, not to one list, so the same row serves any TvxPageCompilerLists
  // object.
  List list;
  // Views the constant table without copying it; the table must outlive the row.
  std::span<const std::u16string_view> table;
  // Read only by LoadFromV4. Two rows may name the same value, as each unit list and its dotless
  // form do.
  const char16_t* property;
  // With this set, CU.IN. is entered as CUIN.
  bool remove_dots;
  // With this set, an entry with umlauts is kept and its expanded form added, so one entry can
  // give two.
  bool expand_umlauts;
};

// Each UNITS_ table has two rows that differ in target and remove_dots, which keeps the written
// and dotless forms in step when a stored value replaces them. MERGEWORDS_SPACETYPED starts from
// the DOCUMENTTYPES table but has its own stored value, so after a load the two can hold different
// words.
const ListSource kSources[] = {
    {&TvxPageCompilerLists::CURRENCY_CODES, defaults::CURRENCY_CODES, u"CURRENCY_CODES", false, false},
    {&TvxPageCompilerLists::CURRENCY_SYMBOLS, defaults::CURRENCY_SYMBOLS, u"CURRENCY_SYMBOLS", false, false},
    {&TvxPageCompilerLists::KEYWORDS_COMMON, defaults::KEYWORDS_COMMON, u"KEYWORDS_COMMON", false, false},
    {&TvxPageCompilerLists::MERGEWORDS_SPACETYPED, defaults::DOCUMENTTYPES, u"MERGEWORDS_SPACETYPED", false, false},
    {&TvxPageCompilerLists::SPLITWORDS_IDENTIFIER, defaults::SPLITWORDS_IDENTIFIER, u"SPLITWORDS_IDENTIFIER", false,
     false},
    {&TvxPageCompilerLists::SPLITWORDS_NUMERIC, defaults::SPLITWORDS_NUMERIC, u"SPLITWORDS_NUMERIC", false, false},
    {&TvxPageCompilerLists::ABBREVIATIONS, defaults::ABBREVIATIONS, u"ABBREVIATIONS", false, false},
    {&TvxPageCompilerLists::DOCUMENTTYPES, defaults::DOCUMENTTYPES, u"DOCUMENTTYPES", false, true},
    {&TvxPageCompilerLists::STOPWORDS_WWW, defaults::STOPWORDS_WWW, u"STOPWORDS_WWW", false, false},
    {&TvxPageCompilerLists::UNITS_AREA, defaults::UNITS_AREA, u"UNITS_AREA", false, false},
    {&TvxPageCompilerLists::UNITS_LENGTH, defaults::UNITS_LENGTH, u"UNITS_LENGTH", false, false},
    {&TvxPageCompilerLists::UNITS_PIECE, defaults::UNITS_PIECE, u"UNITS_PIECE", false, false},
    {&TvxPageCompilerLists::UNITS_RATIO, defaults::UNITS_RATIO, u"UNITS_RATIO", false, false},
    {&TvxPageCompilerLists::UNITS_VOLUME, defaults::UNITS_VOLUME, u"UNITS_VOLUME", false, false},
    {&TvxPageCompilerLists::UNITS_WEIGHT, defaults::UNITS_WEIGHT, u"UNITS_WEIGHT", false, false},
    {&TvxPageCompilerLists::UNITS_ELECTRICITY, defaults::UNITS_ELECTRICITY, u"UNITS_ELECTRICITY", false, false},
    {&TvxPageCompilerLists::UNITS_NORM_AREA, defaults::UNITS_AREA, u"UNITS_AREA", true, false},
    {&TvxPageCompilerLists::UNITS_NORM_LENGTH, defaults::UNITS_LENGTH, u"UNITS_LENGTH", true, false},
    {&TvxPageCompilerLists::UNITS_NORM_PIECE, defaults::UNITS_PIECE, u"UNITS_PIECE", true, false},
    {&TvxPageCompilerLists::UNITS_NORM_RATIO, defaults::UNITS_RATIO, u"UNITS_RATIO", true, false},
    {&TvxPageCompilerLists::UNITS_NORM_VOLUME, defaults::UNITS_VOLUME, u"UNITS_VOLUME", true, false},
    {&TvxPageCompilerLists::UNITS_NORM_WEIGHT, defaults::UNITS_WEIGHT, u"UNITS_WEIGHT", true, false},
    {&TvxPageCompilerLists::UNITS_NORM_ELECTRICITY, defaults::UNITS_ELECTRICITY, u"UNITS_ELECTRICITY", true, false},
    {&TvxPageCompilerLists::SUFFIXES_KEYWORDS_NUMBERS, defaults::SUFFIXES_KEYWORDS_NUMBERS,
     u"SUFFIXES_KEYWORDS_NUMBERS", false, false},
    {&TvxPageCompilerLists::SUFFIXES_KEYWORDS_DATES, defaults::SUFFIXES_KEYWORDS_DATES, u"SUFFIXES_KEYWORDS_DATES",
     false, false},
    {&TvxPageCompilerLists::PREFIXES_KEYWORDS_NUMBERS, defaults::PREFIXES_KEYWORDS_NUMBERS,
     u"PREFIXES_KEYWORDS_NUMBERS", false, false},
    {&TvxPageCompilerLists::PREFIXES_KEYWORDS_DATES, defaults::PREFIXES_KEYWORDS_DATES, u"PREFIXES_KEYWORDS_DATES",
     false, false},
};

using vx::dreva::kCompilerRoot;

}  // namespace

TvxPageCompilerLists::TvxPageCompilerLists() {
  // Must run before the filling loop, which dereferences the list pointers.
  for (List list : kAllLists) this->*list = TvxStringTools::CreateSortedList();
  for (const ListSource& source : kSources)
    TvxStringTools::ConstArrayToStringList(source.table, *(this->*source.list), source.remove_dots,
                                           source.expand_umlauts);
}

void TvxPageCompilerLists::Assign(const TPersistent* Source) {
  // The cast also yields null for a null Source, so that case goes to the base class like a
  // foreign type.
  const auto* lists = dynamic_cast<const TvxPageCompilerLists*>(Source);
  if (lists == nullptr) return TPersistent::Assign(Source);
  if (lists == this) return;
  // Copies contents into the existing TStringList objects. Pointers to this object's lists stay
  // valid, and the three lists without a kSources row are copied as well.
  for (List list : kAllLists) (this->*list)->Assign(*(lists->*list));
}

void TvxPageCompilerLists::LoadFromV4(const std::u16string& Definition) {
  if (Definition.empty()) return;
  // Only the definition's own node is read; no parent definition is followed here.
  const std::u16string node = kCompilerRoot + Definition + u"/Lists";
  TvxConfigManager store(false, u"", u"vx_configuration");
  // Checked before reading so that a definition without lists keeps the current entries instead of
  // ending in the exception below.
  if (!store.NodeExists(node, false)) return;
  TProperties properties;
  // The properties are fetched in one go before a list is touched, so a failure here leaves the
  // lists as they were.
  if (!store.GetNodeProperties(node, properties, true, false, false, u"", "", false, true, false))
    throw Exception("unable to load list definitions from V4");
  for (const ListSource& source : kSources) {
    // The empty default makes a missing value look like an empty one, and the next call then
    // empties the list rather than keeping its built-in entries.
    const std::u16string text = store.GetPropertyValueByName(source.property, Variant(u""), properties, false).to_string();
    TvxStringTools::V4ListToStringList(text, *(this->*source.list), source.remove_dots, source.expand_umlauts);
  }
}
