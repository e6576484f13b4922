/*
 * Runs send_smtp against a FakeSmtpServer on the loopback address and checks both ends: the result
 * the client returns and the dialogue and mails the server recorded. The cases cover an unchanged
 * message and envelope, a refusal after DATA, and the two STARTTLS modes.
 */
#include "platform/mail/smtp_client.h"

#include <gtest/gtest.h>

#include "platform/http/http_client_environment_test_util.h"
#include "platform/http/test_certificates_test_util.h"
#include "platform/mail/fake_smtp_server_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx {
namespace {

// Uses shorter timeouts than the defaults, so a stuck exchange fails after 10 s instead of 300 s.
SmtpSettings settings_for(const test::FakeSmtpServer& server) {
  SmtpSettings settings;
  settings.host = "127.0.0.1";
  settings.port = server.port();
  settings.connect_timeout_ms = 5000;
  settings.timeout_ms = 10000;
  return settings;
}

TEST(SendSmtp, HandsOverTheMessageWithDotsAndTheEnvelope) {
  test::FakeSmtpServer server;
  // The line starting with a dot travels as "..a line with a dot" and is restored by the server,
  // so equality below proves the doubling; unescaped, it would arrive without a dot problem only
  // by chance of its other text.
  const std::string message = "Subject: x\r\n\r\n.a line with a dot\r\nend\r\n";
  const SmtpSendResult result = send_smtp(settings_for(server), {"a@x.test", {"b@y.test", "c@z.test"}}, message);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(server.mails().size(), 1u);
  const test::FakeSmtpMail mail = server.mails()[0];
  EXPECT_EQ(mail.from, "<a@x.test>");
  EXPECT_EQ(mail.recipients, (std::vector<std::string>{"<b@y.test>", "<c@z.test>"}));
  EXPECT_EQ(mail.data, message);
  EXPECT_TRUE(server.saw("EHLO"));
}

TEST(SendSmtp, RefusedMessageReportsTheReply) {
  test::FakeSmtpServer server(test::FakeSmtpOptions::refusing(554));
  const SmtpSendResult result = send_smtp(settings_for(server), {"a@x.test", {"b@y.test"}}, "x\r\n");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("554"), std::string::npos) << result.error;
}

TEST(SendSmtp, StartTlsTakenWhenOfferedAndRequiredFailsWithoutOffer) {
  test::TempDir folder("vx-smtp-");
  const test::TestCertificates certificates = test::make_test_certificates(folder.path());
  // Has to be in place before the send, which reads the setting when called; the server's
  // certificate is checked against this test CA.
  ProcessSetting<SmtpTrust>::Scoped trust(smtp_trust_setting(), SmtpTrust{certificates.ca_cert});

  test::FakeSmtpServer tls_server(
      test::FakeSmtpOptions::with_starttls(certificates.server_cert, certificates.server_key));
  SmtpSettings settings = settings_for(tls_server);
  settings.tls = SmtpTls::starttls_if_offered;
  settings.authenticate = true;
  settings.user = "user";
  settings.password = "secret";
  // Fixes the mechanism, because the server offers PLAIN as well and the search below needs the
  // exact line "AUTH LOGIN".
  settings.sasl_login = true;
  SmtpSendResult result = send_smtp(settings, {"a@x.test", {"b@y.test"}}, "x\r\n");
  ASSERT_TRUE(result.ok) << result.error;
  const std::vector<std::string> dialogue = tls_server.dialogue();
  const auto tls_at = std::find(dialogue.begin(), dialogue.end(), "[tls]");
  const auto auth_at = std::find(dialogue.begin(), dialogue.end(), "AUTH LOGIN");
  ASSERT_NE(tls_at, dialogue.end());
  ASSERT_NE(auth_at, dialogue.end());
  // Both iterators point into the same copy, so their order shows that the login came after
  // encryption.
  EXPECT_LT(tls_at, auth_at);

  test::FakeSmtpServer plain_server;
  settings = settings_for(plain_server);
  settings.tls = SmtpTls::starttls_required;
  settings.authenticate = true;
  settings.user = "user";
  settings.password = "secret";
  result = send_smtp(settings, {"a@x.test", {"b@y.test"}}, "x\r\n");
  EXPECT_FALSE(result.ok);
  // Failing is not enough: the login must not even have been started on the plain connection.
  EXPECT_FALSE(plain_server.saw("AUTH"));
  EXPECT_TRUE(plain_server.mails().empty());
}

}  // namespace
}  // namespace vx
