// TvxEngineManager::ApplyMappingScheme: the fields and table of an export
// step under the names of a mapping scheme (see vx_engine_manager.h).
#include <mutex>
#include <shared_mutex>
#include <string>

#include "engines/vx_engine_manager.h"
#include "platform/rtl/exception.h"

namespace {

// The first mapping whose source is `name`; null when none is.
const TFieldMapping* mapping_for(const TMappingScheme& scheme, const std::u16string& name) {
  for (const TFieldMapping& mapping : scheme.Mappings)
    if (mapping.SourceField == name) return &mapping;
  return nullptr;
}

}  // namespace

// Builds a new list and leaves the input alone. With Name mapped to Customer and Total mapped to
// an empty target, Name comes out as Customer and Total is gone.
TvxDocumentFields TvxEngineManager::map_fields(const TMappingScheme& scheme, const TvxDocumentFields& fields) {
  TvxDocumentFields mapped;
  for (const TvxDocumentField& field : fields) {
    const TFieldMapping* mapping = mapping_for(scheme, field.Name);
    // An empty target drops the field, whereas a field without a mapping goes on under its own
    // name.
    if (mapping && mapping->TargetField.empty()) continue;
    // AddIndex leaves out fields without a name.
    AddIndex(mapped, mapping ? mapping->TargetField : field.Name, field.Value, field.VarType, field.Confidence,
             field.Page, field.Zone);
  }
  return mapped;
}

// Works on a copy and removes no column: a mapped column keeps Name and gets the target as
// ExtName, even an empty one, and an unmapped column keeps the ExtName it had.
TvxMetaTableData TvxEngineManager::map_columns(const TMappingScheme& scheme, const TvxMetaTableData& table) {
  TvxMetaTableData mapped = table;
  for (TvxMetaTableDataHeaderField& column : mapped.Header)
    if (const TFieldMapping* mapping = mapping_for(scheme, column.Name)) column.ExtName = mapping->TargetField;
  return mapped;
}

TvxDocumentFields TvxEngineManager::ApplyMappingScheme(int32_t SchemeId, const TvxDocumentFields& IndexList) {
  // Held until the mapping is done, because the cached scheme is passed on by reference and a
  // clear would destroy it.
  std::shared_lock lock(SchemeLock);
  if (SchemeId < 0 || static_cast<size_t>(SchemeId) >= MappingSchemes.size())
    throw Exception("invalid mapping scheme id");
  return map_fields(MappingSchemes[static_cast<size_t>(SchemeId)], IndexList);
}

TvxMetaTableData TvxEngineManager::ApplyMappingScheme(int32_t SchemeId, const TvxMetaTableData& PosData) {
  std::shared_lock lock(SchemeLock);
  if (SchemeId < 0 || static_cast<size_t>(SchemeId) >= MappingSchemes.size())
    throw Exception("invalid mapping scheme id");
  return map_columns(MappingSchemes[static_cast<size_t>(SchemeId)], PosData);
}
