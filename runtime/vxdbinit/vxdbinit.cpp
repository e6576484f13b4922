// vxdbinit: creates the tables of the system database (the programs never
// create them).
//   vxdbinit [LINKFILE]
// LINKFILE defaults to the installation's "vxsyscfg.udl". A SQLite database
// file that does not exist yet is created. Prints the provider name only:
// connection strings hold credentials.
#include <cstdio>
#include <exception>

#include "platform/db/connection.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/database_schema.h"
#include "runtime/vx_velmo.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: vxdbinit [LINKFILE]\n");
    return 2;
  }
  const std::u16string link = argc == 2 ? u"FILE NAME=" + vx::utf8_to_utf16(argv[1]) : TvxVelmo::GetConnectionString(true);
  vx::Connection connection;
  try {
    vx::OpenOptions options;
    options.create_missing = true;
    vx::open_system_database(connection, link, options);
    vx::create_system_tables(connection);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxdbinit: %s\n", e.what());
    return 1;
  }
  std::printf("vxdbinit: tables of the system database created on %s\n", connection.provider_name());
  return 0;
}
