// CallContext::HandOverObject: the transfer a host routine makes itself,
// refusing an object the script does not own.
#include "platform/script/host_object.h"
#include "platform/script/runtime.h"
#include "platform/text/text_convert.h"

namespace vx::script {

void CallContext::HandOverObject(int index) {
  const Variant& value = GetInputArg(index);
  HostObject* h = runtime_.live_host(value);
  if (!h) return;
  if (h->state() != HostObject::State::Owned)
    throw EScriptError("cannot hand over " + vx::utf16_to_utf8(h->Class().name) +
                       ": the object is not owned by the script");
  runtime_.transfer_object(value);
}

}  // namespace vx::script
