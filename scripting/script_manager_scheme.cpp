// LoadScheme of TvxScriptManager: a script scheme with its resources and
// the scripts of its steps.
#include "foundation/case_copy.h"
#include "platform/rtl/exception.h"
#include "scripting/script_manager_internal.h"
#include "scripting/vx_script_manager.h"

namespace {
const std::u16string kSchemesRoot = u"/velmo/Schemes/Scripting/";
}

// Serves a loaded scheme from Schemes, or reads it from the store and loads the script of each
// step. An Exception raised on the way becomes the manager's message and a false result, while the
// entry stays in Schemes, so a name that failed still has an index.
bool TvxScriptManager::LoadScheme(const std::u16string& SchemeName) {
  set_message({});
  try {
    // Held from the lookup to the end of the load, so two threads asking for the same new name
    // cannot both append an entry.
    TWriteLockHold hold(SchemeLock);
    const std::u16string node = kSchemesRoot + TvxConfigManager::PrepareKey(SchemeName);
    // The search compares upper-case names, so "Main" and "MAIN" share one entry.
    const std::u16string sortl = UpperCaseCopy(SchemeName);
    int32_t index = -1;
    for (size_t i = 0, n = Schemes.size(); i < n && index < 0; ++i)
      if (Schemes[i].SORTL == sortl) index = static_cast<int32_t>(i);
    if (index >= 0 && Schemes[static_cast<size_t>(index)].Active && !Schemes[static_cast<size_t>(index)].Update)
      return true;
    if (index < 0)
      index = static_cast<int32_t>(Schemes.append([&](TvxScriptScheme& entry) {
        entry.Active = false;
        entry.SORTL = sortl;
      }));
    TvxScriptScheme& scheme = Schemes[static_cast<size_t>(index)];

    scheme.Name = SchemeName;
    scheme.Steps.clear();
    Variant resource_node, steps;
    std::u16string store_message;
    store([&] {
      resource_node = ConfigManager->GetConfigValue(node, u"Resources", Variant(u""), false);
      steps = ConfigManager->GetConfigValue(node, u"Steps", Variant(u""), false);
      store_message = ConfigManager->Message;
      return true;
    });
    scheme.ResourceNode = resource_node.to_string();
    scheme.Resources = std::make_shared<vx::SharedScriptResources>();
    scheme.Update = false;

    // The value brings its own leading slash: "/Pool" reads "/velmo/Resources/Pool". A failed read
    // is no error here; the scheme goes on with the empty list set above.
    if (!scheme.ResourceNode.empty()) {
      TProperties properties;
      if (store([&] {
            return ConfigManager->GetNodeProperties(u"/velmo/Resources" + scheme.ResourceNode, properties, true, false,
                                                    true, u"", "", false, true, false);
          })) {
        TvxScriptResources resources;
        for (const TProperty& p : properties) resources.push_back({p.Name, p.Value, u""});
        scheme.Resources = std::make_shared<vx::SharedScriptResources>(std::move(resources));
      }
    }

    const std::u16string listed = steps.to_string();
    if (vx::trim_key(listed).empty()) {
      scheme.Active = false;
      throw Exception(u"empty scriptscheme steps not allowed (" + store_message + u")");
    }
    // Every name ends at a ",": "a,b," gives "a", "b" and "".
    const std::u16string terminated = listed + u",";
    size_t start = 0;
    for (int32_t position = 0; start < terminated.size(); ++position) {
      // The added "," guarantees a match. For "a,b," the text is "a,b,,": start runs through 0, 2
      // and 4 and the loop ends at 5, the size.
      const size_t comma = terminated.find(u',', start);
      const std::u16string step_name = terminated.substr(start, comma - start);
      start = comma + 1;
      TProperties properties;
      // An empty step name reads the scheme's own node, so that step takes its ScriptName from
      // there.
      if (!store([&] {
            return ConfigManager->GetNodeProperties(node + step_name, properties, true, true, true, u"", "", false,
                                                    true, false);
          }))
        throw Exception(u"unable to load script scheme properties for step " + vx::scripting::number_text(position) +
                        u" (" + step_name + u")");
      TvxScriptSchemePart step;
      step.Name = step_name;
      step.ScriptName = vx::scripting::property_value(properties, u"ScriptName", Variant(u"")).to_string();
      scheme.Steps.push_back(step);
      // Work on the stored step, not on the local copy: LoadScript may rewrite the name when it
      // follows a redirect, and the id lookup below needs the final name.
      TvxScriptSchemePart& added = scheme.Steps.back();
      added.Active = LoadScript(added.ScriptName, false, u"", 0);
      if (!added.Active)
        throw Exception(u"loading script " + added.ScriptName + u" failed (" + Message() + u")");
      added.ScriptIntId = GetScriptIntId(added.ScriptName);
    }
    scheme.Active = true;
    return true;
  } catch (const Exception& e) {
    set_message(u"error loading scriptscheme definition " + SchemeName + u" (" + e.Message() + u")");
    return false;
  }
}
