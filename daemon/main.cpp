// vxkespsrv: the KESP document-processing daemon.
#include <cstdio>
#include <string>

#include "daemon/startup_checks.h"

int main() {
  std::string message;
  if (!RunStartupSelfTests(message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  return 0;
}
