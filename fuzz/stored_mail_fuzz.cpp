// Fuzz target: stored mail messages as the mail sender's re-send reads them
// (EML files): the header section with its folded lines, the address lists
// and the envelope they name.
#include <string>

#include "config/mail_headers.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const vx::StoredMessage message = vx::split_stored_message(input);
  size_t addresses = 0;
  for (const std::string& line : message.header_lines) {
    fuzz_check(line.find('\n') == std::string::npos, "a header line holds no line feed");
    for (const vx::MailAddress& address : vx::parse_address_list(vx::header_value(line))) {
      fuzz_check(!address.address.empty(), "no empty address is listed");
      ++addresses;
    }
  }
  const vx::StoredEnvelope envelope = vx::stored_envelope(message);
  fuzz_check(envelope.recipients.size() <= addresses, "the envelope names only listed addresses");
  fuzz_check(message.body.size() <= input.size(), "the body is a piece of the message");
  return 0;
}
