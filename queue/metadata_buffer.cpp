#include "queue/metadata_buffer.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

#include "foundation/vx_conversion.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/format_settings.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/zone_text.h"
#include "runtime/config_tools.h"

namespace {

// Type, confidence, page and zone of a field or an alternative.
void add_value_attributes(TvxConfigTools& tools, int32_t id, uint16_t var_type, double confidence, int32_t page,
                          const TRelRect& zone) {
  tools.AddAttribute(id, u"DataType", Variant(TvxTypes::GetVarTypeStr(var_type)));
  tools.AddAttribute(id, u"Confidence", Variant(FloatToStr(confidence, *DefaultFormatSettings())));
  if (page > 0) tools.AddAttribute(id, u"Page", Variant(page));
  if (!TvxTypes::IsRectEmpty(zone)) tools.AddAttribute(id, u"Zone", Variant(vx::ansi_to_utf16(RelRectToStr(zone))));
}

std::u16string attribute_text(TvxConfigTools& tools, int32_t id, const std::u16string& name,
                              const std::u16string& missing) {
  return TvxTypes::VarToStr(tools.GetAttribute(id, name, Variant(missing), true));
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

// Value, type, confidence, page and zone of the parameter in slot id.
template <typename Target>
void read_value(TvxConfigTools& tools, int32_t id, Target& target) {
  target.Value = TvxTypes::VarToStr(tools.ConfigList[static_cast<size_t>(id)].Value);
  target.VarType = TvxTypes::GetVarTypeFromStr(attribute_text(tools, id, u"DataType", u""), varOleStr);
  target.VarValue = TvxTypes::StrToVarExt(target.Value, target.VarType);
  const Variant confidence = tools.GetAttribute(id, u"Confidence", Variant(), true);
  target.Confidence = confidence.is_empty() ? 100 : TvxConversion::StrToReal(TvxTypes::VarToStr(confidence), false, 0);
  if (target.Confidence >= 100) target.Confidence = 100;
  target.Page = whole_number(attribute_text(tools, id, u"Page", u"0"));
  target.Zone = StrToRelRect(vx::utf16_to_ansi(attribute_text(tools, id, u"Zone", u"0,0,0,0")));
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

std::string MetaDataToXML(const TvxMetaData& MetaData) {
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

TvxMetaData MetaDataFromXML(const std::string& Buffer) {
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
    field.ExtField = attribute_text(tools, id, u"ExternalId", names[i]);
    read_value(tools, id, field);
    const int64_t count =
        std::min<int64_t>(whole_number(attribute_text(tools, id, u"Alternatives", u"0")), alternatives_left);
    if (count <= 0) continue;
    alternatives_left -= count;
    field.Alternatives.resize(static_cast<size_t>(count));
    for (int64_t j = 0; j < count; ++j) {
      const std::u16string path = names[i] + u"/Alternatives/A" + vx::ansi_to_utf16(std::to_string(j));
      const int32_t alt = nth_slot(slots, TvxConfigTools::GetParamKey(path), 0);
      if (alt >= 0) read_value(tools, alt, field.Alternatives[static_cast<size_t>(j)]);
    }
  }
  return result;
}
