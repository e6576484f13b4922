// HttpServer: the HTTP server of the system's programs (the daemon's HTTP
// interface, the debug command listener). One acceptor per binding, one
// thread per connection (at most max_connections open, a share of them per
// peer address, a reserve of them for trusted peers) with keep-alive; the
// request line and header end at a deadline, bodies and answers only on
// inactivity. The request bodies in memory together stay within a budget,
// each counting what it holds, and those of untrusted peers within their
// part of it. The handler runs in the connection's thread and may block
// for long. It sees the request as received (any method
// token, the raw and the decoded path, the raw header lines) and its answer
// is sent as set, status text included, with nothing added but framing
// (Content-Length, Connection). A header handler may refuse a request
// before its body is read. The server's own refusals: 400 for a malformed
// request (a broken chunked body or a Transfer-Encoding that does not end
// in a single "chunked" included) or too many header lines, 413 for a body
// longer than max_body_bytes, 431 for a header (trailer included) over
// 1 MiB or a field name or value over 65,533 bytes, 501 for transfer
// codings before "chunked" (not decoded), 503 for a body beyond the
// budget (or its peer's share of it) or one for which no memory or
// address space can be had (a form-urlencoded body counts twice: its
// parameters are copied into the query); each closes its connection. What
// a handler holds for a request beyond its body (its parsed parameters) it
// takes from the same budget through the request's RequestBudget. An
// exception of one connection ends that connection only and is reported to
// the notice handler. start/stop and the set_ calls from one owner thread,
// before start; the handlers run on many threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/http/http_server_records.h"
#include "platform/rtl/status.h"

namespace vx {

class HttpServer {
 public:
  // Runs for each request; an exception gives "500 Internal Server Error"
  // with an empty body (std::bad_alloc also closes the connection). The
  // request is the handler's: it may move the body out, which is dropped
  // when the handler returns.
  using Handler = std::function<void(HttpServerRequest&, HttpServerResponse&)>;
  // Runs once a request's header is in, before any of its body is read, on
  // the request as far as it is known: no body, and `query` holds only the
  // parameters of the request line. True when it answered: the request is
  // then done without its body being read, and a request that has a body
  // closes its connection after the answer. An exception gives 500.
  using HeaderHandler = std::function<bool(const HttpServerRequest&, HttpServerResponse&)>;
  // Told what happens outside the handlers (see HttpServerNotice); runs on
  // the connection and accept threads and must not raise.
  using NoticeHandler = std::function<void(const HttpServerNotice&)>;
  // True for a peer address (as HttpServerRequest::peer_ip gives it) that
  // may take the connections kept for trusted peers; runs on the accept
  // threads.
  using PeerTest = std::function<bool(const std::string& address)>;
  // Runs once a request's header is in and the header handler let it
  // through, on the request as the header handler saw it: false when no
  // handler reads its body, which is then read to its end and dropped as
  // it arrives (no memory, no share of the budget; the handler sees an
  // empty body). An exception counts as true.
  using KeepBodyTest = std::function<bool(const HttpServerRequest&)>;

  explicit HttpServer(HttpServerSettings settings);
  // Stops first.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Changes take effect at the next start.
  HttpServerSettings& settings();
  // Without a handler every request is answered "200 OK" with no body.
  void set_handler(Handler handler);
  // Without one every request's body is read.
  void set_header_handler(HeaderHandler handler);
  void set_notice_handler(NoticeHandler handler);
  // With a test, a reserve of the connections (a quarter of the limit, or
  // one address's share where that is less) is kept for the peers that
  // pass it: the others, from however many addresses, cannot take the
  // last connections from them. The same part of the body budget is kept
  // for them: the bodies of the others together take at most the share of
  // the budget that they have of the connections. Without one every peer
  // is alike.
  void set_trusted_peer_test(PeerTest test);
  // Without one every body the header handler lets through is kept.
  void set_keep_body_test(KeepBodyTest test);

  // Loads the TLS settings and binds every acceptor; on a failure nothing
  // stays bound. Ok when already active.
  Status start();
  // Ends accepting, closes every connection that runs no handler (idle
  // kept-alive ones, those whose request or body is still arriving), waits
  // up to terminate_wait_ms for running handlers, then closes their sockets
  // and waits until their handlers have returned. A request complete only
  // after the stop began is not handed to the handler.
  void stop();
  bool active() const;
  // The port bound by the last start (the ephemeral one for port 0).
  uint16_t bound_port() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vx
