#include "daemon/startup_checks.h"

bool RunStartupSelfTests(std::string& message) {
  message.clear();
  return true;
}
