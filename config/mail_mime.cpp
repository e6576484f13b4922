#include "config/mail_mime.h"

#include <algorithm>
#include <cstdio>

#include "foundation/vx_base64.h"
#include "platform/rtl/exception.h"

namespace vx {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool plain_header_char(unsigned char c) { return c >= 0x20 && c < 0x7F; }

bool needs_encoding(std::string_view text) {
  for (unsigned char c : text)
    if (!plain_header_char(c)) return true;
  // An encoded word's look-alike would be decoded by the reader.
  return text.find("=?") != std::string_view::npos;
}

// Length of the UTF-8 sequence that starts with c (1 for a stray byte).
size_t sequence_length(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

std::string quoted_string(std::string_view text) {
  std::string result = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') result += '\\';
    result += c;
  }
  return result + "\"";
}

void append_header(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append(": ").append(value).append("\r\n");
}

// The addresses joined by ", ", a new folded line before an address that
// would take the line past 76 characters.
std::string address_list(std::string_view name, const std::vector<MailAddress>& addresses) {
  std::string result;
  size_t line = name.size() + 2;
  for (size_t i = 0; i < addresses.size(); ++i) {
    const std::string item = format_address(addresses[i]);
    if (i > 0) {
      result += ",";
      ++line;
      if (line + 1 + item.size() > 76) {
        result += "\r\n";
        line = 0;
      }
      result += " ";
      ++line;
    }
    result += item;
    line += item.size();
  }
  return result;
}

const char* importance(int32_t priority) {
  if (priority <= 2) return "high";
  if (priority >= 4) return "low";
  return "normal";
}

// Each word: "=?utf-8?B?" + Base64 + "?=" within 75 characters, so at
// most 45 bytes of text (60 Base64 characters) per word, cut between
// UTF-8 sequences.
std::string encoded_words(std::string_view text, const char* separator) {
  std::string result;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size()) {
      const size_t next = end + sequence_length(static_cast<unsigned char>(text[end]));
      if (next - at > 45) break;
      end = next;
    }
    if (end == at) end = std::min(text.size(), at + 1);
    end = std::min(end, text.size());
    if (!result.empty()) result += separator;
    result += "=?utf-8?B?" + TvxBase64::StrToBase64(std::string(text.substr(at, end - at)), false) + "?=";
    at = end;
  }
  return result;
}

}  // namespace

void check_header_field(std::u16string_view text) {
  if (text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos)
    throw Exception(u"line break or null character in a mail header field refused");
}

std::string encode_header_text(std::string_view text) {
  return needs_encoding(text) ? encoded_words(text, "\r\n ") : std::string(text);
}

std::string format_address(const MailAddress& address) {
  const std::string angle = "<" + address.address + ">";
  if (address.name.empty()) return angle;
  const std::string name =
      needs_encoding(address.name) ? encode_header_text(address.name) : quoted_string(address.name);
  return name + " " + angle;
}

std::string quoted_printable(std::string_view text) {
  std::string result;
  std::string line;
  auto flush_line = [&](bool hard) {
    // White space at a line's end would be lost on the way.
    if (hard && !line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      const unsigned char last = static_cast<unsigned char>(line.back());
      line.pop_back();
      const std::string code = {'=', kHex[last >> 4], kHex[last & 15]};
      if (line.size() + code.size() > 76) {
        result += line + "=\r\n";
        line.clear();
      }
      line += code;
    }
    result += line;
    result += hard ? "\r\n" : "=\r\n";
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      flush_line(true);
      continue;
    }
    std::string piece;
    if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t')
      piece = std::string(1, static_cast<char>(c));
    else
      piece = {'=', kHex[c >> 4], kHex[c & 15]};
    if (line.size() + piece.size() > 75) flush_line(false);
    line += piece;
  }
  if (!line.empty()) flush_line(true);
  return result;
}

std::string rfc5322_date(int year, int month, int day, int weekday, int hour, int minute, int second,
                         int offset_minutes) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char sign = offset_minutes < 0 ? '-' : '+';
  const int offset = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", kDays[(weekday % 7 + 7) % 7], day,
                kMonths[(month - 1) % 12], year, hour, minute, second, sign, offset / 60, offset % 60);
  return buffer;
}

std::string write_mime_message(const MailMessage& message) {
  std::string out;
  append_header(out, "From", format_address(message.from));
  append_header(out, "Sender", format_address(message.sender));
  append_header(out, "Reply-To", format_address(message.reply_to));
  if (!message.to.empty()) append_header(out, "To", address_list("To", message.to));
  if (!message.cc.empty()) append_header(out, "Cc", address_list("Cc", message.cc));
  append_header(out, "Subject", encode_header_text(message.subject));
  append_header(out, "Date", message.date);
  append_header(out, "Message-ID", "<" + message.message_id + ">");
  append_header(out, "X-Priority", std::to_string(message.priority));
  append_header(out, "Importance", importance(message.priority));
  append_header(out, "MIME-Version", "1.0");
  append_header(out, "Content-Type", message.content_type + "; boundary=\"" + message.boundary + "\"");
  out += "\r\nThis is a multi-part message in MIME format.\r\n";

  const std::string dashes = "--" + message.boundary;
  out += "\r\n" + dashes + "\r\n";
  append_header(out, "Content-Type", message.html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8");
  append_header(out, "Content-Transfer-Encoding", "quoted-printable");
  out += "\r\n" + quoted_printable(message.text);
  for (const MailFilePart& part : message.files) {
    const std::string name = needs_encoding(part.file_name) ? "\"" + encoded_words(part.file_name, " ") + "\""
                                                            : quoted_string(part.file_name);
    out += "\r\n" + dashes + "\r\n";
    append_header(out, "Content-Type", part.content_type + "; name=" + name);
    append_header(out, "Content-Transfer-Encoding", "base64");
    append_header(out, "Content-Disposition",
                  std::string(part.inline_part ? "inline" : "attachment") + "; filename=" + name);
    if (!part.content_id.empty()) append_header(out, "Content-ID", "<" + part.content_id + ">");
    out += "\r\n" + TvxBase64::StrToBase64(part.data, true);
    if (!part.data.empty()) out += "\r\n";
  }
  out += "\r\n" + dashes + "--\r\n";
  return out;
}

}  // namespace vx
