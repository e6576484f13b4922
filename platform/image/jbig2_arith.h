// Inside the image layer: the adaptive binary arithmetic coder of JBIG2
// files (the MQ coder with its 47 probability states), both directions.
// A context is one byte: the state index in the low seven bits and the
// more probable symbol in the high bit; a coder is handed the context it
// codes each decision with. The methods are inline: the generic region
// coder calls them once a pixel. One thread at a time per coder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::image::jbig2 {

struct ProbabilityState {
  uint16_t qe;       // the less probable symbol's share of the interval
  uint8_t next_mps;  // state after coding the more probable symbol
  uint8_t next_lps;  // state after coding the less probable symbol
  bool swap;         // the less probable symbol becomes the more probable one
};

inline constexpr ProbabilityState kStates[47] = {
    {0x5601, 1, 1, true},    {0x3401, 2, 6, false},   {0x1801, 3, 9, false},   {0x0AC1, 4, 12, false},
    {0x0521, 5, 29, false},  {0x0221, 38, 33, false}, {0x5601, 7, 6, true},    {0x5401, 8, 14, false},
    {0x4801, 9, 14, false},  {0x3801, 10, 14, false}, {0x3001, 11, 17, false}, {0x2401, 12, 18, false},
    {0x1C01, 13, 20, false}, {0x1601, 29, 21, false}, {0x5601, 15, 14, true},  {0x5401, 16, 14, false},
    {0x5101, 17, 15, false}, {0x4801, 18, 16, false}, {0x3801, 19, 17, false}, {0x3401, 20, 18, false},
    {0x3001, 21, 19, false}, {0x2801, 22, 19, false}, {0x2401, 23, 20, false}, {0x2201, 24, 21, false},
    {0x1C01, 25, 22, false}, {0x1801, 26, 23, false}, {0x1601, 27, 24, false}, {0x1401, 28, 25, false},
    {0x1201, 29, 26, false}, {0x1101, 30, 27, false}, {0x0AC1, 31, 28, false}, {0x09C1, 32, 29, false},
    {0x08A1, 33, 30, false}, {0x0521, 34, 31, false}, {0x0441, 35, 32, false}, {0x02A1, 36, 33, false},
    {0x0221, 37, 34, false}, {0x0141, 38, 35, false}, {0x0111, 39, 36, false}, {0x0085, 40, 37, false},
    {0x0049, 41, 38, false}, {0x0025, 42, 39, false}, {0x0015, 43, 40, false}, {0x0009, 44, 41, false},
    {0x0005, 45, 42, false}, {0x0001, 45, 43, false}, {0x5601, 46, 46, false},
};

constexpr uint8_t kMpsBit = 0x80;

class ArithEncoder {
 public:
  ArithEncoder() = default;

  void encode(uint8_t& context, int bit) {
    const ProbabilityState& state = kStates[context & 0x7F];
    const int mps = context >> 7;
    a_ -= state.qe;
    if (bit == mps) {
      if (a_ & 0x8000) {
        c_ += state.qe;
        return;
      }
      if (a_ < state.qe)
        a_ = state.qe;
      else
        c_ += state.qe;
      context = static_cast<uint8_t>((context & kMpsBit) | state.next_mps);
    } else {
      if (a_ < state.qe)
        c_ += state.qe;
      else
        a_ = state.qe;
      const uint8_t mps_bit = state.swap ? static_cast<uint8_t>((context & kMpsBit) ^ kMpsBit) : (context & kMpsBit);
      context = static_cast<uint8_t>(mps_bit | state.next_lps);
    }
    do {
      a_ <<= 1;
      c_ <<= 1;
      if (--ct_ == 0) byte_out();
    } while ((a_ & 0x8000) == 0);
  }

  // Ends the coded data: the interval's last bits and the marker 0xFF 0xAC.
  void flush();
  std::string& bytes() { return out_; }

 private:
  void byte_out();
  void emit(uint32_t byte) {
    if (started_) out_ += static_cast<char>(b_);
    started_ = true;
    b_ = byte;
  }

  uint32_t a_ = 0x8000;
  uint32_t c_ = 0;
  int ct_ = 12;
  // The byte not yet written (a carry may still reach it); the first one is
  // a placeholder before the data that is never written.
  uint32_t b_ = 0;
  bool started_ = false;
  std::string out_;
};

class ArithDecoder {
 public:
  // Reads the bytes (which must outlive the decoder); past their end it
  // reads 0xFF bytes, as after the end marker.
  explicit ArithDecoder(std::string_view data);

  int decode(uint8_t& context) {
    const ProbabilityState& state = kStates[context & 0x7F];
    int mps = context >> 7;
    a_ -= state.qe;
    int bit;
    if ((c_ >> 16) < state.qe) {
      // The lower part of the interval: the less probable symbol, unless
      // the upper part is the smaller one (the conditional exchange).
      if (a_ < state.qe) {
        bit = mps;
        context = static_cast<uint8_t>((mps << 7) | state.next_mps);
      } else {
        bit = 1 - mps;
        if (state.swap) mps = 1 - mps;
        context = static_cast<uint8_t>((mps << 7) | state.next_lps);
      }
      a_ = state.qe;
    } else {
      c_ -= static_cast<uint32_t>(state.qe) << 16;
      if (a_ & 0x8000) return mps;
      if (a_ < state.qe) {
        bit = 1 - mps;
        if (state.swap) mps = 1 - mps;
        context = static_cast<uint8_t>((mps << 7) | state.next_lps);
      } else {
        bit = mps;
        context = static_cast<uint8_t>((mps << 7) | state.next_mps);
      }
    }
    do {
      if (ct_ == 0) byte_in();
      a_ <<= 1;
      c_ <<= 1;
      --ct_;
    } while ((a_ & 0x8000) == 0);
    return bit;
  }

 private:
  uint32_t byte_at(size_t at) const { return at < size_ ? data_[at] : 0xFF; }
  void byte_in();

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  uint32_t a_ = 0x8000;
  uint32_t c_ = 0;
  int ct_ = 0;
};

}  // namespace vx::image::jbig2
