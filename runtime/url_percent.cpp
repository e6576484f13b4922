#include "runtime/url_percent.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vx {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The value of an upper-case hexadecimal digit; -1 for any other byte.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool stays(unsigned char c) {
  return c == '*' || c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

}  // namespace

std::string url_encode_table(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    if (stays(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

// The codes are taken from 255 down, each over the whole text, so a byte a
// code writes can complete a later, lower one ("%0%35" gives byte 5,
// "%25%32%30" a blank). The result is found in one pass from the left: the
// text read so far, decoded as far as it can be, is a stack whose top three
// bytes are tested after each push. A byte written by code c is "born" at c
// (a received byte at 256); three bytes that spell "%" and a code k were
// next to each other from the pass of the youngest of them on (a byte gets
// new neighbours only when the code starting at it is replaced), so they
// are replaced exactly when k lies below every birth. Only "%" and the
// hexadecimal digits ever take part, and none of them is written by code
// 255: a birth fits a byte, with 255 standing for a received byte.
std::string url_decode_all(std::string text) {
  const size_t first = text.find('%');
  if (first == std::string::npos) return text;
  constexpr uint8_t kReceived = 255;
  const auto birth_pass = [](uint8_t birth) { return birth == kReceived ? 256 : static_cast<int>(birth); };
  std::vector<uint8_t> birth(text.size() - first, kReceived);  // of the bytes from `first` on
  size_t top = first;                                          // the decoded text is text[0, top)
  for (size_t read = first; read < text.size(); ++read) {
    text[top] = text[read];
    birth[top - first] = kReceived;
    ++top;
    while (top - first >= 3) {
      const size_t start = top - 3;
      const int high = hex_value(text[start + 1]);
      const int low = hex_value(text[start + 2]);
      if (text[start] != '%' || high < 0 || low < 0) break;
      const int code = high * 16 + low;
      const int formed = std::min({birth_pass(birth[start - first]), birth_pass(birth[start + 1 - first]),
                                   birth_pass(birth[start + 2 - first])});
      if (code >= formed) break;
      text[start] = static_cast<char>(code);
      birth[start - first] = static_cast<uint8_t>(code);
      top = start + 1;
    }
  }
  text.resize(top);
  return text;
}

}  // namespace vx
