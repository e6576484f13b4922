/*
 * Checks the mail reader through its two public entry points, on messages written out in the
 * tests. Header values are compared directly with decode_header_value; whole messages go through
 * eml_to_text, either compared in full or searched for pieces that must or must not be there. The
 * last test lowers the process-wide caps and tries sizes on both sides of them.
 */
#include "platform/office/mail_text.h"

#include <gtest/gtest.h>

#include "platform/office/office_settings.h"
#include "platform/text/text_convert.h"
#include "testing/process_settings_test_util.h"

namespace vx::office {
namespace {

// The expectation doesn't stop the test on failure; the empty text then fails the comparison that
// follows.
std::u16string text_of(const std::string& message) {
  std::u16string text;
  EXPECT_TRUE(eml_to_text(message, text));
  return text;
}

bool holds(const std::u16string& text, const std::u16string& part) { return text.find(part) != std::u16string::npos; }

// Covers both encodings in either letter case, a language suffix, blanks beside and between
// encoded words, and a word without an end, which must come back unchanged.
TEST(MailText, DecodesHeaderValues) {
  struct Case {
    std::string value;
    std::u16string expected;
  } cases[] = {
      {"plain", u"plain"},
      {"=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=", u"Gr\u00FC\u00DFe aus K\u00F6ln"},
      {"=?utf-8?B?w6TDtsO8?=", u"\u00E4\u00F6\u00FC"},
      {"=?iso-8859-1?q?=E4?= =?iso-8859-1?q?=F6?=", u"\u00E4\u00F6"},  // blank between words dropped
      {"Re: =?UTF-8?Q?=C3=A4?= und mehr", u"Re: \u00E4 und mehr"},
      {"=?UTF-8?Q?broken", u"=?UTF-8?Q?broken"},
      {"=?utf-8*de?Q?x?=", u"x"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_header_value(c.value), c.expected) << c.value;
}

// The body breaks "Grüße" with a soft line break, which must vanish, while the real break after it
// stays. Subject stands before Date in the message but after it in the expected text, as the
// reader has its own field order.
TEST(MailText, QuotedPrintableBodyAndEncodedSubject) {
  const std::string message =
      "From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>\r\n"
      "To: a@example.org\r\n"
      "Subject: =?UTF-8?B?UHLDvGZ1bmc=?=\r\n"
      "Date: Fri, 1 Mar 2024 12:00:00 +0000\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n"
      "\r\n"
      "Sch=C3=B6ne Gr=C3=BC=\r\n"
      "=C3=9Fe\r\nzweite Zeile\r\n";
  EXPECT_EQ(text_of(message),
            u"From: J\u00FCrgen <j@example.org>\r\nTo: a@example.org\r\nDate: Fri, 1 Mar 2024 12:00:00 +0000\r\n"
            u"Subject: Pr\u00FCfung\r\n\r\nSch\u00F6ne Gr\u00FC\u00DFe\r\nzweite Zeile\r\n");
}

// The text parts sit one multipart level below the attachments. HTML comes first in the message,
// yet the plain part must win.
TEST(MailText, ChoosesTheBodyPartAndNamesAttachments) {
  const std::string message =
      "Subject: parts\n"
      "Content-Type: multipart/mixed; boundary=\"outer\"\n"
      "\n"
      "preamble\n"
      "--outer\n"
      "Content-Type: multipart/alternative; boundary=inner\n"
      "\n"
      "--inner\n"
      "Content-Type: text/html; charset=iso-8859-1\n"
      "\n"
      "<p>HTML \xE4</p>\n"
      "--inner\n"
      "Content-Type: text/plain; charset=iso-8859-1\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "UGxhaW4g5A==\n"
      "--inner--\n"
      "--outer\n"
      "Content-Type: application/pdf; name=\"rechnung.pdf\"\n"
      "Content-Disposition: attachment; filename*=utf-8''R%C3%BCckseite.pdf\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "JVBERi0=\n"
      "--outer\n"
      "Content-Type: text/plain\n"
      "Content-Disposition: attachment; filename=\"notes.txt\"\n"
      "\n"
      "not the body\n"
      "--outer--\n";
  const std::u16string text = text_of(message);
  // The base64 body decodes to "Plain " and the byte E4, which is ä only if the part's own charset
  // is applied.
  EXPECT_TRUE(holds(text, u"Subject: parts\r\n\r\nPlain \u00E4")) << vx::utf16_to_utf8(text);
  EXPECT_FALSE(holds(text, u"HTML"));
  EXPECT_FALSE(holds(text, u"not the body"));
  // The first attachment has two names: the one in Content-Disposition goes before rechnung.pdf in
  // Content-Type. The list follows the order of the message.
  EXPECT_TRUE(holds(text, u"R\u00FCckseite.pdf\r\nnotes.txt\r\n")) << vx::utf16_to_utf8(text);
  // The content of an attachment must not reach the text, not even undecoded.
  EXPECT_FALSE(holds(text, u"JVBER"));

  // Only an HTML part: its text.
  const std::u16string html = text_of(
      "Subject: h\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>Hallo <b>Welt</b></p></body></html>");
  EXPECT_TRUE(holds(html, u"\r\n\r\nHallo Welt")) << vx::utf16_to_utf8(html);
}

// Multipart levels nested `depth` deep around one text part.
std::string nested(int depth) {
  std::string message = "Subject: deep\r\n";
  // Each delimiter line opens a part whose header is the Content-Type added by the next round. The
  // first round completes the header of the message itself.
  for (int i = 0; i < depth; ++i)
    message += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" + std::to_string(i) + "\r\n";
  message += "Content-Type: text/plain\r\n\r\ninnermost\r\n";
  // Closes the levels from the inside out.
  for (int i = depth - 1; i >= 0; --i) message += "--b" + std::to_string(i) + "--\r\n";
  return message;
}

TEST(MailText, CapsSizeNestingAndParts) {
  vx::test::ProcessSettingsSaver saver;
  OfficeLimits limits;
  // nested(4) just fits both caps: the text part is at depth 4, and four multiparts and the text
  // make five parts. nested(5) goes over both.
  limits.mime_depth = 4;
  limits.mime_parts = 5;
  limits.message_bytes = 4096;
  office_limits_setting().set(limits);
  std::u16string text;
  EXPECT_TRUE(eml_to_text(nested(4), text));
  EXPECT_TRUE(holds(text, u"innermost"));
  EXPECT_FALSE(eml_to_text(nested(5), text));
  // The text of the successful call before must be gone.
  EXPECT_TRUE(text.empty());

  std::string many = "Content-Type: multipart/mixed; boundary=x\r\n\r\n";
  for (int i = 0; i < 5; ++i) many += "--x\r\nContent-Type: text/plain\r\n\r\npart\r\n";
  many += "--x--\r\n";
  EXPECT_FALSE(eml_to_text(many, text)) << "the message and five parts are six";

  // The header and the empty line take 14 bytes, so the messages have 4014 and 4114 bytes, on
  // either side of the cap of 4096.
  EXPECT_TRUE(eml_to_text("Subject: s\r\n\r\n" + std::string(4000, 'a'), text));
  EXPECT_FALSE(eml_to_text("Subject: s\r\n\r\n" + std::string(4100, 'a'), text));
}

}  // namespace
}  // namespace vx::office
