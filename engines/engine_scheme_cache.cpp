// TvxEngineManager: the scheme caches, their lookups and clears, and the
// loading of a scheme for a run (see vx_engine_manager.h).
#include <mutex>
#include <shared_mutex>
#include <string>

#include "engines/vx_engine_manager.h"
#include "foundation/case_copy.h"
#include "platform/rtl/exception.h"
#include "platform/text/trim.h"

namespace {

// The index of the entry whose SORTL is the trimmed, upper-cased name.
template <typename Schemes>
int32_t index_of(const Schemes& schemes, const std::u16string& name) {
  // Normalized once before the loop, so blanks around the name and its case do not matter: "  s1 "
  // finds the entry "S1".
  const std::u16string sortl = UpperCaseCopy(vx::trim_copy(name));
  for (size_t i = 0; i < schemes.size(); ++i)
    if (schemes[i].SORTL == sortl) return static_cast<int32_t>(i);
  return -1;
}

// A scheme is read from the store when it is not cached, not initialized
// or marked by ForceUpdate.
template <typename Schemes>
bool needs_load(const Schemes& schemes, int32_t id) {
  // The test for a negative id has to come first, since it keeps the other two from indexing with
  // -1.
  return id < 0 || !schemes[static_cast<size_t>(id)].Initialized || schemes[static_cast<size_t>(id)].Update;
}

// The cached scheme, loaded first when needed (`load` raises the load's
// error text); a copy for the run, and its index in `id`.
template <typename Schemes, typename Load>
typename Schemes::value_type loaded_copy(const Schemes& schemes, const std::u16string& name, const char16_t* kind,
                                         int32_t& id, Load load) {
  // The index goes out through `id` as well, for callers that come back to the cached entry later.
  id = index_of(schemes, name);
  if (needs_load(schemes, id)) {
    load();
    // Looked up again because the load may have appended the entry, in which case the first lookup
    // gave -1.
    id = index_of(schemes, name);
  }
  // Also catches a load that returned without error but left no usable entry. `kind` has to end
  // with a blank, as the name follows it directly.
  if (id < 0 || !schemes[static_cast<size_t>(id)].Initialized) throw Exception(kind + name + u" is not initialized");
  // A copy, so that the run can go on without the lock while another thread clears or reloads the
  // cache.
  return schemes[static_cast<size_t>(id)];
}

}  // namespace

// Takes no lock itself, like the two below it; the caller has to hold SchemeLock.
int32_t TvxEngineManager::conversion_scheme_index(const std::u16string& scheme) const {
  return index_of(ConversionSchemes, scheme);
}
int32_t TvxEngineManager::export_scheme_index(const std::u16string& scheme) const {
  return index_of(ExportSchemes, scheme);
}
int32_t TvxEngineManager::mapping_scheme_index(const std::u16string& scheme) const {
  return index_of(MappingSchemes, scheme);
}

// The lock ends with the call, so a clear may make the index stale before it is used. Users of an
// index check its range under the lock again.
int32_t TvxEngineManager::GetConversionSchemeIntId(const std::u16string& Scheme) {
  std::shared_lock lock(SchemeLock);
  return conversion_scheme_index(Scheme);
}
int32_t TvxEngineManager::GetExportSchemeIntId(const std::u16string& Scheme) {
  std::shared_lock lock(SchemeLock);
  return export_scheme_index(Scheme);
}
int32_t TvxEngineManager::GetMappingSchemeIntId(const std::u16string& Scheme) {
  std::shared_lock lock(SchemeLock);
  return mapping_scheme_index(Scheme);
}

bool TvxEngineManager::ClearConversionSchemes() {
  // Exclusive, so it waits for readers that hold a reference into the cache.
  std::unique_lock lock(SchemeLock);
  ConversionSchemes.clear();
  return true;
}
bool TvxEngineManager::ClearExportSchemes() {
  std::unique_lock lock(SchemeLock);
  ExportSchemes.clear();
  return true;
}
bool TvxEngineManager::ClearMappingSchemes() {
  std::unique_lock lock(SchemeLock);
  MappingSchemes.clear();
  return true;
}

TConversionScheme TvxEngineManager::conversion_scheme_for_run(const std::u16string& scheme, int32_t& scheme_id) {
  // Exclusive even when the scheme is already cached, because that is known only after the lookup.
  // As it is held through the load, two threads cannot load the same scheme at once.
  std::unique_lock lock(SchemeLock);
  return loaded_copy(ConversionSchemes, scheme, u"conversion scheme ", scheme_id, [&] {
    if (!load_conversion_scheme(scheme)) throw Exception(Message.get());
  });
}

TExportScheme TvxEngineManager::export_scheme_for_run(const std::u16string& scheme) {
  std::unique_lock lock(SchemeLock);
  // Needed by loaded_copy but not handed out, as nothing is written back to an export scheme by
  // its index.
  int32_t id = -1;
  return loaded_copy(ExportSchemes, scheme, u"export scheme ", id, [&] {
    if (!load_export_scheme(scheme)) throw Exception(Message.get());
  });
}

TMappingScheme TvxEngineManager::mapping_scheme_for_run(const std::u16string& scheme) {
  std::unique_lock lock(SchemeLock);
  int32_t id = -1;
  return loaded_copy(MappingSchemes, scheme, u"mapping scheme ", id, [&] {
    if (!load_mapping_scheme(scheme)) throw Exception(Message.get());
  });
}

// Writes the Used values of a run's copy back to the cache. The run worked without the lock, so
// the entry may have been cleared, moved or reloaded since; the values are then dropped without an
// error.
void TvxEngineManager::store_mapping_use(int32_t scheme_id, const TConversionScheme& run) {
  std::unique_lock lock(SchemeLock);
  if (scheme_id < 0 || static_cast<size_t>(scheme_id) >= ConversionSchemes.size()) return;
  TConversionScheme& cached = ConversionSchemes[static_cast<size_t>(scheme_id)];
  if (cached.SORTL != run.SORTL || cached.Mappings.size() != run.Mappings.size()) return;
  // Compares all mappings before the first write, so that a scheme that changed halfway down the
  // list is not partly updated.
  for (size_t i = 0; i < run.Mappings.size(); ++i) {
    const TConversionMapping& a = cached.Mappings[i];
    const TConversionMapping& b = run.Mappings[i];
    if (a.EngineId != b.EngineId || a.SourceExtension != b.SourceExtension || a.MimeType != b.MimeType) return;
  }
  for (size_t i = 0; i < run.Mappings.size(); ++i) cached.Mappings[i].Used = run.Mappings[i].Used;
}
