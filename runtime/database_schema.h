// The tables of the system database: one schema part per subsystem, each
// with a text per engine (schema/*.sql, embedded at build time by
// vx_schema_part, cmake/VxSchema.cmake), and the function that creates them.
// The programs never create tables; vxdbinit and the tests do. Stateless;
// safe on any thread (a connection is used by one thread at a time).
#pragma once

#include <initializer_list>
#include <string>

#include "platform/db/connection.h"

namespace vx {

struct SchemaPart {
  const char* name;
  const char* sqlite_sql;
  const char* postgresql_sql;
};

// The document audit tables vx_log and vx_meta.
const SchemaPart& schema_part_runtime();
// The configuration store table vx_configuration, second generation (with
// DIMENSION, CHANGEUSER and CHANGEDATE) and first generation.
const SchemaPart& schema_part_configuration();
const SchemaPart& schema_part_configuration_v1();
// The processing queue table vx_queue.
const SchemaPart& schema_part_queue();
// The TULM tables vx_tulm_tacks and vx_tulm_blobs and the training table
// vx_training.
const SchemaPart& schema_part_tulm();

// Runs the parts for the connection's engine, in order, in one transaction;
// tables that exist stay as they are. Raises EDatabaseError.
void create_database_tables(Connection& connection, std::initializer_list<const SchemaPart*> parts);

// The parts vxdbinit creates: the runtime tables, the second-generation
// configuration table, the queue table and the TULM tables.
void create_system_tables(Connection& connection);

}  // namespace vx
