// MMR decoding (see jbig2_mmr.h): the run-length codes of white and black
// runs and the mode codes of two-dimensional coding, looked up through
// tables indexed by the next 13 bits; a row is decoded against the
// changing elements of the row above.
#include "platform/image/jbig2_mmr.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

namespace vx::image::jbig2 {

namespace {

struct Code {
  const char* bits;
  int32_t value;
};

// Terminating codes (runs 0-63) and make-up codes (multiples of 64).
constexpr Code kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr Code kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// The make-up codes both colours share.
constexpr Code kLongMakeupCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

enum Mode : int32_t {
  kPass,
  kHorizontal,
  kVertical0,
  kVerticalRight1,
  kVerticalRight2,
  kVerticalRight3,
  kVerticalLeft1,
  kVerticalLeft2,
  kVerticalLeft3,
  kEndOfLine,
};

constexpr Code kModeCodes[] = {
    {"0001", kPass},
    {"001", kHorizontal},
    {"1", kVertical0},
    {"011", kVerticalRight1},
    {"000011", kVerticalRight2},
    {"0000011", kVerticalRight3},
    {"010", kVerticalLeft1},
    {"000010", kVerticalLeft2},
    {"0000010", kVerticalLeft3},
    {"000000000001", kEndOfLine},
};

constexpr int kLookupBits = 13;

struct Entry {
  int16_t value = -1;  // -1: no code starts with these bits
  uint8_t length = 0;
};
using Table = std::array<Entry, size_t{1} << kLookupBits>;

void add_codes(Table& table, const Code* codes, size_t count) {
  for (size_t c = 0; c < count; ++c) {
    uint32_t prefix = 0;
    int length = 0;
    for (const char* b = codes[c].bits; *b; ++b, ++length) prefix = (prefix << 1) | (*b == '1' ? 1u : 0u);
    const uint32_t first = prefix << (kLookupBits - length), last = first + (1u << (kLookupBits - length));
    for (uint32_t i = first; i < last; ++i)
      table[i] = Entry{static_cast<int16_t>(codes[c].value), static_cast<uint8_t>(length)};
  }
}

struct Tables {
  Table white, black, mode;
  Tables() {
    add_codes(white, kWhiteCodes, std::size(kWhiteCodes));
    add_codes(white, kLongMakeupCodes, std::size(kLongMakeupCodes));
    add_codes(black, kBlackCodes, std::size(kBlackCodes));
    add_codes(black, kLongMakeupCodes, std::size(kLongMakeupCodes));
    add_codes(mode, kModeCodes, std::size(kModeCodes));
  }
};

const Tables& tables() {
  static const Tables instance;
  return instance;
}

class BitReader {
 public:
  explicit BitReader(std::string_view data)
      : data_(reinterpret_cast<const uint8_t*>(data.data())), bits_(static_cast<uint64_t>(data.size()) * 8) {}
  // The next 13 bits, zeros past the end.
  uint32_t peek() const {
    uint32_t value = 0;
    const uint64_t byte = at_ >> 3;
    for (uint64_t i = 0; i < 3; ++i) value = (value << 8) | (byte + i < bits_ / 8 ? data_[byte + i] : 0u);
    return (value >> (11 - (at_ & 7))) & ((1u << kLookupBits) - 1);
  }
  // False when the code reached past the end of the data.
  bool skip(uint32_t count) {
    at_ += count;
    return at_ <= bits_;
  }
  bool at_end() const { return at_ >= bits_; }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t at_ = 0;
};

// A run of the colour: make-up codes followed by one terminating code; -1
// for a bad code or a run past the width.
int64_t read_run(BitReader& reader, const Table& table, uint32_t limit) {
  int64_t run = 0;
  for (;;) {
    const Entry entry = table[reader.peek()];
    if (entry.value < 0 || !reader.skip(entry.length)) return -1;
    run += entry.value;
    if (run > limit) return -1;
    if (entry.value < 64) return run;
  }
}

// Sets the pixels [from, to) of a row black.
void fill_black(uint32_t* row, uint32_t from, uint32_t to) {
  while (from < to) {
    const uint32_t bit = from & 31;
    const uint32_t count = std::min<uint32_t>(32 - bit, to - from);
    const uint32_t mask = (count == 32 ? 0xFFFFFFFFu : ((1u << count) - 1) << (32 - bit - count));
    row[from >> 5] |= mask;
    from += count;
  }
}

}  // namespace

GdPictureStatus decode_mmr(std::string_view data, Bitmap& bitmap) {
  const Tables& codes = tables();
  BitReader reader(data);
  const uint32_t width = bitmap.width;
  // Changing elements of the row above and of this row: the places where
  // the colour changes, white to black first; the width ends both lists.
  std::vector<uint32_t> above{width, width}, current;
  above.reserve(static_cast<size_t>(width) + 4);
  current.reserve(static_cast<size_t>(width) + 4);
  for (uint32_t y = 0; y < bitmap.height; ++y) {
    if (reader.at_end()) return kStatusGenericError;
    if (codes.mode[reader.peek()].value == kEndOfLine) {
      // An end-of-block code (two end-of-line codes) ends the data; the
      // rows below stay white.
      BitReader probe = reader;
      probe.skip(12);
      if ((probe.peek() >> 1) == 1) return kStatusOk;
      return kStatusGenericError;
    }
    uint32_t* row = bitmap.row(y);
    current.clear();
    int64_t a0 = -1;
    int colour = 0;  // 0 white, 1 black
    size_t b = 0;    // index of b1 in `above`
    while (a0 < static_cast<int64_t>(width)) {
      // b1: the first change above to the right of a0 into the other colour.
      while (b > 0 && above[b - 1] > a0) --b;
      while (static_cast<int64_t>(above[b]) <= a0 || (b & 1) != static_cast<size_t>(colour)) {
        if (above[b] >= width) break;
        ++b;
      }
      const uint32_t b1 = std::min(above[b], width);
      const uint32_t b2 = b + 1 < above.size() ? std::min(above[b + 1], width) : width;
      const uint32_t start = a0 < 0 ? 0 : static_cast<uint32_t>(a0);
      const Entry mode = codes.mode[reader.peek()];
      if (mode.value < 0 || mode.value == kEndOfLine || !reader.skip(mode.length)) return kStatusGenericError;
      if (mode.value == kPass) {
        if (colour) fill_black(row, start, b2);
        a0 = b2;
      } else if (mode.value == kHorizontal) {
        const int64_t first = read_run(reader, colour ? codes.black : codes.white, width - start);
        if (first < 0) return kStatusGenericError;
        const uint32_t a1 = start + static_cast<uint32_t>(first);
        const int64_t second = read_run(reader, colour ? codes.white : codes.black, width - a1);
        if (second < 0) return kStatusGenericError;
        const uint32_t a2 = a1 + static_cast<uint32_t>(second);
        fill_black(row, colour ? start : a1, colour ? a1 : a2);
        current.push_back(a1);
        current.push_back(a2);
        a0 = a2;
      } else {
        static constexpr int kShift[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
        const int64_t a1 = static_cast<int64_t>(b1) + kShift[mode.value];
        if (a1 < start || a1 > width) return kStatusGenericError;
        if (colour) fill_black(row, start, static_cast<uint32_t>(a1));
        current.push_back(static_cast<uint32_t>(a1));
        a0 = a1;
        colour ^= 1;
      }
    }
    current.push_back(width);
    current.push_back(width);
    above.swap(current);
  }
  return kStatusOk;
}

}  // namespace vx::image::jbig2
