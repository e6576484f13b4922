// A plain HTTP/1.1 server outside the project, the peer of the daemon's
// HTTP benchmarks: Boost.Beast, synchronous, one thread, listening on
// 127.0.0.1 at a port the system picks, serving one keep-alive connection
// at a time, without Nagle's delay (as our server). Each request goes to a handler that sets the status, the
// headers and the body of the answer.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace vx::bench {

class BeastPeerServer {
 public:
  using Request = boost::beast::http::request<boost::beast::http::string_body>;
  using Response = boost::beast::http::response<boost::beast::http::string_body>;
  using Handler = std::function<void(const Request&, Response&)>;

  explicit BeastPeerServer(Handler handler)
      : handler_(std::move(handler)),
        acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}),
        thread_([this] { serve(); }) {}

  // Ends once the benchmark's client has closed its connection.
  ~BeastPeerServer() {
    stopping_ = true;
    {
      // Wakes the accept that waits: a connection that sends nothing.
      boost::system::error_code ignored;
      boost::asio::io_context io;
      boost::asio::ip::tcp::socket wake(io);
      wake.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ignored);
    }
    thread_.join();
  }

  BeastPeerServer(const BeastPeerServer&) = delete;
  BeastPeerServer& operator=(const BeastPeerServer&) = delete;

  uint16_t port() const { return port_; }

 private:
  void serve() {
    namespace http = boost::beast::http;
    while (!stopping_) {
      boost::system::error_code error;
      boost::asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, error);
      if (error || stopping_) return;
      socket.set_option(boost::asio::ip::tcp::no_delay(true), error);
      boost::beast::flat_buffer buffer;
      for (;;) {
        http::request_parser<http::string_body> parser;
        parser.body_limit(uint64_t{64} << 20);
        http::read(socket, buffer, parser, error);
        if (error) break;
        const Request& request = parser.get();
        Response response{http::status::ok, request.version()};
        response.keep_alive(request.keep_alive());
        handler_(request, response);
        response.prepare_payload();
        http::write(socket, response, error);
        if (error || !request.keep_alive()) break;
      }
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
    }
  }

  Handler handler_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = acceptor_.local_endpoint().port();
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace vx::bench
