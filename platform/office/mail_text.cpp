/*
 * Turns a raw mail message into UTF-16 text. eml_to_text checks the size, then walk_part descends
 * through the parts: split_part separates fields from body, parse_value reads the type and
 * disposition, and split_multipart yields the children for the next level. What is found collects
 * in one Walk, which also counts parts and carries the flag that stops the descent. Transfer
 * encodings are undone to bytes first and the charset is applied after that. Bodies and parts are
 * views into the caller's message, so it must outlive the walk; the finished text is put together
 * at the end.
 */
#include "platform/office/mail_text.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/html/html_text.h"
#include "platform/office/office_settings.h"
#include "platform/text/case_fold.h"
#include "platform/text/charset_decode.h"
#include "platform/text/text_convert.h"

namespace vx::office {

namespace {

// Changes A to Z and nothing else, whatever the locale, so bytes above 0x7F pass through
// unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string_view trim_view(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                           text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// -1 for anything but a hex digit; callers test for that before they combine two digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Collects 6 bits per character and writes three bytes for every four characters. Line breaks and
// other characters outside the alphabet are skipped, and the first "=" ends the data.
std::string base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '=') break;
    if (value < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<char>((bits >> 16) & 0xFF));
      out.push_back(static_cast<char>((bits >> 8) & 0xFF));
      out.push_back(static_cast<char>(bits & 0xFF));
      bits = 0;
      count = 0;
    }
  }
  // The rest of an incomplete group. Two characters hold 12 bits, of which the top 8 are a byte:
  // "5A" gives 57 and 0, bits 3648, and 3648 >> 4 is 0xE4. Three hold 18 bits, so two bytes. A
  // single left-over character is dropped, as 6 bits make no byte.
  if (count == 2) {
    out.push_back(static_cast<char>((bits >> 4) & 0xFF));
  } else if (count == 3) {
    out.push_back(static_cast<char>((bits >> 10) & 0xFF));
    out.push_back(static_cast<char>((bits >> 2) & 0xFF));
  }
  return out;
}

// Quoted-printable; in encoded words ("Q") an underscore is a blank.
std::string quoted_printable_decode(std::string_view text, bool encoded_word) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // A soft line break: "=" at the end of a line (blanks before it allowed).
      size_t j = i + 1;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
      // Skips to the last character of the line break, CR LF counting as one, so the loop goes on
      // with the next line and the two lines join.
      if (j < text.size() && (text[j] == '\r' || text[j] == '\n')) {
        if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
        i = j;
        continue;
      }
      // Nothing but blanks after the "=" up to the end of the text: taken as a soft break, and the
      // rest is dropped.
      if (j >= text.size()) break;
      if (i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
        out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
        i += 2;
        continue;
      }
      // An "=" without two hex digits stays as it is; the characters after it are read normally.
      out.push_back(c);
    } else if (encoded_word && c == '_') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// One encoded word "=?charset?B|Q?text?=" at `at`: its text and its end.
std::optional<std::u16string> encoded_word(std::string_view value, size_t at, size_t& end) {
  // `end` is set on success only. On nullopt the caller treats the "=" as an ordinary character.
  if (value.compare(at, 2, "=?") != 0) return std::nullopt;
  const size_t q1 = value.find('?', at + 2);
  // The encoding must be exactly one letter between two question marks.
  if (q1 == std::string_view::npos || q1 + 2 >= value.size() || value[q1 + 2] != '?') return std::nullopt;
  const char encoding = ascii_lower(value[q1 + 1]);
  if (encoding != 'b' && encoding != 'q') return std::nullopt;
  // The search starts behind the third question mark. In "=?iso-8859-1?q?=E4?=" that mark
  // (position 14) is itself followed by "=", and would otherwise pass for the end; the real end is
  // at 18.
  const size_t close = value.find("?=", q1 + 3);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view charset = value.substr(at + 2, q1 - at - 2);
  // RFC 2231 language suffix: "utf-8*de".
  if (const size_t star = charset.find('*'); star != std::string_view::npos) charset = charset.substr(0, star);
  const std::string_view payload = value.substr(q1 + 3, close - q1 - 3);
  // An encoded word holds no blank, so text with one is left undecoded.
  if (payload.find(' ') != std::string_view::npos) return std::nullopt;
  const std::string bytes = encoding == 'b' ? base64_decode(payload) : quoted_printable_decode(payload, true);
  end = close + 2;
  return vx::decode_charset_text(bytes, charset);
}

struct Header {
  std::string name;
  std::string value;  // unfolded
};

// Splits a part into its header fields and its body.
void split_part(std::string_view part, std::vector<Header>& headers, std::string_view& body) {
  headers.clear();
  size_t pos = 0;
  body = std::string_view();
  while (pos < part.size()) {
    size_t eol = part.find('\n', pos);
    const size_t next = eol == std::string_view::npos ? part.size() : eol + 1;
    std::string_view line = part.substr(pos, (eol == std::string_view::npos ? part.size() : eol) - pos);
    // Lines may end in LF or CR LF; without this a CR LF message would have no empty line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      body = part.substr(next);
      return;
    }
    // A line that starts with a blank continues the field before it and is joined with a single
    // space. A first line of this kind has no field to continue, so it is read like any other.
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
      headers.back().value += ' ';
      headers.back().value += trim_view(line);
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      headers.push_back({std::string(trim_view(line.substr(0, colon))), std::string(trim_view(line.substr(colon + 1)))});
    }
    pos = next;
  }
}

// Gives the first field of that name, compared without regard to ASCII case, or null. The pointer
// is valid as long as `headers` is unchanged.
const std::string* find_header(const std::vector<Header>& headers, std::string_view name) {
  for (const Header& header : headers)
    if (iequals(header.name, name)) return &header.value;
  return nullptr;
}

// A header value's first token ("text/plain") and its parameters.
struct ParsedValue {
  std::string token;
  std::vector<std::pair<std::string, std::string>> parameters;  // names in lower case

  // The first match wins. `name` must be in lower case, and a missing parameter looks the same as
  // an empty one.
  std::string parameter(std::string_view name) const {
    for (const auto& [key, value] : parameters)
      if (key == name) return value;
    return {};
  }
};

// Reads `text/plain; charset="utf-8"` as the token text/plain and the pair charset, utf-8. Token
// and parameter names are lowered; parameter values keep their case, which matters for boundaries
// and file names.
ParsedValue parse_value(std::string_view value) {
  ParsedValue parsed;
  size_t pos = value.find(';');
  parsed.token = vx::ascii_lower_copy(trim_view(value.substr(0, pos)));
  while (pos != std::string_view::npos && pos < value.size()) {
    ++pos;
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
    const size_t eq = value.find('=', pos);
    if (eq == std::string_view::npos) break;
    std::string name = vx::ascii_lower_copy(trim_view(value.substr(pos, eq - pos)));
    pos = eq + 1;
    while (pos < value.size() && (value[pos] == ' ' || value[pos] == '\t')) ++pos;
    std::string text;
    if (pos < value.size() && value[pos] == '"') {
      ++pos;
      while (pos < value.size() && value[pos] != '"') {
        // A backslash in a quoted value stands for the character after it, so an escaped quote
        // does not end the value.
        if (value[pos] == '\\' && pos + 1 < value.size()) ++pos;
        text.push_back(value[pos++]);
      }
      // Goes to the next semicolon, passing over whatever follows the closing quote; without one,
      // npos ends the loop.
      pos = value.find(';', pos);
    } else {
      const size_t end = value.find(';', pos);
      text = std::string(trim_view(value.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
      pos = end;
    }
    parsed.parameters.emplace_back(std::move(name), std::move(text));
  }
  return parsed;
}

// A file name parameter: RFC 2231 ("filename*=utf-8''a%20b.pdf") or plain
// with encoded words.
std::u16string file_name_parameter(const ParsedValue& value, const char* name) {
  // The extended form goes before the plain one. It is charset, quote, language, quote, text: for
  // utf-8''R%C3%BCckseite.pdf the quotes are at 5 and 6, so the charset is utf-8 and the bytes
  // start at 7.
  const std::string extended = value.parameter(std::string(name) + "*");
  if (!extended.empty()) {
    const size_t q1 = extended.find('\'');
    const size_t q2 = q1 == std::string::npos ? std::string::npos : extended.find('\'', q1 + 1);
    if (q2 != std::string::npos) {
      std::string bytes;
      for (size_t i = q2 + 1; i < extended.size(); ++i) {
        if (extended[i] == '%' && i + 2 < extended.size() && hex_value(extended[i + 1]) >= 0 &&
            hex_value(extended[i + 2]) >= 0) {
          // Percent escapes become raw bytes first and are decoded together after the loop,
          // because one character can take several of them.
          bytes.push_back(static_cast<char>(hex_value(extended[i + 1]) * 16 + hex_value(extended[i + 2])));
          i += 2;
        } else {
          bytes.push_back(extended[i]);
        }
      }
      return vx::decode_charset_text(bytes, extended.substr(0, q1));
    }
  }
  // Also reached when the extended form lacks its two quotes.
  return decode_header_value(value.parameter(name));
}

// State shared by the whole recursion. `plain` and `html` keep the first part of their kind; once
// `over_cap` is set the walk ends and the result is discarded.
struct Walk {
  int32_t parts = 0;
  int32_t max_parts = 0;
  int32_t max_depth = 0;
  bool over_cap = false;
  std::vector<Header> top_headers;  // the message's own header fields
  std::optional<std::u16string> plain;
  std::optional<std::u16string> html;
  std::vector<std::u16string> attachments;
};

// Encodings other than these two, such as 7bit or 8bit, leave the bytes as they are.
std::string decode_body(std::string_view body, const std::vector<Header>& headers) {
  const std::string* encoding = find_header(headers, "Content-Transfer-Encoding");
  const std::string name = encoding ? vx::ascii_lower_copy(trim_view(*encoding)) : std::string();
  if (name == "base64") return base64_decode(body);
  if (name == "quoted-printable") return quoted_printable_decode(body, false);
  return std::string(body);
}

// The body parts of a multipart body between its boundary lines.
std::vector<std::string_view> split_multipart(std::string_view body, std::string_view boundary) {
  std::vector<std::string_view> parts;
  const std::string delimiter = "--" + std::string(boundary);
  // npos until the first delimiter is seen, which is how the preamble is left out.
  size_t start = std::string_view::npos;
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t eol = body.find('\n', pos);
    const size_t line_end = eol == std::string_view::npos ? body.size() : eol;
    std::string_view line = body.substr(pos, line_end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= delimiter.size() && line.compare(0, delimiter.size(), delimiter) == 0) {
      // The remainder tells a delimiter from a longer name: with boundary b1 the line "--b10"
      // leaves "0" and stays content. Blanks after the boundary are allowed.
      std::string_view rest = trim_view(line.substr(delimiter.size()));
      const bool closing = rest.size() >= 2 && rest.compare(0, 2, "--") == 0;
      if (closing || rest.empty()) {
        if (start != std::string_view::npos) {
          // The line break before the delimiter belongs to it.
          size_t end = pos;
          // The checks against `start` matter when two delimiters follow each other directly: the
          // part is then empty, and the break belongs to the first delimiter line.
          if (end > start && body[end - 1] == '\n') --end;
          if (end > start && body[end - 1] == '\r') --end;
          parts.push_back(body.substr(start, end - start));
        }
        // Whatever follows the closing delimiter is ignored.
        if (closing) return parts;
        start = eol == std::string_view::npos ? body.size() : eol + 1;
      }
    }
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  // No closing delimiter: the last part runs to the end.
  if (start != std::string_view::npos && start < body.size()) parts.push_back(body.substr(start));
  return parts;
}

// Handles one part and calls itself for the children of a multipart. `top` marks the message
// itself, whose fields are kept for the header block and which is never treated as an attachment.
void walk_part(std::string_view part, int32_t depth, bool top, Walk& walk) {
  if (walk.over_cap) return;
  // The message counts as a part too: with a cap of 5, a multipart with five children is over it.
  if (++walk.parts > walk.max_parts || depth > walk.max_depth) {
    walk.over_cap = true;
    return;
  }
  std::vector<Header> headers;
  std::string_view body;
  split_part(part, headers, body);
  if (top) walk.top_headers = headers;
  const std::string* type_header = find_header(headers, "Content-Type");
  ParsedValue type = parse_value(type_header ? *type_header : std::string_view("text/plain"));
  // A missing or malformed type is read as plain text, so such a part can still become the body.
  if (type.token.empty() || type.token.find('/') == std::string::npos) type.token = "text/plain";
  const std::string* disposition_header = find_header(headers, "Content-Disposition");
  const ParsedValue disposition = parse_value(disposition_header ? *disposition_header : std::string_view());
  std::u16string file_name = file_name_parameter(disposition, "filename");
  if (file_name.empty()) file_name = file_name_parameter(type, "name");

  if (type.token.compare(0, 10, "multipart/") == 0) {
    const std::string boundary = type.parameter("boundary");
    // Without a boundary the children can't be told apart, so the part adds nothing.
    if (boundary.empty()) return;
    for (std::string_view child : split_multipart(body, boundary)) {
      walk_part(child, depth + 1, false, walk);
      if (walk.over_cap) return;
    }
    return;
  }
  // Below the top a file name alone makes a part an attachment, even if it is text and marked
  // inline.
  const bool attachment = !top && (disposition.token == "attachment" || !file_name.empty());
  // Other types, an enclosed message among them, are not opened; they are listed if they have a
  // name.
  if (attachment || (type.token != "text/plain" && type.token != "text/html")) {
    if (!file_name.empty()) walk.attachments.push_back(file_name);
    return;
  }
  std::optional<std::u16string>& slot = type.token == "text/plain" ? walk.plain : walk.html;
  // A later part of the same type is dropped before it is decoded.
  if (slot) return;
  const std::string bytes = decode_body(body, headers);
  std::u16string text = vx::decode_charset_text(bytes, type.parameter("charset"));
  if (type.token == "text/html") text = vx::html_to_text(text);
  slot = std::move(text);
}

}  // namespace

// CR LF, a lone CR and a lone LF each become one CR LF, so text already in that form comes out
// unchanged.
std::u16string with_crlf(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += u"\r\n";
    } else if (text[i] == u'\n') {
      out += u"\r\n";
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Collects ordinary bytes in `plain` and decodes them when an encoded word or the end is reached.
// An encoded word that can't be read is kept as ordinary text.
std::u16string decode_header_value(std::string_view value) {
  std::u16string out;
  std::string plain;  // bytes outside encoded words, decoded together
  bool last_was_word = false;
  // Where in `plain` the current run of blanks starts, or npos outside such a run.
  size_t pending_blank_from = std::string::npos;
  const auto flush_plain = [&] {
    if (plain.empty()) return;
    out += vx::decode_charset_text(plain, "");
    plain.clear();
  };
  for (size_t i = 0; i < value.size();) {
    size_t end = 0;
    if (value[i] == '=' ) {
      if (std::optional<std::u16string> word = encoded_word(value, i, end)) {
        // Blanks between two encoded words are dropped.
        if (last_was_word && pending_blank_from != std::string::npos) plain.erase(pending_blank_from);
        flush_plain();
        out += *word;
        last_was_word = true;
        pending_blank_from = std::string::npos;
        i = end;
        continue;
      }
    }
    if (value[i] == ' ' || value[i] == '\t') {
      if (pending_blank_from == std::string::npos) pending_blank_from = plain.size();
    } else {
      // Any other character ends the pair, so blanks between a word and plain text are kept.
      last_was_word = false;
      pending_blank_from = std::string::npos;
    }
    plain.push_back(value[i]);
    ++i;
  }
  flush_plain();
  return out;
}

bool eml_to_text(std::string_view message, std::u16string& text) {
  // Cleared first and filled on the last lines, so the text is empty on each failure.
  text.clear();
  // Read once, so the same caps hold for the whole message.
  const OfficeLimits limits = office_limits_setting().get();
  if (message.size() > limits.message_bytes) return false;
  Walk walk;
  walk.max_parts = limits.mime_parts;
  walk.max_depth = limits.mime_depth;
  walk_part(message, 0, true, walk);
  if (walk.over_cap) return false;

  std::u16string out;
  // The order of this list decides the output, not that of the message. A missing field is
  // skipped, and of a repeated one the first is used.
  for (const char* name : {"From", "To", "Cc", "Date", "Subject"}) {
    const std::string* value = find_header(walk.top_headers, name);
    if (!value) continue;
    out += vx::utf8_to_utf16(name);
    out += u": ";
    out += decode_header_value(*value);
    out += u"\r\n";
  }
  out += u"\r\n";
  if (walk.plain) out += with_crlf(*walk.plain);
  else if (walk.html) out += with_crlf(*walk.html);
  if (!walk.attachments.empty()) {
    // A body need not end in a line break; this adds one, so the empty line before the heading is
    // there in either case.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, u"\r\n") != 0) out += u"\r\n";
    out += u"\r\nAttachments:\r\n";
    for (const std::u16string& name : walk.attachments) out += name + u"\r\n";
  }
  text = std::move(out);
  return true;
}

}  // namespace vx::office
