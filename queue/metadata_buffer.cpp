#include "queue/metadata_buffer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/format_settings.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_document.h"
#include "queue/zone_text.h"
#include "runtime/config_tools.h"
#include "runtime/xml_document_tools.h"
#include "runtime/xml_tools.h"

namespace {

// Type, confidence, page and zone of a field or an alternative.
void add_value_attributes(TvxConfigTools& tools, int32_t id, uint16_t var_type, double confidence, int32_t page,
                          const TRelRect& zone) {
  tools.AddAttribute(id, u"DataType", Variant(TvxTypes::GetVarTypeStr(var_type)));
  tools.AddAttribute(id, u"Confidence", Variant(FloatToStr(confidence, *DefaultFormatSettings())));
  if (page > 0) tools.AddAttribute(id, u"Page", Variant(page));
  if (!TvxTypes::IsRectEmpty(zone)) tools.AddAttribute(id, u"Zone", Variant(vx::ansi_to_utf16(RelRectToStr(zone))));
}

// Looks an attribute up by its exact name (the first of that name);
// null when missing.
using AttributeFinder = std::function<const std::u16string*(std::u16string_view)>;

std::u16string attribute_text(const AttributeFinder& find, std::u16string_view name, const std::u16string& missing) {
  const std::u16string* text = find(name);
  return text ? *text : missing;
}

// A whole number of an attribute; 0 when it is none or outside 32 bits.
int32_t whole_number(const std::u16string& text) {
  try {
    const int64_t value = TvxConversion::StrToInt(text, 0);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(value);
  } catch (const Exception&) {
    return 0;
  }
}

// Value, type, confidence, page and zone from the element's text and its
// attributes.
template <typename Target>
void read_value(const std::u16string& text, const AttributeFinder& find, Target& target) {
  target.Value = text;
  target.VarType = TvxTypes::GetVarTypeFromStr(attribute_text(find, u"DataType", u""), varOleStr);
  target.VarValue = TvxTypes::StrToVarExt(target.Value, target.VarType);
  const std::u16string* confidence = find(u"Confidence");
  target.Confidence = !confidence ? 100 : TvxConversion::StrToReal(*confidence, false, 0);
  if (target.Confidence >= 100) target.Confidence = 100;
  target.Page = whole_number(attribute_text(find, u"Page", u"0"));
  target.Zone = StrToRelRect(vx::utf16_to_ansi(attribute_text(find, u"Zone", u"0,0,0,0")));
}

// --- The general path: the config-string parameter list ---------------------

// The attributes of the parameter in slot id.
AttributeFinder slot_attributes(const TvxConfigTools& tools, int32_t id) {
  return [&tools, id](std::u16string_view name) -> const std::u16string* {
    for (const TvxAttribute& a : tools.ConfigList[static_cast<size_t>(id)].Attributes)
      if (a.Name == name) return a.Value.text();
    return nullptr;
  };
}

// Value, type, confidence, page and zone of the parameter in slot id.
template <typename Target>
void read_slot(const TvxConfigTools& tools, int32_t id, Target& target) {
  read_value(TvxTypes::VarToStr(tools.ConfigList[static_cast<size_t>(id)].Value), slot_attributes(tools, id), target);
}

// The slots of the active parameters by key, in list order.
using SlotIndex = std::unordered_map<std::u16string, std::vector<int32_t>>;

SlotIndex index_slots(const TvxConfigTools& tools) {
  SlotIndex slots;
  for (size_t i = 0; i < tools.ConfigList.size(); ++i)
    if (tools.ConfigList[i].Active) slots[tools.ConfigList[i].SORTL].push_back(static_cast<int32_t>(i));
  return slots;
}

// The slot of the n-th parameter (from 0) of the key; -1 when there are
// fewer.
int32_t nth_slot(const SlotIndex& slots, const std::u16string& key, size_t n) {
  const auto it = slots.find(key);
  return it == slots.end() || it->second.size() <= n ? -1 : it->second[n];
}

}  // namespace

namespace vx {

std::string metadata_to_config_string(const TvxMetaData& MetaData) {
  TvxConfigTools tools;
  for (const TvxMetaField& field : MetaData) {
    const std::u16string text =
        TvxTypes::VarIsInitial(field.VarValue) ? field.Value : TvxTypes::VarToStrExt(field.VarValue);
    const int32_t id = tools.AddConfigParam(field.IntField, Variant(text), false, false);
    if (id < 0) continue;
    if (field.ExtField != field.IntField) tools.AddAttribute(id, u"ExternalId", Variant(field.ExtField));
    add_value_attributes(tools, id, field.VarType, field.Confidence, field.Page, field.Zone);
    if (!field.Alternatives.empty())
      tools.AddAttribute(id, u"Alternatives", Variant(static_cast<int32_t>(field.Alternatives.size())));
    for (size_t j = 0; j < field.Alternatives.size(); ++j) {
      const TvxAlternativeValue& alternative = field.Alternatives[j];
      const std::u16string path = field.IntField + u"/Alternatives/A" + vx::ansi_to_utf16(std::to_string(j));
      const int32_t alt =
          tools.AddConfigParam(path, Variant(TvxTypes::VarToStrExt(alternative.VarValue)), false, false);
      if (alt >= 0)
        add_value_attributes(tools, alt, alternative.VarType, alternative.Confidence, alternative.Page,
                             alternative.Zone);
    }
  }
  return tools.BuiltConfigString(u"vxMetaData", false, false, false);
}

TvxMetaData metadata_from_config_string(const std::string& Buffer) {
  TvxMetaData result;
  if (vx::trim_view(Buffer).empty()) return result;
  TvxConfigTools tools;
  std::string config = Buffer;
  std::u16string root;
  if (!tools.ParseConfigString(config, root, false))
    throw Exception(u"metadata xml parser exception (" + tools.Message + u")");

  const std::vector<std::u16string> names = tools.node_elements_in_order(u"/");
  const SlotIndex slots = index_slots(tools);
  std::unordered_map<std::u16string, size_t> listed;  // how often each key was listed so far
  // A written buffer holds a parameter per alternative; counts beyond that
  // come from elsewhere and would only ask for memory.
  int64_t alternatives_left = static_cast<int64_t>(tools.ConfigList.size());
  result.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::u16string key = TvxConfigTools::GetParamKey(names[i]);
    const int32_t id = nth_slot(slots, key, listed[key]++);
    if (id < 0) continue;

    TvxMetaField& field = result[i];
    field.IntField = names[i];
    const AttributeFinder attributes = slot_attributes(tools, id);
    field.ExtField = attribute_text(attributes, u"ExternalId", names[i]);
    read_slot(tools, id, field);
    const int64_t count =
        std::min<int64_t>(whole_number(attribute_text(attributes, u"Alternatives", u"0")), alternatives_left);
    if (count <= 0) continue;
    alternatives_left -= count;
    field.Alternatives.resize(static_cast<size_t>(count));
    for (int64_t j = 0; j < count; ++j) {
      const std::u16string path = names[i] + u"/Alternatives/A" + vx::ansi_to_utf16(std::to_string(j));
      const int32_t alt = nth_slot(slots, TvxConfigTools::GetParamKey(path), 0);
      if (alt >= 0) read_slot(tools, alt, field.Alternatives[static_cast<size_t>(j)]);
    }
  }
  return result;
}

}  // namespace vx

namespace {

// --- The direct reader: the buffer's XML read in one walk -------------------

// One element of a field or an alternative as the general path reads it.
struct ValueElement {
  std::vector<vx::XmlNode::Attribute> attributes;
  std::u16string text;  // the parameter's value as text

  AttributeFinder finder() const {
    return [this](std::u16string_view name) -> const std::u16string* {
      for (const vx::XmlNode::Attribute& a : attributes)
        if (a.name == name) return &a.value;
      return nullptr;
    };
  }
  const std::u16string* find(std::u16string_view name) const { return finder()(name); }
};

// The element's attributes and value as the config-string reader stores
// them (the text converted through a "Type" attribute and back); none for
// a binary element.
std::optional<ValueElement> value_element(const vx::XmlNode& element) {
  ValueElement e{element.attributes(), {}};
  const std::u16string* type = e.find(u"Type");
  const std::u16string type_text = type ? *type : std::u16string();
  if (UpperCaseCopy(type_text) == u"BINARY") return std::nullopt;
  const uint16_t kind = TvxTypes::GetVarTypeFromStr(UpperCaseCopy(vx::trim_copy(type_text)), varOleStr);
  e.text = TvxTypes::VarToStr(
      TvxTypes::StrToVarExt(TvxTypes::VarToStr(TvxIXMLDocumentTools::GetNodeValue(element)), kind));
  return e;
}

bool has_child_element(const vx::XmlNode& node) {
  for (vx::XmlNode c = node.first_child(); c; c = c.next_sibling())
    if (c.kind() == vx::XmlNodeKind::element) return true;
  return false;
}

// n of an element name "A<n>" (decimal, no leading zero, at most 9 digits).
std::optional<size_t> alternative_number(const std::u16string& name) {
  if (name.size() < 2 || name.size() > 10 || name[0] != u'A' || (name[1] == u'0' && name.size() > 2))
    return std::nullopt;
  size_t n = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(name[i] - u'0');
  }
  return n;
}

struct FieldElement {
  std::u16string name;
  ValueElement value;
  std::unordered_map<size_t, ValueElement> alternatives;  // by n of "A<n>", the first of each
};

// The fields of a buffer in the form the writer makes, read from its
// elements directly with the results of the general path: a format version
// above 1.5 and not compressed, fields named by a name without "/" (in the
// element name or a non-empty "Name"), no two with the same look-up key,
// none binary, each holding nothing but an optional "Alternatives" element
// with "A<n>" elements without children. None for every other buffer
// (unparsable ones included): the general path reads those.
std::optional<TvxMetaData> read_direct(const std::string& buffer) {
  vx::XmlDocument doc;
  std::string error;
  if (!doc.load(buffer, error)) return std::nullopt;
  const vx::XmlNode root = doc.document_element();
  if (!root) return std::nullopt;
  std::u16string text;
  root.attribute(u"FormatVersion", text);
  if (TvxConfigTools::GetConfigFormatVersion(text) <= vxFV_15) return std::nullopt;
  if (root.attribute(u"Compressed", text) && text != u"false") return std::nullopt;

  std::vector<FieldElement> fields;
  std::unordered_set<std::u16string> keys;
  int64_t elements = 0;  // the general path's parameter count
  for (vx::XmlNode child = root.first_child(); child; child = child.next_sibling()) {
    if (child.kind() != vx::XmlNodeKind::element) continue;
    std::optional<ValueElement> value = value_element(child);
    if (!value) return std::nullopt;
    const std::u16string* name_attribute = value->find(u"Name");
    if (name_attribute && name_attribute->empty()) return std::nullopt;
    std::u16string name = name_attribute ? *name_attribute : child.name();
    if (name.find(u'/') != std::u16string::npos || TvxConfigTools::PrepareParamName(name) != name ||
        !keys.insert(TvxConfigTools::GetParamKey(name)).second)
      return std::nullopt;
    FieldElement& field = fields.emplace_back(FieldElement{std::move(name), std::move(*value), {}});
    ++elements;

    bool alternatives_seen = false;
    for (vx::XmlNode list = child.first_child(); list; list = list.next_sibling()) {
      if (list.kind() != vx::XmlNodeKind::element) continue;
      if (alternatives_seen || list.name() != u"Alternatives" || list.has_attribute(u"Name") ||
          list.has_attribute(u"Type"))
        return std::nullopt;
      alternatives_seen = true;
      ++elements;
      for (vx::XmlNode a = list.first_child(); a; a = a.next_sibling()) {
        if (a.kind() != vx::XmlNodeKind::element) continue;
        const std::optional<size_t> n = alternative_number(a.name());
        if (!n || a.has_attribute(u"Name") || has_child_element(a)) return std::nullopt;
        std::optional<ValueElement> alternative = value_element(a);
        if (!alternative) return std::nullopt;
        field.alternatives.try_emplace(*n, std::move(*alternative));
        ++elements;
      }
    }
  }

  TvxMetaData result(fields.size());
  int64_t alternatives_left = elements;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldElement& element = fields[i];
    const AttributeFinder attributes = element.value.finder();
    TvxMetaField& field = result[i];
    field.IntField = element.name;
    field.ExtField = attribute_text(attributes, u"ExternalId", element.name);
    read_value(element.value.text, attributes, field);
    const int64_t count =
        std::min<int64_t>(whole_number(attribute_text(attributes, u"Alternatives", u"0")), alternatives_left);
    if (count <= 0) continue;
    alternatives_left -= count;
    field.Alternatives.resize(static_cast<size_t>(count));
    for (const auto& [n, alternative] : element.alternatives)
      if (static_cast<int64_t>(n) < count)
        read_value(alternative.text, alternative.finder(), field.Alternatives[n]);
  }
  return result;
}

// --- The direct writer: the XML built without the parameter list ----------

// The confidence as FloatToStr writes it; whole numbers up to 100 (the
// usual ones) without the formatter.
std::u16string confidence_text(double confidence) {
  if (confidence >= 0 && confidence <= 100 && confidence == std::floor(confidence) && !std::signbit(confidence))
    return vx::ansi_to_utf16(std::to_string(static_cast<int>(confidence)));
  return FloatToStr(confidence, *DefaultFormatSettings());
}

std::u16string prepared(const std::u16string& text) { return TvxXMLTools::PrepareString(text, false, false); }

// The attributes add_value_attributes gives, as the writer of the list
// sets them.
void set_value_attributes(vx::XmlNode& e, uint16_t var_type, double confidence, int32_t page, const TRelRect& zone) {
  e.set_attribute(u"DataType", prepared(TvxTypes::GetVarTypeStr(var_type)));
  e.set_attribute(u"Confidence", prepared(confidence_text(confidence)));
  if (page > 0) e.set_variant_attribute(u"Page", Variant(page));
  if (!TvxTypes::IsRectEmpty(zone)) e.set_attribute(u"Zone", prepared(vx::ansi_to_utf16(RelRectToStr(zone))));
}

// The text of the general path, made with the same calls on the XML
// document in the same order. None when a field name is a path or two
// fields share an element name (the list's writer puts alternatives into
// the first element of a name): the general path writes those.
std::optional<std::string> write_direct(const TvxMetaData& MetaData) {
  vx::XmlDocument doc;
  doc.set_declaration(u"1.0", u"UTF-8");
  vx::XmlNode root = doc.node().append_element(u"vxMetaData");
  root.set_attribute(u"FormatVersion", u"2.0");
  root.set_attribute(u"Compressed", u"false");
  root.set_attribute(u"Encoding", u"none");
  std::unordered_set<std::u16string> element_names;
  for (const TvxMetaField& field : MetaData) {
    const std::u16string name = TvxConfigTools::PrepareParamName(field.IntField);
    if (name.find(u'/') != std::u16string::npos) return std::nullopt;
    if (name.empty()) continue;  // no key: the list takes no parameter
    const std::u16string element_name = TvxConfigTools::GetElementName(name);
    if (!element_names.insert(element_name).second) return std::nullopt;
    vx::XmlNode e = root.append_element(element_name);
    if (element_name != name) e.set_attribute(u"Name", name);
    e.set_text(prepared(TvxTypes::VarIsInitial(field.VarValue) ? field.Value : TvxTypes::VarToStrExt(field.VarValue)));
    if (field.ExtField != field.IntField) e.set_attribute(u"ExternalId", prepared(field.ExtField));
    set_value_attributes(e, field.VarType, field.Confidence, field.Page, field.Zone);
    if (field.Alternatives.empty()) continue;
    e.set_variant_attribute(u"Alternatives", Variant(static_cast<int32_t>(field.Alternatives.size())));
    vx::XmlNode list = e.append_element(u"Alternatives");
    for (size_t j = 0; j < field.Alternatives.size(); ++j) {
      const TvxAlternativeValue& alternative = field.Alternatives[j];
      vx::XmlNode a = list.append_element(u"A" + vx::ansi_to_utf16(std::to_string(j)));
      a.set_text(prepared(TvxTypes::VarToStrExt(alternative.VarValue)));
      set_value_attributes(a, alternative.VarType, alternative.Confidence, alternative.Page, alternative.Zone);
    }
  }
  return doc.save_utf8();
}

}  // namespace

std::string MetaDataToXML(const TvxMetaData& MetaData) {
  // Whatever the direct writer does not take, or fails on, the general
  // path writes (and reports) as it always did.
  try {
    if (std::optional<std::string> text = write_direct(MetaData)) return std::move(*text);
  } catch (...) {
    // The general path below writes the same fields and raises with the reason.
  }
  return vx::metadata_to_config_string(MetaData);
}

TvxMetaData MetaDataFromXML(const std::string& Buffer) {
  if (vx::trim_view(Buffer).empty()) return {};
  // Whatever the direct reader does not take, or fails on, the general
  // path reads (and reports) as it always did.
  try {
    if (std::optional<TvxMetaData> fields = read_direct(Buffer)) return std::move(*fields);
  } catch (...) {
    // The general path below reads the same buffer and raises with the reason.
  }
  return vx::metadata_from_config_string(Buffer);
}
