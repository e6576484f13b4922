// HttpServer: the HTTP server of the system's programs (the daemon's HTTP
// interface, the debug command listener). One acceptor per binding, one
// thread per connection with keep-alive and an idle read time-out; the
// handler runs in the connection's thread and may block for long. The
// handler sees the request as received (any method token, the raw and the
// decoded path, the raw header lines) and its answer is sent as set, status
// text included, with nothing added but framing (Content-Length, Connection).
// start/stop from one owner thread; the handler runs on many threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/http/http_server_records.h"
#include "platform/rtl/status.h"

namespace vx {

class HttpServer {
 public:
  // Runs for each request; an exception gives "500 Internal Server Error"
  // with an empty body.
  using Handler = std::function<void(const HttpServerRequest&, HttpServerResponse&)>;

  explicit HttpServer(HttpServerSettings settings);
  // Stops first.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Changes take effect at the next start.
  HttpServerSettings& settings();
  // Without a handler every request is answered "200 OK" with no body.
  void set_handler(Handler handler);

  // Loads the TLS settings and binds every acceptor; on a failure nothing
  // stays bound. Ok when already active.
  Status start();
  // Ends accepting, closes idle connections, waits up to terminate_wait_ms
  // for running handlers, then closes their sockets and waits until their
  // handlers have returned.
  void stop();
  bool active() const;
  // The port bound by the last start (the ephemeral one for port 0).
  uint16_t bound_port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vx
