// Opening the system database from a connection string as the system
// writes them: "FILE NAME=" followed by a link file is read through that
// file (TvxTools::GetConnectionstringFromUdlFile), a relative SQLite data
// source lies below the install root (TvxVelmo::GetSysPath), and a logon
// password ("$$$...") needs the key ring of the cipher layer. A SQLite
// file is put into WAL mode only when it holds the system's configuration
// table with the columns every program reads (or the caller creates
// missing files, as the database set-up does): an empty file, another
// program's database or a table of that name with another shape stays as
// it is. Connection
// strings never appear in messages. Stateless; safe on any thread.
#pragma once

#include <string>

#include "platform/db/connection.h"

namespace vx {

// The table every system database holds.
inline constexpr char kSystemTable[] = "vx_configuration";
// Its columns that every program of the system reads (both generations of
// the table have them).
inline constexpr char kSystemTableColumns[] = "ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE";

// The settings of a connection string; raises EDatabaseError ("no database
// link (<file> not found)" for a link file that does not exist).
ConnectionSettings system_connection_settings(const std::u16string& connection_string);

// Opens `connection` on the connection string; raises EDatabaseError.
void open_system_database(Connection& connection, const std::u16string& connection_string,
                          const OpenOptions& options);

}  // namespace vx
