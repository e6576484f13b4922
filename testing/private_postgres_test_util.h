// A PostgreSQL cluster of one test's own (tests only): started by
// scripts/pg-test-cluster.sh with a state file of its own, so the test may
// stop its server processes with SIGSTOP (as a server that stops answering)
// without touching the shared cluster of the CTest fixture; stopped and
// removed when the object goes. Needs VX_SOURCE_DIR. Belongs to the test's
// thread.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/postgres_test_cluster.h"
#include "platform/process/child_process.h"
#include "testing/temp_dir_test_util.h"

namespace vx::test {

class PrivatePostgresCluster {
 public:
  PrivatePostgresCluster() : folder_("vx-pgown-"), state_(folder_.folder() + "state") {
    if (!run_script("start")) {
      cluster_.failure = "the test's own PostgreSQL cluster did not start";
      return;
    }
    cluster_ = PostgresCluster::from_state_file(state_);
  }
  ~PrivatePostgresCluster() {
    resume();
    run_script("stop");
  }
  PrivatePostgresCluster(const PrivatePostgresCluster&) = delete;
  PrivatePostgresCluster& operator=(const PrivatePostgresCluster&) = delete;

  const std::string& skip_reason() const { return cluster_.skip_reason; }
  const std::string& failure() const { return cluster_.failure; }
  const PostgresCluster& cluster() const { return cluster_; }

  // Creates the database `name`; raises EDatabaseError.
  void create_database(const std::string& name) const {
    Connection admin;
    admin.open(cluster_.settings("postgres"), OpenOptions{});
    admin.run_script("CREATE DATABASE " + name + " ENCODING 'UTF8' TEMPLATE template0");
  }
  // The connection string of a database of the cluster.
  std::string connection_string(const std::string& database) const {
    return "Provider=PostgreSQL;Host=" + cluster_.host + ";Port=" + cluster_.port + ";Database=" + database +
           ";User ID=" + cluster_.user + ";SSL Mode=disable";
  }

  // The postmaster's process id (0 when unknown).
  pid_t postmaster() const {
    std::ifstream pid_file(cluster_.dir + "/data/postmaster.pid");
    long pid = 0;
    pid_file >> pid;
    return static_cast<pid_t>(pid);
  }
  // The postmaster and every process it started.
  std::vector<pid_t> server_processes() const {
    std::vector<pid_t> pids;
    const pid_t parent = postmaster();
    if (parent <= 0) return pids;
    pids.push_back(parent);
    if (DIR* proc = opendir("/proc")) {
      while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(atol(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (sscanf(text.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent) pids.push_back(pid);
      }
      closedir(proc);
    }
    return pids;
  }
  // Stops every server process (all: true) or the postmaster alone, as a
  // server that stops answering; resume() lets them go on.
  void stop(bool all) {
    const std::vector<pid_t> pids = all ? server_processes() : std::vector<pid_t>{postmaster()};
    for (pid_t pid : pids)
      if (pid > 0 && ::kill(pid, SIGSTOP) == 0) stopped_.push_back(pid);
  }
  void resume() {
    for (pid_t pid : stopped_) ::kill(pid, SIGCONT);
    stopped_.clear();
  }

 private:
  bool run_script(const std::string& action) {
    SpawnOptions options;
    options.std_handles = StdHandles::file;
    options.output_file = folder_.folder() + action + ".txt";
    ChildProcess child;
    if (!start_process({std::string(VX_SOURCE_DIR) + "/scripts/pg-test-cluster.sh", action, state_}, options, child))
      return false;
    uint32_t code = 1;
    return child.wait(std::chrono::seconds(180), code) && code == 0;
  }

  TempDir folder_;
  std::string state_;
  PostgresCluster cluster_;
  std::vector<pid_t> stopped_;
};

}  // namespace vx::test
