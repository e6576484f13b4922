#include "config/mail_mime.h"

#include <gtest/gtest.h>

#include "config/mail_headers.h"

namespace vx {
namespace {

TEST(MailMime, HeaderTextEncodedOnlyWhenNeeded) {
  EXPECT_EQ(encode_header_text("Monthly report"), "Monthly report");
  EXPECT_EQ(encode_header_text("Gr\xC3\xBC\xC3\x9F"
                               "e"),
            "=?utf-8?B?R3LDvMOfZQ==?=");
  // A look-alike of an encoded word is encoded too, so no reader decodes it.
  EXPECT_EQ(encode_header_text("=?x?"), "=?utf-8?B?PT94Pw==?=");
  // Long texts become several words, each within 75 characters, never
  // splitting a UTF-8 sequence.
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "\xC3\xA4";  // 80 bytes
  const std::string encoded = encode_header_text(long_text);
  size_t start = 0;
  int words = 0;
  while (start < encoded.size()) {
    size_t end = encoded.find("\r\n ", start);
    if (end == std::string::npos) end = encoded.size();
    EXPECT_LE(end - start, 75u);
    ++words;
    start = end + 3;
  }
  EXPECT_EQ(words, 2) << encoded;
  EXPECT_EQ(encoded.substr(0, encoded.find("\r\n")),
            "=?utf-8?B?w6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6TDpMOkw6Q=?=");
}

TEST(MailMime, AddressesQuoteOrEncodeTheName) {
  EXPECT_EQ(format_address({"", "a@x.test"}), "<a@x.test>");
  EXPECT_EQ(format_address({"Ann \"A\" Lee", "a@x.test"}), "\"Ann \\\"A\\\" Lee\" <a@x.test>");
  EXPECT_EQ(format_address({"J\xC3\xB6rg", "j@x.test"}), "=?utf-8?B?SsO2cmc=?= <j@x.test>");
}

TEST(MailMime, QuotedPrintableKeepsLinesShortAndBreaksAsCrLf) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"a=b\nc\r\nd\re", "a=3Db\r\nc\r\nd\r\ne\r\n"},
      {"trailing \nx", "trailing=20\r\nx\r\n"},
      {"\xC3\xA4", "=C3=A4\r\n"},
      {std::string(80, 'x'), std::string(75, 'x') + "=\r\n" + std::string(5, 'x') + "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_printable(c.text), c.expected) << c.text;
}

TEST(MailMime, MessageHasHeadersTextAndFileParts) {
  MailMessage message;
  message.message_id = "vxMAPI1@host.test";
  message.date = rfc5322_date(2026, 12, 14, 1, 9, 5, 7, 60);
  message.from = {"Ann", "a@x.test"};
  message.sender = message.from;
  message.reply_to = {"", "a@x.test"};
  message.to = {{"b@y.test", "b@y.test"}};
  message.subject = "Hi";
  message.priority = 1;
  message.text = "<html>x</html>";
  message.html = true;
  message.boundary = "B";
  message.files = {{"logo.png", "image/png", "logo1", true, "PNG"}};
  const std::string text = write_mime_message(message);
  for (const char* line :
       {"From: \"Ann\" <a@x.test>\r\n", "Reply-To: <a@x.test>\r\n", "To: \"b@y.test\" <b@y.test>\r\n",
        "Date: Mon, 14 Dec 2026 09:05:07 +0100\r\n", "Message-ID: <vxMAPI1@host.test>\r\n", "X-Priority: 1\r\n",
        "Importance: high\r\n", "Content-Type: multipart/related; boundary=\"B\"\r\n",
        "\r\n--B\r\nContent-Type: text/html; charset=utf-8\r\n", "Content-Type: image/png; name=\"logo.png\"\r\n",
        "Content-Disposition: inline; filename=\"logo.png\"\r\nContent-ID: <logo1>\r\n\r\nUE5H\r\n", "\r\n--B--\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
  EXPECT_EQ(text.find("Bcc"), std::string::npos);
}

TEST(MailHeaders, AddressListParser) {
  struct Case {
    std::string text;
    std::vector<std::string> addresses;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a@x.test", {"a@x.test"}, {""}},
      {" a@x.test , ,b@y.test,", {"a@x.test", "b@y.test"}, {"", ""}},
      {"\"Lee, Ann\" <a@x.test>, Bob (work) <b@y.test>", {"a@x.test", "b@y.test"}, {"Lee, Ann", "Bob"}},
      {"team: a@x.test, \"C\" <c@z.test>;, d@w.test", {"a@x.test", "c@z.test", "d@w.test"}, {"", "C", ""}},
      {"undisclosed-recipients:;", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> addresses;
    std::vector<std::string> names;
    for (const MailAddress& address : parse_address_list(c.text)) {
      addresses.push_back(address.address);
      names.push_back(address.name);
    }
    EXPECT_EQ(addresses, c.addresses) << c.text;
    EXPECT_EQ(names, c.names) << c.text;
  }
}

TEST(MailHeaders, StoredMessageUnfoldsHeadersAndNamesItsEnvelope) {
  const std::string raw =
      "From: Ann <a@x.test>\r\nTo: b@y.test,\r\n c@z.test\nCC: d@w.test\r\nBcc: e@v.test\r\n"
      "Subject: s\r\n\r\nbody\r\n\r\nmore\r\n";
  const StoredMessage message = split_stored_message(raw);
  EXPECT_EQ(message.header_lines, (std::vector<std::string>{"From: Ann <a@x.test>", "To: b@y.test, c@z.test",
                                                            "CC: d@w.test", "Bcc: e@v.test", "Subject: s"}));
  EXPECT_EQ(message.body, "body\r\n\r\nmore\r\n");
  const StoredEnvelope envelope = stored_envelope(message);
  EXPECT_EQ(envelope.from, "a@x.test");
  EXPECT_EQ(envelope.recipients, (std::vector<std::string>{"b@y.test", "c@z.test", "d@w.test", "e@v.test"}));
  EXPECT_EQ(header_name("Reply-to: x"), "REPLY-TO:");
}

}  // namespace
}  // namespace vx
