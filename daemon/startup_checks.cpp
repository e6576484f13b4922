#include "daemon/startup_checks.h"

#include "foundation/vx_md5.h"
#include "foundation/vx_math.h"
#include "platform/rtl/exception.h"
#include "runtime/key_ring.h"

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
  // Every cipher of the program needs the key ring: stop at once without it.
  try {
    vx::key_ring();
  } catch (const Exception& e) {
    message = e.what();
    return false;
  }
  return true;
}
