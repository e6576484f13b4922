// The arithmetic coder of JBIG2 files (see jbig2_arith.h): byte output
// with carry propagation and bit stuffing after 0xFF, the final flush, and
// the decoder's byte input that stops at a marker.
#include "platform/image/jbig2_arith.h"

namespace vx::image::jbig2 {

void ArithEncoder::byte_out() {
  if (b_ == 0xFF) {
    // After 0xFF only seven bits go out, so that no marker can form.
    emit(c_ >> 20);
    c_ &= 0xFFFFF;
    ct_ = 7;
    return;
  }
  if (c_ >= 0x8000000) {
    // A carry into the byte not yet written.
    ++b_;
    if (b_ == 0xFF) {
      c_ &= 0x7FFFFFF;
      emit(c_ >> 20);
      c_ &= 0xFFFFF;
      ct_ = 7;
      return;
    }
  }
  emit((c_ >> 19) & 0xFF);
  c_ &= 0x7FFFF;
  ct_ = 8;
}

void ArithEncoder::flush() {
  // The value inside the final interval with the most trailing one bits.
  const uint32_t top = c_ + a_;
  c_ |= 0xFFFF;
  if (c_ >= top) c_ -= 0x8000;
  c_ <<= ct_;
  byte_out();
  c_ <<= ct_;
  byte_out();
  if (b_ != 0xFF) emit(0xFF);
  emit(0xAC);
  out_ += static_cast<char>(b_);
}

ArithDecoder::ArithDecoder(std::string_view data)
    : data_(reinterpret_cast<const uint8_t*>(data.data())), size_(data.size()) {
  c_ = byte_at(0) << 16;
  byte_in();
  c_ <<= 7;
  ct_ -= 7;
  a_ = 0x8000;
}

void ArithDecoder::byte_in() {
  if (byte_at(at_) == 0xFF) {
    if (byte_at(at_ + 1) > 0x8F) {
      // A marker (or the end of the data): ones from here on.
      c_ += 0xFF00;
      ct_ = 8;
    } else {
      ++at_;
      c_ += byte_at(at_) << 9;
      ct_ = 7;
    }
  } else {
    ++at_;
    c_ += byte_at(at_) << 8;
    ct_ = 8;
  }
}

}  // namespace vx::image::jbig2
