// The records of the HTTP client (http_client.h): the settings of one
// client, one request and what came back. Plain values; safe to copy
// between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/tls_settings.h"

namespace vx {

struct HttpClientSettings {
  uint32_t connect_timeout_ms = 5000;
  uint32_t read_timeout_ms = 300000;  // longest stretch without any byte moving; 0: none
  // The longest a call may take in all, not counting the time its request
  // body is still going out (an upload is bounded by read_timeout_ms
  // alone): connecting, waiting for the answer and reading it. 0: none.
  uint32_t call_timeout_ms = 0;
  // The longest answer body taken: a longer announced length, or a body
  // that grows past it as it arrives, fails the call. 0: none.
  uint64_t max_answer_bytes = 0;
  bool follow_redirects = false;
  int32_t max_redirects = 2;          // only while following
  bool cookies = false;               // a cookie store for the one call
  int32_t max_auth_retries = 1;       // kept for the callers that authenticate
  std::string bound_ip;               // local interface or address; empty: any
  uint16_t bound_port = 0;            // local port; 0: any
  uint16_t bound_port_min = 0;        // a local port range, used when both are set
  uint16_t bound_port_max = 0;
  std::optional<TlsSettings> tls;     // none: https is refused
  // Checks the server's certificate and name against the system's trusted
  // store and the root certificate file; off only for legacy peers.
  bool verify_server = true;
  std::string user_agent;             // the User-Agent header; none when empty
  // Answers a Negotiate challenge with the user's default credentials
  // (GSS-API); off, no credentials are ever sent on their own.
  bool negotiate_auth = false;
};

struct HttpClientRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // complete lines "Name: value"
  std::string body;                  // sent for PUT, POST and PATCH, else when not empty
  // When set, the body is read from here in place of `body`: each call
  // fills up to `size` bytes of `buffer` and gives their count (0 at the
  // end), or kAbortBody to stop the transfer. body_size is announced as
  // the body's length.
  std::function<int64_t(char* buffer, size_t size)> body_source;
  int64_t body_size = 0;
  static constexpr int64_t kAbortBody = -1;
};

struct HttpClientResult {
  bool ok = false;          // the exchange completed (whatever the status)
  std::string error;        // why not
  int32_t error_code = 0;   // the transport's number for it (libcurl's), 0 when ok
  bool aborted = false;     // the body source stopped the transfer
  bool over_limit = false;  // call_timeout_ms or max_answer_bytes ended the call
  int32_t status_code = 0;  // of the last answer; also after a failure
  std::string status_text;
  std::string status_line;               // of the last answer as received, without CR LF; empty when none came
  std::vector<std::string> raw_headers;  // lines of the last header block, no status line
  bool header_complete = false;          // the last header block ended (its empty line came)
  std::string body;
};

}  // namespace vx
