// The id form shared by the whole system: a fresh random GUID as GUID text
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" or as 32 upper-case hexadecimal
// digits. The one implementation behind TvxStrings and TvxTools (CreateGuidStr,
// CreateId) and the free CreateGuidText/CreateCompactId. Each thread keeps
// a pool of the kernel's random bytes for 16 ids; a forked child refills its
// pools before its first id, so it never repeats its parent's. Safe on any
// thread.
#pragma once

#include <string>

#include "platform/rtl/guid.h"

namespace vx {

// TvxStrings.CreateGuidStr, TvxTools.CreateGuidStr, CreateGuidText: a new
// random (version 4) GUID as 38-character GUID text with upper-case digits.
std::string create_guid_str();

// TvxStrings.CreateId, TvxTools.CreateId, CreateCompactId: a new GUID text
// without braces and dashes, 32 upper-case hexadecimal digits (TIdType).
std::string create_id();

// The GUID text of `id`: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case.
std::string guid_to_text(const TGUID& id);

}  // namespace vx
