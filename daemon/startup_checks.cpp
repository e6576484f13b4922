#include "daemon/startup_checks.h"

#include "foundation/md5.h"
#include "platform/rtl/exception.h"

bool RunStartupSelfTests(std::string& message) {
  message.clear();
  try {
    vx::md5_startup_self_test();
  } catch (const Exception& e) {
    message = e.what();
    return false;
  }
  return true;
}
