// The credentials of an HTTP request: TvxHTTPAuthentication with its kind
// TvxHTTPAuthenticationType. A plain record object published to scripts;
// owned by its TvxHTTPRequest. No lock: one thread at a time.
#pragma once

#include <string>

#include "foundation/enum_names.h"
#include "platform/classes/object.h"
#include "platform/script/trackable.h"

#define VX_MEMBERS_TvxHTTPAuthenticationType(X) X(vxHAT_None) X(vxHAT_Basic) X(vxHAT_Bearer)
VX_ENUM(TvxHTTPAuthenticationType, VX_MEMBERS_TvxHTTPAuthenticationType)

// Trackable: scripts that keep it after its owner freed it get an error, not a
// dangling object.
class TvxHTTPAuthentication : public TObject, public vx::script::Trackable {
 public:
  TvxHTTPAuthenticationType AuthType = vxHAT_None;
  std::u16string UserName;  // Basic
  std::u16string Password;  // Basic
  std::u16string Token;     // Bearer
};
