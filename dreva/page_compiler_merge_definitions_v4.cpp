// Loading merge definitions from the configuration store.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "config/vx_config_manager.h"
#include "dreva/page_compiler_merge_definitions.h"
#include "dreva/page_compiler_node.h"
#include "dreva/vx_string_tools.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/case_fold.h"

namespace {

using vx::dreva::kCompilerRoot;

// A stored member name; a text that names no member gives the member of
// ordinal 0, so the model never holds a value outside its enumeration.
template <class T>
T member_or_first(const std::u16string& name) {
  // The range check is what catches unknown names: for TvxProcessPriority with its five members,
  // ordinals 0 to 4 pass and a larger value becomes vxPP_Highest.
  const T value = TvxTypes::StrToEnum<T>(name, u"");
  return static_cast<size_t>(value) < vx::enum_member_count<T>() ? value : T{};
}

// A stored set of member names ("[a, b]" or "a,b"); anything unreadable is the empty set.
template <class E>
vx::enum_set<E> set_of(const Variant& value) {
  vx::enum_set<E> set;
  TvxTypes::StringToSet(set, value.to_ansi_string());
  return set;
}

// One stored definition, read from the properties of its node.
class StoredDefinition {
 public:
  // Holds references only, so the store and the properties must outlive this object.
  StoredDefinition(TvxConfigManager& store, TProperties& properties) : store_(store), properties_(properties) {}

  // The fallback decides what a property missing from the node means, so the defaults of a stored
  // definition are set by the callers.
  Variant value(const char16_t* name, const Variant& fallback) {
    return store_.GetPropertyValueByName(name, fallback, properties_, false);
  }
  std::u16string text(const char16_t* name) { return value(name, Variant(u"")).to_string(); }
  // One entry per line.
  std::vector<std::u16string> lines(const char16_t* name) { return TvxStringTools::V4ListToConstArray(text(name)); }

 private:
  TvxConfigManager& store_;
  TProperties& properties_;
};

// The views borrow the characters of texts, so those strings must stay alive and unchanged while
// the result is in use.
std::vector<std::u16string_view> views_of(const std::vector<std::u16string>& texts) {
  return std::vector<std::u16string_view>(texts.begin(), texts.end());
}

}  // namespace

// Each load starts with an empty visited list, so loading the same definition twice is not taken
// for a loop.
void TvxPageCompilerMergeDefinitions::LoadFromV4(const std::u16string& Definition) {
  std::vector<std::u16string> visited;
  load_definition(Definition, visited);
}

// Works depth first: it checks this definition, loads its parent, then appends its own children.
// Missing definitions and loops are found on the way up the parent chain, before the list is
// touched. A failure while reading children comes later and leaves in place what was added by
// then.
void TvxPageCompilerMergeDefinitions::load_definition(const std::u16string& name,
                                                      std::vector<std::u16string>& visited) {
  if (name.empty()) return;
  const std::u16string node = kCompilerRoot + name;
  TvxConfigManager store(false, u"", u"vx_configuration");
  if (!store.NodeExists(node, false)) throw Exception(u"compiler definition " + name + u" does not exists in V4");

  // Only vxDM_New is tested for below, so any other value, including one from an unknown name,
  // extends the list.
  TvxDefinitionMode mode = TvxTypes::StrToEnum<TvxDefinitionMode>(
      store.GetConfigValue(node, u"Mode", Variant(u""), false).to_string(), u"");
  const std::u16string parent = store.GetConfigValue(node, u"Parent", Variant(u""), false).to_string();
  if (!parent.empty()) {
    // With a parent loaded first, clearing afterwards would throw away the inherited definitions,
    // so the parent's mode decides instead.
    if (mode == vxDM_New) mode = vxDM_Extend;
    // Upper-cased so that names differing only in case count as the same. For A with parent B and
    // B with parent A, visited grows to A, B and the second A raises.
    const std::u16string key = vx::upper_copy(name);
    if (std::find(visited.begin(), visited.end(), key) != visited.end())
      throw Exception("merge definition exception - infinite loop in nesting");
    visited.push_back(key);
    load_definition(parent, visited);
  }
  // Must come after the parent's load and before the children are added; it drops the built-ins
  // and anything loaded into the list earlier.
  if (mode == vxDM_New) Clear();

  TConfigNodes children;
  if (!store.GetChildNodes(node + u"/Merge", children, true))
    throw Exception("unable to load merge definitions from V4");
  for (const TConfigNode& child : children) {
    // Fresh for each child, so no value carries over from the previous one.
    TProperties properties;
    if (!store.GetNodeProperties(child.Key, properties, true, false, true, u"", "", false, false, false))
      throw Exception(u"unable to load merge definition " + child.Name + u" from V4");
    StoredDefinition stored(store, properties);
    if (!stored.value(u"Active", Variant(true)).to_bool()) continue;
    // Named variables keep the strings alive for the views handed to AddDefinition.
    const std::vector<std::u16string> validation = stored.lines(u"ValidationRegEx");
    const std::vector<std::u16string> exclusion = stored.lines(u"ExclusionRegEx");
    const std::vector<std::u16string> key_words = stored.lines(u"KeyWords");
    // The fallbacks are passed explicitly and so replace the constructor's values: a child without
    // KeyWordAccurracy gets 0, not 80, and one without MaxLength gets 99.
    AddDefinition(child.Name, member_or_first<TvxProcessPriority>(stored.text(u"ProcessPriority")),
                  set_of<TvxElementAttribute>(stored.value(u"AttributeRequirements", Variant(u""))),
                  set_of<TvxElementAttribute>(stored.value(u"FinalAttributeRequirements", Variant(u""))),
                  set_of<TvxMergeCondition>(stored.value(u"MergeConditions", Variant(u""))),
                  set_of<TvxMergeModifier>(stored.value(u"MergeModifiers", Variant(u""))),
                  member_or_first<TvxElementSubDataType>(stored.text(u"DataType")), views_of(validation),
                  views_of(exclusion), views_of(key_words),
                  set_of<TvxRelativePosition>(stored.value(u"KeyWordPositions", Variant(u""))),
                  stored.value(u"KeyWordAccurracy", Variant(0.0)).to_double(),
                  stored.value(u"AutoKeyWords", Variant(false)).to_bool(),
                  stored.value(u"MaxDistanceFactor", Variant(1.0)).to_double(),
                  stored.value(u"MinLength", Variant(int32_t{0})).to_int32(),
                  stored.value(u"MaxLength", Variant(int32_t{99})).to_int32(),
                  set_of<TvxPageAreaItem>(stored.value(u"PageArea", Variant(u""))), stored.text(u"UserDataType"),
                  stored.text(u"Script"), stored.text(u"Description"));
  }
}
