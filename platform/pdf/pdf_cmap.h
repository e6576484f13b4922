// The CMap of a Type 0 font as far as the PDF layer reads it: the codes of
// a shown string as CIDs (the content scanner records the CIDs a page
// shows; the PDF/A checker compares their widths). Identity-H and
// Identity-V, and embedded CMaps built on them or on nothing; other
// predefined CMaps are not known. Inside platform/pdf only; an instance is
// read-only after construction and safe on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "platform/pdf/pdf_internal.h"

namespace vx::pdf::detail {

class CidCMap {
 public:
  // From a Type 0 font's /Encoding (a name or a CMap stream).
  explicit CidCMap(QPDFObjectHandle encoding);

  // False for a predefined CMap other than Identity, or one that names
  // such a CMap as its base: its codes cannot be read here.
  bool known() const { return known_; }
  // The decoded bytes of the CMap streams read (0 for a name).
  uint64_t bytes_read() const { return bytes_read_; }

  // Sets the flag of the CID of each code of `bytes` in `cids` (sized to
  // 65,536 flags when smaller). A code outside every codespace range, or
  // one no mapping covers, is CID 0.
  void decode(std::string_view bytes, std::vector<bool>& cids) const;

 private:
  struct Span {
    uint32_t low = 0;
    uint32_t high = 0;
    int bytes = 0;
  };

  // The CID of `low` and the last code of a run of codes mapped in turn.
  struct Run {
    uint32_t high = 0;
    uint32_t cid = 0;
  };

  void read(QPDFObjectHandle encoding, int depth);
  void read_stream_text(std::string_view text);
  // Maps low..high of `bytes` bytes from `cid` on, over what was mapped
  // before.
  void map(int bytes, uint32_t low, uint32_t high, uint32_t cid);
  uint32_t cid_of(uint32_t code, int bytes) const;

  bool known_ = true;
  bool identity_ = false;  // codes without a mapping of their own: two bytes, CID = code
  std::vector<Span> spaces_;
  // Disjoint runs by first code, one map per code length (1 to 4 bytes).
  std::map<uint32_t, Run> runs_[4];
  size_t mapped_ = 0;
  uint64_t bytes_read_ = 0;
};

}  // namespace vx::pdf::detail
