// TvxConfigTools: the parameter list of a config string and its XML text
// form, the system's carrier of structured settings and of the messages
// between its programs (queue metadata, status, log and job answers, node
// properties, the XML mail, remote queries).
//
// Parameters have names that may be paths ("a/b"); look-ups compare a key
// (the upper-cased element form of the name), so they ignore case, blanks at
// either end, one leading "/" and empty segments, and treat " ", ":" and
// "_" alike. List operations report failure through their result only; the
// writer raises (and keeps the text in Message), the reader returns false
// with Message set. Config strings arriving from peers are parsed with the
// limits of platform/xml (no DTD, no entity expansion, no network, size and
// depth caps). The change-protection salt comes from the key ring.
//
// One object per user and thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/object.h"
#include "platform/classes/string_list.h"
#include "runtime/config_records.h"

namespace vx {
class XmlNode;
}

class TvxConfigTools : public TObject {
 public:
  TvxConfigList ConfigList;
  std::u16string Message;
  bool AllowMultiParams = true;
  std::u16string RootNodeName;
  std::u16string DefaultNodeName = u"Field";
  bool AllowNameAttribute = false;
  bool ChangeProtection = false;

  // --- The three forms of a name ---
  // Trimmed, one leading "/" removed, trimmed again.
  static std::u16string PrepareParamName(const std::u16string& Param);
  // The name as XML element names: every character that XML does not allow
  // in a name (blanks, ":", "(", "&", "#", "=", ",", unpaired surrogates, ...)
  // becomes "_"; a segment that cannot begin a name (a digit, "-", ".") or
  // begins with (upper-cased) "XML" gets "_" in front; empty segments of a
  // path are dropped.
  static std::u16string GetElementName(const std::u16string& Param);
  // The look-up key: the upper-cased element name.
  static std::u16string GetParamKey(const std::u16string& Param);
  // The segments of the normalised name, empty ones dropped.
  static std::vector<std::u16string> SplitParamPath(const std::u16string& Param);
  // The first inactive slot; the list doubles (100 slots when empty) when
  // there is none.
  static int32_t GetFreeConfigPart(TvxConfigList& CfgList);
  // Cuts the list after its last active slot (a list without one keeps its
  // length).
  static void TrimConfigList(TvxConfigList& CfgList);

  // --- The list ---
  // "/" and each non-empty element normalised; with Prepare the whole path
  // normalised again.
  std::u16string GetPathString(const std::vector<std::u16string>& Param, bool Prepare);
  bool ClearConfig();
  bool InitList(TvxConfigList& CfgList, int32_t ItemCount);
  bool InitList(int32_t ItemCount);
  bool ConfigParamExists(const std::u16string& Param);
  bool ConfigParamExists(const std::vector<std::u16string>& Param);
  // The first inactive slot with an empty name, else -1.
  int32_t GetEmptyConfigParam();
  // The first parameter's value; the empty text when there is none.
  Variant GetConfigParam(const std::u16string& Param);
  // The first parameter's value; a value whose text is empty gives Default
  // when Default is a number, date or Boolean, else the stored value.
  Variant GetConfigParam(const std::u16string& Param, const Variant& Default);
  Variant GetConfigParam(TvxConfigList& CfgList, const std::u16string& Param, const Variant& Default);
  Variant GetConfigParam(TvxConfigList& CfgList, const std::vector<std::u16string>& Param, const Variant& Default);
  Variant GetConfigParam(const std::vector<std::u16string>& Param, const Variant& Default);
  int32_t GetConfigParamListId(const std::u16string& Param);
  // Frees the first parameter of the key, every one with AllowMultiParams.
  bool DeleteConfigParam(const std::u16string& Param);
  bool DeleteConfigParam(const std::vector<std::u16string>& Param);
  // The slot index, -1 for an empty key. Without AllowMultiParams, or with
  // Replace, an existing parameter of the key is overwritten (its attributes
  // stay).
  int32_t AddConfigParam(const std::u16string& Param, const Variant& Value, bool Binary, bool Replace);
  int32_t AddConfigParam(const std::vector<std::u16string>& Param, const Variant& Value, bool Binary, bool Replace);
  // Always a new slot of CfgList.
  int32_t AddConfigParam(TvxConfigList& CfgList, const std::u16string& Param, const Variant& Value, bool Binary);
  // The whole file (ANSI name) as a binary parameter; false when it cannot be
  // read.
  bool AddBlobConfigParam(const std::u16string& Param, const std::string& FileName);
  // False for "Type" (any case), for "Name" (any case) unless
  // AllowNameAttribute, and for a bad index; an attribute already there
  // keeps its first value.
  bool AddAttribute(TvxConfigList& CfgList, int32_t ConfigId, std::u16string& Attribute, Variant& Value);
  bool AddAttribute(int32_t ConfigId, const std::u16string& Attribute, const Variant& Value);
  Variant GetAttribute(int32_t ConfigId, const std::u16string& Attribute, const Variant& Default,
                       bool AcceptEmptyAttributeValue);
  Variant GetAttribute(const std::u16string& Param, const std::u16string& Attribute, const Variant& Default,
                       bool AcceptEmptyAttributeValue);
  // The number of active slots.
  int32_t GetListSize();
  // Copies the branch Path (Path itself and everything below it) into
  // CfgList, the names relative to Path unless KeepOrgPath.
  bool GetConfigList(const std::u16string& Path, TvxConfigList& CfgList, bool KeepOrgPath);
  bool GetConfigList(const std::vector<std::u16string>& Path, TvxConfigList& CfgList, bool KeepOrgPath);
  // The names one level below Path, sorted and without duplicates (with
  // GetFullPath each with Path and "/" in front).
  bool GetNodeElements(const std::u16string& Path, TStringList& List, bool GetFullPath);
  bool GetNodeElements(const std::vector<std::u16string>& Path, TStringList& List);
  std::unique_ptr<TStringList> GetNodeElements(const std::vector<std::u16string>& Path);
  // The names one level below Path in document order, one per element the
  // writer makes there (or the reader found): a parameter directly below
  // Path adds its name each time, a deeper one adds its name below Path
  // only when that name is not listed yet (its element goes into the first
  // element of that name). Duplicates are kept.
  std::vector<std::u16string> node_elements_in_order(const std::u16string& Path) const;

  // --- The XML text form (config_tools_xml.cpp) ---
  // "1.0" ... "1.8", "2.0", "2.1"; vxFV_Unknown for any other text.
  static TvxCfgFormatVersion GetConfigFormatVersion(const std::u16string& FStr);
  // The config string (UTF-8 XML) of the list; raises on failure with the
  // text kept in Message.
  std::string BuiltConfigString(TvxConfigList& CfgList, const std::u16string& ConfigType, bool Compress,
                                bool Enhanced, bool NodeNameByAttrib);
  std::string BuiltConfigString(const std::u16string& ConfigType, bool Compress, bool Enhanced,
                                bool NodeNameByAttrib);
  // Reads a config string into CfgList and its root name into Root; false
  // with Message set on failure (raised as well with RaiseExceptions).
  bool ParseConfigString(TvxConfigList& CfgList, std::string& Config, std::u16string& Root, bool RaiseExceptions);
  bool ParseConfigString(std::string& Config, std::u16string& Root, bool RaiseExceptions);
  bool ParseConfigString(std::string& Config);
  // The file forms of ConfigList.
  bool SaveConfig(const std::u16string& FileName, const std::u16string& ConfigType, bool Compress, bool Enhanced);
  bool LoadConfig(const std::u16string& FileName);

 private:
  // The change-protection hash of a list.
  static std::string config_hash(const TvxConfigList& CfgList);
  // Fills slots from next_free on (every slot before it is taken).
  void parse_config_nodes(TvxConfigList& CfgList, size_t& next_free, const vx::XmlNode& element,
                          const std::u16string& path, TvxCfgFormatVersion version, bool compressed);
};
