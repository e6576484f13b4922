// BodyReservation: one request's share of the HTTP server's budget for
// request bodies in memory (http_server.cpp), and, for a request of a peer
// in a group with a part of the budget of its own (the untrusted peers),
// of that part as well. What it takes is given back when it goes, on
// release, or in part on shrink_to. The counters are shared by every
// connection (atomic); one reservation belongs to one connection.
#pragma once

#include <atomic>
#include <cstdint>

namespace vx::http_server_internal {

class BodyReservation {
 public:
  // `group_in_use`: the counter of the peer's group, whose requests
  // together take at most `group_budget`; nullptr: the budget alone.
  BodyReservation(std::atomic<uint64_t>& in_use, uint64_t budget, std::atomic<uint64_t>* group_in_use = nullptr,
                  uint64_t group_budget = 0)
      : in_use_(in_use), budget_(budget), group_in_use_(group_in_use), group_budget_(group_budget) {}
  ~BodyReservation() { release(); }
  BodyReservation(const BodyReservation&) = delete;
  BodyReservation& operator=(const BodyReservation&) = delete;

  // False, taking nothing, when `bytes` more would go beyond the budget or
  // the group's part of it.
  bool take(uint64_t bytes) {
    if (group_in_use_ != nullptr && !take_from(*group_in_use_, group_budget_, bytes)) return false;
    if (!take_from(in_use_, budget_, bytes)) {
      if (group_in_use_ != nullptr) *group_in_use_ -= bytes;
      return false;
    }
    held_ += bytes;
    return true;
  }
  bool room_left() const {
    return in_use_.load() < budget_ && (group_in_use_ == nullptr || group_in_use_->load() < group_budget_);
  }
  uint64_t held() const { return held_; }
  // Gives back what is held beyond `bytes`.
  void shrink_to(uint64_t bytes) {
    if (bytes >= held_) return;
    in_use_ -= held_ - bytes;
    if (group_in_use_ != nullptr) *group_in_use_ -= held_ - bytes;
    held_ = bytes;
  }
  void release() { shrink_to(0); }

 private:
  static bool take_from(std::atomic<uint64_t>& in_use, uint64_t budget, uint64_t bytes) {
    uint64_t used = in_use.load();
    do {
      if (bytes > budget || used > budget - bytes) return false;
    } while (!in_use.compare_exchange_weak(used, used + bytes));
    return true;
  }

  std::atomic<uint64_t>& in_use_;
  const uint64_t budget_;
  std::atomic<uint64_t>* const group_in_use_;
  const uint64_t group_budget_;
  uint64_t held_ = 0;
};

}  // namespace vx::http_server_internal
