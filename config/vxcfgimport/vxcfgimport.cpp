// vxcfgimport: reads a configuration export file (or a ZIP archive of them)
// into the configuration store of the installation, the one the daemon
// uses (VELMOSYS, VX_REGISTRY_DIR). Values already in the store are
// overwritten, so a file imported again replaces what it set before.
//   vxcfgimport FILE
// Exit codes: 0 imported, 1 not imported (the reason on standard error;
// before the daemon's first start, the link file it looked for), 2 usage.
// The daemon reads its configuration when it starts.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "config/vx_config_manager.h"
#include "platform/text/text_convert.h"
#include "runtime/database_link.h"
#include "runtime/store_probe.h"
#include "runtime/vx_velmo.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vxcfgimport FILE\n");
    return 2;
  }
  std::error_code error;
  const std::filesystem::path file = std::filesystem::absolute(argv[1], error);
  if (error || !std::filesystem::is_regular_file(file, error)) {
    std::fprintf(stderr, "vxcfgimport: %s: no such file\n", argv[1]);
    return 1;
  }
  try {
    // The link to the store first: without it the store would only be
    // tried again and again ("no database link (<root>cfg/vxsyscfg.udl not
    // found)" before the first start).
    const std::u16string connection_string = TvxVelmo::GetConnectionString(true);
    vx::system_connection_settings(connection_string);
    // A store that cannot serve (a file without the system's tables or of
    // another shape, a server that refuses or does not answer) is named as
    // the probe found it, not tried again and again; the file stays as it
    // is.
    if (const std::u16string reason = vx::system_store_failure(connection_string, vx::StoreProbe::every_failure);
        !reason.empty()) {
      std::fprintf(stderr, "vxcfgimport: the configuration store cannot be used (%s)\n",
                   vx::utf16_to_utf8(reason).c_str());
      return 1;
    }
    TvxConfigManager store(true, u"", u"vx_configuration");
    std::u16string info;
    if (!store.Import(u"", vx::utf8_to_utf16(file.string()), info, {}, true, false, false, false, false)) {
      std::fprintf(stderr, "vxcfgimport: %s\n", vx::utf16_to_utf8(store.Message).c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxcfgimport: %s\n", e.what());
    return 1;
  }
  std::printf("vxcfgimport: %s imported\n", argv[1]);
  return 0;
}
