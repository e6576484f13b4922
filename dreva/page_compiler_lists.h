// TvxPageCompilerLists: the word lists of the page compiler (currency codes
// and symbols, key words, merge and split words, web stop words, units of
// measure as written and without their dots, abbreviations, document
// types, prefixes and suffixes of number and date key words). A new object
// holds the built-in tables (vxDrevaPageCompilerDefaults); LoadFromV4
// replaces them with the lists of a compiler definition in the
// configuration store. Every list is sorted, ignores case in its order and
// holds each entry once. Owned by the compiler settings of a Dreva project.
// One thread at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/classes/persistent.h"
#include "platform/classes/string_list.h"

class TvxPageCompilerLists : public TPersistent {
 public:
  // Creates the 30 lists and fills all but MERGEWORDS_IDENTIFIER, UNITS and
  // UNITS_NORM from the built-in tables.
  TvxPageCompilerLists();
  TvxPageCompilerLists(const TvxPageCompilerLists&) = delete;
  TvxPageCompilerLists& operator=(const TvxPageCompilerLists&) = delete;

  // From another lists object: each list takes a copy of the source's list.
  // From any other class: EConvertError "Cannot assign a ... to a ...".
  void Assign(const TPersistent* Source) override;

  // Replaces the lists with the values of the node "/velmo/Software/velmo
  // Dreva/Compiler/<Definition>/Lists" (one entry per line; a missing value
  // empties its list; MERGEWORDS_IDENTIFIER, UNITS and UNITS_NORM stay). An
  // empty Definition or a missing node changes nothing; a node that cannot
  // be read raises Exception "unable to load list definitions from V4".
  void LoadFromV4(const std::u16string& Definition);

  std::unique_ptr<TStringList> CURRENCY_CODES;
  std::unique_ptr<TStringList> CURRENCY_SYMBOLS;
  std::unique_ptr<TStringList> KEYWORDS_COMMON;
  std::unique_ptr<TStringList> MERGEWORDS_IDENTIFIER;
  std::unique_ptr<TStringList> MERGEWORDS_SPACETYPED;
  std::unique_ptr<TStringList> SPLITWORDS_IDENTIFIER;
  std::unique_ptr<TStringList> SPLITWORDS_NUMERIC;
  std::unique_ptr<TStringList> STOPWORDS_WWW;
  std::unique_ptr<TStringList> UNITS_AREA;
  std::unique_ptr<TStringList> UNITS_LENGTH;
  std::unique_ptr<TStringList> UNITS_PIECE;
  std::unique_ptr<TStringList> UNITS_RATIO;
  std::unique_ptr<TStringList> UNITS_VOLUME;
  std::unique_ptr<TStringList> UNITS_WEIGHT;
  std::unique_ptr<TStringList> UNITS_ELECTRICITY;
  std::unique_ptr<TStringList> UNITS;
  // The unit lists with the dots of every entry removed.
  std::unique_ptr<TStringList> UNITS_NORM_AREA;
  std::unique_ptr<TStringList> UNITS_NORM_LENGTH;
  std::unique_ptr<TStringList> UNITS_NORM_PIECE;
  std::unique_ptr<TStringList> UNITS_NORM_RATIO;
  std::unique_ptr<TStringList> UNITS_NORM_VOLUME;
  std::unique_ptr<TStringList> UNITS_NORM_WEIGHT;
  std::unique_ptr<TStringList> UNITS_NORM_ELECTRICITY;
  std::unique_ptr<TStringList> UNITS_NORM;
  std::unique_ptr<TStringList> ABBREVIATIONS;
  // The document types with the umlaut-expanded form of each entry that has one.
  std::unique_ptr<TStringList> DOCUMENTTYPES;
  std::unique_ptr<TStringList> SUFFIXES_KEYWORDS_NUMBERS;
  std::unique_ptr<TStringList> SUFFIXES_KEYWORDS_DATES;
  std::unique_ptr<TStringList> PREFIXES_KEYWORDS_NUMBERS;
  std::unique_ptr<TStringList> PREFIXES_KEYWORDS_DATES;
};
