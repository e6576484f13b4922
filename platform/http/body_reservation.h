// BodyReservation: one request's share of the HTTP server's budget for
// request bodies in memory (http_server.cpp). What it takes is given back
// when it goes, on release, or in part on shrink_to. The counter is shared
// by every connection (atomic); one reservation belongs to one connection.
#pragma once

#include <atomic>
#include <cstdint>

namespace vx::http_server_internal {

class BodyReservation {
 public:
  BodyReservation(std::atomic<uint64_t>& in_use, uint64_t budget) : in_use_(in_use), budget_(budget) {}
  ~BodyReservation() { release(); }
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;

  // False, taking nothing, when `bytes` more would go beyond the budget.
  bool take(uint64_t bytes) {
    uint64_t used = in_use_.load();
    do {
      if (bytes > budget_ || used > budget_ - bytes) return false;
    } while (!in_use_.compare_exchange_weak(used, used + bytes));
    held_ += bytes;
    return true;
  }
  bool room_left() const { return in_use_.load() < budget_; }
  uint64_t held() const { return held_; }
  // Gives back what is held beyond `bytes`.
  void shrink_to(uint64_t bytes) {
    if (bytes >= held_) return;
    in_use_ -= held_ - bytes;
    held_ = bytes;
  }
  void release() { shrink_to(0); }

 private:
  std::atomic<uint64_t>& in_use_;
  const uint64_t budget_;
  uint64_t held_ = 0;
};

}  // namespace vx::http_server_internal
