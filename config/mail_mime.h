// The MIME writer of the mail sender (config/vx_mail_tools.h): one message
// with its headers and a multipart body of a text part (UTF-8,
// quoted-printable) and file parts (Base64), and the header-word encoding
// (RFC 2047) for display names, subjects and file names. Texts are UTF-8.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct MailAddress {
  std::string name;     // display name; empty for none
  std::string address;  // written between "<" and ">" as given
};

struct MailFilePart {
  std::string file_name;
  std::string content_type;
  std::string content_id;  // empty for none
  bool inline_part = false;
  std::string data;
};

struct MailMessage {
  std::string message_id;  // without "<" and ">"
  std::string date;        // an RFC 5322 date
  MailAddress from;
  MailAddress sender;
  MailAddress reply_to;
  std::vector<MailAddress> to;
  std::vector<MailAddress> cc;  // Bcc addresses never reach the headers
  std::string subject;
  std::string content_type = "multipart/related";
  int32_t priority = 3;  // X-Priority 1 (highest) to 5 (lowest)
  std::string text;
  bool html = false;
  std::vector<MailFilePart> files;
  std::string boundary;
};

// Raises Exception for text meant for a header field that holds CR, LF or
// NUL: a line break would start a header of the sender's choosing.
void check_header_field(std::u16string_view text);

// The whole message: header lines, an empty line and the multipart body,
// every line ending in CR LF.
std::string write_mime_message(const MailMessage& message);

// The text as it may stand in a header: printable ASCII stays, anything
// else becomes RFC 2047 encoded words (UTF-8, Base64) of at most 75 characters.
std::string encode_header_text(std::string_view text);
// "Name" <address>, <address> without a name; the name quoted or encoded.
std::string format_address(const MailAddress& address);
// Quoted-printable lines of at most 76 characters; every line break of the
// text (CR LF, CR, LF) becomes CR LF.
std::string quoted_printable(std::string_view text);
// An RFC 5322 date of the local time given as broken-down fields and the
// zone offset in minutes ("Mon, 14 Dec 2026 22:36:46 +0100").
std::string rfc5322_date(int year, int month, int day, int weekday, int hour, int minute, int second,
                         int offset_minutes);

}  // namespace vx
