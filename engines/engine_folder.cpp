#include "engines/engine_folder.h"

#include <unistd.h>

#include "foundation/enumerations.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_velmo.h"

namespace vx {

std::u16string engine_folder(const std::u16string& service, int32_t instance_id) {
  // The lookup names the platform folder after the running program's CPU
  // ("Win64" for an x86-64 program) and creates it.
  std::u16string work = TvxVelmo::GetPluginsWorkPath(vxOSP_Unknown, service, instance_id);
  std::u16string trimmed = work;
  if (!trimmed.empty() && trimmed.back() == u'/') trimmed.pop_back();
  size_t slash = trimmed.rfind(u'/');
  std::u16string parent = slash == std::u16string::npos ? std::u16string() : trimmed.substr(0, slash + 1);
  // rmdir removes only an empty folder; a folder that holds anything stays.
  ::rmdir(utf16_to_utf8(trimmed).c_str());
  return parent + u"Linux64/";
}

}  // namespace vx
