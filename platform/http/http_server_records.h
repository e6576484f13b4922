// The records of the HTTP server (http_server.h): one request as received,
// the answer a handler fills in, the settings of a server and its
// bindings. Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/tls_settings.h"

namespace vx {

struct HttpServerRequest {
  std::string method;             // the token as sent ("GET", "PROPFIND", "FOO")
  std::string version;            // "HTTP/1.1"
  std::string raw_path;           // request-line path up to "?", not decoded
  std::string document;           // raw_path percent-decoded
  std::string query;              // form-urlencoded body parameters, "&", request-line query
  std::vector<std::string> raw_headers;  // "Name: value", in received order
  std::string host;
  std::string content_type;
  std::string content_encoding;
  std::string body;
  std::string peer_ip;  // an IPv4-mapped IPv6 peer as dotted IPv4
  uint16_t peer_port = 0;
};

struct HttpServerResponse {
  int32_t code = 200;
  std::string reason = "OK";  // sent exactly as given
  std::string content_type;   // no Content-Type header when empty
  std::string charset;        // "; charset=" appended to the content type
  std::string content_encoding;
  std::string expires;                      // an HTTP date; no header when empty
  std::vector<std::string> custom_headers;  // complete lines "Name: value", in order
  std::string body;
  std::string file_path;  // when not empty, this file is sent in place of body
};

struct HttpBinding {
  std::string ip;  // an IPv4 or IPv6 address
  TIdIPVersion version = Id_IPv4;
};

struct HttpServerSettings {
  uint16_t port = 0;          // 0: an ephemeral port, the same for every binding
  std::string server_name;    // the Server header; none when empty
  uint32_t session_timeout_ms = 0;  // kept for the owner; no sessions are made
  uint32_t terminate_wait_ms = 5000;
  int32_t max_header_lines = 1024;
  int32_t max_connections = 0;  // 0: unlimited
  uint32_t idle_timeout_ms = 60000;
  std::vector<HttpBinding> bindings;  // none: every IPv4 interface
  std::optional<TlsSettings> tls;
};

}  // namespace vx
