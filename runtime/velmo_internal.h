// Shared pieces of the TvxVelmo sources (internal to runtime/): the
// registry key of the installation and typed reads of its values, and the
// running executable's folder. Stateless; safe on any thread.
#pragma once

#include <string>

#include "platform/registry/registry.h"
#include "platform/variant/variant.h"

namespace vx::velmo {

inline constexpr char16_t kSystemKey[] = u"SOFTWARE\\velmo\\System\\";
inline constexpr char16_t kLinkFileName[] = u"vxsyscfg.udl";

// The value of "SOFTWARE\velmo\System\" under root, typed after Default;
// Default when it is missing.
Variant system_value(HKEY root, const char16_t* name, Variant Default);
// The value under HKLM, then the same under HKCU with the HKLM result as
// the default (a per-user value wins).
Variant user_overridable_value(const char16_t* name, Variant Default);
// The running executable's folder with a trailing "/".
std::u16string executable_folder();

}  // namespace vx::velmo
