#include "daemon/startup_checks.h"

#include "foundation/vx_math.h"

bool RunStartupSelfTests(std::string& message) {
  message.clear();
  if (!TvxMath::Selftest()) {
    message = "TvxMath.Selftest failed!";
    return false;
  }
  return true;
}
