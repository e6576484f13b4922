// The records of the HTTP server (http_server.h): one request as received,
// the answer a handler fills in, the settings of a server and its
// bindings, and what the server reports outside the handlers. Plain
// values; safe to copy between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/tls_settings.h"

namespace vx {

class RequestBudget;

struct HttpServerRequest {
  std::string method;             // the token as sent ("GET", "PROPFIND", "FOO")
  std::string version;            // "HTTP/1.1"
  std::string raw_path;           // request-line path up to "?", not decoded
  std::string document;           // raw_path percent-decoded
  std::string query;              // form-urlencoded body parameters, "&", request-line query
  size_t line_query_bytes = 0;    // the request line's parameters: the last bytes of query
  std::vector<std::string> raw_headers;  // "Name: value", in received order
  std::string host;
  std::string content_type;
  std::string content_encoding;
  std::string body;
  std::string peer_ip;  // an IPv4-mapped IPv6 peer as dotted IPv4
  uint16_t peer_port = 0;
  // What the handlers hold for the request beyond its body (its parsed
  // parameters) is taken here: set by the server while they run, null for
  // a request made elsewhere.
  RequestBudget* budget = nullptr;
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
  // The connection closes after this answer ("Connection: close"), as for
  // a refused peer that should not keep it.
  bool close_connection = false;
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
  int32_t max_header_lines = 1024;  // more are answered 400; below 0: no limit
  int32_t max_connections = 0;      // open at once; 0 (or below): 256
  // Open at once from one peer address, so that one address cannot take
  // every connection; 0 (or below): a quarter of max_connections.
  int32_t max_connections_per_peer = 0;
  // A read or a write that makes no progress for this long ends the
  // connection; so does a kept connection that waits this long for its
  // next request. Progress renews it: a slow upload is never cut.
  uint32_t idle_timeout_ms = 60000;
  // The longest the request line and header may take as a whole, from the
  // moment the server waits for them; a connection that has not sent its
  // whole header by then is closed. 0: idle_timeout_ms.
  uint32_t header_timeout_ms = 0;
  // The longest request body taken, held in memory: a longer announced
  // length is answered 413 before any of the body is read, a longer
  // chunked body once it grows past it.
  uint64_t max_body_bytes = uint64_t {1} << 30;
  // The request bodies held in memory by all connections together: a body
  // that would go beyond it is answered 503 before it is read (a chunked
  // body once it grows past it). 0: a quarter of the physical memory.
  uint64_t max_body_memory_bytes = 0;
  // The most parameters a request may have (its query and form body
  // together), for the handlers that parse them (RequestBudget).
  uint64_t max_parameters = 10000;
  std::vector<HttpBinding> bindings;  // none: every IPv4 interface
  std::optional<TlsSettings> tls;
};

// What the server reports outside the handlers.
struct HttpServerNotice {
  enum class Kind {
    exception,         // one connection ended on an exception (it alone)
    connection_limit,  // the limit (one address's share, the untrusted peers' part) was reached: further connections are closed
  };
  Kind kind = Kind::exception;
  std::string class_name;  // the exception's type, without namespaces
  std::string message;     // the exception's text, or the notice's own
};

}  // namespace vx
