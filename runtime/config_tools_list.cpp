// TvxConfigTools: names, slots and the list operations.
#include <unordered_set>

#include "foundation/case_copy.h"
#include "platform/text/trim.h"
#include "foundation/vx_files.h"
#include "foundation/vx_types.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"

namespace {

bool is_default_kept_kind(uint16_t code) {
  // Selects the kinds of Default that replace a stored value whose text is empty. GetConfigParam
  // asks this with the type code of the dereferenced Default; a kind not listed here, such as
  // text, leaves the stored empty value as the result.
  switch (code) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varDate:
    case varBoolean: case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

bool is_empty_text(const Variant& v) { return v.is_empty() || TvxTypes::VarToStr(v).empty(); }

// The characters of XML 1.0 names (NameStartChar, NameChar) among the code
// units of the basic plane; ":" is left out, since it separates a prefix.
// A surrogate pair of planes 1 to 14 is a name character too.
bool is_name_start_unit(char16_t c) {
  // Surrogates (0xD800 to 0xDFFF) lie outside every range here, so a character beyond the basic
  // plane has to be recognised as a pair before its units are tested one by one.
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD);
}

bool is_name_unit(char16_t c) {
  return is_name_start_unit(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

bool is_plane_1_to_14_pair(const std::u16string& s, size_t i) {
  // The high unit stops at 0xDB7F because 0xDB80 begins plane 15. A high surrogate at the end of
  // the text counts as unpaired.
  return s[i] >= 0xD800 && s[i] <= 0xDB7F && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
}

// Every unit that is no name character becomes "_"; "/" stays, it
// separates the segments of a path.
void replace_non_name_units(std::u16string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (is_plane_1_to_14_pair(s, i))
      ++i;
    else if (s[i] != u'/' && !is_name_unit(s[i]))
      s[i] = u'_';
  }
}

// A segment (of name characters) as an element name: "_" before a unit
// that cannot begin a name, then "_" before a leading "XML" (any case).
std::u16string element_segment(std::u16string s) {
  // The order matters: "7xml" becomes "_7xml" here and no longer begins with "XML", so it gets one
  // "_"; "xmlData" passes this test and gets its "_" from the next.
  if (!s.empty() && !is_name_start_unit(s[0]) && !is_plane_1_to_14_pair(s, 0)) s.insert(0, 1, u'_');
  if (UpperCaseCopy(s.substr(0, 3)) == u"XML") s.insert(0, 1, u'_');
  return s;
}

std::vector<std::u16string> split_segments(const std::u16string& text) {
  std::vector<std::u16string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t slash = text.find(u'/', start);
    if (slash == std::u16string::npos) slash = text.size();
    if (slash > start) out.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// The slot taken for a branch: everything when `path` is empty, the key
// itself, or a key below it.
bool in_branch(const TvxConfigPart& part, const std::u16string& norm, const std::u16string& key) {
  if (norm.empty() || part.SORTL == key) return true;
  // The size test keeps the index in range and the "/" test keeps neighbours out: with the key
  // "A", "A/Y/Z" has "/" at index 1 and belongs to the branch, while "AB/Q" has "B" there and does
  // not.
  return part.SORTL.size() > key.size() && part.SORTL.compare(0, key.size(), key) == 0 && part.SORTL[key.size()] == u'/';
}

std::u16string after_path(const std::u16string& param, const std::u16string& norm) {
  if (norm.empty()) return param;
  // Cuts by length, not by comparing text, so the rest keeps its stored spelling: norm "A" gives
  // cut 2, and "A/y/z" leaves "y/z". The parameter "A" itself has only 1 unit and leaves an empty
  // name.
  size_t cut = norm.size() + 1;
  return cut < param.size() ? param.substr(cut) : std::u16string();
}

// Resets the whole slot, not just Active. fill_part leaves attributes alone, so old ones would
// otherwise pass to the next parameter put here, and GetEmptyConfigParam looks for the cleared
// name.
void free_slot(TvxConfigPart& part) { part = TvxConfigPart(); }

// Makes the slot the parameter; its attributes stay.
void fill_part(TvxConfigPart& part, const std::u16string& param, const std::u16string& key, const Variant& value,
               bool binary) {
  part.Active = true;
  part.Param = TvxConfigTools::PrepareParamName(param);
  part.SORTL = key;
  part.Value = value;
  part.Binary = binary;
}

}  // namespace

std::u16string TvxConfigTools::PrepareParamName(const std::u16string& Param) {
  std::u16string s = vx::trim_copy(Param);
  // The first trim brings a "/" behind blanks to the front, the second removes blanks that stood
  // after it: " / a" becomes "a". Only one "/" goes, so "//a" keeps the other.
  if (!s.empty() && s[0] == u'/') s.erase(0, 1);
  return vx::trim_copy(s);
}

std::u16string TvxConfigTools::GetElementName(const std::u16string& Param) {
  std::u16string s = PrepareParamName(Param);
  replace_non_name_units(s);
  if (s.empty()) return s;
  if (s.find(u'/') == std::u16string::npos) return element_segment(s);
  std::u16string out;
  // Replacing came before splitting, so a blank segment survives as "_" while an empty one
  // vanishes: "a:b/ /7//xmlC" is "a_b/_/7//xmlC" at this point and comes out as "a_b/_/_7/_xmlC".
  // A name made of slashes alone yields no segment and thus an empty result, which AddConfigParam
  // refuses.
  for (const std::u16string& segment : split_segments(s)) {
    if (!out.empty()) out += u'/';
    out += element_segment(segment);
  }
  return out;
}

std::u16string TvxConfigTools::GetParamKey(const std::u16string& Param) { return UpperCaseCopy(GetElementName(Param)); }

std::vector<std::u16string> TvxConfigTools::SplitParamPath(const std::u16string& Param) {
  return split_segments(PrepareParamName(Param));
}

int32_t TvxConfigTools::GetFreeConfigPart(TvxConfigList& CfgList) {
  while (true) {
    for (size_t i = 0; i < CfgList.size(); ++i)
      if (!CfgList[i].Active) return static_cast<int32_t>(i);
    // New slots are inactive, so the next pass returns the first of them: a full list of 100 grows
    // to 200 and gives 100. Growth may move the slots, so a reference into the list taken before
    // this call must not be used after it; the callers here keep the index and subscript again.
    CfgList.resize(CfgList.empty() ? 100 : CfgList.size() * 2);
  }
}

void TvxConfigTools::TrimConfigList(TvxConfigList& CfgList) {
  for (size_t i = CfgList.size(); i > 0; --i) {
    // Inactive slots below the last active one stay, so the indexes of active slots do not change.
    if (CfgList[i - 1].Active) {
      CfgList.resize(i);
      return;
    }
  }
}

std::u16string TvxConfigTools::GetPathString(const std::vector<std::u16string>& Param, bool Prepare) {
  std::u16string path;
  // The test sees the raw element: a blank one passes, normalises to nothing and still adds its
  // "/". Look-ups are not affected, as GetElementName drops empty segments.
  for (const std::u16string& element : Param)
    if (!element.empty()) path += u"/" + PrepareParamName(element);
  return Prepare ? PrepareParamName(path) : path;
}

bool TvxConfigTools::ClearConfig() {
  ConfigList.clear();
  return true;
}

bool TvxConfigTools::InitList(TvxConfigList& CfgList, int32_t ItemCount) {
  CfgList.resize(static_cast<size_t>(std::max(ItemCount, 0)));
  return true;
}

bool TvxConfigTools::InitList(int32_t ItemCount) { return InitList(ConfigList, ItemCount); }

bool TvxConfigTools::ConfigParamExists(const std::u16string& Param) { return GetConfigParamListId(Param) >= 0; }

bool TvxConfigTools::ConfigParamExists(const std::vector<std::u16string>& Param) {
  return ConfigParamExists(GetPathString(Param, true));
}

int32_t TvxConfigTools::GetEmptyConfigParam() {
  for (size_t i = 0; i < ConfigList.size(); ++i)
    if (!ConfigList[i].Active && ConfigList[i].Param.empty()) return static_cast<int32_t>(i);
  return -1;
}

int32_t TvxConfigTools::GetConfigParamListId(const std::u16string& Param) {
  const std::u16string key = GetParamKey(Param);
  // With several parameters of one key the lowest index wins. That need not be the one added
  // first, because a new parameter takes the first free slot, which may lie before older ones.
  for (size_t i = 0; i < ConfigList.size(); ++i)
    if (ConfigList[i].Active && ConfigList[i].SORTL == key) return static_cast<int32_t>(i);
  return -1;
}

Variant TvxConfigTools::GetConfigParam(const std::u16string& Param) {
  int32_t id = GetConfigParamListId(Param);
  return id < 0 ? Variant(std::u16string()) : ConfigList[static_cast<size_t>(id)].Value;
}

Variant TvxConfigTools::GetConfigParam(TvxConfigList& CfgList, const std::u16string& Param, const Variant& Default) {
  const std::u16string key = GetParamKey(Param);
  for (const TvxConfigPart& part : CfgList) {
    if (!part.Active || part.SORTL != key) continue;
    if (!is_empty_text(part.Value)) return part.Value;
    // The first match decides: later duplicates are not tried even when its value is empty. A
    // stored empty text gives 5 with the Default 5, but stays empty with the Default "dflt".
    return is_default_kept_kind(Default.deref().VarType()) ? Default : part.Value;
  }
  return Default;
}

Variant TvxConfigTools::GetConfigParam(const std::u16string& Param, const Variant& Default) {
  return GetConfigParam(ConfigList, Param, Default);
}

Variant TvxConfigTools::GetConfigParam(TvxConfigList& CfgList, const std::vector<std::u16string>& Param,
                                       const Variant& Default) {
  return GetConfigParam(CfgList, GetPathString(Param, false), Default);
}

Variant TvxConfigTools::GetConfigParam(const std::vector<std::u16string>& Param, const Variant& Default) {
  return GetConfigParam(ConfigList, GetPathString(Param, false), Default);
}

bool TvxConfigTools::DeleteConfigParam(const std::u16string& Param) {
  bool removed = false;
  while (true) {
    // Each pass searches again from slot 0; the loop ends because free_slot makes the slot
    // inactive, which hides it from the next search.
    int32_t id = GetConfigParamListId(Param);
    if (id < 0) break;
    free_slot(ConfigList[static_cast<size_t>(id)]);
    removed = true;
    if (!AllowMultiParams) break;
  }
  return removed;
}

bool TvxConfigTools::DeleteConfigParam(const std::vector<std::u16string>& Param) {
  return DeleteConfigParam(GetPathString(Param, true));
}

int32_t TvxConfigTools::AddConfigParam(const std::u16string& Param, const Variant& Value, bool Binary, bool Replace) {
  const std::u16string key = GetParamKey(Param);
  if (key.empty()) return -1;
  int32_t id = -1;
  // Without this search id stays -1 and the parameter gets a free slot. Replace overwrites just
  // the first match; further parameters of the key keep their values.
  if (!AllowMultiParams || Replace) id = GetConfigParamListId(Param);
  if (id < 0) id = GetFreeConfigPart(ConfigList);
  fill_part(ConfigList[static_cast<size_t>(id)], Param, key, Value, Binary);
  return id;
}

int32_t TvxConfigTools::AddConfigParam(const std::vector<std::u16string>& Param, const Variant& Value, bool Binary,
                                       bool Replace) {
  return AddConfigParam(GetPathString(Param, false), Value, Binary, Replace);
}

int32_t TvxConfigTools::AddConfigParam(TvxConfigList& CfgList, const std::u16string& Param, const Variant& Value,
                                       bool Binary) {
  const std::u16string key = GetParamKey(Param);
  if (key.empty()) return -1;
  int32_t id = GetFreeConfigPart(CfgList);
  fill_part(CfgList[static_cast<size_t>(id)], Param, key, Value, Binary);
  return id;
}

bool TvxConfigTools::AddBlobConfigParam(const std::u16string& Param, const std::string& FileName) {
  const std::u16string name = PrepareParamName(Param);
  if (name.empty()) return false;
  std::string bytes;
  // The file is read before a slot is taken, so a failed read leaves the list unchanged.
  if (!TvxFiles::LoadFileToString(vx::ansi_to_utf16(FileName), bytes)) return false;
  int32_t id = GetFreeConfigPart(ConfigList);
  TvxConfigPart& part = ConfigList[static_cast<size_t>(id)];
  part.Active = true;
  part.Param = name;
  part.SORTL = GetParamKey(name);
  part.Value = Variant(std::move(bytes));
  part.Binary = true;
  return true;
}

bool TvxConfigTools::AddAttribute(TvxConfigList& CfgList, int32_t ConfigId, std::u16string& Attribute,
                                  Variant& Value) {
  // Only the reserved names are compared without case. Stored attributes compare exactly, so
  // "Unit" and "unit" are two attributes.
  const std::u16string upper = UpperCaseCopy(Attribute);
  if (upper == u"TYPE" || (upper == u"NAME" && !AllowNameAttribute)) return false;
  if (ConfigId < 0 || static_cast<size_t>(ConfigId) >= CfgList.size()) return false;
  TvxAttributes& attributes = CfgList[static_cast<size_t>(ConfigId)].Attributes;
  for (const TvxAttribute& a : attributes)
    if (a.Name == Attribute) return true;
  attributes.push_back({Attribute, Value});
  return true;
}

bool TvxConfigTools::AddAttribute(int32_t ConfigId, const std::u16string& Attribute, const Variant& Value) {
  std::u16string name = Attribute;
  Variant value = Value;
  return AddAttribute(ConfigList, ConfigId, name, value);
}

Variant TvxConfigTools::GetAttribute(int32_t ConfigId, const std::u16string& Attribute, const Variant& Default,
                                     bool AcceptEmptyAttributeValue) {
  if (ConfigId < 0 || static_cast<size_t>(ConfigId) >= ConfigList.size()) return Default;
  for (const TvxAttribute& a : ConfigList[static_cast<size_t>(ConfigId)].Attributes)
    if (a.Name == Attribute && (AcceptEmptyAttributeValue || !TvxTypes::VarToStr(a.Value).empty())) return a.Value;
  return Default;
}

Variant TvxConfigTools::GetAttribute(const std::u16string& Param, const std::u16string& Attribute,
                                     const Variant& Default, bool AcceptEmptyAttributeValue) {
  return GetAttribute(GetConfigParamListId(Param), Attribute, Default, AcceptEmptyAttributeValue);
}

int32_t TvxConfigTools::GetListSize() {
  int32_t n = 0;
  for (const TvxConfigPart& part : ConfigList) n += part.Active ? 1 : 0;
  return n;
}

bool TvxConfigTools::GetConfigList(const std::u16string& Path, TvxConfigList& CfgList, bool KeepOrgPath) {
  CfgList.clear();
  const std::u16string key = GetParamKey(Path);
  const std::u16string norm = PrepareParamName(Path);
  for (const TvxConfigPart& part : ConfigList) {
    if (!part.Active || !in_branch(part, norm, key)) continue;
    int32_t id = GetFreeConfigPart(CfgList);
    TvxConfigPart& copy = CfgList[static_cast<size_t>(id)];
    copy = part;
    if (!KeepOrgPath && !norm.empty()) {
      copy.Param = after_path(part.Param, norm);
      // The key must follow the shortened name, or look-ups in the copy would fail: "A/y/z" below
      // "A" becomes "y/z" with the key "Y/Z". The parameter of Path itself gets an empty name and
      // key.
      copy.SORTL = GetParamKey(copy.Param);
    }
  }
  // GetFreeConfigPart grew the empty list to 100 slots at once; this cut removes the unused ones
  // behind the copies. Without a match the list was never grown and stays empty.
  TrimConfigList(CfgList);
  return true;
}

bool TvxConfigTools::GetConfigList(const std::vector<std::u16string>& Path, TvxConfigList& CfgList, bool KeepOrgPath) {
  return GetConfigList(GetPathString(Path, false), CfgList, KeepOrgPath);
}

bool TvxConfigTools::GetNodeElements(const std::u16string& Path, TStringList& List, bool GetFullPath) {
  // A TStringList ignores duplicates only while it is sorted, so both settings come before the
  // first Add. Names already in List stay there; a caller that wants a fresh result clears it
  // first.
  List.SetSorted(true);
  List.SetDuplicates(dupIgnore);
  const std::u16string key = GetParamKey(Path);
  const std::u16string norm = PrepareParamName(Path);
  for (const TvxConfigPart& part : ConfigList) {
    if (!part.Active || !in_branch(part, norm, key)) continue;
    std::u16string segment = after_path(part.Param, norm);
    segment = segment.substr(0, segment.find(u'/'));
    List.Add(GetFullPath ? norm + u"/" + segment : segment);
  }
  return true;
}

bool TvxConfigTools::GetNodeElements(const std::vector<std::u16string>& Path, TStringList& List) {
  return GetNodeElements(GetPathString(Path, true), List, false);
}

std::unique_ptr<TStringList> TvxConfigTools::GetNodeElements(const std::vector<std::u16string>& Path) {
  auto list = std::make_unique<TStringList>();
  GetNodeElements(Path, *list);
  return list;
}

std::vector<std::u16string> TvxConfigTools::node_elements_in_order(const std::u16string& Path) const {
  const std::u16string key = GetParamKey(Path);
  const std::u16string norm = PrepareParamName(Path);
  std::vector<std::u16string> names;
  std::unordered_set<std::u16string> keys;
  for (const TvxConfigPart& part : ConfigList) {
    if (!part.Active || !in_branch(part, norm, key)) continue;
    const std::u16string below = after_path(part.Param, norm);
    if (below.empty()) continue;
    const size_t slash = below.find(u'/');
    const std::u16string name = below.substr(0, slash);
    const std::u16string name_key = GetParamKey(name);
    // The insert runs for each name, so a direct parameter marks its key as seen too. Only a
    // deeper parameter whose first name is already seen is passed over; a direct one stands for an
    // element of its own and is added each time.
    if (!keys.insert(name_key).second && slash != std::u16string::npos) continue;
    names.push_back(name);
  }
  return names;
}
