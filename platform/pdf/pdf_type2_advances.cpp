// CFF advances rewritten (see pdf_type2_advances.h). The program is read as
// far as the rewrite needs it (header, the four leading INDEXes, the Top
// DICT and what its offsets point at) and written again in one order: the
// leading INDEXes, then charset, Encoding, FDSelect, CharStrings, the Top
// DICT's Private, FDArray and each font DICT's Private, every Private DICT
// followed by its local subroutines. Each offset the DICTs hold is written
// in the five-byte integer form, so a DICT's size does not depend on where
// things land.
#include "platform/pdf/pdf_type2_advances.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace vx::pdf::detail {

namespace {

constexpr size_t kCffMaxOperands = 48;  // the Type 2 and DICT argument stack
constexpr int kCffMaxSubrDepth = 10;
constexpr size_t kCffMaxSteps = 1u << 16;  // charstring bytes read to find one width
// Charstring bytes read for all the widths of a program: room for a few
// glyphs that each run up to their own bound, and 16 per byte of the
// program. Subroutines run again for every glyph (and a subroutine may
// call others many times over) must not make a small program cost minutes.
constexpr size_t kCffStepsBase = 16 * kCffMaxSteps, kCffStepsPerByte = 16;

// Operators, as one number: the two-byte ones as 0x0C00 | second byte.
constexpr uint16_t kCffOpCharset = 15, kCffOpEncoding = 16, kCffOpCharStrings = 17, kCffOpPrivate = 18,
                   kCffOpSubrs = 19, kCffOpDefaultWidthX = 20, kCffOpNominalWidthX = 21;
constexpr uint16_t kCffOpCharstringType = 0x0C06, kCffOpFontMatrix = 0x0C07, kCffOpSyntheticBase = 0x0C14,
                   kCffOpRos = 0x0C1E, kCffOpFdArray = 0x0C24, kCffOpFdSelect = 0x0C25;

uint8_t cff_byte(std::string_view b, size_t at) { return static_cast<uint8_t>(b[at]); }

uint32_t cff_big_endian(std::string_view b, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | cff_byte(b, at + i);
  return v;
}

// The operand forms DICTs and charstrings share (28 and 32 to 254): its
// value and length in bytes; false for another byte or one cut short.
bool cff_shared_operand(std::string_view b, size_t p, size_t end, double& value, size_t& length) {
  const uint8_t v = cff_byte(b, p);
  if (v == 28) {
    length = 3;
    if (end - p < length) return false;
    value = static_cast<int16_t>(cff_big_endian(b, p + 1, 2));
    return true;
  }
  if (v >= 32 && v <= 246) {
    length = 1;
    value = v - 139;
    return true;
  }
  if (v >= 247 && v <= 254) {
    length = 2;
    if (end - p < length) return false;
    const int magnitude = (v < 251 ? v - 247 : v - 251) * 256 + cff_byte(b, p + 1) + 108;
    value = v < 251 ? magnitude : -magnitude;
    return true;
  }
  return false;
}

// An INDEX: where it starts and ends and where each item starts (count + 1
// positions in the program, the last the end of the data).
struct CffIndex {
  size_t start = 0, end = 0;
  std::vector<size_t> items;
  size_t count() const { return items.empty() ? 0 : items.size() - 1; }
  std::string_view item(std::string_view b, size_t i) const { return b.substr(items[i], items[i + 1] - items[i]); }
};

bool cff_read_index(std::string_view b, size_t at, CffIndex& index) {
  if (at > b.size() || b.size() - at < 2) return false;
  const size_t count = cff_big_endian(b, at, 2);
  index.start = at;
  index.items.clear();
  if (count == 0) {
    index.end = at + 2;
    return true;
  }
  if (b.size() - at < 3) return false;
  const size_t off_size = cff_byte(b, at + 2);
  const size_t offsets_at = at + 3;
  if (off_size < 1 || off_size > 4 || (count + 1) * off_size > b.size() - offsets_at) return false;
  const size_t data_at = offsets_at + (count + 1) * off_size - 1;  // offsets count from 1
  index.items.reserve(count + 1);
  size_t previous = 1;
  for (size_t i = 0; i <= count; ++i) {
    const size_t offset = cff_big_endian(b, offsets_at + i * off_size, off_size);
    if ((i == 0 && offset != 1) || offset < previous || offset > b.size() - data_at) return false;
    previous = offset;
    index.items.push_back(data_at + offset);
  }
  index.end = index.items.back();
  return true;
}

std::string cff_index_bytes(const std::vector<std::string>& items) {
  std::string out;
  out.push_back(static_cast<char>(items.size() >> 8));
  out.push_back(static_cast<char>(items.size() & 0xFF));
  if (items.empty()) return out;
  size_t last = 1;
  for (const std::string& item : items) last += item.size();
  const size_t off_size = last <= 0xFF ? 1 : last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
  out.push_back(static_cast<char>(off_size));
  size_t offset = 1;
  auto put = [&](size_t v) {
    for (size_t i = off_size; i-- > 0;) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(offset);
  for (const std::string& item : items) put(offset += item.size());
  for (const std::string& item : items) out += item;
  return out;
}

// One operator of a DICT with its operands, and where its bytes lie.
struct CffDictEntry {
  uint16_t op = 0;
  std::vector<double> operands;
  size_t start = 0, end = 0;
};

bool cff_read_real(std::string_view b, size_t& p, size_t end, double& value) {
  static constexpr const char* kCffNibbles[] = {"0", "1", "2", "3", "4",  "5", "6", "7",
                                                "8", "9", ".", "E", "E-", "",  "-", ""};
  std::string text;
  ++p;
  while (p < end) {
    const uint8_t v = cff_byte(b, p++);
    for (const uint8_t nibble : {static_cast<uint8_t>(v >> 4), static_cast<uint8_t>(v & 0xF)}) {
      if (nibble == 0xF) {
        const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && rest == text.data() + text.size() && std::isfinite(value);
      }
      if (nibble == 0xD || text.size() > 64) return false;
      text += kCffNibbles[nibble];
    }
  }
  return false;
}

bool cff_read_dict(std::string_view b, size_t at, size_t end, std::vector<CffDictEntry>& entries) {
  if (at > end || end > b.size()) return false;
  CffDictEntry entry;
  entry.start = at;
  size_t p = at;
  while (p < end) {
    const uint8_t v = cff_byte(b, p);
    if (v <= 21) {
      if (v == 12) {
        if (p + 1 >= end) return false;
        entry.op = static_cast<uint16_t>(0x0C00 | cff_byte(b, p + 1));
        p += 2;
      } else {
        entry.op = v;
        p += 1;
      }
      entry.end = p;
      entries.push_back(std::move(entry));
      entry = CffDictEntry{};
      entry.start = p;
      continue;
    }
    if (entry.operands.size() >= kCffMaxOperands) return false;
    double value = 0;
    size_t length = 0;
    if (v == 29) {
      if (end - p < 5) return false;
      value = static_cast<int32_t>(cff_big_endian(b, p + 1, 4));
      p += 5;
    } else if (v == 30) {
      if (!cff_read_real(b, p, end, value)) return false;
    } else if (cff_shared_operand(b, p, end, value, length)) {
      p += length;
    } else {
      return false;  // reserved, or cut short
    }
    entry.operands.push_back(value);
  }
  return entry.operands.empty();
}

const CffDictEntry* cff_find_entry(const std::vector<CffDictEntry>& entries, uint16_t op) {
  for (const CffDictEntry& e : entries)
    if (e.op == op) return &e;
  return nullptr;
}

// The single operand of an operator as a position or size in the program.
bool cff_offset_operand(const CffDictEntry& e, size_t index, size_t limit, size_t& value) {
  if (index >= e.operands.size()) return false;
  const double v = e.operands[index];
  if (v < 0 || v != std::floor(v) || v > static_cast<double>(limit)) return false;
  value = static_cast<size_t>(v);
  return true;
}

std::string cff_dict_int(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<char>(29), static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xFF),
          static_cast<char>((u >> 8) & 0xFF), static_cast<char>(u & 0xFF)};
}

std::string cff_op_bytes(uint16_t op) {
  if (op < 0x0C00) return std::string(1, static_cast<char>(op));
  return {static_cast<char>(12), static_cast<char>(op & 0xFF)};
}

// A DICT again: the operators in `replaced` with their new operands (five
// bytes each), the others as they were.
std::string cff_dict_bytes(std::string_view b, const std::vector<CffDictEntry>& entries,
                           const std::vector<std::pair<uint16_t, std::vector<size_t>>>& replaced) {
  std::string out;
  for (const CffDictEntry& e : entries) {
    const std::vector<size_t>* operands = nullptr;
    for (const auto& [op, values] : replaced)
      if (op == e.op) operands = &values;
    if (!operands) {
      out += b.substr(e.start, e.end - e.start);
      continue;
    }
    for (size_t v : *operands) out += cff_dict_int(static_cast<int32_t>(v));
    out += cff_op_bytes(e.op);
  }
  return out;
}

enum class CffFontMatrix { absent, thousandth, identity, other };

CffFontMatrix cff_font_matrix(const std::vector<CffDictEntry>& entries) {
  const CffDictEntry* e = cff_find_entry(entries, kCffOpFontMatrix);
  if (!e) return CffFontMatrix::absent;
  if (e->operands.size() != 6) return CffFontMatrix::other;
  const auto is = [&](double scale) {
    const std::vector<double> want = {scale, 0, 0, scale, 0, 0};
    for (size_t i = 0; i < 6; ++i)
      if (std::fabs(e->operands[i] - want[i]) > 1e-9) return false;
    return true;
  };
  return is(0.001) ? CffFontMatrix::thousandth : is(1.0) ? CffFontMatrix::identity : CffFontMatrix::other;
}

// A Private DICT with its local subroutines and widths.
struct CffPrivate {
  std::vector<CffDictEntry> entries;
  bool has_subrs = false;
  CffIndex subrs;
  double default_width = 0, nominal_width = 0;
};

bool cff_read_private(std::string_view b, const CffDictEntry& pointer, CffPrivate& block) {
  size_t size = 0, at = 0;
  if (pointer.operands.size() != 2 || !cff_offset_operand(pointer, 0, b.size(), size) ||
      !cff_offset_operand(pointer, 1, b.size(), at) || size > b.size() - at ||
      !cff_read_dict(b, at, at + size, block.entries))
    return false;
  for (const CffDictEntry& e : block.entries) {
    if (e.op == kCffOpSubrs) {
      size_t offset = 0;
      if (e.operands.size() != 1 || !cff_offset_operand(e, 0, b.size() - at, offset) ||
          !cff_read_index(b, at + offset, block.subrs))
        return false;
      block.has_subrs = true;
    } else if (e.op == kCffOpDefaultWidthX || e.op == kCffOpNominalWidthX) {
      if (e.operands.size() != 1) return false;
      (e.op == kCffOpDefaultWidthX ? block.default_width : block.nominal_width) = e.operands[0];
    }
  }
  return true;
}

// The Private DICT followed by its subroutines, the Subrs offset pointing
// right after the DICT.
std::string cff_private_bytes(std::string_view b, const CffPrivate& block, size_t& dict_size) {
  dict_size = cff_dict_bytes(b, block.entries, {{kCffOpSubrs, {0}}}).size();
  std::string out = cff_dict_bytes(b, block.entries, {{kCffOpSubrs, {dict_size}}});
  if (block.has_subrs) out += b.substr(block.subrs.start, block.subrs.end - block.subrs.start);
  return out;
}

// The size of a charset for `glyphs` glyphs and each glyph's SID or CID.
bool cff_read_charset(std::string_view b, size_t at, size_t glyphs, size_t& size, std::vector<uint32_t>& ids) {
  ids.assign(glyphs, 0);
  if (at >= b.size()) return false;
  const uint8_t format = cff_byte(b, at);
  size_t p = at + 1;
  if (format == 0) {
    if ((glyphs - 1) * 2 > b.size() - p) return false;
    for (size_t g = 1; g < glyphs; ++g, p += 2) ids[g] = cff_big_endian(b, p, 2);
  } else if (format == 1 || format == 2) {
    const size_t left_size = format == 1 ? 1 : 2;
    for (size_t g = 1; g < glyphs;) {
      if (2 + left_size > b.size() - p) return false;
      const uint32_t first = cff_big_endian(b, p, 2);
      const size_t left = cff_big_endian(b, p + 2, left_size);
      p += 2 + left_size;
      for (size_t k = 0; k <= left && g < glyphs; ++k) ids[g++] = first + static_cast<uint32_t>(k);
    }
  } else {
    return false;
  }
  size = p - at;
  return true;
}

bool cff_encoding_size(std::string_view b, size_t at, size_t& size) {
  if (at >= b.size() || b.size() - at < 2) return false;
  const uint8_t format = cff_byte(b, at);
  const size_t count = cff_byte(b, at + 1);
  if ((format & 0x7F) == 0)
    size = 2 + count;
  else if ((format & 0x7F) == 1)
    size = 2 + 2 * count;
  else
    return false;
  if (format & 0x80) {
    if (size >= b.size() - at) return false;
    size += 1 + 3 * static_cast<size_t>(cff_byte(b, at + size));
  }
  return size <= b.size() - at;
}

bool cff_read_fd_select(std::string_view b, size_t at, size_t glyphs, size_t fds, size_t& size,
                        std::vector<uint8_t>& fd_of) {
  fd_of.assign(glyphs, 0);
  if (at >= b.size()) return false;
  const uint8_t format = cff_byte(b, at);
  if (format == 0) {
    if (glyphs > b.size() - at - 1) return false;
    for (size_t g = 0; g < glyphs; ++g)
      if ((fd_of[g] = cff_byte(b, at + 1 + g)) >= fds) return false;
    size = 1 + glyphs;
    return true;
  }
  if (format != 3 || b.size() - at < 3) return false;
  const size_t ranges = cff_big_endian(b, at + 1, 2);
  size = 1 + 2 + 3 * ranges + 2;
  if (ranges == 0 || size > b.size() - at) return false;
  for (size_t r = 0; r < ranges; ++r) {
    const size_t p = at + 3 + 3 * r;
    const size_t first = cff_big_endian(b, p, 2), next = cff_big_endian(b, p + 3, 2);
    const uint8_t fd = cff_byte(b, p + 2);
    if ((r == 0 && first != 0) || next < first || next > glyphs || fd >= fds) return false;
    for (size_t g = first; g < next; ++g) fd_of[g] = fd;
  }
  return cff_big_endian(b, at + size - 2, 2) == glyphs;
}

// Where a charstring's width operand lies, found by running it (and the
// subroutines it calls) up to the first operator that clears the stack.
// A width pushed by a subroutine comes with the charstring in which the
// call that led to it is replaced by the bytes that subroutine ran.
struct WidthSpot {
  bool present = false;
  bool in_charstring = false;  // pushed by the charstring itself, not by a subroutine
  size_t start = 0, length = 0;
  double value = 0;
  std::string inlined;  // when pushed by a subroutine: the call replaced by what it ran
};

class WidthFinder {
 public:
  // `budget`: the charstring bytes this and the other finders of the
  // program may still read, shared by them.
  WidthFinder(std::string_view program, const CffIndex& global, const CffIndex* local, size_t& budget)
      : program_(program), global_(global), local_(local), budget_(budget) {}

  bool find(std::string_view charstring, WidthSpot& spot) {
    stack_.clear();
    calls_.clear();
    steps_ = 0;
    stems_ = 0;
    known_ = false;
    const Step step = run(charstring, 0);
    if ((step != Step::settled && step != Step::ended) || !known_) return false;
    spot = WidthSpot{};
    if (!present_) return true;
    spot.present = true;
    spot.value = width_.value;
    if (width_.call == kNoCall) {
      spot.in_charstring = true;
      spot.start = width_.start;
      spot.length = width_.length;
      return true;
    }
    const Call& call = calls_[width_.call];
    if (!call.complete || call.start == kNoCall) return false;
    spot.inlined = std::string(charstring.substr(0, call.start)) + std::string(call.body.substr(0, call.body_end)) +
                   (call.ended ? std::string() : std::string(charstring.substr(call.end)));
    return true;
  }

 private:
  static constexpr size_t kNoCall = static_cast<size_t>(-1);
  enum class Step { returned, settled, ended, failed };
  struct Operand {
    size_t call;  // the charstring's call whose subroutine pushed it, else kNoCall
    size_t start, length;
    double value;
  };
  // A call of the charstring itself: the bytes of its number and operator,
  // the subroutine's bytes and how far they ran (to its return, or through
  // what ended the glyph).
  struct Call {
    size_t start = 0, end = 0;
    std::string_view body;
    size_t body_end = 0;
    bool ended = false, complete = false;
  };

  // The width is known, and so is everything needed to rewrite it.
  bool settled() const { return known_ && (!present_ || width_.call == kNoCall || calls_[width_.call].complete); }

  void decide(bool present) {
    if (known_) return;
    known_ = true;
    present_ = present;
    if (present) width_ = stack_[0];
  }

  // The operator clears the stack; the first one tells whether a width
  // opens it (one operand more than the operator takes).
  void clear_with_stems(bool width, bool stems) {
    const bool first = !known_;
    decide(width);
    const size_t count = stack_.size() - (first && present_ ? 1 : 0);
    if (stems) stems_ += count / 2;
    stack_.clear();
  }

  Step run(std::string_view code, int depth) {
    for (size_t p = 0; p < code.size();) {
      if (++steps_ > kCffMaxSteps || budget_ == 0) return Step::failed;
      --budget_;
      const uint8_t v = cff_byte(code, p);
      if (v == 28 || v >= 32) {
        double value = 0;
        size_t length = 0;
        if (v == 255) {
          length = 5;
          if (code.size() - p < length) return Step::failed;
          value = static_cast<int32_t>(cff_big_endian(code, p + 1, 4)) / 65536.0;
        } else if (!cff_shared_operand(code, p, code.size(), value, length)) {
          return Step::failed;
        }
        if (stack_.size() >= kCffMaxOperands) return Step::failed;
        stack_.push_back({depth == 0 ? kNoCall : calls_.size() - 1, p, length, value});
        p += length;
        continue;
      }
      const size_t count = stack_.size();
      switch (v) {
        case 10:    // callsubr
        case 29: {  // callgsubr
          const CffIndex* subrs = v == 10 ? local_ : &global_;
          if (!subrs || count == 0 || depth >= kCffMaxSubrDepth) return Step::failed;
          const Operand number = stack_.back();
          stack_.pop_back();
          const size_t n = subrs->count();
          const double bias = n < 1240 ? 107 : n < 33900 ? 1131 : 32768;
          if (number.value != std::floor(number.value) || number.value + bias < 0 ||
              number.value + bias >= static_cast<double>(n))
            return Step::failed;
          const std::string_view body = subrs->item(program_, static_cast<size_t>(number.value + bias));
          if (depth == 0) {
            Call call;
            // Only a number right before the call goes with it.
            call.start = number.call == kNoCall && number.start + number.length == p ? number.start : kNoCall;
            call.end = p + 1;
            call.body = body;
            calls_.push_back(call);
          }
          const Step step = run(body, depth + 1);
          if (step == Step::ended && depth == 1) {
            calls_.back().body_end = p + 1;
            calls_.back().ended = calls_.back().complete = true;
          }
          if (step != Step::returned) return step;
          if (depth == 0 && settled()) return Step::settled;
          p += 1;
          continue;
        }
        case 11:  // return
          if (depth == 0) return Step::failed;
          if (depth == 1) {
            calls_.back().body_end = p;
            calls_.back().complete = true;
          }
          return Step::returned;
        case 14:  // endchar (4 operands of an accented glyph)
          decide(count % 2 == 1);
          if (depth == 1) {
            calls_.back().body_end = p + 1;
            calls_.back().ended = calls_.back().complete = true;
          }
          return Step::ended;
        case 1:
        case 3:
        case 18:
        case 23:  // the stem hints
          clear_with_stems(count % 2 == 1, true);
          p += 1;
          break;
        case 19:
        case 20: {  // hintmask, cntrmask: their operands are vstems
          clear_with_stems(count % 2 == 1, true);
          const size_t mask = (stems_ + 7) / 8;
          if (code.size() - p - 1 < mask) return Step::failed;
          p += 1 + mask;
          break;
        }
        case 21:  // rmoveto
          clear_with_stems(count > 2, false);
          p += 1;
          break;
        case 4:   // vmoveto
        case 22:  // hmoveto
          clear_with_stems(count > 1, false);
          p += 1;
          break;
        case 5:
        case 6:
        case 7:
        case 8:
        case 24:
        case 25:
        case 26:
        case 27:
        case 30:
        case 31:  // lines, curves
          if (!known_) return Step::failed;
          stack_.clear();
          p += 1;
          break;
        case 12: {  // flex and its kin (12 34 to 12 37); other escapes are refused
          if (!known_ || p + 1 >= code.size()) return Step::failed;
          const uint8_t escape = cff_byte(code, p + 1);
          if (escape < 34 || escape > 37) return Step::failed;
          stack_.clear();
          p += 2;
          break;
        }
        default:
          return Step::failed;
      }
      if (settled()) return Step::settled;
    }
    return Step::failed;  // no endchar or return
  }

  std::string_view program_;
  const CffIndex& global_;
  const CffIndex* local_;
  std::vector<Operand> stack_;
  std::vector<Call> calls_;
  size_t& budget_;
  size_t steps_ = 0;
  size_t stems_ = 0;
  bool known_ = false, present_ = false;
  Operand width_{};
};

// A Type 2 number in its shortest exact form; false for one no form holds.
bool type2_number(double v, std::string& out) {
  out.clear();
  if (v == std::floor(v) && v >= -32768 && v <= 32767) {
    const auto i = static_cast<int32_t>(v);
    if (i >= -107 && i <= 107) {
      out.push_back(static_cast<char>(i + 139));
    } else if (i >= 108 && i <= 1131) {
      out.push_back(static_cast<char>(247 + (i - 108) / 256));
      out.push_back(static_cast<char>((i - 108) % 256));
    } else if (i >= -1131 && i <= -108) {
      out.push_back(static_cast<char>(251 + (-i - 108) / 256));
      out.push_back(static_cast<char>((-i - 108) % 256));
    } else {
      out.push_back(28);
      out.push_back(static_cast<char>((i >> 8) & 0xFF));
      out.push_back(static_cast<char>(i & 0xFF));
    }
    return true;
  }
  const double fixed = v * 65536.0;
  if (fixed != std::floor(fixed) || fixed < std::numeric_limits<int32_t>::min() ||
      fixed > std::numeric_limits<int32_t>::max())
    return false;
  const auto u = static_cast<uint32_t>(static_cast<int32_t>(fixed));
  out.push_back(static_cast<char>(255));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((u >> shift) & 0xFF));
  return true;
}

double cff_width_of(const WidthSpot& spot, const CffPrivate& block) {
  return spot.present ? block.nominal_width + spot.value : block.default_width;
}

// The charstring with its width `advance`: as it was when it already has
// it, else with its width operand replaced, dropped (the default width) or
// added in front.
bool charstring_with_width(std::string_view code, WidthFinder& finder, const CffPrivate& block, double advance,
                           std::string& out) {
  WidthSpot spot;
  if (!finder.find(code, spot)) return false;
  if (cff_width_of(spot, block) == advance) {
    out = std::string(code);
    return true;
  }
  std::string operand;
  if (advance != block.default_width && !type2_number(advance - block.nominal_width, operand)) return false;
  // A width a subroutine pushes: its call replaced by what it ran, until
  // the charstring pushes the width itself.
  std::string own(code);
  for (int round = 0; spot.present && !spot.in_charstring; ++round) {
    if (round >= kCffMaxSubrDepth) return false;
    own = std::move(spot.inlined);
    if (!finder.find(own, spot)) return false;
  }
  if (spot.present)
    out = own.substr(0, spot.start) + operand + own.substr(spot.start + spot.length);
  else
    out = operand + own;
  WidthSpot again;
  return finder.find(out, again) && cff_width_of(again, block) == advance;
}

}  // namespace

bool looks_like_bare_cff(const std::string& program) {
  return program.size() >= 4 && program[0] == 1 && static_cast<uint8_t>(program[2]) >= 4 &&
         static_cast<uint8_t>(program[3]) >= 1 && static_cast<uint8_t>(program[3]) <= 4;
}

bool cff_with_advances(const std::string& program, const std::map<uint32_t, int32_t>& advances, std::string& out) {
  const std::string_view b = program;
  if (!looks_like_bare_cff(program) || program.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return false;
  const size_t header_size = cff_byte(b, 2);
  CffIndex names, tops, strings, global;
  if (header_size > b.size() || !cff_read_index(b, header_size, names) || names.count() != 1 ||
      !cff_read_index(b, names.end, tops) || tops.count() != 1 || !cff_read_index(b, tops.end, strings) ||
      !cff_read_index(b, strings.end, global))
    return false;
  std::vector<CffDictEntry> top;
  if (!cff_read_dict(b, tops.items[0], tops.items[1], top)) return false;
  const CffDictEntry* charstring_type = cff_find_entry(top, kCffOpCharstringType);
  if ((charstring_type && (charstring_type->operands.size() != 1 || charstring_type->operands[0] != 2)) ||
      cff_find_entry(top, kCffOpSyntheticBase))
    return false;
  const CffFontMatrix matrix = cff_font_matrix(top);
  if (matrix != CffFontMatrix::absent && matrix != CffFontMatrix::thousandth) return false;
  const bool cid = cff_find_entry(top, kCffOpRos) != nullptr;
  const CffDictEntry* fd_array_entry = cff_find_entry(top, kCffOpFdArray);
  const CffDictEntry* fd_select_entry = cff_find_entry(top, kCffOpFdSelect);
  if (cid != (fd_array_entry != nullptr) || cid != (fd_select_entry != nullptr)) return false;

  // The glyphs: CharStrings and charset.
  const CffDictEntry* charstrings_entry = cff_find_entry(top, kCffOpCharStrings);
  size_t at = 0;
  CffIndex charstrings;
  if (!charstrings_entry || !cff_offset_operand(*charstrings_entry, 0, b.size(), at) ||
      !cff_read_index(b, at, charstrings) || charstrings.count() == 0)
    return false;
  const size_t glyphs = charstrings.count();
  const CffDictEntry* charset_entry = cff_find_entry(top, kCffOpCharset);
  size_t charset_at = 0, charset_size = 0;
  std::vector<uint32_t> ids;
  if (charset_entry && !cff_offset_operand(*charset_entry, 0, b.size(), charset_at)) return false;
  if (charset_at > 2 && !cff_read_charset(b, charset_at, glyphs, charset_size, ids)) return false;
  if (cid && charset_at <= 2) return false;
  const CffDictEntry* encoding_entry = cff_find_entry(top, kCffOpEncoding);
  size_t encoding_at = 0, encoding_size_bytes = 0;
  if (encoding_entry && !cff_offset_operand(*encoding_entry, 0, b.size(), encoding_at)) return false;
  if (encoding_at > 1 && !cff_encoding_size(b, encoding_at, encoding_size_bytes)) return false;

  // The Private DICTs: the Top DICT's, and for a CID-keyed font each font
  // DICT's with the font DICT of each glyph.
  const CffDictEntry* private_entry = cff_find_entry(top, kCffOpPrivate);
  CffPrivate top_private;
  if (private_entry && !cff_read_private(b, *private_entry, top_private)) return false;
  if (!cid && !private_entry) return false;
  CffIndex fd_array;
  std::vector<std::vector<CffDictEntry>> fd_dicts;
  std::vector<CffPrivate> fd_privates;
  std::vector<uint8_t> fd_of;
  size_t fd_select_at = 0, fd_select_size = 0;
  if (cid) {
    if (!cff_offset_operand(*fd_array_entry, 0, b.size(), at) || !cff_read_index(b, at, fd_array) ||
        fd_array.count() == 0 || fd_array.count() > 256 ||
        !cff_offset_operand(*fd_select_entry, 0, b.size(), fd_select_at) ||
        !cff_read_fd_select(b, fd_select_at, glyphs, fd_array.count(), fd_select_size, fd_of))
      return false;
    for (size_t i = 0; i < fd_array.count(); ++i) {
      std::vector<CffDictEntry> fd;
      if (!cff_read_dict(b, fd_array.items[i], fd_array.items[i + 1], fd)) return false;
      // A font DICT's matrix follows the Top DICT's: the usual pairs give
      // 1/1000 of the em.
      const CffFontMatrix fd_matrix = cff_font_matrix(fd);
      if (fd_matrix == CffFontMatrix::other ||
          (fd_matrix == CffFontMatrix::identity && matrix != CffFontMatrix::thousandth))
        return false;
      const CffDictEntry* pointer = cff_find_entry(fd, kCffOpPrivate);
      CffPrivate block;
      if (!pointer || !cff_read_private(b, *pointer, block)) return false;
      fd_dicts.push_back(std::move(fd));
      fd_privates.push_back(std::move(block));
    }
  }

  // The charstrings with their new widths.
  std::vector<std::string> items(glyphs);
  for (size_t g = 0; g < glyphs; ++g) items[g] = std::string(charstrings.item(b, g));
  std::vector<uint32_t> glyph_of_cid;
  if (cid) {
    glyph_of_cid.assign(65536, 0);
    for (size_t g = 1; g < glyphs; ++g)
      if (ids[g] < glyph_of_cid.size())
        glyph_of_cid[ids[g]] = glyph_of_cid[ids[g]] ? UINT32_MAX : static_cast<uint32_t>(g);
  }
  size_t budget = kCffStepsBase + kCffStepsPerByte * b.size();
  for (const auto& [key, advance] : advances) {
    size_t glyph = key;
    if (cid) {
      if (key == 0 || key >= glyph_of_cid.size() || glyph_of_cid[key] == 0 || glyph_of_cid[key] == UINT32_MAX)
        return false;
      glyph = glyph_of_cid[key];
    }
    if (glyph >= glyphs) return false;
    const CffPrivate& block = cid ? fd_privates[fd_of[glyph]] : top_private;
    WidthFinder finder(b, global, block.has_subrs ? &block.subrs : nullptr, budget);
    std::string rewritten;
    if (!charstring_with_width(charstrings.item(b, glyph), finder, block, advance, rewritten)) return false;
    items[glyph] = std::move(rewritten);
  }

  // The program again. Every DICT keeps its size whatever the offsets, so
  // the sizes are known before the places.
  const std::string charstring_index = cff_index_bytes(items);
  size_t private_dict_size = 0;
  const std::string private_block =
      private_entry ? cff_private_bytes(b, top_private, private_dict_size) : std::string();
  std::vector<std::string> fd_private_blocks;
  std::vector<size_t> fd_private_dict_sizes(fd_privates.size());
  for (size_t i = 0; i < fd_privates.size(); ++i)
    fd_private_blocks.push_back(cff_private_bytes(b, fd_privates[i], fd_private_dict_sizes[i]));
  auto fd_array_bytes = [&](const std::vector<size_t>& private_at) {
    std::vector<std::string> dicts;
    for (size_t i = 0; i < fd_dicts.size(); ++i)
      dicts.push_back(cff_dict_bytes(b, fd_dicts[i], {{kCffOpPrivate, {fd_private_dict_sizes[i], private_at[i]}}}));
    return cff_index_bytes(dicts);
  };
  struct Places {
    size_t charset = 0, encoding = 0, fd_select = 0, charstrings = 0, private_dict = 0, fd_array = 0;
    std::vector<size_t> fd_privates;
  };
  auto top_bytes = [&](const Places& at) {
    std::vector<std::pair<uint16_t, std::vector<size_t>>> replaced = {{kCffOpCharStrings, {at.charstrings}}};
    if (charset_at > 2) replaced.push_back({kCffOpCharset, {at.charset}});
    if (encoding_at > 1) replaced.push_back({kCffOpEncoding, {at.encoding}});
    if (private_entry) replaced.push_back({kCffOpPrivate, {private_dict_size, at.private_dict}});
    if (cid) {
      replaced.push_back({kCffOpFdArray, {at.fd_array}});
      replaced.push_back({kCffOpFdSelect, {at.fd_select}});
    }
    return cff_index_bytes({cff_dict_bytes(b, top, replaced)});
  };
  Places places;
  places.fd_privates.assign(fd_privates.size(), 0);
  size_t p = header_size + (names.end - names.start) + top_bytes(places).size() + (strings.end - strings.start) +
             (global.end - global.start);
  places.charset = p;
  p += charset_size;
  places.encoding = p;
  p += encoding_size_bytes;
  places.fd_select = p;
  p += fd_select_size;
  places.charstrings = p;
  p += charstring_index.size();
  places.private_dict = p;
  p += private_block.size();
  places.fd_array = p;
  if (cid) p += fd_array_bytes(places.fd_privates).size();
  for (size_t i = 0; i < fd_private_blocks.size(); ++i) {
    places.fd_privates[i] = p;
    p += fd_private_blocks[i].size();
  }
  if (p > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;

  std::string font(b.substr(0, header_size));
  font += b.substr(names.start, names.end - names.start);
  font += top_bytes(places);
  font += b.substr(strings.start, strings.end - strings.start);
  font += b.substr(global.start, global.end - global.start);
  font += b.substr(charset_at, charset_size);
  font += b.substr(encoding_at, encoding_size_bytes);
  font += b.substr(fd_select_at, fd_select_size);
  font += charstring_index;
  font += private_block;
  if (cid) font += fd_array_bytes(places.fd_privates);
  for (const std::string& block : fd_private_blocks) font += block;
  if (font.size() != p) return false;
  out = std::move(font);
  return true;
}

}  // namespace vx::pdf::detail
