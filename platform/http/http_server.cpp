#include "platform/http/http_server.h"

// Boost 1.74's Asio needs <utility> first under -std=c++20.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cxxabi.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/http/body_buffer.h"
#include "platform/http/body_reservation.h"
#include "platform/http/request_budget.h"
#include "platform/http/tls_context.h"

namespace vx {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kHeaderBytesLimit = 1 << 20;
// The longest field name or value taken. Beast's own field container held
// no more (its lengths are 16 bits wide), so nothing served before is
// refused now; a longer one is answered 431.
constexpr size_t kFieldBytesLimit = 65533;
constexpr int32_t kDefaultMaxConnections = 256;
constexpr auto kTlsTimeout = std::chrono::seconds(10);
// How long a connection answered before its body was read goes on taking
// (and dropping) what the client still sends before it closes: closing
// with unread data resets the connection, and the client may lose the
// answer before it has read it.
constexpr auto kLingerTime = std::chrono::seconds(2);
// The most one read of the socket takes in.
constexpr size_t kReadBytes = 64 * 1024;
// The refusal wait: how long a chunked body that finds no room waits for
// another body of the same server that is being refused for want of room
// to give its memory back, before it is refused too.
constexpr auto kRefusalWait = std::chrono::seconds(2);

// Starts one asynchronous operation on the connection's own io_context and
// runs it to its end; the stream's expiry turns a stall into an error.
// `transferred` receives the byte count of a read or write.
template <class Start>
beast::error_code run_op(asio::io_context& io, Start start, size_t* transferred = nullptr) {
  beast::error_code result;
  size_t bytes = 0;
  start([&result, &bytes](beast::error_code ec, size_t count = 0) {
    result = ec;
    bytes = count;
  });
  io.restart();
  io.run();
  if (transferred) *transferred = bytes;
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

// The machine's physical memory; 4 GiB when it cannot be read.
uint64_t physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return uint64_t {4} << 30;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

std::string peer_text(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return address.to_v6().to_v4().to_string();
  return address.to_string();
}

// The type of the exception being handled, without namespaces.
std::string current_exception_class() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) return "unknown";
  int status = 0;
  char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name ? name : type->name();
  std::free(name);
  // Boost throws its exceptions wrapped: the wrapped one is named.
  constexpr std::string_view kWrapper = "boost::wrapexcept<";
  if (text.rfind(kWrapper, 0) == 0 && text.back() == '>')
    text = text.substr(kWrapper.size(), text.size() - kWrapper.size() - 1);
  const size_t colon = text.rfind("::");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

// A refusal of the server itself: its status line, an empty body.
HttpServerResponse refusal(int32_t code) {
  HttpServerResponse response;
  response.code = code;
  switch (code) {
    case 413:
      response.reason = "Payload Too Large";
      break;
    case 431:
      response.reason = "Request Header Fields Too Large";
      break;
    case 500:
      response.reason = "Internal Server Error";
      break;
    case 501:
      response.reason = "Not Implemented";
      break;
    case 503:
      response.reason = "Service Unavailable";
      break;
    default:
      response.reason = "Bad Request";
  }
  return response;
}

}  // namespace

// Named, not anonymous: the session templates of HttpServer::State capture it.
namespace http_server_internal {

// How a request's Transfer-Encoding (its fields' codings in order, joined
// with ",") frames its body.
enum class TransferCoding {
  chunked,         // "chunked" alone: the server reads it
  unknown_length,  // "chunked" missing, not last or twice: the end of the body is unknown
  not_decoded,     // codings before the final "chunked" that the server does not decode
};

TransferCoding judge_transfer_coding(std::string_view value) {
  size_t codings = 0;
  bool chunked_seen = false;
  bool last_chunked = false;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(',', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view coding = value.substr(start, end - start);
    while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
    // Empty list elements are allowed and count for nothing.
    if (!coding.empty()) {
      ++codings;
      last_chunked = coding.size() == 7 && starts_with_no_case(coding, "chunked");
      if (last_chunked && chunked_seen) return TransferCoding::unknown_length;
      chunked_seen = chunked_seen || last_chunked;
    }
    start = end + 1;
  }
  if (!last_chunked) return TransferCoding::unknown_length;
  return codings == 1 ? TransferCoding::chunked : TransferCoding::not_decoded;
}

// One request as it is parsed (Beast's HTTP/1.1 grammar): the header goes
// into `request` field by field, the body into request.body as it arrives.
// A body counts what it holds against the body budget: one of announced
// length is reserved once, after the session took its share (see
// reserve_body); a chunked body grows in a BodyBuffer, each step of its
// capacity taken from the share when a chunk's header asks for it, and
// becomes request.body when it is complete. A body no handler reads
// (drop_body_as_read) is parsed and dropped as it arrives. One reader per
// request.
class RequestReader final : public http::basic_parser<true> {
 public:
  // `most_chunked`: the longest chunked body it may hold. `refusal`: the
  // server's flag of a chunked body being refused for want of room (see
  // take_or_become_the_refusal).
  RequestReader(int32_t max_lines, uint64_t max_body, uint64_t most_chunked, std::atomic<bool>& refusal)
      : max_lines_(max_lines), refusal_in_progress_(refusal), chunked_(most_chunked) {
    header_limit(kHeaderBytesLimit);
    body_limit(max_body);
  }
  ~RequestReader() override { end_refusal(); }
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  // Takes the body's share of the budget once the header is in, before any
  // of the body is read: false, holding nothing, when the budget has no
  // room for it. A body longer than the limit takes nothing; the parser
  // refuses it with 413.
  bool reserve_body(BodyReservation& reservation, uint64_t max_body) {
    if (is_done() || dropping_) return true;
    if (const boost::optional<uint64_t> length = content_length()) {
      if (*length > max_body) return true;
      if (!reservation.take(*length)) return false;
      try {
        request.body.reserve(static_cast<size_t>(*length));
      } catch (const std::bad_alloc&) {
        // No memory (or address space) for it: refused as for want of room.
        drop_body(reservation);
        return false;
      }
      // The string may hold a few bytes more than asked for.
      if (request.body.capacity() > *length && !reservation.take(request.body.capacity() - *length)) {
        drop_body(reservation);
        return false;
      }
      return true;
    }
    reservation_ = &reservation;
    return reservation.room_left();
  }
  // The body is read to its end and dropped as it arrives: it takes no
  // memory and no share of the budget, and the handler sees it empty.
  // Before reserve_body.
  void drop_body_as_read() { dropping_ = true; }
  // Gives the body and its share of the budget back (a refused request).
  void drop_body(BodyReservation& reservation) {
    request.body = std::string();
    chunked_.clear();
    reservation.release();
    end_refusal();
  }

  HttpServerRequest request;  // query: the request line's parameters only
  unsigned version = 11;
  bool head = false;
  size_t header_bytes = 0;  // taken by the parser so far
  bool expects_continue = false;  // "Expect: 100-continue"

  // Completes the request once the body is in: the parameters of a form
  // body come first, then those of the request line. The query's copy of
  // a form body counts as the body does: false, holding nothing more, when
  // the budget has no room for it.
  bool finish_request(BodyReservation& reservation) {
    if (reservation_ != nullptr) {
      // What the string holds is no more than the buffer held.
      request.body = chunked_.take();
      reservation_->shrink_to(request.body.capacity());
    }
    if (dropping_ || !starts_with_no_case(request.content_type, "application/x-www-form-urlencoded")) return true;
    // The query holds the request line's parameters until here.
    const std::string& line_query = request.query;
    const size_t size = request.body.size() + (line_query.empty() ? 0 : 1 + line_query.size());
    if (!reservation.take(size)) return false;
    std::string query;
    query.reserve(size);
    if (query.capacity() > size && !reservation.take(query.capacity() - size)) return false;
    query.append(request.body);
    if (!line_query.empty()) query.append("&").append(line_query);
    request.query = std::move(query);
    return true;
  }
  // The status of the server's answer to a parse error.
  int32_t refusal_code(const beast::error_code& ec) const {
    if (over_budget_) return 503;
    if (not_decoded_) return 501;
    if (field_too_long_ || ec == http::error::header_limit) return 431;
    if (ec == http::error::body_limit) return 413;
    return 400;
  }

 private:
  void on_request_impl(http::verb method, beast::string_view method_text, beast::string_view target, int http_version,
                       beast::error_code&) override {
    request.method = std::string(method_text);
    head = method == http::verb::head;
    version = http_version == 10 ? 10 : 11;
    request.version = version == 10 ? "HTTP/1.0" : "HTTP/1.1";
    const std::string_view text(target.data(), target.size());
    const size_t question = text.find('?');
    request.raw_path = std::string(text.substr(0, question));
    request.document = percent_decode(request.raw_path);
    if (question != std::string_view::npos) request.query = std::string(text.substr(question + 1));
    request.line_query_bytes = request.query.size();
  }
  void on_response_impl(int, beast::string_view, int, beast::error_code& ec) override { ec = http::error::bad_version; }
  void on_field_impl(http::field name, beast::string_view name_text, beast::string_view value,
                     beast::error_code& ec) override {
    if (name_text.size() > kFieldBytesLimit || value.size() > kFieldBytesLimit) {
      field_too_long_ = true;
      ec = http::error::header_limit;
      return;
    }
    if (is_header_done()) {
      // A trailer field of a chunked body: the header and the trailer
      // together stay within the header's limit.
      trailer_bytes_ += name_text.size() + value.size() + 4;
      if (header_bytes + trailer_bytes_ > kHeaderBytesLimit) {
        ec = http::error::header_limit;
        return;
      }
    }
    if (max_lines_ >= 0 && request.raw_headers.size() >= static_cast<size_t>(max_lines_)) {
      ec = http::error::bad_field;
      return;
    }
    // The codings of every Transfer-Encoding field of the header, in order.
    if (name == http::field::transfer_encoding && !is_header_done())
      transfer_codings_.append(",").append(value.data(), value.size());
    request.raw_headers.push_back(std::string(name_text) + ": " + std::string(value));
    // The first field of a name counts, as a lookup by name would find it.
    const auto first = [&](bool& seen, std::string& target) {
      if (seen) return;
      seen = true;
      target = std::string(value);
    };
    if (name == http::field::host) first(host_seen_, request.host);
    if (name == http::field::content_type) first(type_seen_, request.content_type);
    if (name == http::field::content_encoding) first(encoding_seen_, request.content_encoding);
    if (name == http::field::expect && beast::iequals(value, "100-continue")) expects_continue = true;
  }
  void on_header_impl(beast::error_code& ec) override {
    if (transfer_codings_.empty()) return;
    switch (judge_transfer_coding(transfer_codings_)) {
      case TransferCoding::chunked:
        return;
      case TransferCoding::not_decoded:
        // Taken, such a body would be stored still coded.
        not_decoded_ = true;
        ec = http::error::bad_transfer_encoding;
        return;
      case TransferCoding::unknown_length:
        // Read as a body-less request, the rest would be the next request.
        ec = http::error::bad_transfer_encoding;
        return;
    }
  }
  void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code&) override {}
  size_t on_body_impl(beast::string_view body, beast::error_code&) override {
    if (!dropping_) request.body.append(body.data(), body.size());
    return body.size();
  }
  // The capacity for the whole chunk is made (and taken from the share)
  // before any of it is read.
  void on_chunk_header_impl(std::uint64_t size, beast::string_view, beast::error_code& ec) override {
    if (reservation_ == nullptr || size == 0) return;
    const uint64_t capacity = BodyBuffer::capacity_for(chunked_.size() + size);
    if (capacity <= chunked_.capacity()) return;
    if (!take_or_become_the_refusal(capacity - chunked_.capacity()) || !chunked_.grow(capacity)) {
      // No room in the budget, or no address space for the mapping: 503,
      // and what the body holds goes back with it.
      over_budget_ = true;
      ec = http::error::body_limit;
      return;
    }
  }
  // Chunked bodies that run out of room are refused one at a time: a body
  // that finds another being refused waits until that one has given its
  // memory back and tries again, so bodies that reach the end of the
  // budget together are not all refused. False: this body is the one
  // refused (drop_body, or the reader's end, lets the next one go).
  bool take_or_become_the_refusal(uint64_t bytes) {
    const auto give_up = std::chrono::steady_clock::now() + kRefusalWait;
    for (;;) {
      if (reservation_->take(bytes)) return true;
      bool idle = false;
      if (refusal_in_progress_.compare_exchange_strong(idle, true)) {
        refusing_ = true;
        return false;
      }
      while (refusal_in_progress_.load() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (std::chrono::steady_clock::now() >= give_up) return false;
    }
  }
  void end_refusal() {
    if (!refusing_) return;
    refusing_ = false;
    refusal_in_progress_.store(false);
  }
  size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, beast::error_code&) override {
    if (!dropping_) chunked_.append(body.data(), body.size());
    return body.size();
  }
  void on_finish_impl(beast::error_code&) override {}

  const int32_t max_lines_;
  std::atomic<bool>& refusal_in_progress_;
  BodyReservation* reservation_ = nullptr;  // set for a chunked body
  BodyBuffer chunked_;
  std::string transfer_codings_;
  size_t trailer_bytes_ = 0;
  bool over_budget_ = false;
  bool refusing_ = false;  // this body is the one refused for want of room
  bool dropping_ = false;  // the body is dropped as it is read
  bool not_decoded_ = false;
  bool field_too_long_ = false;
  bool host_seen_ = false, type_seen_ = false, encoding_seen_ = false;
};

}  // namespace http_server_internal

using http_server_internal::BodyBuffer;
using http_server_internal::BodyReservation;
using http_server_internal::RequestReader;

namespace {

bool is_parse_error(const beast::error_code& ec) {
  return ec.category() == beast::error_code(http::error::need_more).category();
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
    std::string peer;  // the address, as peers counts it
    bool trusted = false;  // the peer passed the trusted test when it came
    int fd = -1;  // -1 once the socket is about to close
    bool busy = false;
    bool done = false;
  };
  // The open connections of one peer address.
  struct PeerShare {
    size_t open = 0;
    bool reported = false;  // since its share was last reached
  };

  HttpServerSettings settings;
  Handler handler;
  HeaderHandler header_handler;
  NoticeHandler notice_handler;
  PeerTest trusted_peer;
  std::optional<asio::ssl::context> tls;
  asio::io_context acceptor_io;
  std::vector<tcp::acceptor> acceptors;
  std::vector<std::thread> accept_threads;
  uint16_t port = 0;
  bool active = false;

  std::mutex lock;  // guards stopping, connections, peers, untrusted_open and the reported flags
  std::condition_variable changed;
  bool stopping = false;
  bool limit_reported = false;  // since the limit was last reached
  bool untrusted_reported = false;  // since the untrusted peers' part was last reached
  size_t untrusted_open = 0;  // open connections of peers that did not pass the trusted test
  uint64_t next_id = 0;
  std::map<uint64_t, Connection> connections;
  std::map<std::string, PeerShare> peers;  // only addresses with open connections
  // The request bodies in memory, what their readers reserved, and the
  // most there may be (set at start).
  std::atomic<uint64_t> bodies_in_memory {0};
  uint64_t body_budget = 0;
  // The part of them that belongs to untrusted peers, and the most that may
  // be (set at start: the budget less the trusted reserve's share of it).
  std::atomic<uint64_t> untrusted_bodies_in_memory {0};
  uint64_t untrusted_body_budget = 0;
  // A chunked body is being refused for want of room; the others wait
  // for it (the refusal wait, RequestReader::take_or_become_the_refusal).
  std::atomic<bool> chunked_refusal {false};
  KeepBodyTest keep_body;

  Status bind_all();
  void accept_loop(tcp::acceptor& acceptor);
  // Opens the connection's thread; false when the limit or the peer's
  // share of it is reached, with `report` set to the notice's text the
  // first time since it was last reached.
  bool open_connection(std::shared_ptr<asio::io_context> io, tcp::socket& socket, const tcp::endpoint& peer,
                       std::string& report);
  int32_t connection_limit() const {
    return settings.max_connections > 0 ? settings.max_connections : kDefaultMaxConnections;
  }
  int32_t peer_share() const {
    return settings.max_connections_per_peer > 0 ? settings.max_connections_per_peer
                                                 : std::max(connection_limit() / 4, 1);
  }
  // The connections only trusted peers may take: a quarter of the limit, or
  // one address's share where that is less; none without a trusted test.
  int32_t trusted_reserve() const {
    return trusted_peer ? std::min(peer_share(), connection_limit() / 4) : 0;
  }
  bool is_trusted(const std::string& address) const;
  // Whether the connection's peer passed the trusted test when it came.
  bool connection_trusted(uint64_t id);
  // False when the keep-body test says no handler reads the request's body.
  bool keeps_body(const HttpServerRequest& request) const;
  void serve(uint64_t id, std::shared_ptr<asio::io_context> io, tcp::socket socket, tcp::endpoint peer);
  // Runs the session of one stream; every exception ends it and is
  // reported, never more than this connection.
  template <class Stream>
  void guarded_session(Stream& stream, asio::io_context& io, uint64_t id, const tcp::endpoint& peer);
  template <class Stream>
  void session(Stream& stream, asio::io_context& io, uint64_t id, const tcp::endpoint& peer);
  template <class Stream>
  beast::error_code read_request(Stream& stream, asio::io_context& io, beast::flat_buffer& buffer,
                                 RequestReader& reader, bool header_only);
  std::chrono::milliseconds header_timeout() const {
    return std::chrono::milliseconds(settings.header_timeout_ms > 0 ? settings.header_timeout_ms
                                                                    : settings.idle_timeout_ms);
  }
  template <class Stream>
  beast::error_code write_answer(Stream& stream, asio::io_context& io, HttpServerResponse& response,
                                 const RequestReader& reader, bool keep_alive);
  template <class Stream, class Message>
  beast::error_code write_message(Stream& stream, asio::io_context& io, Message& message);
  template <class Stream>
  void linger_close(Stream& stream, asio::io_context& io);
  std::chrono::milliseconds idle_timeout() const { return std::chrono::milliseconds(settings.idle_timeout_ms); }
  // Marks the connection idle or busy; false when the server is stopping.
  bool set_busy(uint64_t id, bool busy);
  void finish(uint64_t id, bool closing);
  void reap_finished();
  void notify(HttpServerNotice::Kind kind, std::string class_name, std::string message);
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

void HttpServer::State::notify(HttpServerNotice::Kind kind, std::string class_name, std::string message) {
  if (!notice_handler) return;
  HttpServerNotice notice;
  notice.kind = kind;
  notice.class_name = std::move(class_name);
  notice.message = std::move(message);
  try {
    notice_handler(notice);
  } catch (const std::exception&) {
    // The owner's report failed (its log); nothing else is there to tell.
  }
}

void HttpServer::State::accept_loop(tcp::acceptor& acceptor) {
  for (;;) {
    try {
      auto io = std::make_shared<asio::io_context>(1);
      tcp::socket socket(*io);
      tcp::endpoint peer;
      beast::error_code ec;
      acceptor.accept(socket, peer, ec);
      {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping) return;
      }
      if (ec) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      std::string report;
      if (!open_connection(io, socket, peer, report) && !report.empty())
        notify(HttpServerNotice::Kind::connection_limit, std::string(), std::move(report));
      // A refused socket closes here.
    } catch (const std::exception& error) {
      // No thread for the connection (or no memory for its records): it
      // closes, the server goes on.
      notify(HttpServerNotice::Kind::exception, current_exception_class(), error.what());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

bool HttpServer::State::open_connection(std::shared_ptr<asio::io_context> io, tcp::socket& socket,
                                        const tcp::endpoint& peer, std::string& report) {
  std::string address = peer_text(peer.address());
  const bool trusted = is_trusted(address);
  std::lock_guard<std::mutex> guard(lock);
  reap_finished();
  size_t open = 0;
  for (const auto& [id, connection] : connections) open += connection.done ? 0 : 1;
  const int32_t limit = connection_limit();
  if (open >= static_cast<size_t>(limit)) {
    if (!limit_reported) {
      report = "connection limit reached (" + std::to_string(limit) +
               " connections) - further connections are closed at once until one ends";
    }
    limit_reported = true;
    return false;
  }
  const auto found = peers.find(address);
  const int32_t share = peer_share();
  if (found != peers.end() && found->second.open >= static_cast<size_t>(share)) {
    if (!found->second.reported) {
      report = "connection limit of one address reached (" + std::to_string(share) + " connections from " +
               address + ") - its further connections are closed at once until one ends";
    }
    found->second.reported = true;
    return false;
  }
  // However many addresses the others come from, they leave the reserve to
  // the trusted peers.
  const size_t untrusted_limit = static_cast<size_t>(limit - trusted_reserve());
  if (!trusted && untrusted_open >= untrusted_limit) {
    if (!untrusted_reported) {
      report = "connection limit of untrusted addresses reached (" + std::to_string(untrusted_limit) +
               " connections, " + std::to_string(trusted_reserve()) +
               " more kept for trusted addresses) - their further connections are closed at once until one ends";
    }
    untrusted_reported = true;
    return false;
  }
  limit_reported = false;
  if (!trusted) untrusted_reported = false;
  const uint64_t id = next_id++;
  Connection& connection = connections[id];
  connection.fd = socket.native_handle();
  connection.peer = address;
  connection.trusted = trusted;
  PeerShare& slots = peers[std::move(address)];
  try {
    connection.thread = std::thread(&State::serve, this, id, std::move(io), std::move(socket), peer);
  } catch (const std::exception&) {  // rethrown for the accept loop's report
    if (slots.open == 0) peers.erase(connection.peer);
    connections.erase(id);
    throw;
  }
  ++slots.open;
  slots.reported = false;
  if (!trusted) ++untrusted_open;
  return true;
}

bool HttpServer::State::is_trusted(const std::string& address) const {
  if (!trusted_peer) return false;
  try {
    return trusted_peer(address);
  } catch (const std::exception&) {
    return false;  // a test that fails trusts nobody
  }
}

bool HttpServer::State::connection_trusted(uint64_t id) {
  std::lock_guard<std::mutex> guard(lock);
  return connections[id].trusted;
}

bool HttpServer::State::keeps_body(const HttpServerRequest& request) const {
  if (!keep_body) return true;
  try {
    return keep_body(request);
  } catch (const std::exception&) {
    return true;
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
    const auto share = peers.find(connection.peer);
    if (share != peers.end() && --share->second.open == 0) peers.erase(share);
    if (!connection.trusted) --untrusted_open;
    changed.notify_all();
  }
}

void HttpServer::State::serve(uint64_t id, std::shared_ptr<asio::io_context> io, tcp::socket socket,
                              tcp::endpoint peer) {
  if (tls) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls);
    guarded_session(stream, *io, id, peer);
    finish(id, true);
  } else {
    beast::tcp_stream stream(std::move(socket));
    guarded_session(stream, *io, id, peer);
    finish(id, true);
  }
  finish(id, false);
}

template <class Stream>
void HttpServer::State::guarded_session(Stream& stream, asio::io_context& io, uint64_t id, const tcp::endpoint& peer) {
  try {
    if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
      beast::get_lowest_layer(stream).expires_after(kTlsTimeout);
      if (run_op(io, [&](auto handler) { stream.async_handshake(asio::ssl::stream_base::server, handler); })) return;
    }
    session(stream, io, id, peer);
  } catch (const std::exception& error) {
    // The connection ends here (its socket closes with the stream); the
    // server and its other connections go on.
    notify(HttpServerNotice::Kind::exception, current_exception_class(), error.what());
  }
}

template <class Stream>
void HttpServer::State::session(Stream& stream, asio::io_context& io, uint64_t id, const tcp::endpoint& peer) {
  beast::flat_buffer buffer;
  // Without a trusted test every peer passes it.
  const bool trusted = !trusted_peer || connection_trusted(id);
  for (;;) {
    if (!set_busy(id, false)) return;
    // Declared before the reader: the body's share goes back after the body.
    BodyReservation reservation(bodies_in_memory, body_budget, trusted ? nullptr : &untrusted_bodies_in_memory,
                                untrusted_body_budget);
    RequestReader reader(settings.max_header_lines, settings.max_body_bytes,
                         std::min(settings.max_body_bytes, trusted ? body_budget : untrusted_body_budget),
                         chunked_refusal);
    beast::error_code ec = read_request(stream, io, buffer, reader, true);
    if (ec && !is_parse_error(ec)) return;  // closed, reset or idle
    // The server's own refusals: the connection closes after the answer.
    // What the body holds goes back first, not after the answer and the
    // linger: the other bodies may use it meanwhile.
    const auto refuse = [&](int32_t code) {
      reader.drop_body(reservation);
      HttpServerResponse response = refusal(code);
      if (!write_answer(stream, io, response, reader, false) && set_busy(id, false)) linger_close(stream, io);
    };
    if (ec) return refuse(reader.refusal_code(ec));
    reader.request.peer_ip = peer_text(peer.address());
    reader.request.peer_port = peer.port();
    RequestBudget budget(settings.max_parameters, &reservation);
    reader.request.budget = &budget;

    // A request whose header came in after the stop began is not taken.
    if (!set_busy(id, true)) return;
    HttpServerResponse response;
    bool answered = false;
    if (header_handler) {
      try {
        answered = header_handler(reader.request, response);
      } catch (const std::exception&) {  // answered 500, as a failing handler is
        answered = true;
        response = refusal(500);
      }
    }
    if (!answered) {
      if (!keeps_body(reader.request)) reader.drop_body_as_read();
      // No room for the body among those in memory: refused before any of
      // it is read (and before a client waiting for "100 Continue" sends it).
      if (!reader.reserve_body(reservation, settings.max_body_bytes)) return refuse(503);
      // A stop does not wait for a body still arriving, nor runs the
      // handler of a request complete only after it began.
      if (!reader.is_done() && !set_busy(id, false)) return;
      if (!reader.is_done() && reader.expects_continue) {
        http::response<http::empty_body> proceed {http::status::continue_, reader.version};
        if (write_message(stream, io, proceed)) return;
      }
      ec = read_request(stream, io, buffer, reader, false);
      if (ec && !is_parse_error(ec)) return;
      if (ec) return refuse(reader.refusal_code(ec));
      if (!set_busy(id, true)) return;
      try {
        if (!reader.finish_request(reservation)) return refuse(503);
      } catch (const std::bad_alloc&) {
        // No memory for the body's string: refused as for want of room.
        return refuse(503);
      }
      bool out_of_memory = false;
      try {
        if (handler) handler(reader.request, response);
      } catch (const std::bad_alloc&) {
        // Answered 500 if anything can be sent; the connection ends.
        out_of_memory = true;
        response = refusal(500);
      } catch (const std::exception&) {  // answered 500, as documented
        response = refusal(500);
      }
      // The handler is done with the body (or took it): its share goes back.
      reader.request.body = std::string();
      reservation.release();
      if (out_of_memory) {
        notify(HttpServerNotice::Kind::exception, "bad_alloc", "out of memory in the request handler");
        write_answer(stream, io, response, reader, false);
        return;
      }
    }
    // A request answered before its body was read cannot go on: the rest
    // of its body would be read as the next request.
    const bool body_left = !reader.is_done();
    bool keep_alive = reader.keep_alive() && !body_left && !response.close_connection;
    {
      std::lock_guard<std::mutex> guard(lock);
      keep_alive = keep_alive && !stopping;
    }
    if (write_answer(stream, io, response, reader, keep_alive)) return;
    // What the client still sends is dropped as idle time: a stop closes it.
    if ((body_left || response.close_connection) && set_busy(id, false)) linger_close(stream, io);
    if (!keep_alive) return;
  }
}

// Reads into `buffer` and hands its bytes to the reader until the header
// (header_only) or the whole request is in. Each read of the socket may wait
// up to the idle time-out: only a pause that long ends a body, however long
// it takes as a whole. The request line and header (waiting for their first
// byte included) end at the header time-out in all.
template <class Stream>
beast::error_code HttpServer::State::read_request(Stream& stream, asio::io_context& io, beast::flat_buffer& buffer,
                                                  RequestReader& reader, bool header_only) {
  const auto finished = [&] { return header_only ? reader.is_header_done() : reader.is_done(); };
  const auto header_deadline = std::chrono::steady_clock::now() + header_timeout();
  for (;;) {
    while (!finished() && buffer.size() > 0) {
      beast::error_code ec;
      const bool in_header = !reader.is_header_done();
      const size_t used = reader.put(buffer.data(), ec);
      buffer.consume(used);
      if (in_header) reader.header_bytes += used;
      if (ec == http::error::need_more) break;
      if (ec) return ec;
      if (used == 0) break;
    }
    // The parser takes the fields one by one and limits only what it holds
    // at once: the header as a whole is limited here. Within a body the
    // parser leaves only framing unread (a chunk's size line, the
    // trailer), which counts toward the same limit.
    if (reader.header_bytes + (finished() ? 0 : buffer.size()) > kHeaderBytesLimit) return http::error::header_limit;
    if (finished()) return {};
    std::chrono::steady_clock::duration wait = idle_timeout();
    if (header_only) {
      const auto left = header_deadline - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return beast::error::timeout;
      wait = std::min(wait, left);
    }
    beast::get_lowest_layer(stream).expires_after(wait);
    size_t got = 0;
    const beast::error_code ec = run_op(
        io, [&](auto handler) { stream.async_read_some(buffer.prepare(kReadBytes), handler); }, &got);
    buffer.commit(got);
    if (ec) return ec;
  }
}

template <class Stream>
beast::error_code HttpServer::State::write_answer(Stream& stream, asio::io_context& io, HttpServerResponse& response,
                                                  const RequestReader& reader, bool keep_alive) {
  const unsigned version = reader.version;
  if (!response.file_path.empty()) {
    http::file_body::value_type file;
    beast::error_code ec;
    file.open(response.file_path.c_str(), beast::file_mode::scan, ec);
    if (ec) {
      HttpServerResponse failure = refusal(500);
      return write_answer(stream, io, failure, reader, keep_alive);
    }
    const uint64_t size = file.size();
    if (!reader.head) {
      http::response<http::file_body> message {make_header(response, version, settings.server_name, size, keep_alive),
                                               std::move(file)};
      return write_message(stream, io, message);
    }
    http::response<http::empty_body> message {make_header(response, version, settings.server_name, size, keep_alive)};
    return write_message(stream, io, message);
  }
  auto header = make_header(response, version, settings.server_name, response.body.size(), keep_alive);
  if (reader.head) {
    http::response<http::empty_body> message {std::move(header)};
    return write_message(stream, io, message);
  }
  http::response<http::string_body> message {std::move(header), std::move(response.body)};
  return write_message(stream, io, message);
}

// Writes the message in parts; each may wait up to the idle time-out for
// the client to take more.
template <class Stream, class Message>
beast::error_code HttpServer::State::write_message(Stream& stream, asio::io_context& io, Message& message) {
  http::response_serializer<typename Message::body_type, typename Message::fields_type> serializer(message);
  while (!serializer.is_done()) {
    beast::get_lowest_layer(stream).expires_after(idle_timeout());
    const beast::error_code ec = run_op(io, [&](auto handler) { http::async_write_some(stream, serializer, handler); });
    if (ec) return ec;
  }
  return {};
}

template <class Stream>
void HttpServer::State::linger_close(Stream& stream, asio::io_context& io) {
  beast::tcp_stream& lowest = beast::get_lowest_layer(stream);
  beast::error_code ec;
  lowest.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return;
  std::vector<char> scratch(kReadBytes);
  const auto end = std::chrono::steady_clock::now() + kLingerTime;
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    lowest.expires_after(end - now);
    if (run_op(io, [&](auto handler) { lowest.async_read_some(asio::buffer(scratch), handler); })) return;
  }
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
  limit_reported = false;
  untrusted_reported = false;
  active = false;
}

HttpServer::HttpServer(HttpServerSettings settings) : state_(std::make_unique<State>()) {
  state_->settings = std::move(settings);
}

HttpServer::~HttpServer() { stop(); }

HttpServerSettings& HttpServer::settings() { return state_->settings; }

void HttpServer::set_handler(Handler handler) { state_->handler = std::move(handler); }

void HttpServer::set_header_handler(HeaderHandler handler) { state_->header_handler = std::move(handler); }

void HttpServer::set_notice_handler(NoticeHandler handler) { state_->notice_handler = std::move(handler); }

void HttpServer::set_trusted_peer_test(PeerTest test) { state_->trusted_peer = std::move(test); }

void HttpServer::set_keep_body_test(KeepBodyTest test) { state_->keep_body = std::move(test); }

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
  state.body_budget = state.settings.max_body_memory_bytes > 0 ? state.settings.max_body_memory_bytes
                                                               : physical_memory_bytes() / 4;
  // The untrusted peers' share of the bodies is theirs of the connections.
  state.untrusted_body_budget =
      state.body_budget - state.body_budget / static_cast<uint64_t>(state.connection_limit()) *
                              static_cast<uint64_t>(state.trusted_reserve());
  state.active = true;
  for (tcp::acceptor& acceptor : state.acceptors)
    state.accept_threads.emplace_back(&State::accept_loop, &state, std::ref(acceptor));
  return Status::Ok();
}

void HttpServer::stop() { state_->stop(); }

bool HttpServer::active() const { return state_->active; }

uint16_t HttpServer::bound_port() const { return state_->port; }

}  // namespace vx
