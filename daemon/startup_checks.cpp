#include "daemon/startup_checks.h"

#include "foundation/md5.h"
#include "foundation/vx_math.h"
#include "platform/rtl/exception.h"

bool RunStartupSelfTests(std::string& message) {
  message.clear();
  try {
    vx::md5_startup_self_test();
  } catch (const Exception& e) {
    message = e.what();
    return false;
  }
  if (!TvxMath::Selftest()) {
    message = "TvxMath.Selftest failed!";
    return false;
  }
  return true;
}
