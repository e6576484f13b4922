#include "platform/http/http_server.h"

// Boost 1.74's Asio needs <utility> first under -std=c++20.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/tls_context.h"

namespace vx {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kHeaderBytesLimit = 1 << 20;
constexpr auto kWriteTimeout = std::chrono::minutes(10);
constexpr auto kTlsTimeout = std::chrono::seconds(10);

// Starts one asynchronous operation on the connection's own io_context and
// runs it to its end; the stream's expiry turns a stall into an error.
template <class Start>
beast::error_code run_op(asio::io_context& io, Start start) {
  beast::error_code result;
  start([&result](beast::error_code ec, auto&&...) { result = ec; });
  io.restart();
  io.run();
  return result;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string peer_text(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return address.to_v6().to_v4().to_string();
  return address.to_string();
}

HttpServerRequest make_request(const http::request<http::string_body>& message, const tcp::endpoint& peer) {
  HttpServerRequest request;
  request.method = std::string(message.method_string());
  request.version = message.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
  const std::string_view target(message.target().data(), message.target().size());
  const size_t question = target.find('?');
  request.raw_path = std::string(target.substr(0, question));
  const std::string query = question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
  request.document = percent_decode(request.raw_path);
  for (const auto& field : message)
    request.raw_headers.push_back(std::string(field.name_string()) + ": " + std::string(field.value()));
  request.host = std::string(message[http::field::host]);
  request.content_type = std::string(message[http::field::content_type]);
  request.content_encoding = std::string(message[http::field::content_encoding]);
  request.body = message.body();
  // The parameters of a form body come first, then those of the request line.
  if (starts_with_no_case(request.content_type, "application/x-www-form-urlencoded")) request.query = request.body;
  if (!query.empty()) request.query = request.query.empty() ? query : request.query + "&" + query;
  request.peer_ip = peer_text(peer.address());
  request.peer_port = peer.port();
  return request;
}

http::response_header<> make_header(const HttpServerResponse& response, unsigned version, const std::string& server,
                                    uint64_t length, bool keep_alive) {
  http::response_header<> header;
  header.version(version);
  header.result(static_cast<unsigned>(response.code));
  header.reason(response.reason);
  if (!response.content_type.empty()) {
    header.set(http::field::content_type, response.charset.empty()
                                              ? response.content_type
                                              : response.content_type + "; charset=" + response.charset);
  }
  if (!response.content_encoding.empty()) header.set(http::field::content_encoding, response.content_encoding);
  header.set(http::field::content_length, std::to_string(length));
  if (!response.expires.empty()) header.set(http::field::expires, response.expires);
  if (!server.empty()) header.set(http::field::server, server);
  for (const std::string& line : response.custom_headers) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    size_t start = colon + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    header.insert(line.substr(0, colon), line.substr(start));
  }
  if (version == 11 && !keep_alive) header.set(http::field::connection, "close");
  if (version == 10 && keep_alive) header.set(http::field::connection, "keep-alive");
  return header;
}

}  // namespace

struct HttpServer::State {
  struct Connection {
    std::thread thread;
    int fd = -1;  // -1 once the socket is about to close
    bool busy = false;
    bool done = false;
  };

  HttpServerSettings settings;
  Handler handler;
  std::optional<asio::ssl::context> tls;
  asio::io_context acceptor_io;
  std::vector<tcp::acceptor> acceptors;
  std::vector<std::thread> accept_threads;
  uint16_t port = 0;
  bool active = false;

  std::mutex lock;  // guards stopping and connections
  std::condition_variable changed;
  bool stopping = false;
  uint64_t next_id = 0;
  std::map<uint64_t, Connection> connections;

  Status bind_all();
  void accept_loop(tcp::acceptor& acceptor);
  void serve(uint64_t id, std::shared_ptr<asio::io_context> io, tcp::socket socket, tcp::endpoint peer);
  template <class Stream>
  void session(Stream& stream, asio::io_context& io, uint64_t id, const tcp::endpoint& peer);
  template <class Stream>
  beast::error_code write_answer(Stream& stream, asio::io_context& io, const HttpServerResponse& response,
                                 const http::request<http::string_body>& request, bool keep_alive);
  // Marks the connection idle or busy; false when the server is stopping.
  bool set_busy(uint64_t id, bool busy);
  void finish(uint64_t id, bool closing);
  void reap_finished();
  void stop();
};

Status HttpServer::State::bind_all() {
  std::vector<std::pair<asio::ip::address, bool>> addresses;
  if (settings.bindings.empty()) addresses.emplace_back(asio::ip::address_v4::any(), false);
  for (const HttpBinding& binding : settings.bindings) {
    beast::error_code ec;
    asio::ip::address address = asio::ip::make_address(binding.ip, ec);
    if (ec) return Status::Error("bind", binding.ip, EINVAL);
    addresses.emplace_back(address, address.is_v6());
  }
  uint16_t port = settings.port;
  for (const auto& [address, v6] : addresses) {
    tcp::acceptor acceptor(acceptor_io);
    beast::error_code ec;
    const tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && v6) acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      acceptors.clear();
      return Status::Error("bind", address.to_string() + ":" + std::to_string(port), ec.value());
    }
    port = acceptor.local_endpoint().port();
    acceptors.push_back(std::move(acceptor));
  }
  this->port = port;
  return Status::Ok();
}

void HttpServer::State::accept_loop(tcp::acceptor& acceptor) {
  for (;;) {
    auto io = std::make_shared<asio::io_context>(1);
    tcp::socket socket(*io);
    tcp::endpoint peer;
    beast::error_code ec;
    acceptor.accept(socket, peer, ec);
    std::unique_lock<std::mutex> guard(lock);
    if (stopping) return;
    if (ec) {
      guard.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    reap_finished();
    size_t open = 0;
    for (const auto& [id, connection] : connections) open += connection.done ? 0 : 1;
    if (settings.max_connections > 0 && open >= static_cast<size_t>(settings.max_connections)) continue;
    const uint64_t id = next_id++;
    Connection& connection = connections[id];
    connection.fd = socket.native_handle();
    connection.thread = std::thread(&State::serve, this, id, io, std::move(socket), peer);
  }
}

void HttpServer::State::reap_finished() {
  for (auto it = connections.begin(); it != connections.end();) {
    if (it->second.done) {
      it->second.thread.join();
      it = connections.erase(it);
    } else {
      ++it;
    }
  }
}

bool HttpServer::State::set_busy(uint64_t id, bool busy) {
  std::lock_guard<std::mutex> guard(lock);
  connections[id].busy = busy;
  return !stopping;
}

void HttpServer::State::finish(uint64_t id, bool closing) {
  std::lock_guard<std::mutex> guard(lock);
  Connection& connection = connections[id];
  if (closing) {
    connection.fd = -1;
  } else {
    connection.done = true;
    changed.notify_all();
  }
}

void HttpServer::State::serve(uint64_t id, std::shared_ptr<asio::io_context> io, tcp::socket socket,
                              tcp::endpoint peer) {
  if (tls) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls);
    beast::get_lowest_layer(stream).expires_after(kTlsTimeout);
    const beast::error_code ec = run_op(*io, [&](auto handler) {
      stream.async_handshake(asio::ssl::stream_base::server, handler);
    });
    if (!ec) session(stream, *io, id, peer);
    finish(id, true);
  } else {
    beast::tcp_stream stream(std::move(socket));
    session(stream, *io, id, peer);
    finish(id, true);
  }
  finish(id, false);
}

template <class Stream>
void HttpServer::State::session(Stream& stream, asio::io_context& io, uint64_t id, const tcp::endpoint& peer) {
  beast::flat_buffer buffer;
  auto& lowest = beast::get_lowest_layer(stream);
  for (;;) {
    if (!set_busy(id, false)) return;
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderBytesLimit);
    parser.body_limit(std::numeric_limits<uint64_t>::max());
    lowest.expires_after(std::chrono::milliseconds(settings.idle_timeout_ms));
    beast::error_code ec = run_op(io, [&](auto handler) { http::async_read_header(stream, buffer, parser, handler); });
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::eof ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
      return;
    set_busy(id, true);
    const bool too_many = !ec && settings.max_header_lines >= 0 &&
                          std::distance(parser.get().begin(), parser.get().end()) > settings.max_header_lines;
    if (ec || too_many) {
      HttpServerResponse refusal;
      refusal.code = 400;
      refusal.reason = "Bad Request";
      write_answer(stream, io, refusal, parser.get(), false);
      return;
    }
    if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      http::response<http::empty_body> proceed {http::status::continue_, parser.get().version()};
      lowest.expires_after(kWriteTimeout);
      if (run_op(io, [&](auto handler) { http::async_write(stream, proceed, handler); })) return;
    }
    lowest.expires_after(std::chrono::milliseconds(settings.idle_timeout_ms));
    ec = run_op(io, [&](auto handler) { http::async_read(stream, buffer, parser, handler); });
    if (ec) return;
    const http::request<http::string_body>& message = parser.get();
    HttpServerResponse response;
    try {
      const HttpServerRequest request = make_request(message, peer);
      if (handler) handler(request, response);
    } catch (...) {
      response = HttpServerResponse();
      response.code = 500;
      response.reason = "Internal Server Error";
    }
    bool keep_alive = message.keep_alive();
    {
      std::lock_guard<std::mutex> guard(lock);
      keep_alive = keep_alive && !stopping;
    }
    if (write_answer(stream, io, response, message, keep_alive) || !keep_alive) return;
  }
}

template <class Stream>
beast::error_code HttpServer::State::write_answer(Stream& stream, asio::io_context& io,
                                                  const HttpServerResponse& response,
                                                  const http::request<http::string_body>& request, bool keep_alive) {
  beast::get_lowest_layer(stream).expires_after(kWriteTimeout);
  const unsigned version = request.version() == 10 ? 10 : 11;
  const bool head = request.method() == http::verb::head;
  if (!response.file_path.empty()) {
    http::file_body::value_type file;
    beast::error_code ec;
    file.open(response.file_path.c_str(), beast::file_mode::scan, ec);
    if (ec) {
      HttpServerResponse failure;
      failure.code = 500;
      failure.reason = "Internal Server Error";
      return write_answer(stream, io, failure, request, keep_alive);
    }
    const uint64_t size = file.size();
    if (!head) {
      http::response<http::file_body> message {make_header(response, version, settings.server_name, size, keep_alive),
                                               std::move(file)};
      return run_op(io, [&](auto handler) { http::async_write(stream, message, handler); });
    }
    http::response<http::empty_body> message {make_header(response, version, settings.server_name, size, keep_alive)};
    return run_op(io, [&](auto handler) { http::async_write(stream, message, handler); });
  }
  auto header = make_header(response, version, settings.server_name, response.body.size(), keep_alive);
  if (head) {
    http::response<http::empty_body> message {std::move(header)};
    return run_op(io, [&](auto handler) { http::async_write(stream, message, handler); });
  }
  http::response<http::string_body> message {std::move(header), response.body};
  return run_op(io, [&](auto handler) { http::async_write(stream, message, handler); });
}

void HttpServer::State::stop() {
  if (!active) return;
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  for (tcp::acceptor& acceptor : acceptors) ::shutdown(acceptor.native_handle(), SHUT_RDWR);
  for (std::thread& thread : accept_threads) thread.join();
  accept_threads.clear();
  acceptors.clear();
  std::unique_lock<std::mutex> guard(lock);
  auto close_sockets = [this](bool busy_too) {
    for (auto& [id, connection] : connections) {
      if (connection.fd >= 0 && (busy_too || !connection.busy)) ::shutdown(connection.fd, SHUT_RDWR);
    }
  };
  auto all_done = [this] {
    for (const auto& [id, connection] : connections)
      if (!connection.done) return false;
    return true;
  };
  close_sockets(false);
  changed.wait_for(guard, std::chrono::milliseconds(settings.terminate_wait_ms), all_done);
  close_sockets(true);
  changed.wait(guard, all_done);
  reap_finished();
  stopping = false;
  active = false;
}

HttpServer::HttpServer(HttpServerSettings settings) : state_(std::make_unique<State>()) {
  state_->settings = std::move(settings);
}

HttpServer::~HttpServer() { stop(); }

HttpServerSettings& HttpServer::settings() { return state_->settings; }

void HttpServer::set_handler(Handler handler) { state_->handler = std::move(handler); }

Status HttpServer::start() {
  State& state = *state_;
  if (state.active) return Status::Ok();
  state.tls.reset();
  if (state.settings.tls) {
    state.tls.emplace(asio::ssl::context::tls_server);
    Status status = configure_tls_context(state.tls->native_handle(), *state.settings.tls, TlsRole::server);
    if (!status) {
      state.tls.reset();
      return status;
    }
  }
  if (Status status = state.bind_all(); !status) return status;
  state.active = true;
  for (tcp::acceptor& acceptor : state.acceptors)
    state.accept_threads.emplace_back(&State::accept_loop, &state, std::ref(acceptor));
  return Status::Ok();
}

void HttpServer::stop() { state_->stop(); }

bool HttpServer::active() const { return state_->active; }

uint16_t HttpServer::bound_port() const { return state_->port; }

}  // namespace vx
