// TPersistent, the class library's persistable class: an object that can
// take the contents of another one through a virtual Assign. Assign hands
// over to the source's AssignTo; a class that knows its source overrides
// Assign, one that can fill others overrides AssignTo, and where neither
// does, EConvertError "Cannot assign a <source class> to a <target class>"
// is raised ("nil" for no source). Used by the page-compiler model and the
// Dreva project classes. One thread at a time per object.
#pragma once

#include <string>

#include "platform/classes/object.h"

class TPersistent : public TObject {
 public:
  // Takes the contents of Source; the base form calls Source->AssignTo(this)
  // and raises the assignment error for a null Source.
  virtual void Assign(const TPersistent* Source);
  // The class name of the object as its messages show it: the name of its
  // most derived class without namespaces.
  std::u16string ClassName() const;

 protected:
  // Fills Dest from this object; the base form raises the assignment error.
  virtual void AssignTo(TPersistent* Dest) const;
  // Raises EConvertError "Cannot assign a <Source's class or nil> to a <Dest's class>".
  [[noreturn]] static void AssignError(const TPersistent* Source, const TPersistent* Dest);
};
