// The HTTP date of a UTC time (RFC 9110: "Sun, 06 Nov 1994 08:49:37 GMT"),
// English names whatever the format settings. Used by the request
// headers, the client facade and the file answers of the servers.
// Stateless; safe on any thread.
#pragma once

#include <string>

#include "platform/datetime/date_time.h"

namespace vx {

std::string http_date(TDateTime utc);

}  // namespace vx
