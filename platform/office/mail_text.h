// The text of a stored mail message (an EML file, RFC 5322 with MIME) as the
// document converter lays it out: a header block (From, To, Cc, Date,
// Subject, encoded words decoded), an empty line, the first text/plain part
// that is not an attachment (else the first text/html part as text), and
// the file names of the attachments. Multipart nesting, base64 and
// quoted-printable are read; charsets go through ICU. The caps of
// office_settings.h bound the message size, the nesting and the parts.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx::office {

// False (text empty) for a message above the size cap or one whose
// nesting or part count exceeds its cap.
bool eml_to_text(std::string_view message, std::u16string& text);

// A header value with its RFC 2047 encoded words decoded (whitespace
// between two encoded words dropped); bytes outside encoded words are
// UTF-8 when valid, else the ANSI code page.
std::u16string decode_header_value(std::string_view value);

// Line breaks are CR LF in every text these readers give.
std::u16string with_crlf(std::u16string_view text);

}  // namespace vx::office
