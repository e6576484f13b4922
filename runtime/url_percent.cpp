#include "runtime/url_percent.h"

namespace vx {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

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

std::string url_decode_all(std::string text) {
  std::string next;
  for (int code = 255; code >= 0; --code) {
    if (text.find('%') == std::string::npos) break;
    const char pattern[3] = {'%', kHex[code >> 4], kHex[code & 0xF]};
    size_t pos = text.find(std::string_view(pattern, 3));
    if (pos == std::string::npos) continue;
    next.clear();
    size_t from = 0;
    while (pos != std::string::npos) {
      next.append(text, from, pos - from);
      next.push_back(static_cast<char>(code));
      from = pos + 3;
      pos = text.find(std::string_view(pattern, 3), from);
    }
    next.append(text, from, std::string::npos);
    text.swap(next);
  }
  return text;
}

}  // namespace vx
