// The class library's root object and the small shared types of its lists:
// TObject (the base of everything a list may reference), the change
// notification TNotifyEvent and the duplicate rule TDuplicates.
// Plain types; thread-safety is that of the objects built on them.
#pragma once

#include <functional>

class TObject {
 public:
  virtual ~TObject() = default;
};

// A bound callback taking the object that sends the notification.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// What adding an equal string to a sorted list does.
enum TDuplicates { dupIgnore, dupAccept, dupError };
