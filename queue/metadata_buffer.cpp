#include "queue/metadata_buffer.h"

#include <algorithm>
#include <limits>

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

bool zone_is_zero(const TRelRect& zone) {
  return zone.Left == 0 && zone.Top == 0 && zone.Right == 0 && zone.Bottom == 0 && zone.Width == 0 &&
         zone.Height == 0;
}

// Type, confidence, page and zone of a field or an alternative.
void add_value_attributes(TvxConfigTools& tools, int32_t id, uint16_t var_type, double confidence,
                          int32_t page, const TRelRect& zone) {
  tools.AddAttribute(id, u"DataType", Variant(TvxTypes::GetVarTypeStr(var_type)));
  tools.AddAttribute(id, u"Confidence", Variant(FloatToStr(confidence, *DefaultFormatSettings())));
  if (page > 0) tools.AddAttribute(id, u"Page", Variant(page));
  if (!zone_is_zero(zone)) tools.AddAttribute(id, u"Zone", Variant(vx::ansi_to_utf16(RelRectToStr(zone))));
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
  target.Confidence =
      confidence.is_empty() ? 100 : TvxConversion::StrToReal(TvxTypes::VarToStr(confidence), false, 0);
  if (target.Confidence >= 100) target.Confidence = 100;
  target.Page = whole_number(attribute_text(tools, id, u"Page", u"0"));
  target.Zone = StrToRelRect(vx::utf16_to_ansi(attribute_text(tools, id, u"Zone", u"0,0,0,0")));
}

// The slot of the n-th active parameter (from 0) with the key; -1 when
// there are fewer.
int32_t nth_param(const TvxConfigTools& tools, const std::u16string& key, size_t n) {
  for (size_t i = 0; i < tools.ConfigList.size(); ++i) {
    const TvxConfigPart& part = tools.ConfigList[i];
    if (part.Active && part.SORTL == key && n-- == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

std::string MetaDataToXML(const TvxMetaData& MetaData) {
  TvxConfigTools tools;
  for (const TvxMetaField& field : MetaData) {
    const std::u16string text = TvxTypes::VarIsInitial(field.VarValue) ? field.Value
                                                                       : TvxTypes::VarToStrExt(field.VarValue);
    const int32_t id = tools.AddConfigParam(field.IntField, Variant(text), false, false);
    if (id < 0) continue;
    if (field.ExtField != field.IntField) tools.AddAttribute(id, u"ExternalId", Variant(field.ExtField));
    add_value_attributes(tools, id, field.VarType, field.Confidence, field.Page, field.Zone);
    if (!field.Alternatives.empty())
      tools.AddAttribute(id, u"Alternatives", Variant(static_cast<int32_t>(field.Alternatives.size())));
    for (size_t j = 0; j < field.Alternatives.size(); ++j) {
      const TvxAlternativeValue& alternative = field.Alternatives[j];
      const std::u16string path = field.IntField + u"/Alternatives/A" + vx::ansi_to_utf16(std::to_string(j));
      const int32_t alt = tools.AddConfigParam(path, Variant(TvxTypes::VarToStrExt(alternative.VarValue)), false,
                                               false);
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
  result.resize(names.size());
  std::vector<std::pair<std::u16string, size_t>> seen;  // key, how often listed so far
  for (size_t i = 0; i < names.size(); ++i) {
    const std::u16string key = TvxConfigTools::GetParamKey(names[i]);
    auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == key; });
    if (it == seen.end()) it = seen.insert(seen.end(), {key, 0});
    const int32_t id = nth_param(tools, key, it->second++);
    if (id < 0) continue;

    TvxMetaField& field = result[i];
    field.IntField = names[i];
    field.ExtField = attribute_text(tools, id, u"ExternalId", names[i]);
    read_value(tools, id, field);
    const int32_t count = std::min(whole_number(attribute_text(tools, id, u"Alternatives", u"0")),
                                   static_cast<int32_t>(tools.ConfigList.size()));
    if (count <= 0) continue;
    field.Alternatives.resize(static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j) {
      const int32_t alt =
          tools.GetConfigParamListId(names[i] + u"/Alternatives/A" + vx::ansi_to_utf16(std::to_string(j)));
      if (alt >= 0) read_value(tools, alt, field.Alternatives[static_cast<size_t>(j)]);
    }
  }
  return result;
}
