// Reading stored messages for the mail sender's re-send
// (config/vx_mail_tools.h): the header section as unfolded lines and the
// body, the RFC 5322 address-list parser, and the envelope a stored message
// names. Texts are bytes as stored. Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/mail_mime.h"

namespace vx {

struct StoredMessage {
  std::vector<std::string> header_lines;  // unfolded, without line ends
  std::string body;                       // everything after the empty line, as stored
};

// Splits at the first empty line (CR LF or LF endings); a message without
// one is all header.
StoredMessage split_stored_message(std::string_view raw);
// The header lines joined with CR LF, the empty line and the body.
std::string join_stored_message(const StoredMessage& message);

// The header name up to and including the first ":", upper-cased ASCII
// ("TO:"); empty for a line without ":".
std::string header_name(std::string_view line);
// The text after the first ":".
std::string header_value(std::string_view line);

// The mailboxes of an address list: "Name <a@b>", bare "a@b", quoted names
// and comments, groups ("team: a@b, c@d;"); empty entries are dropped.
std::vector<MailAddress> parse_address_list(std::string_view text);

// The envelope of a stored message: the sender from the Sender header, else
// From; the recipients from every To, Cc and Bcc header.
struct StoredEnvelope {
  std::string from;
  std::vector<std::string> recipients;
};
StoredEnvelope stored_envelope(const StoredMessage& message);

}  // namespace vx
