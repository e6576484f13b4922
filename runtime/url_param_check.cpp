#include "runtime/url_param_check.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "foundation/records_basic.h"
#include "runtime/key_ring.h"

namespace vx {

namespace {

// One parameter in both lists of TvxNet::ParseUrlParams (each list is
// reserved to its exact size).
constexpr uint64_t kRecordBytes = sizeof(TvxCipherUrlParam) + sizeof(TvxUrlParam);
// The allocator's own share of a string on the heap (its header and
// rounding), for each of a parameter's three strings.
constexpr uint64_t kHeapStringBytes = 3 * 32;
// A string of fewer units than this stays inside its record.
constexpr uint64_t kInlineUnits = 8;
// The copies the decoding makes of one piece at once, per byte of it: the
// name's case and trim steps, a value's percent and base64 steps.
constexpr uint64_t kPieceCopies = 8;
// What a parse holds whatever the text: the small strings of its steps.
constexpr uint64_t kFixedBytes = 4096;

// The most bytes a dcw value may decode to per byte received: each symbol
// becomes one of the ring's plain entries; 1 without a ring (dcw then
// raises).
uint64_t decoded_bytes_per_byte() {
  try {
    const std::shared_ptr<const KeyRing> ring = key_ring();
    uint64_t most = 1;
    for (const std::string& entry : ring->dcw_plain_entries) most = std::max<uint64_t>(most, entry.size());
    return most;
  } catch (const std::exception&) {
    return 1;
  }
}

}  // namespace

uint64_t url_param_count(std::string_view text) {
  if (text.empty()) return 0;
  return static_cast<uint64_t>(std::count(text.begin(), text.end(), '&')) + 1;
}

uint64_t url_param_parse_bytes(std::string_view text) {
  if (text.empty()) return 0;
  const uint64_t growth = decoded_bytes_per_byte();
  uint64_t bytes = 0;
  uint64_t longest = 0;
  size_t start = 0;
  for (;;) {
    const size_t amp = text.find('&', start);
    const uint64_t piece = (amp == std::string_view::npos ? text.size() : amp) - start;
    // The name and value as UTF-16 (two bytes a unit, a decoded value up
    // to `growth` units a byte) and the value as received.
    bytes += kRecordBytes + (2 * growth + 1) * piece;
    if (piece * growth >= kInlineUnits) bytes += kHeapStringBytes;
    longest = std::max(longest, piece);
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return kFixedBytes + bytes + kPieceCopies * growth * longest;
}

}  // namespace vx
