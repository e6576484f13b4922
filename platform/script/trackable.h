// Trackable: the base of host classes whose objects a script may hold while
// their owner destroys them (JSON nodes, children of documents). The engine
// takes a weak liveness token when a script first references the object; the
// destructor revokes it, so the script gets the freed-object error instead
// of a dangling pointer. The token is allocated on that first use only:
// objects no script ever sees cost one null pointer pair.
// Taking the token is not synchronised: an object is referenced by scripts
// of one thread at a time, like any host object.
#pragma once

#include <memory>

namespace vx::script {

class Trackable {
 public:
  Trackable() noexcept = default;
  // A copy is a new object with its own (not yet allocated) token.
  Trackable(const Trackable&) noexcept {}
  Trackable& operator=(const Trackable&) noexcept { return *this; }

  std::weak_ptr<char> liveness_token() const {
    if (!token_) token_ = std::make_shared<char>(0);
    return token_;
  }
  bool has_liveness_token() const noexcept { return token_ != nullptr; }

 protected:
  ~Trackable() = default;

 private:
  mutable std::shared_ptr<char> token_;
};

}  // namespace vx::script
