// The value tables of the Dreva project storage: one row per stored value
// of a project node, of a field node and of a field-scheme node, with its
// name, kind, default and target, in the order the loader reads them. A
// value is taken from the property list read once for its node (values
// already converted by their stored data type) and converted to the row's
// kind here, so every value of a kind converts the same way. Also the node
// paths of the storage and the join of path parts. Constant data and
// stateless helpers; safe on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/config_store_records.h"
#include "platform/variant/variant.h"

class TvxConfigManager;
class TvxDrevaProject;
class TvxDrevaTools;
struct TvxDrevaField;

namespace vx {

// The nodes the storage reads and writes.
inline constexpr std::u16string_view kDrevaProjectsNode = u"/velmo/Software/velmo Dreva/Projects";
inline constexpr std::u16string_view kDrevaResourcesNode = u"/velmo/Resources";
inline constexpr std::u16string_view kDrevaFieldSchemesNode = u"/velmo/Schemes/Fields";
inline constexpr std::u16string_view kDrevaMappingSchemesNode = u"/velmo/Schemes/Mappings";
inline constexpr std::u16string_view kDrevaCharMappingsNode = u"/velmo/Software/Basics/Data/CharMappings";
// The change flag raised after a save.
inline constexpr std::u16string_view kDrevaProjectsChangeFlag = u"DrevaProjectsChangeTicks";

// Parent and Child with exactly one "/" between them (none added when
// Child is empty), so a stored name with or without a leading "/" gives the
// same node.
std::u16string join_node_path(std::u16string_view Parent, std::u16string_view Child);

// How a stored value is converted: Boolean and numbers by the variant
// conversions (a text that is no such value raises EVariantTypeCastError),
// texts by TvxTypes::VarToStr (null gives the empty text). NewId is a text
// whose default is a new id.
enum class DrevaValueKind : uint8_t { Boolean, Integer, Real, Text, NewId };

// The default of a missing value, by kind. A non-empty Fallback names
// another value of the same node whose value is taken first when present.
struct DrevaValueDefault {
  bool Flag = false;
  int32_t Number = 0;
  double Real = 0;
  std::u16string_view Text;
  std::u16string_view Fallback;

  static constexpr DrevaValueDefault flag(bool value) {
    DrevaValueDefault d;
    d.Flag = value;
    return d;
  }
  static constexpr DrevaValueDefault number(int32_t value) {
    DrevaValueDefault d;
    d.Number = value;
    return d;
  }
  static constexpr DrevaValueDefault text(std::u16string_view value) {
    DrevaValueDefault d;
    d.Text = value;
    return d;
  }
  // The value Name when present, else this default.
  constexpr DrevaValueDefault or_value_of(std::u16string_view name) const {
    DrevaValueDefault d = *this;
    d.Fallback = name;
    return d;
  }
};

// A value converted to its kind: the member of the kind is set.
struct DrevaStoredValue {
  bool Flag = false;
  int32_t Number = 0;
  double Real = 0;
  std::u16string Text;
};

// The value Name of a node's property list (names without regard to case),
// converted to Kind; the default when it is missing.
DrevaStoredValue read_dreva_value(TvxConfigManager& Store, TProperties& Properties, std::u16string_view Name,
                                  DrevaValueKind Kind, const DrevaValueDefault& Default);

// ---- Project values ---------------------------------------------------------

// When LoadProject reads a row: with the project values (up to
// "PageCompilerDefinition"), with the training switches, or with the
// barcode options (then "FieldOutput"). The recognition processors
// ("PDFEngine", "OCREngine" and "OCRLanguage" with the digits 1 to 4) are
// not rows: they build a list (the loader's step for them).
enum class DrevaProjectValueStep : uint8_t { Values, Training, Barcode };

struct DrevaProjectValue {
  std::u16string_view Name;
  DrevaValueKind Kind;
  DrevaValueDefault Default;
  DrevaProjectValueStep Step;
  void (*Target)(TvxDrevaProject& Project, const DrevaStoredValue& Value);
};

// Every project value in the order LoadProject reads them. Only "Active",
// "Name" and "Notes" are ever written back (by SaveProject, not from here);
// "FreeOcrApiKey" is read and never written or logged.
std::span<const DrevaProjectValue> dreva_project_values();

// ---- Field values -----------------------------------------------------------

// The 30 values of a field node, read by the form loader and written by
// SaveProject. Enumerations are read with the converters of the toolkit
// object (the row's default member is given to the converter, so a missing
// or unknown text gives it) and written as their stored texts.
struct DrevaFieldValue {
  std::u16string_view Name;
  DrevaValueKind Kind;
  DrevaValueDefault Default;
  void (*Load)(TvxDrevaTools& Tools, TvxDrevaField& Field, const DrevaStoredValue& Value);
  Variant (*Save)(TvxDrevaTools& Tools, const TvxDrevaField& Field);
};

std::span<const DrevaFieldValue> dreva_field_values();

// ---- Field-scheme values ----------------------------------------------------

// Which fields read a field-scheme value.
inline constexpr uint8_t kDrevaSchemeFormFields = 1;
inline constexpr uint8_t kDrevaSchemeTableFields = 2;

// The field-scheme values of a form or table field. "TechnicalName" also
// names the table header entry, "ExternalField" gives its external name and
// "EnhancedFieldType" refines the data type: those steps belong to the
// loaders, which read "EnhancedFieldType" themselves.
struct DrevaSchemeValue {
  std::u16string_view Name;
  DrevaValueKind Kind;
  DrevaValueDefault Default;
  uint8_t ReadFor;  // kDrevaSchemeFormFields and/or kDrevaSchemeTableFields
  void (*Target)(TvxDrevaField& Field, const DrevaStoredValue& Value, bool FormField);
};

std::span<const DrevaSchemeValue> dreva_scheme_values();

}  // namespace vx
