// A stand-in for a script's object in the data containers' tests: a holder
// that counts how its objects ended (freed through FreeObject, or let go of
// when the holder went without it) and whose object can go away on its
// own. Test-only.
#pragma once

#include "data/held_object.h"

namespace vx::test {

struct HeldEnds {
  int freed = 0;
  int let_go = 0;
};

class FakeHeldObject : public TvxHeldObject {
 public:
  explicit FakeHeldObject(HeldEnds& ends) : ends_(ends) {}
  ~FakeHeldObject() override {
    if (alive) ++ends_.let_go;
  }
  bool Alive() const override { return alive; }
  void FreeObject() override {
    if (!alive) return;
    alive = false;
    ++ends_.freed;
  }
  // False once freed, or when the test lets the object go away elsewhere.
  bool alive = true;

 private:
  HeldEnds& ends_;
};

}  // namespace vx::test
