// TvxTULMManager: the packages of a client-cache rebuild: client scripts
// merged with their includes, the resource packages of script nodes, the
// recognition forms, and the application and field-scheme config strings
// (see vx_tulm_manager.h). Everything here works on the rebuild's new lists.
#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "config/vx_config_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/config_tools.h"
#include "runtime/script_tools.h"
#include "tulm/tulm_documents_internal.h"
#include "tulm/vx_tulm_manager.h"

using namespace vx::tulm_internal;

namespace {

// These node paths end without "/" because the code appends a key straight onto them, as in
// kScriptsNode + Convert2VisKey(name), so the separator has to come with the appended key.
constexpr char16_t kScriptsNode[] = u"/velmo/Scripts";
constexpr char16_t kAddinScriptsNode[] = u"/velmo/Scripts/Addins";
constexpr char16_t kRecognitionScriptsNode[] = u"/velmo/Scripts/Recognition";
constexpr char16_t kResourcesNode[] = u"/velmo/Resources";
constexpr char16_t kRecognitionFormsNode[] = u"/velmo/Schemes/Recognition";
constexpr char16_t kFieldSchemesNode[] = u"/velmo/Schemes/Fields";
// Redirects followed at most.
constexpr int32_t kMaxRedirects = 10;
// The resource list grows to this many slots first, then by half.
constexpr size_t kFirstResourceSlots = 1000;

// A parameter path of components joined by "/": each trimmed and without
// one leading "/", so a component that is a path adds its own levels.
std::u16string package_path(std::initializer_list<std::u16string> components) {
  // For example {"Scripts", "/Addins/Foo", "Script"} gives "Scripts/Addins/Foo/Script". An empty
  // component after the first still adds its separator, so {"Fields", "", "X"} gives "Fields//X".
  std::u16string path;
  for (const std::u16string& component : components) {
    std::u16string part = vx::trim_copy(component);
    if (!part.empty() && part.front() == u'/') part.erase(0, 1);
    if (!path.empty()) path += u'/';
    path += part;
  }
  return path;
}

// A script text (8-bit) as a text value.
Variant script_text(const std::string& text) { return Variant(vx::ansi_to_utf16(text)); }

// Callers use this to keep "JavaScript" out of the resources in any spelling of upper and lower
// case, because that value is script text, which LoadClientScript reads into Script.Java.
bool is_javascript_name(const std::u16string& name) { return UpperCaseCopy(name) == u"JAVASCRIPT"; }

// The first resource of that name takes the content, else one is appended.
void set_resource(TvxScriptResources& resources, const std::u16string& name, const Variant& content) {
  // Names are compared exactly, so "Logo" and "logo" are two resources. An override keeps the
  // position of the first entry, and since the last caller wins, the order of the calls in
  // collect_resources sets the precedence.
  for (TvxScriptResource& resource : resources)
    if (resource.Name == name) {
      resource.Content = content;
      return;
    }
  resources.push_back({name, content, u""});
}

// A fresh id as password of a locked client script.
std::string client_script_password() { return vx::utf16_to_ansi(TvxTools::CreateId().text()); }

}  // namespace

// --- Client scripts ----------------------------------------------------------------------

void TvxTULMManager::LoadClientScript(const std::u16string& Node, int32_t Level, TvxClientScript& Script,
                                      TvxIncludeScripts& Includes) {
  TvxConfigManager& store = *FConfigManager;
  // Cleared before the redirect is looked at, so a redirected script leaves the caller with an
  // empty include list and not with entries from an earlier call.
  Includes.clear();
  const std::u16string redirect =
      vx::trim_copy(store.GetConfigValue(Node, u"Redirect", Variant(u""), false).to_string());
  // Callers start at Level 0, so nodes that redirect to each other end at Level 10, where the
  // redirect is ignored and that node's own script is loaded. The redirect is used as a full node
  // path, without kScriptsNode in front.
  if (!redirect.empty() && Level < kMaxRedirects) {
    TvxClientScript target;
    TvxIncludeScripts dropped;
    LoadClientScript(redirect, Level + 1, target, dropped);
    // Only the merged Delphi text comes back from the target. It was already merged with the
    // target's includes and locked there, so it must not be locked again here.
    Script.Delphi = std::move(target.Delphi);
    Script.Java.clear();
    return;
  }
  const bool secured = store.GetConfigValue(Node, u"Secured", Variant(false), false).to_bool();
  // The own text is unlocked first because it is joined with the unlocked includes below, and the
  // whole is then locked once under a new password.
  const std::string own = TvxScriptTools::UnlockScript(
      store.GetConfigValue(Node, u"Script", Variant(u""), false).to_ansi_string(), secured);
  Script.Java = store.GetConfigValue(Node, u"Resource JavaScript", Variant(u""), false).to_ansi_string();
  std::string merged;
  // Includes are numbered from Include0 and the first blank one ends the list. With Include0 and
  // Include2 set but no Include1, only Include0 is merged.
  for (size_t i = 0;; ++i) {
    const std::u16string include =
        vx::trim_copy(store.GetConfigValue(Node, u"Include" + number_text(i), Variant(u""), false).to_string());
    if (include.empty()) break;
    // Only the include's own values are read here: neither its Redirect nor its own includes are
    // followed. collect_resources differs in this, since it descends into nested includes.
    const std::u16string include_node = kScriptsNode + TvxConfigManager::Convert2VisKey(include);
    TvxIncludeScript entry;
    entry.Node = include;
    // The entry keeps the text as it is stored. The unlocked form goes only into the merged
    // script.
    entry.Delphi = store.GetConfigValue(include_node, u"Script", Variant(u""), false).to_ansi_string();
    entry.Java = store.GetConfigValue(include_node, u"Resource JavaScript", Variant(u""), false).to_ansi_string();
    const bool include_secured = store.GetConfigValue(include_node, u"Secured", Variant(false), false).to_bool();
    // The line break keeps the last line of an include from running into the first line of the
    // text that follows.
    merged += TvxScriptTools::UnlockScript(entry.Delphi, include_secured) + "\r\n";
    Includes.push_back(std::move(entry));
  }
  // The includes stand before the script's own text, in the order of their numbers. With no
  // includes the merged text is just the own script.
  merged += own;
  Script.Delphi = TvxScriptTools::LockScript(merged, client_script_password());
}

// --- Resource packages ----------------------------------------------------------------------

// Includes first (each node once per collection: two scripts that include
// each other end there), then the resource node, then the node's own
// "Resource " values; later ones override earlier ones.
void TvxTULMManager::collect_resources(const std::u16string& Node, TvxScriptResources& Resources,
                                       std::vector<std::u16string>& Visited) {
  if (std::find(Visited.begin(), Visited.end(), Node) != Visited.end()) return;
  // The node is marked before its includes are visited. If A includes B and B includes A, the
  // second visit to A returns at once, with A's own values still applied last by the first visit.
  Visited.push_back(Node);
  TvxConfigManager& store = *FConfigManager;
  // Reads one node and turns both kinds of failure, a false result with store.Message and an
  // exception, into one exception. The message names the script node even when the key being read
  // is the shared resource node.
  auto read_values = [&store, &Node](const std::u16string& key, TProperties& values, const std::u16string& prefix,
                                     bool binaries) {
    std::u16string failure;
    try {
      if (store.GetNodeProperties(key, values, true, false, false, prefix, "", false, binaries, false)) return;
      failure = store.Message;
    } catch (const std::exception& e) {
      failure = vx::utf8_to_utf16(e.what());
    }
    throw Exception(u"loading resource data from " + Node + u" failed (" + failure + u")!");
  };
  TProperties includes;
  read_values(Node, includes, u"Include", false);
  // Blank names are skipped and do not end the loop, so a gap in the numbering does not hide later
  // includes here as it does in LoadClientScript.
  for (const TProperty& include : includes) {
    const std::u16string name = vx::trim_copy(include.Value.to_string());
    if (!name.empty()) collect_resources(kScriptsNode + TvxConfigManager::Convert2VisKey(name), Resources, Visited);
  }
  TProperties values;
  read_values(Node, values, u"", true);
  const std::u16string resource_node =
      vx::trim_copy(store.GetPropertyValueByName(u"Resources", Variant(u""), values, false).to_string());
  if (!resource_node.empty()) {
    TProperties shared;
    read_values(kResourcesNode + TvxConfigManager::Convert2VisKey(resource_node), shared, u"", true);
    // The shared values go in after the includes and before the node's own. If an include sets
    // Logo to A, the resource node to B and "Resource Logo" to C, the package ends up with C.
    for (const TProperty& value : shared)
      if (!is_javascript_name(value.Name)) set_resource(Resources, value.Name, value.Value);
  }
  for (const TProperty& value : values) {
    // The prefix is nine characters long with its blank, so "Resource Logo" becomes "Logo". The
    // "Resources" value read above does not match, because its ninth character is an "s" and not a
    // blank.
    if (!value.Name.starts_with(u"Resource ")) continue;
    const std::u16string name = vx::trim_copy(value.Name.substr(9));
    if (!is_javascript_name(name)) set_resource(Resources, name, value.Value);
  }
}

// Gives an index, or -1 when no active slot holds the node. An index stays usable when
// BuildResourcePackage grows the list, while a reference to a slot may not. Slots marked Init are
// found too, and BuildResourcePackage tells them apart.
int32_t TvxTULMManager::FindResourcePackage(const TvxClientCaches& NewCaches, const std::u16string& Node) {
  for (size_t i = 0; i < NewCaches.ScriptResources.size(); ++i)
    if (NewCaches.ScriptResources[i].Active && NewCaches.ScriptResources[i].ScriptNode == Node)
      return static_cast<int32_t>(i);
  return -1;
}

void TvxTULMManager::BuildResourcePackage(TvxClientCaches& NewCaches, const std::u16string& Node) {
  TvxScriptResourceList& list = NewCaches.ScriptResources;
  int32_t index = FindResourcePackage(NewCaches, Node);
  // A package already built for this node is reused, so scripts shared by several applications or
  // fields are collected once. A slot found with Init still set is filled again in place.
  if (index >= 0 && !list[static_cast<size_t>(index)].Init) return;
  // For a node without a slot the first inactive one is taken, and the list grows only when there
  // is none.
  if (index < 0)
    for (size_t i = 0; i < list.size(); ++i)
      if (!list[i].Active) {
        index = static_cast<int32_t>(i);
        break;
      }
  if (index < 0) {
    // The old size is the index of the first new slot, so it must be taken before the resize. The
    // list goes from 0 to 1000 slots, then to 1500, then to 2250.
    index = static_cast<int32_t>(list.size());
    const size_t grown = list.size() < kFirstResourceSlots
                             ? kFirstResourceSlots
                             : static_cast<size_t>(std::llround(static_cast<double>(list.size()) * 1.5));
    list.resize(grown);
  }
  // The reference is taken after the resize, which may move the slots.
  TvxTULMScriptResource& slot = list[static_cast<size_t>(index)];
  slot.Resources.clear();
  std::vector<std::u16string> visited;
  collect_resources(Node, slot.Resources, visited);
  TvxConfigTools config;
  for (const TvxScriptResource& resource : slot.Resources)
    config.AddConfigParam(resource.Name, resource.Content, false, false);
  slot.XML = config.BuiltConfigString(u"vxResources", false, true, false);
  // The flags are set last. If collect_resources throws, a slot that was free stays inactive and
  // one marked Init stays marked, so neither passes for a finished package.
  slot.Active = true;
  slot.Init = false;
  slot.ScriptNode = Node;
}

// --- Recognition forms --------------------------------------------------------------------------

int32_t TvxTULMManager::LoadRecognitionForm(TvxClientCaches& NewCaches, const std::u16string& Form) {
  Log(vxLog_Debug, u"updating recognition scheme cache (" + Form + u")", u"localhost", 0, vxLOT_System);
  // Applications that name the same form share one entry. The comparison is exact, so Form has to
  // be spelled the same way by all callers; build_application_packages passes the result of
  // Convert2VisKey.
  for (size_t i = 0; i < NewCaches.RecognitionForms.size(); ++i)
    if (NewCaches.RecognitionForms[i].Scheme == Form) return static_cast<int32_t>(i);
  TvxConfigManager& store = *FConfigManager;
  const std::u16string node = kRecognitionFormsNode + Form;
  TProperties values;
  try {
    // A missing or unreadable form gives -1 and the caller goes on without it. Nothing is stored
    // for it, so the next application that names it tries again.
    if (!store.NodeExists(node, false) ||
        !store.GetNodeProperties(node, values, true, false, false, u"", "", false, true, false))
      return -1;
  } catch (const std::exception&) {
    // A form that cannot be read is left out of its application.
    return -1;
  }
  TvxRecognitionForm form;
  form.Scheme = Form;
  const std::u16string process_script =
      store.GetPropertyValueByName(u"ProcessScript", Variant(u""), values, false).to_string();
  if (!process_script.empty()) {
    // The node is composed in the same way as in build_application_packages, which looks the
    // resource package up by this path. The two have to stay alike, or the package built here is
    // not found there.
    const std::u16string script_node = kRecognitionScriptsNode + TvxConfigManager::Convert2VisKey(process_script);
    TvxIncludeScripts dropped;
    LoadClientScript(script_node, 0, form.Script, dropped);
    BuildResourcePackage(NewCaches, script_node);
  }
  // Only the exact text "Twips" selects twips. Any other value, also a missing one, gives "Pixel".
  form.ScaleUnit =
      store.GetPropertyValueByName(u"Unit", Variant(u""), values, false).to_string() == u"Twips" ? "Twips" : "Pixel";
  form.ScriptNode = process_script;
  TConfigNodes zones;
  bool listed = false;
  try {
    // Once the form itself has been read, a failure to list its zones is an error and not a reason
    // to skip the form: both a false result and an exception end in the throw below.
    listed = store.GetChildNodes(node, zones, false);
  } catch (const std::exception&) {
    listed = false;
  }
  if (!listed) throw Exception(u"error loading recognition scheme field nodes for " + node);
  for (const TConfigNode& zone_node : zones) {
    TvxRecognitionFormZone zone;
    zone.Name = zone_node.Name;
    zone.Engine = store.GetConfigValue(zone_node.Key, u"RecognitionEngine", Variant(u""), false).to_string();
    zone.CompletePage = store.GetConfigValue(zone_node.Key, u"CompletePage", Variant(false), false).to_bool();
    zone.Zone = TvxTypes::StrToRect(store.GetConfigValue(zone_node.Key, u"Zone", Variant(u""), false).to_string());
    zone.TargetField = store.GetConfigValue(zone_node.Key, u"TargetField", Variant(u""), false).to_string();
    form.Zones.push_back(std::move(zone));
  }
  // The form is added only after its zones are complete, so an exception on the way leaves no
  // partial form that a later call would return from the list.
  NewCaches.RecognitionForms.push_back(std::move(form));
  return static_cast<int32_t>(NewCaches.RecognitionForms.size() - 1);
}

// --- Applications -----------------------------------------------------------------------------------

namespace {

// The engine block of the engine named exactly so in the new engine list
// (any platform); nothing when it holds none. Its parameters replace
// earlier ones of the same path, so an engine named twice gives one block.
void add_engine_block(TvxConfigTools& config, const TvxClientCaches& caches, const std::u16string& engine) {
  // The name carries its group, as in "/Recognition/Foo", because callers put "/Recognition",
  // "/Export" or "/Userexits" in front of the key. The first package that matches is used and the
  // search ends there.
  for (const TvxEnginePackage& package : caches.EnginePackages) {
    if (package.Engine != engine) continue;
    // package_path drops the leading "/" of the engine name, so "/Recognition/Foo" with the leaf
    // "Hash" becomes "Engines/Recognition/Foo/Hash".
    auto path = [&package](const char16_t* leaf) { return package_path({u"Engines", package.Engine, leaf}); };
    config.AddConfigParam(path(u"ChangeDate"), Variant::FromDate(package.ChangeDate), false, true);
    config.AddConfigParam(path(u"FileName"), Variant(package.Filename), false, true);
    config.AddConfigParam(path(u"UnicodeSupport"), Variant(package.UnicodeSupport), false, true);
    config.AddConfigParam(path(u"Hash"), Variant(package.DllHash.text()), false, true);
    config.AddConfigParam(path(u"Config"), Variant::FromBytes(vx::utf16_to_utf8(package.Config)), true, true);
    config.AddConfigParam(path(u"Script"), script_text(package.Script.Delphi), false, true);
    config.AddConfigParam(path(u"JavaScript"), script_text(package.Script.Java), false, true);
    return;
  }
}

// The script of a package below Scripts/{key}: its texts, its includes and
// the resources of its package.
void add_script_block(TvxConfigTools& config, const std::u16string& key, const TvxClientScript& script,
                      const TvxIncludeScripts& includes, const TvxScriptResources* resources) {
  // The key may have several levels: "Addins/Foo" puts the text at "Scripts/Addins/Foo/Script".
  config.AddConfigParam(package_path({u"Scripts", key, u"Script"}), script_text(script.Delphi), false, false);
  config.AddConfigParam(package_path({u"Scripts", key, u"JavaScript"}), script_text(script.Java), false, false);
  for (size_t i = 0; i < includes.size(); ++i) {
    // Under the script itself an include is listed by name. Its JavaScript goes to a block of its
    // own at Scripts/{include}, beside the script. Its Delphi text is not written, because
    // LoadClientScript has already merged it into the script.
    config.AddConfigParam(package_path({u"Scripts", key, u"Includes", u"Include" + number_text(i)}),
                          Variant(includes[i].Node), false, false);
    config.AddConfigParam(package_path({u"Scripts", includes[i].Node, u"JavaScript"}), script_text(includes[i].Java),
                          false, false);
  }
  // A null pointer means that no package was found for the script, and then no resources are
  // written.
  if (resources)
    for (const TvxScriptResource& resource : *resources)
      config.AddConfigParam(package_path({u"Scripts", key, u"Resources", resource.Name}), resource.Content, false,
                            false);
}

std::u16string application_failure(const std::u16string& head, const std::u16string& message) {
  // The head brings the opening bracket, as in "failed (", and it is closed here.
  return head + message + u")!";
}

}  // namespace

void TvxTULMManager::build_application_packages(TvxClientCaches& NewCaches) {
  // The engine packages have to be in NewCaches before this runs, because the engine blocks are
  // copied from them. build_field_scheme_packages has to run afterwards, since it takes its scheme
  // names from the application packages added here.
  Log(vxLog_Debug, u"updating application cache", u"localhost", 0, vxLOT_System);
  TvxConfigManager& store = *FConfigManager;
  TvxConfigTools config;
  config.AllowMultiParams = false;
  const std::u16string root = kTulmQueuesNode;
  TConfigNodes nodes;
  try {
    // The listing would create a missing Queues node.
    if (store.NodeExists(root, false) && !store.GetRecursiveChildNodes(root, nodes, true, true, false))
      throw Exception(store.Message);
  } catch (const std::exception& e) {
    throw Exception(application_failure(u"loading application structure failed (", vx::utf8_to_utf16(e.what())));
  }
  auto read_values = [&store](const std::u16string& key, TProperties& values) {
    try {
      return store.GetNodeProperties(key, values, true, false, false, u"", "", false, true, false);
    } catch (const std::exception&) {
      // Read as no values; the caller decides what that means.
      values.clear();
      return false;
    }
  };
  for (const TConfigNode& node : nodes) {
    TProperties own;
    read_values(node.Key, own);
    // Id, Active and Parent come from the node itself. With a parent, the remaining settings
    // except Roles are read from the parent.
    const std::u16string own_id = store.GetPropertyValueByName(u"Id", Variant(u""), own, false).to_string();
    const bool active = store.GetPropertyValueByName(u"Active", Variant(false), own, false).to_bool();
    const std::u16string parent =
        vx::trim_copy(store.GetPropertyValueByName(u"Parent", Variant(u""), own, false).to_string());
    // A node that yields no values counts as inactive through the default and is skipped quietly.
    // An active node whose parent yields no values ends the rebuild with an exception.
    if (!active) continue;
    TProperties parent_values;
    if (!parent.empty()) read_values(root + parent, parent_values);
    // Inheritance goes one level: the parent's values stand in for the whole set, not just for
    // missing ones, and a Parent value of the parent is not followed.
    TProperties& queue = parent.empty() ? own : parent_values;
    if (queue.empty())
      throw Exception(u"loading application data failed for " + (parent.empty() ? node.Key : root + parent));
    auto value = [&store, &queue](const std::u16string& name) {
      return store.GetPropertyValueByName(name, Variant(u""), queue, false);
    };

    // One config object serves all nodes, so it must be emptied, or parameters of the previous
    // application would end up in this one.
    config.ClearConfig();
    config.AddConfigParam(u"Name", Variant(node.Key), false, false);
    // The Addin values are left out here because the loop below writes them in a structured form
    // under Addins/{n}.
    for (const TProperty& p : queue)
      if (!p.Name.starts_with(u"Addin"))
        config.AddConfigParam(package_path({u"Application", p.Name}), p.Value, false, false);
    if (!parent.empty()) {
      // The loop above has copied the parent's Id and Roles, and these calls replace them. If the
      // parent has Id 5 and the node Id 9, the package holds 9. A node without Roles replaces the
      // parent's roles with an empty text.
      config.AddConfigParam(u"Application/Id", Variant(own_id), false, true);
      config.AddConfigParam(u"Application/Roles",
                            store.GetPropertyValueByName(u"Roles", Variant(u""), own, false).to_string(), false, true);
    }

    // Add-ins up to the first missing caption.
    for (size_t n = 0;; ++n) {
      const std::u16string addin = u"Addin" + number_text(n);
      const std::u16string caption = value(addin + u" Caption").to_string();
      if (caption.empty()) break;
      const std::u16string key = TvxConfigManager::Convert2VisKey(value(addin + u" Script").to_string());
      const std::u16string script_node = kAddinScriptsNode + key;
      TvxClientScript script;
      TvxIncludeScripts includes;
      LoadClientScript(script_node, 0, script, includes);
      const std::u16string at = package_path({u"Addins", number_text(n)});
      // The path is written without the leading "/velmo", so it matches the place in this package
      // where add_script_block puts the script, Scripts/Addins/{key}.
      config.AddConfigParam(at + u"/ScriptNode", Variant(u"/Scripts/Addins" + key), false, false);
      config.AddConfigParam(at + u"/Caption", Variant(caption), false, false);
      for (const char16_t* part : {u"Shortcut", u"Position", u"Icon", u"WebIcon"})
        config.AddConfigParam(at + u"/" + part, value(addin + u" " + part), false, false);
      // The package is built first and then looked up, since BuildResourcePackage returns no
      // index. The pointer to its resources is taken after the build, which may have resized the
      // list, and is used before the next build.
      BuildResourcePackage(NewCaches, script_node);
      const int32_t package = FindResourcePackage(NewCaches, script_node);
      add_script_block(config, package_path({u"Addins", key}), script, includes,
                       package < 0 ? nullptr : &NewCaches.ScriptResources[static_cast<size_t>(package)].Resources);
    }

    const std::u16string form_name = TvxConfigManager::Convert2VisKey(value(u"RecognitionScheme").to_string());
    if (!form_name.empty()) {
      // With -1 the recognition block is left out of the XML, but the package below still carries
      // the name of the scheme.
      const int32_t index = LoadRecognitionForm(NewCaches, form_name);
      if (index >= 0) {
        // The reference holds because no further form is loaded before this application is
        // finished; loading one could move the entries.
        const TvxRecognitionForm& form = NewCaches.RecognitionForms[static_cast<size_t>(index)];
        const std::u16string script_key = TvxConfigManager::Convert2VisKey(form.ScriptNode);
        config.AddConfigParam(u"Schemes/Recognition/Name", Variant(form.Scheme), false, false);
        config.AddConfigParam(u"Schemes/Recognition/Unit", Variant(vx::ansi_to_utf16(form.ScaleUnit)), false, false);
        config.AddConfigParam(u"Schemes/Recognition/ScriptNode", Variant(u"/Scripts/Recognition" + form.ScriptNode),
                              false, false);
        // LoadRecognitionForm has already built this package, also when the form was loaded for an
        // earlier application, so a lookup is enough.
        const int32_t package = FindResourcePackage(NewCaches, kRecognitionScriptsNode + script_key);
        add_script_block(config, package_path({u"Recognition", form.ScriptNode}), form.Script, {},
                         package < 0 ? nullptr : &NewCaches.ScriptResources[static_cast<size_t>(package)].Resources);
        for (size_t k = 0; k < form.Zones.size(); ++k) {
          const TvxRecognitionFormZone& zone = form.Zones[k];
          const std::u16string at = u"Schemes/Recognition/Zones/" + number_text(k) + u"/";
          config.AddConfigParam(at + u"Name", Variant(zone.Name), false, false);
          config.AddConfigParam(at + u"RecognitionEngine", Variant(zone.Engine), false, false);
          config.AddConfigParam(at + u"CompletePage", Variant(zone.CompletePage), false, false);
          config.AddConfigParam(at + u"Zone", Variant(vx::ansi_to_utf16(TvxTypes::RectToStr(zone.Zone))), false, false);
          config.AddConfigParam(at + u"TargetField", Variant(zone.TargetField), false, false);
          // Zones often share an engine. add_engine_block then replaces the same parameters, so
          // the block appears once.
          if (!zone.Engine.empty())
            add_engine_block(config, NewCaches, u"/Recognition" + TvxConfigManager::Convert2VisKey(zone.Engine));
        }
      }
    }
    const std::u16string sco_engine = vx::trim_copy(value(u"SCOEngine").to_string());
    if (!sco_engine.empty())
      add_engine_block(config, NewCaches, u"/Recognition" + TvxConfigManager::Convert2VisKey(sco_engine));
    const std::u16string export_service = vx::trim_copy(value(u"SAPExportservice").to_string());
    if (!export_service.empty())
      add_engine_block(config, NewCaches, u"/Export" + TvxConfigManager::Convert2VisKey(export_service));

    // The id and the application key come from the node itself, the scheme names from the parent
    // where there is one. Applications with the same parent therefore point to the same schemes.
    TvxApplicationPackage package;
    package.Id = TIdType(own_id);
    package.Application = TvxConfigManager::Convert2VisKey(node.RelKey);
    package.HeaderFieldScheme = TvxConfigManager::Convert2VisKey(value(u"HeaderFieldScheme").to_string());
    package.TableFieldScheme = TvxConfigManager::Convert2VisKey(value(u"TableFieldScheme").to_string());
    package.RecognitionScheme = form_name;
    package.XML = config.BuiltConfigString(u"vxApplication", false, true, false);
    NewCaches.ApplicationPackages.push_back(std::move(package));
  }
}

// --- Field schemes --------------------------------------------------------------------------------------

void TvxTULMManager::build_field_scheme_packages(TvxClientCaches& NewCaches) {
  Log(vxLog_Debug, u"updating field scheme cache", u"localhost", 0, vxLOT_System);
  TvxConfigManager& store = *FConfigManager;
  TvxConfigTools config;
  config.AllowMultiParams = true;
  std::vector<std::u16string> names;
  for (const TvxApplicationPackage& application : NewCaches.ApplicationPackages)
    for (const std::u16string* scheme : {&application.HeaderFieldScheme, &application.TableFieldScheme})
      names.push_back(vx::trim_copy(*scheme));
  for (const std::u16string& name : names) {
    if (name.empty()) continue;
    bool known = false;
    // A scheme is built once however many applications use it. With applications (H1, T1) and (H1,
    // T2) the names are H1, T1, H1, T2, and the second H1 is skipped because the first is already
    // in the list.
    for (const TvxFieldSchemePackage& package : NewCaches.FieldSchemePackages) known = known || package.Scheme == name;
    if (known) continue;

    config.ClearConfig();
    const std::u16string node = kFieldSchemesNode + name;
    TProperties values;
    // A scheme that does not exist is created empty.
    store.GetNodeProperties(node, values, true, false, true, u"", "", false, true, false);
    auto value = [&store, &values](const char16_t* key) {
      return store.GetPropertyValueByName(key, Variant(u""), values, false);
    };
    config.AddConfigParam(u"Name", Variant(name), false, false);
    config.AddConfigParam(u"SubjectFields", value(u"SubjectFields"), false, false);
    config.AddConfigParam(u"RQUser", value(u"RQUser"), false, false);
    config.AddConfigParam(u"RQPassword", value(u"RQPassword"), false, false);
    // The scheme's "Fields" value is stored under another name, because Fields is the level that
    // holds the field blocks below.
    config.AddConfigParam(u"FieldSequence", value(u"Fields"), false, false);
    config.AddConfigParam(u"Description", value(u"Description"), false, false);

    TConfigNodes fields;
    bool listed = false;
    try {
      listed = store.GetChildNodes(node, fields, false);
    } catch (const std::exception&) {
      listed = false;
    }
    if (!listed) throw Exception(u"error loading field scheme nodes for " + node);
    // One unreadable field ends the rebuild with an exception, so no scheme is stored with fields
    // missing.
    for (const TConfigNode& field : fields) {
      TProperties field_values;
      bool read = false;
      try {
        read = store.GetNodeProperties(field.Key, field_values, true, false, true, u"", "", false, true, false);
      } catch (const std::exception&) {
        read = false;
      }
      if (!read) throw Exception(u"error loading field scheme field node for " + field.Key);
      // An active script is either a named one from the scripts node or, without a name, the text
      // held in the field. The changes are made in field_values, so they must come before the loop
      // below that writes these values out.
      if (store.GetPropertyValueByName(u"ScriptActive", Variant(false), field_values, false).to_bool()) {
        const std::u16string script_name = TvxConfigManager::Convert2VisKey(
            store.GetPropertyValueByName(u"ScriptName", Variant(u""), field_values, false).to_string());
        if (script_name.empty()) {
          const std::string inline_script =
              store.GetPropertyValueByName(u"Script", Variant(u""), field_values, false).to_ansi_string();
          if (!inline_script.empty()) {
            // Replaces the text with its locked form, so that an inline script reaches the package
            // locked like the scripts from LoadClientScript.
            store.SetPropertyValueByName(
                u"Script", script_text(TvxScriptTools::LockScript(inline_script, client_script_password())),
                field_values);
            store.SetPropertyValueByName(u"JavaScript", Variant(u""), field_values);
          }
        } else {
          const std::u16string script_node = kScriptsNode + script_name;
          TvxClientScript script;
          TvxIncludeScripts includes;
          LoadClientScript(script_node, 0, script, includes);
          // The field refers to its script by this path, and add_script_block puts the script
          // itself at the matching place, Scripts/{name}, in the same package.
          store.SetPropertyValueByName(u"ScriptNode", Variant(u"/Scripts" + script_name), field_values);
          BuildResourcePackage(NewCaches, script_node);
          const int32_t package = FindResourcePackage(NewCaches, script_node);
          add_script_block(config, script_name, script, includes,
                           package < 0 ? nullptr : &NewCaches.ScriptResources[static_cast<size_t>(package)].Resources);
        }
      }
      for (const TProperty& p : field_values) {
        config.AddConfigParam(package_path({u"Fields", field.Name, p.Name}), p.Value, false, false);
        // The text before the first comma of a Userexit value names the engine: "Foo,Bar" adds the
        // block of "/Userexits" plus the key of "Foo". A value without a comma is written as a
        // parameter but adds no engine.
        if (!p.Name.starts_with(u"Userexit")) continue;
        const std::u16string text = p.Value.to_string();
        const size_t comma = text.find(u',');
        if (comma != std::u16string::npos)
          add_engine_block(config, NewCaches, u"/Userexits" + TvxConfigManager::Convert2VisKey(text.substr(0, comma)));
      }
    }
    // Adding the package here is what lets the check at the top of the loop recognise the same
    // name later on.
    NewCaches.FieldSchemePackages.push_back({name, config.BuiltConfigString(u"vxFieldScheme", false, true, false)});
  }
}
