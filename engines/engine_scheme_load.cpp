// TvxEngineManager: loading the conversion, export and mapping schemes from
// the configuration store into their caches, with the engines of their
// steps (see vx_engine_manager.h).
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "config/vx_config_manager.h"
#include "engines/engine_internal.h"
#include "engines/vx_engine_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_strings.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// Fills the manager's scheme caches on demand: a load looks the name up, reads its node, then one
// child node for each name listed in "Steps" or "Fields", and marks the entry Initialized at the
// end. A filled entry is served without reading the store until its Update flag is set. The public
// methods take SchemeLock and hand over to the lower-case ones, which expect it to be held and so
// can call one another. Adding a step also fetches its engine and records the engine's id. A load
// turns exceptions into false with the reason in Message, while the Add methods let them through.
const std::u16string kConversionSchemes = u"/velmo/Schemes/Conversion/";
const std::u16string kExportSchemes = u"/velmo/Schemes/Export/";
const std::u16string kMappingSchemes = u"/velmo/Schemes/Mappings/";

using vx::engine_internal::error_text;

// The scheme's node: the root and the name in relative form.
std::u16string scheme_node(const std::u16string& root, const std::u16string& scheme) {
  return root + TvxConfigManager::Convert2NamedRelKey(scheme);
}

// The names between the commas as written: n commas give n + 1 names.
std::vector<std::u16string> comma_names(const std::u16string& value) {
  TStringList list;
  TvxStrings::SplitStringW(value, u",", list);
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.Strings(i));
  return names;
}

// The values of a step or entry node, the node created when missing; false
// when the store could not read them.
bool node_values(TvxConfigManager& store, const std::u16string& node, TProperties& values) {
  return store.GetNodeProperties(node, values, true, false, true, u"", "", false, true, false);
}

// Reads from values already fetched by node_values, with empty text as the default, so a step need
// not store the properties it does not use.
std::u16string text_value(TvxConfigManager& store, TProperties& values, const std::u16string& name) {
  return store.GetPropertyValueByName(name, Variant(u""), values, false).to_string();
}

// "BlobPriority": ".TIF(image/tiff),.PDF(application/pdf)"; an entry
// without parentheses gives empty parts.
TBlobPriorities blob_priorities(const std::u16string& value) {
  TBlobPriorities priorities;
  for (const std::u16string& entry : comma_names(value)) {
    TBlobPriority priority;
    // For ".TIF(image/tiff)" open is 4 and close is 15, so the extension is the first 4 characters
    // and the type the 10 characters from position 5, stored as ".TIF" and "IMAGE/TIFF". Without
    // an opening parenthesis close becomes npos too, and the parts are left alone.
    const size_t open = entry.find(u'(');
    const size_t close = open == std::u16string::npos ? open : entry.find(u')', open + 1);
    if (close != std::u16string::npos) {
      priority.Extension = UpperCaseCopy(vx::trim_copy(entry.substr(0, open)));
      priority.MimeType = UpperCaseCopy(vx::trim_copy(entry.substr(open + 1, close - open - 1)));
    }
    // Pushed even when nothing was parsed, so the positions in the result match those of the
    // written entries.
    priorities.push_back(priority);
  }
  return priorities;
}

// The case of the word does not matter, but blanks around it do, since it is not trimmed. A word
// that is not listed, "None" included, gives vxBSA_None.
TBlobSortAttribute sort_attribute(const std::u16string& word) {
  const std::u16string upper = UpperCaseCopy(word);
  if (upper == u"BLOBNAME") return vxBSA_BlobName;
  if (upper == u"FILENAME") return vxBSA_FileName;
  if (upper == u"MIMETYPE") return vxBSA_MimeType;
  if (upper == u"SIZE") return vxBSA_Size;
  if (upper == u"EXTENSION") return vxBSA_Extension;
  return vxBSA_None;
}

// Whatever is not "ASC" in some casing sorts descending, an empty word too. The ascending default
// therefore comes from the caller, which passes "ASC" as the default when it reads the property.
TBlobSortOrder sort_order(const std::u16string& word) {
  return UpperCaseCopy(word) == u"ASC" ? vxBSO_Ascending : vxBSO_Descending;
}

// A new cache entry: the name as asked, the trimmed upper case as its key
// (the key the lookups compare with, so the entry is found again).
template <typename Scheme>
Scheme new_entry(const std::u16string& name) {
  // Name and key are set here, the contents are left to the load function, which sets Initialized
  // once it has read them all.
  Scheme entry;
  entry.Name = name;
  entry.SORTL = UpperCaseCopy(vx::trim_copy(name));
  return entry;
}

}  // namespace

// Holds SchemeLock exclusively for the whole load, store reads and engine download included, so
// other holders of the lock do not meet a half-filled entry.
bool TvxEngineManager::LoadConversionScheme(const std::u16string& Scheme) {
  std::unique_lock lock(SchemeLock);
  return load_conversion_scheme(Scheme);
}

bool TvxEngineManager::LoadExportScheme(const std::u16string& Scheme) {
  std::unique_lock lock(SchemeLock);
  return load_export_scheme(Scheme);
}

bool TvxEngineManager::LoadMappingScheme(const std::u16string& Scheme) {
  std::unique_lock lock(SchemeLock);
  return load_mapping_scheme(Scheme);
}

// SchemeId is the position in ConversionSchemes. The mapping goes to the cached entry and is not
// written to the store, so the next reload of that scheme drops it.
bool TvxEngineManager::AddConversionMapping(int32_t SchemeId, const std::u16string& SourceExtension,
                                            const std::u16string& MimeType, bool RetainOriginal,
                                            const std::u16string& Engine) {
  std::unique_lock lock(SchemeLock);
  return add_conversion_mapping(SchemeId, SourceExtension, MimeType, RetainOriginal, Engine);
}

// SchemeId is the position in ExportSchemes. As with a conversion mapping, a reload of the scheme
// clears the steps added here.
bool TvxEngineManager::AddExportStep(int32_t SchemeId, const std::u16string& Exportservice,
                                     const std::u16string& FieldMappingScheme, const std::u16string& Destination) {
  std::unique_lock lock(SchemeLock);
  return add_export_step(SchemeId, Exportservice, FieldMappingScheme, Destination);
}

// Needs SchemeLock held. Everything that can fail comes before the push_back, so a refused mapping
// leaves the scheme's list as it was. A bad id or an unknown engine gives false, an empty engine
// name or a failed download throws.
bool TvxEngineManager::add_conversion_mapping(int32_t scheme_id, const std::u16string& source_extension,
                                              const std::u16string& mime_type, bool retain_original,
                                              const std::u16string& engine) {
  // The sign is tested before the cast, because a negative id such as the -1 of a failed lookup
  // would turn into a huge unsigned number.
  if (scheme_id < 0 || static_cast<size_t>(scheme_id) >= ConversionSchemes.size()) return false;
  if (vx::trim_copy(engine).empty()) throw Exception("empty conversion engine not allowed");
  // The download comes before the id lookup below, and its failure text is taken from Message, so
  // it must be read before another call replaces it.
  if (!DownloadEngine(engine, vxET_ConversionEngine, DefEnginePath, true, u"")) throw Exception(Message.get());
  const int32_t engine_id = GetEngineIntId(vxET_ConversionEngine, engine);
  if (engine_id < 0) return false;
  TConversionMapping mapping;
  mapping.EngineId = engine_id;
  // Extension and type are kept in upper case, so ".pdf" and ".PDF" in the store give the same
  // mapping.
  mapping.SourceExtension = UpperCaseCopy(source_extension);
  mapping.MimeType = UpperCaseCopy(mime_type);
  mapping.RetainOriginal = retain_original;
  ConversionSchemes[static_cast<size_t>(scheme_id)].Mappings.push_back(mapping);
  return true;
}

// The export twin of add_conversion_mapping, with the same order of checks and the same split
// between false and exceptions. The step keeps the service name beside the engine id, and the
// mapping scheme by name, without loading it here.
bool TvxEngineManager::add_export_step(int32_t scheme_id, const std::u16string& exportservice,
                                       const std::u16string& field_mapping_scheme, const std::u16string& destination) {
  if (scheme_id < 0 || static_cast<size_t>(scheme_id) >= ExportSchemes.size()) return false;
  if (vx::trim_copy(exportservice).empty()) throw Exception("empty exportservice not allowed");
  if (!DownloadEngine(exportservice, vxET_ExportService, DefEnginePath, true, u"")) throw Exception(Message.get());
  const int32_t engine_id = GetEngineIntId(vxET_ExportService, exportservice);
  if (engine_id < 0) return false;
  TExportStep step;
  step.EngineId = engine_id;
  step.Exportservice = exportservice;
  step.FieldMappingScheme = field_mapping_scheme;
  step.Destination = destination;
  ExportSchemes[static_cast<size_t>(scheme_id)].Steps.push_back(step);
  return true;
}

// Needs SchemeLock held. The same function serves the first load and a refresh: a known name
// reuses its entry, so the scheme's id does not change when it is read again.
bool TvxEngineManager::load_conversion_scheme(const std::u16string& scheme) {
  Message = u"";
  try {
    const std::u16string node = scheme_node(kConversionSchemes, scheme);
    int32_t id = conversion_scheme_index(scheme);
    if (id < 0) {
      // Checked before the entry is created, so an unknown name leaves nothing behind in the
      // cache.
      if (!ConfigManager->NodeExists(node, false)) throw Exception(u"conversion scheme " + scheme + u" not found!");
      ConversionSchemes.push_back(new_entry<TConversionScheme>(scheme));
      id = static_cast<int32_t>(ConversionSchemes.size() - 1);
    }
    // Adding a mapping never moves the cache entries, so this stays valid.
    TConversionScheme& entry = ConversionSchemes[static_cast<size_t>(id)];
    // Message was emptied above, so a hit in the cache returns true with an empty text, not with
    // "successfully loaded".
    if (entry.Initialized && !entry.Update) return true;

    // A refresh would otherwise append the steps to the old ones and run each of them twice.
    entry.Mappings.clear();
    const std::u16string steps = ConfigManager->GetConfigValue(node, u"Steps", Variant(u""), false).to_string();
    // A conversion scheme may have no steps and still load, unlike an export or mapping scheme,
    // where an empty list is an error.
    if (!vx::trim_copy(steps).empty()) {
      // The step names become parts of the node path as they are written: "pdf,all" reads the
      // children "/pdf" and "/all", in that order, which is also the order of the mappings.
      for (const std::u16string& step : comma_names(steps)) {
        TProperties values;
        if (!node_values(*ConfigManager, node + u"/" + step, values))
          throw Exception(u"unable to load conversion scheme properties for step " + step);
        const std::u16string extension = text_value(*ConfigManager, values, u"SourceExtension");
        const std::u16string mime_type = text_value(*ConfigManager, values, u"SourceMimeType");
        const bool retain =
            ConfigManager->GetPropertyValueByName(u"RetainOriginal", Variant(false), values, false).to_bool();
        const std::u16string engine = text_value(*ConfigManager, values, u"ConversionEngine");
        // Calls the variant without a lock, since SchemeLock is already held here. False becomes
        // an exception, so that it ends in the catch below and names the step.
        if (!add_conversion_mapping(id, extension, mime_type, retain, engine))
          throw Exception(u"unable to add conversion mapping for step " + step);
      }
    }
    entry.BlobPriorities =
        blob_priorities(ConfigManager->GetConfigValue(node, u"BlobPriority", Variant(u""), false).to_string());
    entry.BlobSortAttribute =
        sort_attribute(ConfigManager->GetConfigValue(node, u"BlobSortAttribute", Variant(u"None"), false).to_string());
    entry.BlobSortOrder =
        sort_order(ConfigManager->GetConfigValue(node, u"BlobSortOrder", Variant(u"ASC"), false).to_string());
    // Set after the last read. If anything above throws, the flags keep their values and the next
    // load reads the scheme again.
    entry.Initialized = true;
    entry.Update = false;
    Message = u"conversion scheme " + scheme + u" successfully loaded";
    return true;
  } catch (const std::exception& error) {
    // Wraps the inner reason, for example "error loading conversion scheme definition Nope
    // (conversion scheme Nope not found!)".
    Message = u"error loading conversion scheme definition " + scheme + u" (" + error_text(error) + u")";
    return false;
  }
}

// Needs SchemeLock held. Works like load_conversion_scheme, but does not ask for the node first: a
// missing scheme shows itself by its empty "Steps".
bool TvxEngineManager::load_export_scheme(const std::u16string& scheme) {
  Message = u"";
  try {
    const std::u16string node = scheme_node(kExportSchemes, scheme);
    int32_t id = export_scheme_index(scheme);
    if (id < 0) {
      // The entry is created before the store is read, so it stays in the cache when the load
      // fails. It is not marked Initialized then, and the next call tries again.
      ExportSchemes.push_back(new_entry<TExportScheme>(scheme));
      id = static_cast<int32_t>(ExportSchemes.size() - 1);
    }
    TExportScheme& entry = ExportSchemes[static_cast<size_t>(id)];
    if (entry.Initialized && !entry.Update) return true;

    const std::u16string steps = ConfigManager->GetConfigValue(node, u"Steps", Variant(u""), false).to_string();
    // Thrown before the clear below, so a refresh that finds no steps keeps the earlier ones. The
    // store's own message is added to tell an empty value from a read error.
    if (vx::trim_copy(steps).empty()) throw Exception(u"export scheme steps empty (" + ConfigManager->Message + u")");
    entry.Steps.clear();
    for (const std::u16string& step : comma_names(steps)) {
      TProperties values;
      if (!node_values(*ConfigManager, node + u"/" + step, values))
        throw Exception(u"unable to load exportscheme properties for step " + step);
      if (!add_export_step(id, text_value(*ConfigManager, values, u"Exportservice"),
                           text_value(*ConfigManager, values, u"FieldMappingScheme"),
                           text_value(*ConfigManager, values, u"Destination")))
        throw Exception(u"unable to add export step " + step);
    }
    entry.Initialized = true;
    entry.Update = false;
    Message = u"export scheme " + scheme + u" successfully loaded";
    return true;
  } catch (const std::exception& error) {
    Message = u"error loading export scheme definition " + scheme + u" (" + error_text(error) + u")";
    return false;
  }
}

// Needs SchemeLock held. Follows the export load, but its children are fields instead of steps and
// no engine is involved.
bool TvxEngineManager::load_mapping_scheme(const std::u16string& scheme) {
  Message = u"";
  try {
    const std::u16string node = scheme_node(kMappingSchemes, scheme);
    int32_t id = mapping_scheme_index(scheme);
    if (id < 0) {
      MappingSchemes.push_back(new_entry<TMappingScheme>(scheme));
      id = static_cast<int32_t>(MappingSchemes.size() - 1);
    }
    TMappingScheme& entry = MappingSchemes[static_cast<size_t>(id)];
    if (entry.Initialized && !entry.Update) return true;

    const std::u16string fields = ConfigManager->GetConfigValue(node, u"Fields", Variant(u""), false).to_string();
    if (vx::trim_copy(fields).empty()) throw Exception(u"mapping scheme steps empty (" + ConfigManager->Message + u")");
    const std::vector<std::u16string> names = comma_names(fields);
    // Replaces the old mappings and gives each name its slot at once, so mapping i belongs to name
    // i: "total,amount" makes two, the first read from "/total".
    entry.Mappings.assign(names.size(), TFieldMapping());
    for (size_t i = 0; i < names.size(); ++i) {
      TProperties values;
      if (!node_values(*ConfigManager, node + u"/" + names[i], values))
        throw Exception(u"unable to load mapping scheme properties for field " + names[i]);
      entry.Mappings[i].SourceField = text_value(*ConfigManager, values, u"Source");
      // An empty target is accepted and stored as it is. It has a meaning when the scheme is
      // applied: the field is left out for that step.
      entry.Mappings[i].TargetField = text_value(*ConfigManager, values, u"Target");
    }
    entry.Initialized = true;
    entry.Update = false;
    Message = u"mapping scheme " + scheme + u" successfully loaded";
    return true;
  } catch (const std::exception& error) {
    Message = u"error loading mapping scheme definition " + scheme + u" (" + error_text(error) + u")";
    return false;
  }
}
