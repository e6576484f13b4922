#include "bench/pipeline_bench_cluster.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/pipeline_bench_child.h"
#include "bench/pipeline_bench_install.h"
#include "bench/pipeline_bench_run.h"
#include "daemon/default_key_ring.h"
#include "engines/vx_engine_manager.h"
#include "foundation/vx_tools.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "queue/vx_queue_manager.h"
#include "testing/free_port_test_util.h"

namespace vx::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The least time a child has after SIGTERM before SIGKILL, when the
// deadline is nearer.
constexpr auto kStopGrace = 500ms;

// A root for a secondary: the key ring and the link file to the install's
// database, the folders the program reads.
std::string secondary_root(const PipelineInstall& install, int instance) {
  const std::string root = install.root() + "instance" + std::to_string(instance) + "/";
  for (const char* folder : {"cfg", "data", "registry", "lock", "data-home", "log"})
    std::filesystem::create_directories(root + folder);
  ReplaceOptions key_ring_options;
  key_ring_options.mode = 0600;
  if (!replace_file(root + "cfg/vxkeyring.json", default_key_ring_json(), key_ring_options))
    throw std::runtime_error("cannot write the key ring of " + root);
  TvxTools::CreateUDLFile(utf8_to_utf16(root + "cfg/vxsyscfg.udl"), install.shared_connection_string());
  return root;
}

void configure_store(const PipelineInstall& install, const std::vector<uint16_t>& ports, bool distributor) {
  install.set_value(u"/velmo/Software/Basics/Common", u"ManualServiceUrlConfig", Variant(true));
  const std::u16string entry = u"/velmo/Software/velmo mosrel daemon/Services/KESP";
  install.set_value(entry, u"ServicePath", Variant(utf8_to_utf16(VX_KESPSRV_PROGRAM)));
  install.set_value(entry, u"Active", Variant(true));
  for (size_t i = 0; i < ports.size(); ++i)
    install.set_value(entry + u"/Cluster/Node 0/Instance " + utf8_to_utf16(std::to_string(i)), u"InstanceUrl",
                      Variant(utf8_to_utf16("http://127.0.0.1:" + std::to_string(ports[i]))));
  install.set_value(u"/velmo/Software/velmo kesp daemon/Basics", u"DistributorMode", Variant(distributor));
  install.set_value(TvxEngineManager::GetEngineConfigPathFromType(vxET_ExportService) + u"Exp/", u"LibraryConfig",
                    Variant(utf8_to_utf16("log=" + install.root() + "engine-%p.log")));
}

void read_logs(const std::vector<std::unique_ptr<DaemonChild>>& children, ClusterRunResult& result) {
  const std::string done = "job successfully processed (";
  for (const auto& child : children) {
    for (const std::string& line : daemon_log_texts(child->root(), child->instance())) {
      const std::string text = line.substr(2);
      if (text.rfind(done, 0) == 0) {
        ++(child->instance() == 0 ? result.done_by_primary : result.done_by_secondaries);
      } else if (line[0] == 'E' || text.rfind("job finished with errors", 0) == 0) {
        if (result.errors++ == 0) result.first_error = text;
      }
    }
  }
}

// Starts the instances and waits until the primary runs and every
// secondary has registered; false (with `failure` set when one ended) when
// not so by `deadline`.
bool start_instances(const PipelineInstall& install, const std::vector<uint16_t>& ports,
                     std::vector<std::unique_ptr<DaemonChild>>& children, Clock::time_point deadline,
                     std::string& failure) {
  const auto ended = [&](const DaemonChild& child, const char* what) {
    failure = "instance " + std::to_string(child.instance()) + " " + what + " (see " + child.root() + "log/)";
    return false;
  };
  children.push_back(std::make_unique<DaemonChild>(install.root(), 0, ports[0]));
  if (!children.back()->started()) return ended(*children.back(), "could not be started");
  if (!children.back()->wait_for_line("waiting for some work", deadline))
    return children.back()->running() ? false : ended(*children.back(), "ended during its start");
  for (size_t i = 1; i < ports.size(); ++i) {
    const int instance = static_cast<int>(i);
    children.push_back(std::make_unique<DaemonChild>(secondary_root(install, instance), instance, ports[i]));
    if (!children.back()->started()) return ended(*children.back(), "could not be started");
  }
  for (size_t i = 1; i < children.size(); ++i)
    if (!children[i]->wait_for_line("registration successful", deadline))
      return children[i]->running() ? false : ended(*children[i], "ended before it registered");
  return true;
}

}  // namespace

ClusterRunResult run_cluster(PipelineInstall& install, int documents, int secondaries, Clock::time_point deadline) {
  ClusterRunResult result;
  std::vector<uint16_t> ports;
  for (int i = 0; i <= secondaries; ++i) ports.push_back(vx::test::free_tcp_port());
  configure_store(install, ports, secondaries > 0);
  // The children stop before the object goes (also when something raises).
  std::vector<std::unique_ptr<DaemonChild>> children;
  // The stop comes after `run_end`.
  const Clock::time_point run_end = deadline - std::min<Clock::duration>(1500ms, (deadline - Clock::now()) / 4);
  if (Clock::now() < run_end && start_instances(install, ports, children, run_end, result.failure)) {
    const Clock::time_point seed_end = Clock::now() + (run_end - Clock::now()) * 3 / 10;
    result.seeded = static_cast<int>(install.seed(documents, 1, 1000001, 1, seed_end).size());
    const Clock::time_point start = Clock::now();
    TvxQueueManager queue;
    // A seeding cut short leaves the run without a figure.
    while (result.seeded == documents) {
      const int32_t left = queue.GetQueueRecordCount(TvxQueueFilter{});
      const Clock::time_point now = Clock::now();
      if (left >= 0) result.gone = result.seeded - left;
      if (left == 0 || now >= run_end) {
        result.emptied = left == 0;
        result.seconds = std::chrono::duration<double>(now - start).count();
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  // All at once, so that their shutdowns overlap; a shutdown still going
  // on at the deadline ends with SIGKILL (the measuring is over by then).
  for (const auto& child : children) child->terminate();
  const Clock::time_point stop_by = std::max(deadline, Clock::now() + kStopGrace);
  for (const auto& child : children)
    child->stop(std::max(std::chrono::milliseconds(0),
                         std::chrono::duration_cast<std::chrono::milliseconds>(stop_by - Clock::now())));
  read_logs(children, result);
  return result;
}

}  // namespace vx::bench
