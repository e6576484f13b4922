// The client settings of the facade's platform engine for one URL: no
// redirects, no cookies, 5000 ms to connect, 300000 ms for the answer,
// the answer cap and call time-out of config/http_answer_limits.h,
// TLS 1.2 or newer with the server's certificate checked against the
// system store and the factory's client root certificate file, except for
// the hosts of the registry value "PlatformTrustedHosts"; Negotiate with
// the user's default credentials only for the hosts of
// "PlatformNegotiateHosts" (both under HKEY_LOCAL_MACHINE
// "SOFTWARE\velmo\System\HTTP\", names separated by ";" or ",", compared
// without regard to case). Used by TvxHTTP::Execute. Safe on any thread.
#pragma once

#include <string>

#include "platform/http/http_client_records.h"

namespace vx {

HttpClientSettings platform_client_settings(const std::u16string& url);

}  // namespace vx
