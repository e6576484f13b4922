// Fuzz target: the cross-site-scripting check with quoting, and the style
// sheet and script compressors, on the input read as UTF-8.
#include <string_view>

#include "config/vx_net.h"
#include "fuzz/fuzz_target.h"
#include "platform/text/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = vx::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  for (bool full : {false, true}) {
    try {
      std::u16string quoted = TvxNet::XSSProtection(text, true, false, u"#%", full, u"");
      fuzz_check(quoted.find(u'<') == std::u16string::npos, "quoting leaves no markup");
    } catch (const Exception&) {
    }
  }
  (void)TvxNet::CompressCSS(text);
  (void)TvxNet::CompressJavaScript(text);
  return 0;
}
