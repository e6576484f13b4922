// Members of a host class defined once per process and shared, read-only,
// by every engine that registers the class (ClassEntry::adopt), for script
// libraries whose member handlers depend on neither the engine nor the
// class entry they are defined on. Safe on any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/script/script_class.h"

namespace vx::script {

// The members `fill` defines on an entry named `name`; a library builds
// them once and keeps them (a function-local static).
std::shared_ptr<const ClassMembers> build_class_members(const std::u16string& name,
                                                        const std::function<void(ClassEntry&)>& fill);

// Shares `members` into `cls` when it has no members yet; an entry that
// has some (a class of that name defined before) gets them from `fill`.
void define_class_members(ClassEntry& cls, const std::shared_ptr<const ClassMembers>& members,
                          const std::function<void(ClassEntry&)>& fill);

}  // namespace vx::script
