// Type 1 advances rewritten (see pdf_type1_advances.h).
#include "platform/pdf/pdf_type1_advances.h"

#include <cctype>
#include <vector>

#include "platform/pdf/pdf_syntax_chars.h"

namespace vx::pdf::detail {

namespace {

// Rewrites glyph widths inside the encrypted part of a Type 1 program. Two layers of one cipher
// nest here, the whole part under the first key and each charstring under the second, so the part
// is decrypted first and encrypted last. type1_with_advances walks the glyph entries and copies
// the text around them, while type1_set_width edits one decrypted charstring. The outputs are
// assigned only at the end, so a failure at any step leaves them untouched.
constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCharstringKey = 4330;

// The running key advances on the cipher byte and wraps at 16 bits. With key 4330 the first byte
// is XORed with 4330 >> 8 = 16.
std::string type1_decrypt(const std::string& data, uint16_t key) {
  std::string plain(data.size(), '\0');
  uint16_t r = key;
  for (size_t i = 0; i < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    plain[i] = static_cast<char>(c ^ (r >> 8));
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  }
  return plain;
}

// Feeds the byte just produced back into the key, the same byte type1_decrypt will read. Feeding
// the plain byte instead would make the two key streams part after the first byte.
std::string type1_encrypt(const std::string& plain, uint16_t key) {
  std::string data(plain.size(), '\0');
  uint16_t r = key;
  for (size_t i = 0; i < plain.size(); ++i) {
    const auto c = static_cast<unsigned char>(static_cast<unsigned char>(plain[i]) ^ (r >> 8));
    data[i] = static_cast<char>(c);
    r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
  }
  return data;
}

// A charstring number in its shortest form.
std::string type1_number(int32_t v) {
  std::string out;
  if (v >= -107 && v <= 107) {
    out.push_back(static_cast<char>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    // 500 gives 500 - 108 = 392, so the bytes are 247 + 1 = 248 and 136. type1_set_width reads
    // them back as 1 * 256 + 136 + 108.
    out.push_back(static_cast<char>(247 + (v - 108) / 256));
    out.push_back(static_cast<char>((v - 108) % 256));
  } else if (v >= -1131 && v <= -108) {
    out.push_back(static_cast<char>(251 + (-v - 108) / 256));
    out.push_back(static_cast<char>((-v - 108) % 256));
  } else {
    const auto u = static_cast<uint32_t>(v);
    out.push_back(static_cast<char>(255));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((u >> shift) & 0xFF));
  }
  return out;
}

// A decrypted charstring (its lenIV bytes first) with the width operand of
// its opening hsbw or sbw set; false when it opens otherwise.
bool type1_set_width(std::string& plain, size_t skip, int32_t width) {
  std::vector<int32_t> operands;
  size_t at = skip;
  while (at < plain.size()) {
    const auto v = static_cast<unsigned char>(plain[at]);
    // Bytes below 32 are commands, so `at` stays on the first one and everything before it was
    // operands.
    if (v < 32) break;
    if (v <= 246) {
      operands.push_back(v - 139);
      at += 1;
    } else if (v <= 254) {
      if (at + 1 >= plain.size()) return false;
      const int32_t w = static_cast<unsigned char>(plain[at + 1]);
      operands.push_back(v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108);
      at += 2;
    } else {
      if (at + 4 >= plain.size()) return false;
      uint32_t u = 0;
      for (int i = 1; i <= 4; ++i) u = (u << 8) | static_cast<unsigned char>(plain[at + i]);
      operands.push_back(static_cast<int32_t>(u));
      at += 5;
    }
    // sbw, the longer opening accepted, takes four operands, so a fifth already rules the
    // charstring out.
    if (operands.size() > 4) return false;
  }
  if (at >= plain.size()) return false;
  const auto command = static_cast<unsigned char>(plain[at]);
  size_t index = 0;
  if (command == 13 && operands.size() == 2) {
    index = 1;  // sbx wx hsbw
  } else if (command == 12 && at + 1 < plain.size() && static_cast<unsigned char>(plain[at + 1]) == 7 &&
             operands.size() == 4) {
    index = 2;  // sbx sby wx wy sbw
  } else {
    return false;
  }
  operands[index] = width;
  std::string rebuilt = plain.substr(0, skip);
  for (int32_t operand : operands) rebuilt += type1_number(operand);
  // Everything from the command on is copied as it was; only the operands before it are encoded
  // again.
  rebuilt.append(plain, at, std::string::npos);
  plain = std::move(rebuilt);
  return true;
}

}  // namespace

bool type1_with_advances(const std::string& program, size_t clear, size_t binary,
                         const std::map<std::string, int32_t>& advances, std::string& out, size_t& out_binary) {
  // `clear` is checked before it is subtracted, so the unsigned difference cannot wrap. The
  // minimum of four binary bytes covers the hexadecimal test below.
  if (clear < 4 || binary < 4 || clear > program.size() || binary > program.size() - clear) return false;
  // A hexadecimal eexec part opens with four hexadecimal digits.
  bool hex = true;
  for (size_t i = 0; i < 4; ++i) hex = hex && std::isxdigit(static_cast<unsigned char>(program[clear + i]));
  if (hex) return false;
  const std::string plain = type1_decrypt(program.substr(clear, binary), kEexecKey);

  int32_t len_iv = 4;
  const size_t strings_at = plain.find("/CharStrings");
  if (strings_at == std::string::npos) return false;
  // Searches backwards for the nearest /lenIV ahead of the glyphs; without one the default of 4
  // stands.
  const size_t len_iv_at = plain.rfind("/lenIV", strings_at);
  if (len_iv_at != std::string::npos) {
    size_t at = len_iv_at + 6;
    while (at < plain.size() && pdf_white_space(plain[at])) ++at;
    const bool negative = at < plain.size() && plain[at] == '-';
    if (negative) ++at;
    int32_t value = 0;
    // The bound on `value` stops the digits long before the integer could overflow.
    while (at < plain.size() && std::isdigit(static_cast<unsigned char>(plain[at])) && value < 100)
      value = value * 10 + (plain[at++] - '0');
    len_iv = negative ? -value : value;
  }

  std::string rebuilt = plain.substr(0, strings_at);
  size_t at = strings_at;
  size_t changed = 0;
  // Past "/CharStrings n dict dup begin" to the first glyph.
  at = plain.find('/', at + 1);
  rebuilt.append(plain, strings_at, at == std::string::npos ? std::string::npos : at - strings_at);
  while (at != std::string::npos && at < plain.size() && plain[at] == '/') {
    size_t end = at + 1;
    while (end < plain.size() && !pdf_white_space(plain[end]) && plain[end] != '/') ++end;
    const std::string name = plain.substr(at + 1, end - at - 1);
    size_t number = end;
    while (number < plain.size() && pdf_white_space(plain[number])) ++number;
    size_t length = 0;
    size_t digits = number;
    while (digits < plain.size() && std::isdigit(static_cast<unsigned char>(plain[digits])) && length < (1u << 24))
      length = length * 10 + static_cast<size_t>(plain[digits++] - '0');
    // A glyph name must be followed by a decimal length and white space; any other layout fails
    // the whole rewrite.
    if (digits == number || digits >= plain.size() || !pdf_white_space(plain[digits])) return false;
    size_t token = digits;
    while (token < plain.size() && pdf_white_space(plain[token])) ++token;
    size_t token_end = token;
    while (token_end < plain.size() && !pdf_white_space(plain[token_end])) ++token_end;
    const size_t data = token_end + 1;  // one space after RD
    // `data` is checked against the size first, so the subtraction that bounds `length` cannot
    // wrap.
    if (token_end == token || data > plain.size() || length > plain.size() - data) return false;
    std::string charstring = plain.substr(data, length);
    const auto wanted = advances.find(name);
    if (wanted != advances.end()) {
      // A negative lenIV means charstrings are stored unencrypted, with no leading bytes to skip.
      const size_t skip = len_iv < 0 ? 0 : static_cast<size_t>(len_iv);
      std::string decrypted = len_iv < 0 ? charstring : type1_decrypt(charstring, kCharstringKey);
      if (decrypted.size() < skip || !type1_set_width(decrypted, skip, wanted->second)) return false;
      charstring = len_iv < 0 ? decrypted : type1_encrypt(decrypted, kCharstringKey);
      ++changed;
    }
    // The length is written anew because the operands may change size: a width going from 500 to
    // 80 takes one byte instead of two.
    rebuilt += "/" + name + " " + std::to_string(charstring.size()) + " " +
               plain.substr(token, token_end - token) + " " + charstring;
    // The rest of the entry ("ND", "|-", "noaccess def") up to the next glyph.
    at = data + length;
    // The scan starts after the charstring's binary bytes, where a slash could be mistaken for the
    // next glyph name.
    size_t next = at;
    while (next < plain.size() && plain[next] != '/') {
      // A word starting with "end" closes the glyph list, so later names are not parsed as glyphs.
      if (plain.compare(next, 3, "end") == 0 && (next == 0 || pdf_white_space(plain[next - 1]))) {
        next = std::string::npos;
        break;
      }
      ++next;
    }
    if (next == std::string::npos || next >= plain.size()) {
      rebuilt.append(plain, at, std::string::npos);
      at = std::string::npos;
      break;
    }
    rebuilt.append(plain, at, next - at);
    at = next;
  }
  if (at != std::string::npos) rebuilt.append(plain, at, std::string::npos);
  // Each rewritten entry counts once: three names asked and two entries rewritten is a failure.
  if (changed != advances.size()) return false;
  const std::string encrypted = type1_encrypt(rebuilt, kEexecKey);
  out = program.substr(0, clear) + encrypted + program.substr(clear + binary);
  out_binary = encrypted.size();
  return true;
}

}  // namespace vx::pdf::detail
