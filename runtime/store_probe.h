// The store probe: whether the system database of a connection string can
// serve a program of the system, asked before anything reads the
// configuration (the daemon's start, vxcfgimport). Stateless; safe on any
// thread.
//
// The probe opens the database without the WAL switch (a SQLite file stays
// byte for byte as it is), within a few seconds for a server, and selects
// the configuration table's columns that every program reads, with no
// rows. What it finds is the database's own reason on one line: a SQLite
// file that does not open ("file is not a database"), a server that
// refuses or does not answer ("cannot connect to PostgreSQL (...)"), a
// database without the table ("the database is empty (...)" when it has no
// tables at all) or with another shape ("no such column: KEYVALUE").
#pragma once

#include <string>

namespace vx {

// The connect bound of the probe, in seconds (a server that accepts
// connections and never answers is given up after it).
inline constexpr int kStoreProbeConnectSecs = 5;

enum class StoreProbe {
  // Every reason counts.
  every_failure,
  // A SQLite file that does not open, a lock and a statement time-out are
  // left to the program's own open, which reports them; a database that
  // opens and cannot serve, and a server that cannot be reached within the
  // bound, count.
  serving_only,
};

// Empty when the store can serve; else why not (see above). Never raises.
std::u16string system_store_failure(const std::u16string& connection_string, StoreProbe mode);

}  // namespace vx
