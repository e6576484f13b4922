// LoadScript of TvxScriptManager: the script node, redirects, protected
// texts, includes and resources.
#include "foundation/case_copy.h"
#include "foundation/vx_md5.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/key_ring.h"
#include "runtime/script_tools.h"
#include "scripting/include_order.h"
#include "scripting/script_manager_internal.h"
#include "scripting/vx_script_manager.h"

namespace {

using vx::scripting::property_value;

const std::u16string kScriptsRoot = u"/velmo/Scripts/";
// No closing slash, unlike kScriptsRoot: the visible keys appended to it begin with one.
const std::u16string kResourcesRoot = u"/velmo/Resources";
// Stops a ring of redirects: starting at A, with A and B pointing at each other, A at depth 10 is
// no longer redirected and is loaded itself.
constexpr int32_t kMaxRedirects = 10;

bool starts_with(const std::u16string& text, const std::u16string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The digest that identifies a protected script's password.
TIdType password_digest(const std::string& locked_text) {
  // Takes the text still locked, as stored, since the password is read out of it; the entry keeps
  // the salted digest, not the password.
  const std::string password = TvxScriptTools::GetScriptPassword(locked_text);
  return TIdType(TvxMD5::GetMD5FromString(password + vx::key_ring()->script_password_salt));
}

// The resources of a script as it is loaded: set by name, so that a later
// source replaces the content of an earlier entry of the same name, which
// keeps its position.
class ResourceCollector {
 public:
  ResourceCollector() { items_.reserve(100); }
  void set(const std::u16string& name, const Variant& content, const std::u16string& node) {
    for (TvxScriptResource& item : items_) {
      if (item.Name != name) continue;
      item.Content = content;
      item.Node = node;
      return;
    }
    items_.push_back({name, content, node});
  }
  TvxScriptResources take() { return std::move(items_); }

 private:
  TvxScriptResources items_;
};

std::u16string trim_slashes(std::u16string text) {
  while (!text.empty() && text.front() == u'/') text.erase(0, 1);
  while (!text.empty() && text.back() == u'/') text.pop_back();
  return text;
}

}  // namespace

// Walks the includes depth first and enters each path once. At depth 0 `name` is the script's own
// node, which is not entered, but an include that names the script is: if it lists itself alone,
// order_includes raises for it.
void TvxScriptManager::collect_includes(const std::u16string& name, int depth, const std::u16string& script_node,
                                        std::vector<vx::IncludeTreeEntry>& tree) {
  const std::u16string path = TvxConfigManager::PrepareKey(name);
  // Ends rings as well as repeats: with A and B including each other, the second visit to A
  // returns, because A was entered before its includes were followed.
  for (const vx::IncludeTreeEntry& entry : tree)
    if (entry.path == path) return;
  const std::u16string node = depth == 0 ? script_node : kScriptsRoot + path;
  std::u16string listed;
  store([&] {
    listed = ConfigManager->GetConfigValue(node, u"Includes", Variant(u""), false).to_string();
    return true;
  });
  std::vector<std::u16string> includes;
  // The comma list in 'Includes' takes precedence; the single 'Include' properties are read when
  // it is blank.
  if (vx::trim_key(listed).empty()) {
    TProperties properties;
    if (!store([&] { return ConfigManager->GetNodeSubProperties(node, properties, u"Include", true, true); }))
      throw Exception(u"unable to load includes from " + path);
    for (const TProperty& p : properties) includes.push_back(p.Value.to_string());
  } else {
    size_t start = 0;
    for (;;) {
      // 'a,,b' gives three items; the empty one is dropped below.
      const size_t comma = listed.find(u',', start);
      includes.push_back(listed.substr(start, comma == std::u16string::npos ? comma : comma - start));
      if (comma == std::u16string::npos) break;
      start = comma + 1;
    }
  }
  std::vector<std::u16string> prepared;
  for (const std::u16string& include : includes) {
    // Prepared in the same way as `path`, since order_includes matches the two as plain text.
    std::u16string key = TvxConfigManager::PrepareKey(include);
    if (!key.empty()) prepared.push_back(std::move(key));  // an empty item names no script
  }
  // The script itself is not entered; an include before its own includes.
  if (depth > 0) tree.push_back({path, prepared});
  for (const std::u16string& include : prepared) collect_includes(include, depth + 1, script_node, tree);
}

// With automatic management nested includes are followed and sorted; otherwise just the script's
// own 'Include' properties count, in the order they are read, and a failed read leaves the list
// empty.
TvxIncludes TvxScriptManager::read_includes(const std::u16string& script_node) {
  std::vector<std::u16string> names;
  if (FAutoIncludeManagement) {
    std::vector<vx::IncludeTreeEntry> tree;
    collect_includes(script_node, 0, script_node, tree);
    names = vx::order_includes(std::move(tree));
  } else {
    TProperties properties;
    if (store([&] { return ConfigManager->GetNodeSubProperties(script_node, properties, u"Include", true, true); }))
      for (const TProperty& p : properties) {
        std::u16string key = TvxConfigManager::PrepareKey(p.Value.to_string());
        if (!key.empty()) names.push_back(std::move(key));
      }
  }
  TvxIncludes includes;
  for (std::u16string& name : names) {
    TvxInclude include;
    // The key is built before the next line moves the name away.
    include.Key = kScriptsRoot + name;
    include.Name = std::move(name);
    Variant secured, text, engine;
    store([&] {
      secured = ConfigManager->GetConfigValue(include.Key, u"Secured", Variant(false), false);
      text = ConfigManager->GetConfigValue(include.Key, u"Script", Variant(u""), false);
      engine = ConfigManager->GetConfigValue(include.Key, u"Engine", Variant(u""), false);
      return true;
    });
    const std::u16string last = TvxConfigManager::Convert2NamedRelKey(include.Name);
    // The unit name is the part after the last slash: 'Lib/Tools' gives 'Tools', and without a
    // slash rfind's npos + 1 wraps to 0 and the whole name is used. The trip through ANSI changes
    // characters that code page lacks.
    include.UnitName = vx::ansi_to_utf16(vx::utf16_to_ansi(last.substr(last.rfind(u'/') + 1)));
    include.Engine = GetScriptEngineFromStr(engine.to_string());
    include.Language = GetScriptLanguageFromEngine(include.Engine);
    include.Secured = vx::scripting::to_bool_or(secured, false);
    const std::string raw = text.to_ansi_string();
    // The line break keeps a following text from continuing the include's last line.
    include.Script = TvxScriptTools::UnlockScript(raw, include.Secured) + "\r\n";
    if (include.Secured) include.PWHash = password_digest(raw);
    includes.push_back(std::move(include));
  }
  return includes;
}

// Reads the root and the nodes below it. When the child nodes cannot be read the root's values
// still count, and a node whose properties cannot be read is skipped.
TvxScriptResources TvxScriptManager::read_pool(const std::u16string& root) {
  TConfigNodes nodes;
  TConfigNode top;
  top.Key = TvxConfigManager::PrepareKey(root);
  nodes.push_back(top);
  TConfigNodes below;
  if (store([&] { return ConfigManager->GetRecursiveChildNodes(root, below, true, true, false); }))
    nodes.insert(nodes.end(), below.begin(), below.end());
  const std::u16string root_key = TvxConfigManager::PrepareKey(root);
  TvxScriptResources found;
  for (const TConfigNode& node : nodes) {
    TProperties properties;
    if (!store([&] {
          return ConfigManager->GetNodeProperties(node.Key, properties, true, false, false, u"", "", false, true, false);
        }))
      continue;
    const std::u16string key = TvxConfigManager::PrepareKey(node.Key);
    // For a root ending in Pool, value Logo of its node Images becomes 'Images/Logo'; a value of
    // the root itself has an empty relative part, and trim_slashes removes the slash left in
    // front.
    const std::u16string relative =
        TvxConfigManager::Convert2NamedRelKey(starts_with(key, root_key) ? key.substr(root_key.size()) : key);
    const std::u16string display = TvxConfigManager::Convert2VisKey(key);
    for (const TProperty& p : properties) found.push_back({trim_slashes(relative + u"/" + p.Name), p.Value, display});
  }
  return found;
}

bool TvxScriptManager::LoadScript(std::u16string& ScriptName, bool ForceUpdate,
                                  const std::u16string& AdditionalResNode, int32_t RedirectDeepth) {
  set_message({});
  // ScriptName may hold a redirect target on return, also after a failure. A redirected call
  // reports its own error and just passes false up here.
  try {
    return load_script(ScriptName, ForceUpdate, AdditionalResNode, RedirectDeepth);
  } catch (const Exception& e) {
    set_message(u"error loading script " + ScriptName + u" (" + e.Message() + u")");
    return false;
  }
}

bool TvxScriptManager::load_script(std::u16string& ScriptName, bool ForceUpdate,
                                   const std::u16string& AdditionalResNode, int32_t RedirectDeepth) {
  const std::u16string prepared = TvxConfigManager::PrepareKey(ScriptName);
  // A full key such as 'velmo/Scripts/S' is used as it is; a plain 'S' gets the scripts root.
  const std::u16string node = starts_with(prepared, u"velmo/") ? prepared : kScriptsRoot + prepared;
  const std::u16string sortl = UpperCaseCopy(ScriptName);
  {
    // A loaded entry without an Update flag needs no store access. The block ends the read lock
    // before the write lock is asked for below.
    TReadLockHold hold(ScriptLock);
    const int32_t index = script_index(sortl);
    if (index >= 0 && !ForceUpdate) {
      const TvxScript& entry = Scripts[static_cast<size_t>(index)];
      if (entry.Active && !entry.Update) return true;
    }
  }

  std::u16string failure;
  bool exists = false;
  store([&] { return exists = ConfigManager->NodeExists(node, false); });
  if (!exists) throw Exception(u"script " + node + u" not found!");
  TProperties properties, own_resources;
  if (!store([&] {
        return ConfigManager->GetNodeProperties(node, properties, true, false, false, u"", "", false, true, false);
      }, &failure) ||
      !store([&] { return ConfigManager->GetNodeSubProperties(node, own_resources, u"Resource", true, false); },
             &failure))
    throw Exception(failure);

  const std::u16string redirect = property_value(properties, u"Redirect", Variant(u"")).to_string();
  if (!vx::trim_key(redirect).empty() && RedirectDeepth < kMaxRedirects) {
    // The redirecting script gets no entry, so its redirect is read anew at each load.
    ScriptName = redirect;
    return LoadScript(ScriptName, ForceUpdate, AdditionalResNode, RedirectDeepth + 1);
  }

  // Held to the end of the load, store calls included: ScriptLock comes before store_mutex_, so
  // code inside a store call must not ask for ScriptLock.
  TWriteLockHold hold(ScriptLock);
  // Looked up again, as another thread may have added the entry since the read lock was released.
  int32_t index = script_index(sortl);
  if (index < 0)
    index = static_cast<int32_t>(Scripts.append([&](TvxScript& entry) {
      entry.Active = false;
      entry.Update = true;
      entry.SORTL = sortl;
    }));
  TvxScript& entry = Scripts[static_cast<size_t>(index)];
  const Variant now = Variant::FromDate(Now());
  entry.Secured = vx::scripting::to_bool_or(property_value(properties, u"Secured", Variant(false)), false);
  const std::string raw = property_value(properties, u"Script", Variant(u"")).to_ansi_string();
  entry.ChangeDate = property_value(properties, u"ChangeDate", now).to_date();
  entry.Name = ScriptName;
  entry.ImplementVer = property_value(properties, u"ImpVersion", Variant(int32_t{1})).to_int32();
  entry.Key = node;
  entry.Info = property_value(properties, u"Info", Variant(u"")).to_string();
  entry.CreationDate = property_value(properties, u"CreationDate", now).to_date();
  entry.Engine = GetScriptEngineFromStr(property_value(properties, u"Engine", Variant(u"")).to_string());
  entry.Language = GetScriptLanguageFromEngine(entry.Engine);
  entry.Script = TvxScriptTools::UnlockScript(raw, entry.Secured);
  entry.Compilation.reset();
  entry.UnitCompilation.clear();
  entry.Compiled = false;
  entry.ResPool = property_value(properties, u"Resources", Variant(u"")).to_string();
  // A new object instead of an emptied one, since handlers may still hold the old list.
  entry.Resources = std::make_shared<vx::SharedScriptResources>();
  entry.Includes.clear();
  entry.Update = false;
  entry.PWHash = entry.Secured ? password_digest(raw) : TIdType();

  entry.Includes = read_includes(node);
  // Up to ImplementVer 1, also assumed when the property is missing, include texts are put in
  // front of the script's own; later versions leave them in Includes alone.
  std::string prefix;
  if (entry.ImplementVer <= 1)
    for (const TvxInclude& include : entry.Includes) prefix += include.Script + "\r\n";

  // Later sources override earlier ones: additional node, pool, includes in their order, then the
  // script itself. A 'Logo' in an include and in the script ends with the script's content and
  // node.
  ResourceCollector resources;
  if (!AdditionalResNode.empty())
    for (const TvxScriptResource& r : read_pool(kResourcesRoot + TvxConfigManager::Convert2VisKey(AdditionalResNode)))
      resources.set(r.Name, r.Content, r.Node);
  if (!entry.ResPool.empty())
    for (const TvxScriptResource& r : read_pool(kResourcesRoot + TvxConfigManager::Convert2VisKey(entry.ResPool)))
      resources.set(r.Name, r.Content, r.Node);
  for (const TvxInclude& include : entry.Includes) {
    TProperties included;
    if (!store([&] { return ConfigManager->GetNodeSubProperties(include.Key, included, u"Resource", true, false); },
               &failure))
      throw Exception(u"loading include resources " + include.Key + u" exception (" + failure + u")");
    // The node stays with the resource, so that SetResource can write a change back to the include
    // it came from.
    const std::u16string display = TvxConfigManager::Convert2VisKey(include.Key);
    for (const TProperty& p : included) resources.set(p.SubName, p.Value, display);
  }
  const std::u16string own_node = TvxConfigManager::Convert2VisKey(node);
  for (const TProperty& p : own_resources) resources.set(p.SubName, p.Value, own_node);
  entry.Resources = std::make_shared<vx::SharedScriptResources>(resources.take());

  entry.Script = prefix + entry.Script;
  entry.Active = true;
  return true;
}
