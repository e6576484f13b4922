#include "platform/http/request_budget.h"

#include <algorithm>
#include <utility>

#include "platform/http/body_reservation.h"

namespace vx {

RequestBudget::Hold& RequestBudget::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = other.owner_;
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void RequestBudget::Hold::release() {
  if (owner_ != nullptr && bytes_ > 0) owner_->give_back(bytes_);
  bytes_ = 0;
}

bool RequestBudget::take(uint64_t bytes, Hold& hold) {
  // Nothing to give back: the hold stays empty.
  if (reservation_ == nullptr) return true;
  if (!reservation_->take(bytes)) return false;
  hold.owner_ = this;
  hold.bytes_ += bytes;
  return true;
}

void RequestBudget::give_back(uint64_t bytes) {
  if (reservation_ == nullptr) return;
  // The server may have given the request's whole share back already.
  const uint64_t held = reservation_->held();
  reservation_->shrink_to(held - std::min(held, bytes));
}

}  // namespace vx
