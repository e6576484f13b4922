/*
 * Takes stored mail messages apart and works out who sent them and who receives them. Splitting
 * comes first and yields unfolded header lines; the envelope then picks the address headers by
 * name and runs their values through the list parser. Joining is the way back, with the header
 * lines in unfolded form. Malformed input is not reported: the parser keeps what it can read and
 * drops entries without an address.
 */
#include "config/mail_headers.h"

#include <cctype>

#include "platform/text/trim.h"

namespace vx {
namespace {

// A run of blanks is only noted and is written as one space when the next character arrives, so "a
// \t b" becomes "a b".
std::string collapse_blanks(std::string_view text) {
  std::string result;
  bool blank = false;
  for (char c : trim_view(text)) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !result.empty()) result += ' ';
    blank = false;
    result += c;
  }
  return result;
}

}  // namespace

StoredMessage split_stored_message(std::string_view raw) {
  StoredMessage message;
  size_t at = 0;
  while (at < raw.size()) {
    size_t end = raw.find('\n', at);
    // The last line may lack a line end; next then becomes raw.size() and the loop stops.
    const size_t next = end == std::string_view::npos ? raw.size() : end + 1;
    if (end == std::string_view::npos) end = raw.size();
    std::string_view line = raw.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = next;
    if (line.empty()) {
      // at already points past the empty line, so the body starts with its first byte, line
      // endings untouched.
      message.body = std::string(raw.substr(at));
      return message;
    }
    // The blank that marks the fold is kept: "Subject: a" followed by " b" becomes "Subject: a b".
    // On the very first line there is nothing to continue, so it becomes a header line of its own.
    if ((line.front() == ' ' || line.front() == '\t') && !message.header_lines.empty())
      message.header_lines.back() += std::string(line);  // a folded line goes on
    else
      message.header_lines.emplace_back(line);
  }
  return message;
}

// Header lines get CR LF even if they were stored with LF, and a message that had no empty line
// gains one.
std::string join_stored_message(const StoredMessage& message) {
  std::string result;
  for (const std::string& line : message.header_lines) result += line + "\r\n";
  return result + "\r\n" + message.body;
}

std::string header_name(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  std::string name(line.substr(0, colon + 1));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string header_value(std::string_view line) {
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 1));
}

std::vector<MailAddress> parse_address_list(std::string_view text) {
  std::vector<MailAddress> result;
  std::string phrase;
  std::string angle;
  bool has_angle = false;
  // Closes one entry: with an angle part the collected phrase is the display name, otherwise it is
  // the address. The state is reset even when the entry is dropped, so nothing leaks into the next
  // one.
  auto flush = [&] {
    MailAddress address;
    if (has_angle) {
      address.address = std::string(trim_view(angle));
      address.name = collapse_blanks(phrase);
    } else {
      // A bare addr-spec: white space around it is no part of it.
      for (char c : phrase)
        if (c != ' ' && c != '\t') address.address += c;
    }
    if (!address.address.empty()) result.push_back(std::move(address));
    phrase.clear();
    angle.clear();
    has_angle = false;
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      // Commas inside quotes do not separate: "Doe, J" in quotes before <a@b> stays one name. A
      // backslash makes the next character literal.
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        phrase += text[i];
      }
      ++i;
    } else if (c == '(') {
      // Comments nest: "(a (b) c)" runs through the depths 1, 2, 1, 0 and ends at the last ")".
      // The whole comment becomes one blank, so the words around it do not merge.
      int depth = 0;
      for (; i < text.size(); ++i) {
        if (text[i] == '\\') {
          ++i;
        } else if (text[i] == '(') {
          ++depth;
        } else if (text[i] == ')' && --depth == 0) {
          break;
        }
      }
      ++i;
      phrase += ' ';
    } else if (c == '<') {
      const size_t close = text.find('>', i);
      // Without a closing ">" the rest of the text is taken as the address.
      const size_t end = close == std::string_view::npos ? text.size() : close;
      angle = std::string(text.substr(i + 1, end - i - 1));
      has_angle = true;
      i = end + 1;
    } else if (c == ':' && !has_angle) {
      // In "team: a@b, c@d;" this discards "team", the comma and the semicolon each close an
      // entry, and the final flush finds nothing to add.
      phrase.clear();  // a group's name
      ++i;
    } else if (c == ',' || c == ';') {
      flush();
      ++i;
    } else {
      phrase += c;
      ++i;
    }
  }
  flush();
  return result;
}

// Recipients are collected in header order and duplicates stay. For From and Sender the first
// header that yields an address counts, and of that header the first address.
StoredEnvelope stored_envelope(const StoredMessage& message) {
  StoredEnvelope envelope;
  std::string from;
  std::string sender;
  for (const std::string& line : message.header_lines) {
    const std::string name = header_name(line);
    if (name == "TO:" || name == "CC:" || name == "BCC:") {
      for (const MailAddress& address : parse_address_list(header_value(line)))
        envelope.recipients.push_back(address.address);
    } else if (name == "FROM:" && from.empty()) {
      const std::vector<MailAddress> addresses = parse_address_list(header_value(line));
      if (!addresses.empty()) from = addresses.front().address;
    } else if (name == "SENDER:" && sender.empty()) {
      const std::vector<MailAddress> addresses = parse_address_list(header_value(line));
      if (!addresses.empty()) sender = addresses.front().address;
    }
  }
  envelope.from = sender.empty() ? from : sender;
  return envelope;
}

}  // namespace vx
