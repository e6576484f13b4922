// Reaching a daemon root from the test process (tests only): the store and
// the queue of the root as its program sees them, and the exports the fake
// plug-in's call logs show. Objects belong to the test's thread.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "daemon/testing/daemon_process_test_util.h"
#include "engines/engine_manager_test_util.h"
#include "runtime/key_ring.h"
#include "testing/registry_test_util.h"

namespace vx::test {

// The test process reads and writes the store and the queue of a root as
// the program there does: its root, registry folder and key ring.
class AsDaemonRoot {
 public:
  explicit AsDaemonRoot(const DaemonRoot& root)
      : registry_(root.registry_folder()),
        velmosys_("VELMOSYS", root.root()),
        key_ring_("VX_KEYRING", root.root() + "cfg/vxkeyring.json") {
    reload_key_ring();
  }
  ~AsDaemonRoot() { reload_key_ring(); }
  AsDaemonRoot(const AsDaemonRoot&) = delete;
  AsDaemonRoot& operator=(const AsDaemonRoot&) = delete;

 private:
  ScopedRegistryFolder registry_;
  ScopedEnvValue velmosys_;
  ScopedEnvValue key_ring_;
};

// Writes one value through `store`; a refused write fails the test.
inline void set_store_value(TvxConfigManager& store, const std::u16string& node, const std::u16string& name,
                            const Variant& value) {
  ASSERT_TRUE(store.SetConfigValue(node, name, value)) << utf16_to_utf8(node + u" " + name);
}

// The values of a root serving on loopback with the hot folder "In" at
// `hot` (its "*.xml" files), scanned every cycle; `more` writes the test's
// own values through the same store.
inline void seed_hot_folder(const DaemonRoot& root, const std::string& hot,
                            const std::function<void(TvxConfigManager&)>& more) {
  AsDaemonRoot as_root(root);
  TvxConfigManager store(true, u"", u"vx_configuration");
  set_store_value(store, u"/velmo/Software/Basics/HTTP", u"Binding1", Variant(u"127.0.0.1"));
  set_store_value(store, u"/velmo/Software/velmo kesp daemon/Basics", u"HotFolderInterval", Variant(1));
  set_store_value(store, u"/velmo/Software/velmo kesp daemon/Hot folders/In", u"Path",
                  Variant(utf8_to_utf16(hot + "*.xml")));
  if (more) more(store);
}

// Exports begun (a 600 line) and done (a 600 line followed by its 170
// line) of the document whose DocNo field has `value`, over the fake
// plug-in's call logs (one text per process).
inline void count_engine_exports(const std::vector<std::string>& logs, const std::string& value, int& begun,
                                 int& done) {
  begun = done = 0;
  for (const std::string& log : logs) {
    std::istringstream in(log);
    bool ours = false, exporting = false;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("400|DocNo[", 0) == 0)
        ours = line.size() >= value.size() + 2 &&
               line.compare(line.size() - value.size() - 2, std::string::npos, "]=" + value) == 0;
      if (line.rfind("600|", 0) == 0 && ours) {
        ++begun;
        exporting = true;
      }
      if (line.rfind("170|", 0) == 0 && exporting) {
        ++done;
        exporting = false;
      }
    }
  }
}

}  // namespace vx::test
