// TvxConfigManager: the connection check and rebuild, and the status query
// (see vx_config_manager.h).
#include <string>

#include "config/vx_config_manager.h"
#include "platform/datetime/clock.h"
#include "platform/db/connection.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

bool TvxConfigManager::CheckADOConnection() {
  std::lock_guard<std::recursive_mutex> db(DatabaseLock);
  bool result = true;
  ++ADOConCheckCount;
  try {
    const std::string status = ADOConnection->status();
    if (status == "1" && ADOConCheckCount % 5 != 0) return true;
    // Rebuild: a new connection on the same connection string. Statements
    // live in the connection, so none refers to the freed one.
    ADOConnection = std::make_unique<vx::Connection>();
    vx::sleep_msecs(1000);
    open_connection(false);
    const std::u16string name = vx::utf8_to_utf16(ADOConnection->provider_name());
    if (ADOConnection->is_open()) {
      set_message(u"database connection to " + name + u" successful restored");
    } else {
      set_message(u"database connection to " + name + u" is still offline - possible network or database problem");
      result = false;
    }
  } catch (const std::exception& e) {
    set_message(u"error during database connection check (" + error_text(e) + u")");
    result = false;
  }
  return result;
}

bool TvxConfigManager::IsConnected() {
  std::lock_guard<std::recursive_mutex> db(DatabaseLock);
  try {
    const std::string status = ADOConnection->status();
    if (status == "1") {
      set_message(u"database connection is online");
      return true;
    }
    // A store never opened names why its open failed (a refused
    // connection, a server that did not answer, a file that is missing).
    const std::u16string reason = status == "-1" && !open_failure_.empty() ? u": " + open_failure_ : u"";
    set_message(u"database connection to " + vx::utf8_to_utf16(ADOConnection->provider_name()) + u" is offline (state = " +
              vx::utf8_to_utf16(status) + reason + u")");
  } catch (const std::exception& e) {
    set_message(u"error during database connection check (" + error_text(e) + u")");
  }
  return false;
}
