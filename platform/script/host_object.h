// The engine's wrapper of a host object: its class entry, who owns it, and
// the liveness check. One wrapper per host object per engine; used on the
// engine's thread.
#pragma once

#include <functional>
#include <memory>

#include "platform/script/script_class.h"
#include "platform/script/script_object.h"

namespace vx::script {

class HostObject : public ScriptObject, public std::enable_shared_from_this<HostObject> {
 public:
  // Owned: made by a constructor or handed over by the host; Borrowed: the
  // host or another engine owns it; Transferred: the script gave it to a
  // host object that took it over; Freed: destroyed (or dropped by its owner).
  enum class State { Owned, Borrowed, Transferred, Freed };

  HostObject(void* object, ClassEntry& cls, State state, std::function<void(void*)> deleter,
             const Trackable* tracked)
      : object_(object), class_(&cls), state_(state), deleter_(std::move(deleter)) {
    if (tracked) {
      token_ = tracked->liveness_token();
      tracked_ = true;
    }
  }
  ~HostObject() override = default;

  const ClassInfo& Class() const override { return class_->info(); }
  HostObject* as_host() override { return this; }

  ClassEntry& entry() const { return *class_; }
  void* object() const { return object_; }
  State state() const { return state_; }
  bool alive() const { return state_ != State::Freed && !(tracked_ && token_.expired()); }
  void set_state(State s) { state_ = s; }
  // A borrowed object the host takes charge of: transferred, destroyed by
  // `deleter` when it is destroyed.
  void take_charge(std::function<void(void*)> deleter) {
    deleter_ = std::move(deleter);
    state_ = State::Transferred;
  }
  // Destroys an owned object; the wrapper stays, freed.
  void destroy() {
    if (state_ == State::Owned && deleter_) deleter_(object_);
    state_ = State::Freed;
  }

 private:
  void* object_;
  ClassEntry* class_;
  State state_;
  std::function<void(void*)> deleter_;
  std::weak_ptr<char> token_;
  bool tracked_ = false;
};

}  // namespace vx::script
