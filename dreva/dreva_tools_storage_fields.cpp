// The field loader of the Dreva project storage: a field's values, its data
// type, key words with their resources, dynamic zones and the attributes of
// its field scheme; and the table fields of the project's table scheme with
// their header entries and page-compiler columns.
#include <string>
#include <vector>

#include "config/vx_config_manager.h"
#include "dreva/dreva_project.h"
#include "dreva/dreva_storage_loader.h"
#include "dreva/dreva_storage_tables.h"
#include "dreva/vx_dreva_tools.h"
#include "dreva/vx_page_compiler_classes.h"
#include "foundation/case_copy.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/trim.h"

namespace vx {

namespace {

// The markers are looked up with a plain find, so they must match letter for letter, case
// included.
constexpr std::u16string_view kResourceOpen = u"<Resource>";
constexpr std::u16string_view kResourceClose = u"</Resource>";

// The non-empty trimmed lines of a text split at line feeds.
TWideStringArray key_word_lines(const std::u16string& text) {
  TWideStringArray lines;
  size_t start = 0;
  // The comparison includes the end position, so an empty text takes one pass, yields an empty
  // line and adds nothing. After the last line start is size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    // Trimming also takes the CR of a CR LF pair, so "a\r\n\r\n b" gives "a" and "b".
    std::u16string line = trim_copy(std::u16string_view(text).substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Text refined by "EnhancedFieldType" (upper-cased).
TvxFieldDataType enhanced_type(const std::u16string& enhanced) {
  // An empty or unknown name falls through to text.
  const std::u16string upper = UpperCaseCopy(enhanced);
  if (upper == u"CURRENCY") return vxFDT_Currency;
  if (upper == u"FLOAT") return vxFDT_Float;
  if (upper == u"DATE") return vxFDT_Date;
  if (upper == u"BOOLEAN") return vxFDT_Boolean;
  return vxFDT_Text;
}

// Applies the rows whose ReadFor mask shares a bit with read_for, in table order. The last
// argument tells Target whether it fills a form field or a table column.
void read_scheme_values(TvxConfigManager& store, TProperties& values, TvxDrevaField& field, uint8_t read_for) {
  for (const DrevaSchemeValue& row : dreva_scheme_values())
    if ((row.ReadFor & read_for) != 0)
      row.Target(field, read_dreva_value(store, values, row.Name, row.Kind, row.Default),
                 read_for == kDrevaSchemeFormFields);
}

std::u16string enhanced_text(TvxConfigManager& store, TProperties& values) {
  return read_dreva_value(store, values, u"EnhancedFieldType", DrevaValueKind::Text, DrevaValueDefault{}).Text;
}

}  // namespace

// Fills a field in steps that build on each other: stored values, neutral scheme attributes, data
// type, key words, zone, and last the field scheme, which may replace the data type. The
// attributes are reset here because load_field_scheme returns early when no scheme applies, and a
// reused field would otherwise keep old ones.
void DrevaProjectLoader::load_field(TProperties& Values, const std::u16string& NodeName, TvxDrevaField& Field) {
  Field.Active = true;
  Field.Changed = false;
  Field.Name = NodeName;
  Field.BackupName.clear();
  // Must run first: the steps below decide by DataFieldType, ZoneType, Scope and ZoneArea, which
  // this method sets nowhere before.
  for (const DrevaFieldValue& row : dreva_field_values())
    row.Load(tools_, Field, read_dreva_value(store_, Values, row.Name, row.Kind, row.Default));

  // The scheme attributes until the field scheme gives them.
  Field.SchemeReference = Field.Mandatory = Field.Numeric = false;
  Field.SendToExtCompiler = Field.TrainingKeyField = Field.Trainable = false;
  Field.ExternalField.clear();
  Field.SimpleFormat.clear();
  Field.ExtCharset.clear();
  Field.BoolTrue.clear();
  Field.BoolFalse.clear();
  Field.DefaultValue.clear();
  Field.MinLength = Field.MaxLength = 0;
  Field.SchemeFieldType = vxSFT_Editbox;
  Field.QuoteWarn = 0;
  Field.Decimals = 4;

  switch (TvxPageCompilerClasses::GetCommonDataTypeFromSubDataType(Field.DataFieldType)) {
    case vxMT_Number:
      // Another number subtype leaves DataType as it stands.
      if (Field.DataFieldType == TvxElementSubDataType::vxDT_Number_Float) Field.DataType = vxFDT_Float;
      if (Field.DataFieldType == TvxElementSubDataType::vxDT_Number_Integer) Field.DataType = vxFDT_Numeric;
      break;
    case vxMT_Boolean:
      Field.DataType = vxFDT_Boolean;
      break;
    case vxMT_DateTime:
      Field.DataType = vxFDT_Date;
      break;
    default:
      Field.DataType = vxFDT_Text;
      break;
  }
  // Has to follow the switch, since a mark zone is boolean whatever its subtype says.
  if (Field.ZoneType == vxRZT_OMR_Rectangle || Field.ZoneType == vxRZT_OMR_Oval) Field.DataType = vxFDT_Boolean;

  // In design mode the resource reference stays in the text, so the lists built below then hold
  // the marker line itself.
  if (!design_mode_) {
    Field.Keywords = resolve_resource(Field.Keywords);
    Field.KeywordExclusions = resolve_resource(Field.KeywordExclusions);
  }
  Field.KeywordList = key_word_lines(Field.Keywords);
  Field.KeywordExcList = key_word_lines(Field.KeywordExclusions);
  // Key words of a position field also go to the page-compiler column of the same name; without
  // such a column nothing is added. load_table_fields creates columns under their header names, so
  // one it supplies must exist before this runs.
  if (Field.Scope == vxRFS_Position) {
    TvxTableColumns& columns = *project_.PageCompilerSettings()->TableColumns;
    if (columns.ContainsKey(Field.Name))
      for (const std::u16string& key_word : Field.KeywordList) columns.Items(Field.Name)->MasterKeyWords.Add(key_word);
  }

  // Only a zone with neither width nor height becomes dynamic; one with a height of 5 and no width
  // keeps its position and mode.
  if (Field.ZoneArea.Width == 0 && Field.ZoneArea.Height == 0) {
    Field.ZoneArea.Left = 0;
    Field.ZoneArea.Top = 0;
    Field.CoordinatesMode = vxRCM_Dynamic;
  }
  load_field_scheme(Field);
}

// Replaces the whole text by the value of the named resource, so anything around the markers is
// dropped. A text without the opening marker comes back unchanged, and without the closing marker
// the rest of the text is the name: "<Resource> Foo" looks up "Foo".
std::u16string DrevaProjectLoader::resolve_resource(const std::u16string& Text) {
  const size_t open = Text.find(kResourceOpen);
  if (open == std::u16string::npos) return Text;
  const size_t start = open + kResourceOpen.size();
  const size_t close = Text.find(kResourceClose, start);
  const std::u16string name =
      trim_copy(std::u16string_view(Text).substr(start, close == std::u16string::npos ? close : close - start));
  const std::u16string node =
      TvxConfigManager::Convert2VisKey(join_node_path(kDrevaResourcesNode, project_.Scripting.ResourceNode));
  return TvxTypes::VarToStr(store_.GetConfigValue(node, name, Variant(u""), false));
}

// Overlays the attributes of the header or table scheme, chosen by the field's scope. Fields of
// another scope, or whose scheme is not set, keep what load_field gave them.
void DrevaProjectLoader::load_field_scheme(TvxDrevaField& Field) {
  std::u16string scheme;
  if (!project_.HeaderFieldScheme().empty() && Field.Scope == vxRFS_Header)
    scheme = project_.HeaderFieldScheme();
  else if (!project_.Table.Scheme.empty() && Field.Scope == vxRFS_Position)
    scheme = project_.Table.Scheme;
  else
    return;
  const std::u16string node = join_node_path(join_node_path(kDrevaFieldSchemesNode, scheme), Field.Name);
  // A field that the scheme does not list is no error: it keeps SchemeReference false. Only a node
  // that exists but cannot be read raises.
  if (!store_.NodeExists(node, false)) return;
  TProperties values;
  bool read = false;
  try {
    read = store_.GetNodeProperties(node, values, true, false, false, u"", "", false, true, false);
  } catch (const std::exception&) {
    // The store's message goes into the failure text.
  }
  // Reached both when the store returns false and when it throws, so the two failures give the
  // same kind of message.
  if (!read) throw Exception(u"loading field scheme properties failed (" + store_.Message + u")");
  Field.SchemeReference = true;
  // Comes before the switch, which relies on the scheme's own SchemeFieldType and on BoolTrue and
  // BoolFalse.
  read_scheme_values(store_, values, Field, kDrevaSchemeFormFields);
  switch (Field.SchemeFieldType) {
    case vxSFT_Editbox:
    case vxSFT_Memobox:
      Field.DataType = enhanced_type(enhanced_text(store_, values));
      break;
    case vxSFT_Checkbox:
      // As soon as one of the two texts is set, the box stands for that text and the field is
      // text: BoolTrue "ja" alone is enough.
      Field.DataType = Field.BoolTrue.empty() && Field.BoolFalse.empty() ? vxFDT_Boolean : vxFDT_Text;
      break;
    case vxSFT_Datebox:
      Field.DataType = vxFDT_Date;
      break;
    case vxSFT_Combobox:
    case vxSFT_Separator:
      Field.DataType = vxFDT_Text;
      break;
  }
}

// Builds the columns of the table scheme. Unlike load_field_scheme it does not raise for an
// unreadable node but switches that column off and goes on with the next.
void DrevaProjectLoader::load_table_fields() {
  TvxTable& table = project_.Table;
  if (table.Scheme.empty()) return;
  const std::u16string scheme_node = join_node_path(kDrevaFieldSchemesNode, table.Scheme);
  const TStringArray names =
      names_of(TvxTypes::VarToStr(store_.GetConfigValue(scheme_node, u"Fields", Variant(u""), false)));
  // Header and Fields run in parallel: index i is the same column in both, so both are sized to
  // the full name list.
  table.Header.resize(names.size());
  table.Fields.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    TvxDrevaField& field = table.Fields[i];
    const std::u16string node = join_node_path(scheme_node, names[i]);
    TProperties values;
    bool read = false;
    try {
      read = store_.NodeExists(node, false) &&
             store_.GetNodeProperties(node, values, true, false, false, u"", "", false, true, false);
    } catch (const std::exception&) {
      read = false;  // an unreadable column is an inactive one
    }
    // The skipped column keeps its slot, which leaves the later indexes aligned, but it gets no
    // header entry and no page-compiler column.
    if (!read) {
      field.Active = false;
      continue;
    }
    field.Active = true;
    field.Scope = vxRFS_Position;
    field.SchemeReference = true;
    read_scheme_values(store_, values, field, kDrevaSchemeTableFields);
    switch (field.SchemeFieldType) {
      case vxSFT_Editbox:
        field.DataType = enhanced_type(enhanced_text(store_, values));
        break;
      case vxSFT_Checkbox:
        // A column's checkbox is boolean even with BoolTrue or BoolFalse set, unlike in
        // load_field_scheme.
        field.DataType = vxFDT_Boolean;
        break;
      case vxSFT_Datebox:
        field.DataType = vxFDT_Date;
        break;
      // Memo boxes land here too, so EnhancedFieldType refines only edit boxes among the columns.
      default:
        field.DataType = vxFDT_Text;
        break;
    }
    TvxMetaTableDataHeaderField& header = table.Header[i];
    header.Name = field.Name;
    header.ExtName = field.ExternalField;
    // The types form a chain from DataType to VarType to the column's common type, so DataType
    // must be final by now.
    header.VarType = TvxTypes::GetVarTypeFromFieldDataType(field.DataType);
    project_.PageCompilerSettings()->TableColumns->AddColumn(
        header.Name, TvxPageCompilerClasses::GetCommonDataTypeFromVarType(header.VarType), true);
  }
}

}  // namespace vx
