#include "testing/process_test_util.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "testing/file_test_util.h"

namespace vx::test {

std::vector<pid_t> zombie_children() {
  std::vector<pid_t> zombies;
  DIR* dir = opendir("/proc");
  if (!dir) return zombies;
  while (dirent* item = readdir(dir)) {
    pid_t pid = atoi(item->d_name);
    if (pid <= 0) continue;
    std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    if (status.find("\nPPid:\t" + std::to_string(getpid()) + "\n") != std::string::npos &&
        status.find("\nState:\tZ") != std::string::npos)
      zombies.push_back(pid);
  }
  closedir(dir);
  return zombies;
}

}  // namespace vx::test
