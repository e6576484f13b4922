// build_class_members and define_class_members (see shared_class_members.h).
#include "platform/script/shared_class_members.h"

namespace vx::script {

std::shared_ptr<const ClassMembers> build_class_members(const std::u16string& name,
                                                        const std::function<void(ClassEntry&)>& fill) {
  ClassEntry scratch(name, nullptr);
  fill(scratch);
  auto members = std::make_shared<ClassMembers>(scratch.take_members());
  // A result class of the scratch entry is one no engine knows.
  for (auto& [key, list] : members->methods)
    for (MethodEntry& method : list)
      if (method.ResultClass == &scratch) method.ResultClass = nullptr;
  return members;
}

void define_class_members(ClassEntry& cls, const std::shared_ptr<const ClassMembers>& members,
                          const std::function<void(ClassEntry&)>& fill) {
  if (cls.empty())
    cls.adopt(members);
  else
    fill(cls);
}

}  // namespace vx::script
