// The SMTP client of the system on libcurl: one call connects, says EHLO,
// takes STARTTLS as told, authenticates when asked, hands over one finished
// message for the envelope's recipients and says QUIT. The message bytes are
// sent as given (lines ending in CR LF); dots at line starts are doubled by
// the transport. Used by the mail sender (config/vx_mail_tools.h). Calls
// share nothing; safe on any thread once http_client_global_init (or
// curl_global_init) ran.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/process_setting.h"

namespace vx {

enum class SmtpTls : uint8_t {
  none,                 // plain connection
  starttls_if_offered,  // STARTTLS when the server offers it, plain otherwise
  starttls_required,    // the send fails when the server offers no STARTTLS
};

struct SmtpSettings {
  std::string host;  // name or address; an IPv6 address without brackets
  int32_t port = 25;
  SmtpTls tls = SmtpTls::none;  // TLS 1.2 or newer when taken
  bool authenticate = false;
  std::string user;
  std::string password;
  bool sasl_login = false;  // only the LOGIN mechanism; else the best one offered
  uint32_t connect_timeout_ms = 30000;
  uint32_t timeout_ms = 300000;  // the whole exchange
};

struct SmtpEnvelope {
  std::string from;                     // bare address, "" for the null sender
  std::vector<std::string> recipients;  // bare addresses, at least one
};

struct SmtpSendResult {
  bool ok = false;
  std::string error;  // why not, with the server's last reply when there was one
};

// Whom the client trusts for a server certificate after STARTTLS: the
// system's store and, when set, the PEM file root_cert_file (tests trust
// their own CA this way).
struct SmtpTrust {
  std::string root_cert_file;
};
ProcessSetting<SmtpTrust>& smtp_trust_setting();

SmtpSendResult send_smtp(const SmtpSettings& settings, const SmtpEnvelope& envelope, const std::string& message);

}  // namespace vx
