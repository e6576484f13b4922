// RequestBudget: what the handlers of one request may hold for it beyond
// its body, such as its parsed parameters. The memory is taken from the
// HTTP server's budget for request bodies in memory, as the request's body
// is (http_server.h), so that a request refused for want of room costs no
// more than its text; the cap on the number of parameters is the server's
// setting. The server gives every request one (HttpServerRequest::budget)
// for as long as its handlers run; a handler gives back what it took
// (Hold) before it returns. One connection's thread uses it; the count it
// shares with the other connections is atomic.
#pragma once

#include <cstdint>

namespace vx {

namespace http_server_internal {
class BodyReservation;
}

class RequestBudget {
 public:
  // Bytes taken for the request; given back when the hold goes.
  class Hold {
   public:
    Hold() = default;
    ~Hold() { release(); }
    Hold(Hold&& other) noexcept : owner_(other.owner_), bytes_(other.bytes_) { other.bytes_ = 0; }
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    uint64_t bytes() const { return bytes_; }
    void release();

   private:
    friend class RequestBudget;
    RequestBudget* owner_ = nullptr;
    uint64_t bytes_ = 0;
  };

  // Without a reservation nothing is counted: every take succeeds and the
  // hold stays empty (a request made outside a server).
  explicit RequestBudget(uint64_t max_parameters, http_server_internal::BodyReservation* reservation = nullptr)
      : max_parameters_(max_parameters), reservation_(reservation) {}
  RequestBudget(const RequestBudget&) = delete;
  RequestBudget& operator=(const RequestBudget&) = delete;

  // The most parameters a request may have.
  uint64_t max_parameters() const { return max_parameters_; }
  // Adds `bytes` to `hold`, taken from the server's budget; false, taking
  // nothing, when the budget has no room for them. A hold takes from one
  // budget only.
  bool take(uint64_t bytes, Hold& hold);

 private:
  void give_back(uint64_t bytes);

  const uint64_t max_parameters_;
  http_server_internal::BodyReservation* const reservation_;
};

}  // namespace vx
