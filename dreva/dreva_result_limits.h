// The caps on what one document compiler result may make the readers build
// (LoadDrevaDocCompilerXML, LoadDrevaDocCompilerZIP): zone records per page
// and per result, and the text of its zones and pages together. A zone
// record is a few hundred bytes for an element of a few bytes, and a text
// byte becomes four (the zone's text and its value, both UTF-16), so the
// caps, not the size caps of the archive and XML layers, bound the memory a
// result takes. A file or archive member with more nodes (every "<" but an
// end tag's) than the zone caps leave room for (plus a thousand) is refused
// before it is parsed; a text is counted before it is converted; the
// members of one archive inflate together to no more than the caps leave
// room for (256 bytes an element, the texts twice over, two bytes a
// byte). Over a cap the reader gives false
// with a Message that names the file or member. One process-wide setting
// with generous defaults, for tests and the daemon's configuration.
// Internally locked.
#pragma once

#include <cstdint>

#include "platform/rtl/process_setting.h"

namespace vx {

struct DrevaResultLimits {
  uint64_t max_zones_per_page = 100000;
  // Every zone element a result file or archive holds counts, also those
  // of a page that a later element of the same id replaces.
  uint64_t max_zones_per_document = 1000000;
  // Bytes of text (UTF-8, as the result holds it after its references are
  // resolved) of all zones and pages of a result; a dense page of text is a
  // few kilobytes, twice over with its zones.
  uint64_t max_text_bytes = uint64_t{64} << 20;
};

// The process-wide setting itself (get, set, scoped).
ProcessSetting<DrevaResultLimits>& dreva_result_limits_setting();

}  // namespace vx
