// Creating the tables: see database_schema.h.
#include "runtime/database_schema.h"

namespace vx {

// One begin and commit span the whole list, so a throw in the third part also undoes the first
// two.
void create_database_tables(Connection& connection, std::initializer_list<const SchemaPart*> parts) {
  connection.begin(true);
  try {
    for (const SchemaPart* part : parts)
      connection.run_script(connection.engine() == DbEngine::sqlite ? part->sqlite_sql : part->postgresql_sql);
    connection.commit();
  } catch (...) {
    // A second exception from the rollback is dropped, so the caller sees the one that stopped the
    // script.
    try {
      connection.rollback();
    } catch (...) {
    }
    throw;
  }
}

void create_system_tables(Connection& connection) {
  create_database_tables(connection, {&schema_part_runtime(), &schema_part_configuration(), &schema_part_queue(),
                                      &schema_part_tulm()});
}

}  // namespace vx
