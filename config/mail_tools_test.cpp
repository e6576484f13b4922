/*
 * Checks TvxMailTools against fake servers. The MailTools fixture points one TvxMailTools at a
 * FakeSmtpServer; a test sets properties, sends, and then reads back either the message and
 * envelope the server accepted or the error text in Message. Properties and attachments stay set
 * from one send to the next, so the steps within a test depend on their order. Later tests cover
 * re-sending stored .eml files, XML mail to a fake main server, the desktop routes and loading the
 * settings from the configuration.
 */
#include "config/vx_mail_tools.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/fake_main_server_test_util.h"
#include "config/mail_headers.h"
#include "config/vx_config_manager.h"
#include "platform/http/http_client_environment_test_util.h"
#include "platform/http/test_certificates_test_util.h"
#include "platform/mail/fake_smtp_server_test_util.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"
#include "runtime/installed_layout_test_util.h"
#include "testing/basic_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::FakeSmtpServer;
using vx::test::u8;

std::u16string u16(const std::string& text) { return vx::utf8_to_utf16(text); }

// The unfolded value of the first header of that name ("TO:"), "-" when none.
std::string header(const std::string& data, const std::string& name) {
  // Names compare in upper case with their colon, and the value keeps the blank that follows the
  // colon, which is why most expected values below begin with one.
  for (const std::string& line : vx::split_stored_message(data).header_lines)
    if (vx::header_name(line) == name) return vx::header_value(line);
  // "-" keeps a missing header apart from one that is present but empty: the Bcc check expects
  // "-", the blanked Cc of a re-sent mail expects "".
  return "-";
}

// GoogleTest builds a new fixture for each test, so the server's record of commands and mails
// starts empty every time. SenderName is left unset on purpose of the first test, which checks
// what a send puts there.
class MailTools : public ::testing::Test {
 protected:
  void SetUp() override {
    mail_.SMTPServer = u"127.0.0.1";
    mail_.SMTPPort = server_.port();
    mail_.Sender = u"robot@x.test";
  }
  // Sends by SMTP without Cc and Bcc. On false the reason is in mail_.Message.
  bool send(const std::u16string& to, const std::u16string& body = u"text", const std::u16string& subject = u"s") {
    return mail_.SendMail(to, u"", u"", subject, body, vxMT_SMTP);
  }
  // The message the server accepted last.
  vx::test::FakeSmtpMail last() {
    const auto mails = server_.mails();
    // With nothing accepted yet this gives an empty mail, so a comparison fails normally and
    // back() is not called on an empty vector.
    return mails.empty() ? vx::test::FakeSmtpMail{} : mails.back();
  }

  vx::test::TempDir folder_{"vx-mail-"};
  FakeSmtpServer server_;
  TvxMailTools mail_;
};

TEST_F(MailTools, RecipientPiecesGoToHeaderAsGivenAndTrimmedToTheEnvelope) {
  struct Case {
    std::u16string list;
    std::string to_header;
    std::vector<std::string> envelope;
  };
  const Case cases[] = {
      {u"a@x.test", R"( "a@x.test" <a@x.test>)", {"<a@x.test>"}},
      {u"a@x.test,", R"( "a@x.test" <a@x.test>)", {"<a@x.test>"}},
      {u"a@x.test,,b@y.test", R"( "a@x.test" <a@x.test>, <>, "b@y.test" <b@y.test>)", {"<a@x.test>", "<b@y.test>"}},
      {u"a@x.test, b@y.test", R"( "a@x.test" <a@x.test>, " b@y.test" < b@y.test>)", {"<a@x.test>", "<b@y.test>"}},
  };
  for (const Case& c : cases) {
    // ASSERT rather than EXPECT: after a failed send last() would still hold the message of the
    // case before.
    ASSERT_TRUE(send(c.list)) << u8(mail_.Message);
    EXPECT_EQ(header(last().data, "TO:"), c.to_header) << u8(c.list);
    EXPECT_EQ(last().recipients, c.envelope) << u8(c.list);
    EXPECT_EQ(last().from, "<robot@x.test>");
  }
  // Cc pieces go to the header, Bcc pieces only to the envelope.
  ASSERT_TRUE(mail_.SendMail(u"a@x.test", u"c@x.test", u"d@x.test", u"s", u"t", vxMT_SMTP));
  EXPECT_EQ(header(last().data, "CC:"), R"( "c@x.test" <c@x.test>)");
  EXPECT_EQ(header(last().data, "BCC:"), "-");
  // The envelope lists To, then Cc, then Bcc.
  EXPECT_EQ(last().recipients, (std::vector<std::string>{"<a@x.test>", "<c@x.test>", "<d@x.test>"}));
  // An empty sender name takes the sender address and keeps it.
  EXPECT_EQ(header(last().data, "FROM:"), R"( "robot@x.test" <robot@x.test>)");
  EXPECT_EQ(u8(mail_.SenderName), "robot@x.test");
}

TEST_F(MailTools, HeadersOfTheMessage) {
  mail_.SenderName = u"R\u00f6bot";
  mail_.Priority = vxMP_Low;
  ASSERT_TRUE(send(u"a@x.test", u"t", u"Gr\u00fc\u00dfe"));
  const std::string data = last().data;
  // The seven UTF-8 bytes of the subject give twelve Base64 characters, two of them padding. Text
  // outside ASCII is sent as an encoded word.
  EXPECT_EQ(header(data, "SUBJECT:"), " =?utf-8?B?R3LDvMOfZQ==?=");
  // An encoded name stands without quotes, unlike the plain ASCII name in the test above.
  EXPECT_EQ(header(data, "FROM:"), " =?utf-8?B?UsO2Ym90?= <robot@x.test>");
  EXPECT_EQ(header(data, "REPLY-TO:"), " <robot@x.test>");
  // One Priority value feeds two headers, the number here and the word in Importance.
  EXPECT_EQ(header(data, "X-PRIORITY:"), " 4");
  EXPECT_EQ(header(data, "IMPORTANCE:"), " low");
  // rfind(text, 0) == 0 tests for a prefix; the boundary after it is not compared.
  EXPECT_EQ(header(data, "CONTENT-TYPE:").rfind(" multipart/related; boundary=", 0), 0u) << data;
  // "<vxMAPI" + 17-digit time stamp + 32-digit id + "@" + host + ">".
  const std::string id = header(data, "MESSAGE-ID:");
  ASSERT_EQ(id.rfind(" <vxMAPI", 0), 0u) << id;
  // The 8 counts the leading blank as well as "<vxMAPI", so the "@" stands at index 8 + 17 + 32 =
  // 57.
  EXPECT_EQ(id.find('@'), 8u + 17 + 32) << id;
  EXPECT_EQ(id.back(), '>');
}

TEST_F(MailTools, HtmlOnlyWhenTheBodyBeginsWithTheTag) {
  // The tag counts in either case, but only at the very first character: one blank before it makes
  // the body plain text.
  const std::pair<std::u16string, const char*> cases[] = {
      {u"<HTML><body>x</body></HTML>", "Content-Type: text/html; charset=utf-8"},
      {u" <html>x</html>", "Content-Type: text/plain; charset=utf-8"},
      {u"plain", "Content-Type: text/plain; charset=utf-8"},
  };
  for (const auto& [body, type] : cases) {
    ASSERT_TRUE(send(u"a@x.test", body));
    // The whole message is searched because the top-level Content-Type is multipart/related; the
    // type of the text stands in the header of its part.
    EXPECT_NE(last().data.find(type), std::string::npos) << u8(body);
  }
}

TEST_F(MailTools, HeaderBreakersAreRefusedBeforeAnythingIsSent) {
  // A line break inside a field would end the header line and let the rest pass as a header of its
  // own. The sends below try the same with a lone line feed, a null character and the sender's
  // name.
  EXPECT_FALSE(send(u"a@x.test\r\nBcc: evil@x.test"));
  EXPECT_EQ(u8(mail_.Message), "send mail exception (line break or null character in a mail header field refused)");
  EXPECT_FALSE(send(u"a@x.test", u"t", u"s\nX-Evil: 1"));
  // The length is given because a string built from the bare literal would stop at the null
  // character.
  EXPECT_FALSE(send(u"a@x.test", u"t", std::u16string(u"s\0x", 3)));
  mail_.SenderName = u"Bob\r\nX-Evil: 1";
  EXPECT_FALSE(send(u"a@x.test"));
  // Covers all four sends above: none of them got as far as the MAIL command.
  EXPECT_FALSE(server_.saw("MAIL"));
}

TEST_F(MailTools, ZipPacksTheFileAttachmentsButNotTheEmbeddedOnes) {
  vx::test::write_file(folder_ / "report.txt", "report");
  vx::test::write_file(folder_ / "logo.png", "PNG");
  mail_.ZipAttachments = true;
  // The process id keeps test processes that run at the same time from using the same ZIP name.
  mail_.ZipFileName = u16("vxmailtest-" + std::to_string(::getpid()) + ".zip");
  ASSERT_TRUE(mail_.AddAttachment(u16(folder_ / "report.txt"), "", u"", false, u""));
  // The content id "logo1" is what the body's "cid:logo1" refers to, so this file has to stay a
  // part of its own and cannot go into the ZIP.
  ASSERT_TRUE(mail_.AddAttachment(u16(folder_ / "logo.png"), "", u"Logo", true, u"logo1"));
  ASSERT_TRUE(mail_.AddAttachment(u"", "in memory", u"memo", true, u""));
  ASSERT_TRUE(send(u"a@x.test", u"<html><img src=\"cid:logo1\"></html>")) << u8(mail_.Message);
  const std::string data = last().data;
  const std::string zip_name = "vxmailtest-" + std::to_string(::getpid()) + ".zip";
  EXPECT_NE(data.find("attachment; filename=\"" + zip_name + "\""), std::string::npos) << data;
  // The given name "Logo" gets the extension of the file, hence "Logo.png".
  EXPECT_NE(data.find("inline; filename=\"Logo.png\"\r\nContent-ID: <logo1>"), std::string::npos) << data;
  EXPECT_EQ(data.find("report.txt"), std::string::npos);
  EXPECT_EQ(data.find("memo"), std::string::npos);  // Data alone is not sent by this route
  // The packed attachment is kept inactive, the ZIP attachment active; the
  // temporary ZIP file is gone.
  ASSERT_EQ(mail_.Attachments().size(), 4u);
  EXPECT_FALSE(mail_.Attachments()[0].Active);
  EXPECT_TRUE(mail_.Attachments()[1].Active);
  EXPECT_TRUE(mail_.Attachments()[3].Active);
  EXPECT_FALSE(std::filesystem::exists(u8(mail_.Attachments()[3].FileName)));

  // A file that is gone cannot be packed.
  ASSERT_TRUE(mail_.ClearAttachments());
  // Adding a missing file succeeds; the file is first looked for when the mail is sent.
  ASSERT_TRUE(mail_.AddAttachment(u16(folder_ / "missing.txt"), "", u"", false, u""));
  EXPECT_FALSE(send(u"a@x.test"));
  EXPECT_EQ(u8(mail_.Message), "send mail exception (file " + (folder_ / "missing.txt") + " not found!)");

  // An attachment needs a file name or data; a display name alone is refused.
  EXPECT_FALSE(mail_.AddAttachment(u"", "", u"x", false, u""));
  EXPECT_EQ(u8(mail_.Message), "empty params");
}

TEST_F(MailTools, FailedSendIsSavedAsEmlBelowTheSavePath) {
  // This server takes the place of the fixture's server_ and answers with code 554, so the send
  // fails after a connection was made.
  FakeSmtpServer refusing(vx::test::FakeSmtpOptions::refusing(554));
  mail_.SMTPPort = refusing.port();
  mail_.SaveFailedMails = true;
  // The blanks at the end are deliberate: the send trims them, adds the final "/" and stores the
  // result back in SavePath. The folder does not exist yet and is created by the send.
  mail_.SavePath = u16(folder_ / "failed") + u"  ";
  EXPECT_FALSE(send(u"a@x.test", u"t", u"kept"));
  EXPECT_EQ(u8(mail_.Message).rfind("send mail exception (", 0), 0u) << u8(mail_.Message);
  EXPECT_EQ(u8(mail_.SavePath), (folder_ / "failed") + "/");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "failed")) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string saved = vx::test::read_file(files[0].string());
  EXPECT_EQ(header(saved, "SUBJECT:"), " kept");
  const std::string id = header(saved, "MESSAGE-ID:");
  // The file is named after the Message-ID without its host. substr(2, ...) skips the blank and
  // "<"; with "@" at index 57 that leaves 55 characters before ".eml".
  EXPECT_EQ(files[0].filename().string(), id.substr(2, id.find('@') - 2) + ".eml");
}

TEST_F(MailTools, AuthenticationNeedsTlsUnlessPlainIsAllowed) {
  mail_.Authentication = true;
  mail_.Username = u"user";
  mail_.Password = u"secret";
  // The fixture's server offers no TLS, so the send stops before the password would cross the
  // connection in the clear. It does not fall back to sending without a login either.
  EXPECT_FALSE(send(u"a@x.test"));
  EXPECT_FALSE(server_.saw("AUTH"));
  EXPECT_TRUE(server_.mails().empty());

  mail_.AllowPlainAuthentication = true;
  mail_.UseSASL = true;
  ASSERT_TRUE(send(u"a@x.test")) << u8(mail_.Message);
  EXPECT_TRUE(server_.saw("AUTH LOGIN"));

  // With STARTTLS offered the login follows it.
  vx::test::TestCertificates certificates = vx::test::make_test_certificates(folder_.path());
  // Makes the test's own CA trusted while this object lives, so it has to stay in scope until the
  // TLS send is done.
  vx::ProcessSetting<vx::SmtpTrust>::Scoped trust(vx::smtp_trust_setting(), vx::SmtpTrust{certificates.ca_cert});
  FakeSmtpServer tls_server(
      vx::test::FakeSmtpOptions::with_starttls(certificates.server_cert, certificates.server_key));
  mail_.SMTPPort = tls_server.port();
  mail_.AllowPlainAuthentication = false;
  // Without UseSASL a login still happens; the check below accepts any line that begins with
  // "AUTH".
  mail_.UseSASL = false;
  ASSERT_TRUE(send(u"a@x.test")) << u8(mail_.Message);
  const auto dialogue = tls_server.dialogue();
  const auto tls_at = std::find(dialogue.begin(), dialogue.end(), "[tls]");
  const auto auth_at = std::find_if(dialogue.begin(), dialogue.end(),
                                    [](const std::string& line) { return line.rfind("AUTH", 0) == 0; });
  // If "[tls]" is missing, tls_at is end() and this fails. If AUTH is missing, auth_at is end()
  // and this could pass, so the next check is needed too.
  EXPECT_LT(tls_at, auth_at);
  EXPECT_NE(auth_at, dialogue.end());
}

TEST_F(MailTools, ResendRewritesSenderAndRecipientHeaders) {
  // The To header is folded over two lines and the body begins with a dot. SMTP doubles such a dot
  // in transit, so the body comparison shows that it arrives as a single one again.
  const std::string eml =
      "From: Old <old@x.test>\r\nSender: old@x.test\r\nReply-to: old@x.test\r\nTo: first@x.test,\r\n"
      " second@x.test\r\nCC: c@x.test\r\nBCC: b@x.test\r\nSubject: again\r\n\r\n.body\r\n";
  vx::test::write_file(folder_ / "m.eml", eml);
  ASSERT_TRUE(mail_.SendMail(u16(folder_ / "m.eml"), u"new@y.test")) << u8(mail_.Message);
  const std::string data = last().data;
  // The headers are replaced where they stand: the three sender lines take the current Sender, To
  // takes the new recipient, and Cc and Bcc stay as empty lines so that the old recipients are not
  // named.
  EXPECT_EQ(vx::split_stored_message(data).header_lines,
            (std::vector<std::string>{"From: robot@x.test", "Sender: robot@x.test", "Reply-To: robot@x.test",
                                      "To: new@y.test", "CC:", "BCC:", "Subject: again"}));
  EXPECT_EQ(vx::split_stored_message(data).body, ".body\r\n");
  EXPECT_EQ(last().from, "<robot@x.test>");
  EXPECT_EQ(last().recipients, (std::vector<std::string>{"<new@y.test>"}));

  // Unchanged re-send: the stored envelope and bytes.
  ASSERT_TRUE(mail_.SendMail(u16(folder_ / "m.eml"))) << u8(mail_.Message);
  // Given only the file, the send ignores the current Sender and recipients and takes them from
  // the stored headers, Bcc included.
  EXPECT_EQ(last().data, eml);
  EXPECT_EQ(last().from, "<old@x.test>");
  EXPECT_EQ(last().recipients,
            (std::vector<std::string>{"<first@x.test>", "<second@x.test>", "<c@x.test>", "<b@x.test>"}));

  // Without a To header the recipients the stored headers name get it.
  vx::test::write_file(folder_ / "n.eml", "From: old@x.test\r\nCc: c@x.test\r\nSubject: s\r\n\r\nx\r\n");
  ASSERT_TRUE(mail_.SendMail(u16(folder_ / "n.eml"), u"new@y.test")) << u8(mail_.Message);
  EXPECT_EQ(last().recipients, (std::vector<std::string>{"<c@x.test>"}));
  EXPECT_EQ(header(last().data, "CC:"), "");

  // A recipient that would add header lines is refused; nothing is sent.
  const size_t sent = server_.mails().size();
  EXPECT_FALSE(mail_.SendMail(u16(folder_ / "m.eml"), u"new@y.test\r\nBcc: evil@x.test"));
  EXPECT_EQ(u8(mail_.Message),
            "sendmail exception (Exception - line break or null character in a mail header field refused)");
  EXPECT_EQ(server_.mails().size(), sent);

  EXPECT_FALSE(mail_.SendMail(u16(folder_ / "none.eml")));
  // Only the prefix is compared, which leaves the wording of the file error open.
  EXPECT_EQ(u8(mail_.Message).rfind("sendmail exception (EInOutError - ", 0), 0u) << u8(mail_.Message);
}

TEST_F(MailTools, XmlMailCountsOnlyCreated) {
  vx::test::FakeMainServer main_server;
  mail_.vxMosrelUrl = main_server.mail_url();
  mail_.SenderName = u"Robot";
  mail_.Priority = vxMP_Highest;
  EXPECT_TRUE(mail_.SendMail(u"a@x.test", u"c@x.test", u"", u"Subject", u"Body", vxMT_VXMOSREL)) << u8(mail_.Message);
  // The mail travels as the body of a single HTTP request, which is parsed below as a
  // configuration text with the root "vxMail".
  ASSERT_EQ(main_server.requests().size(), 1u);
  const vx::HttpServerRequest request = main_server.requests()[0];
  EXPECT_EQ(request.method, "PUT");
  TvxConfigTools config;
  std::u16string root;
  std::string body = request.body;
  ASSERT_TRUE(config.ParseConfigString(body, root, false)) << body;
  EXPECT_EQ(u8(root), "vxMail");
  // The first element spells out std::pair because the list's type is deduced from it; the braced
  // ones after it convert to that type.
  for (const auto& [name, value] : {std::pair{u"Sender", "robot@x.test"},
                                    {u"SenderName", "Robot"},
                                    {u"Recipients", "a@x.test"},
                                    {u"CC", "c@x.test"},
                                    {u"BCC", ""},
                                    {u"Subject", "Subject"},
                                    {u"Body", "Body"},
                                    {u"Priority", "Highest"}})
    EXPECT_EQ(u8(config.GetConfigParam(name).to_string()), value) << u8(name);

  // Status 200 is a success in HTTP, yet the send reports failure: the server has to answer that
  // the mail was created.
  main_server.set_mail_status(200);
  EXPECT_FALSE(mail_.SendMail(u"a@x.test", u"", u"", u"s", u"b", vxMT_VXMOSREL));
  EXPECT_EQ(u8(mail_.Message), "send xml mail exception (http put exception (OK))");
}

// The two routes fail differently: SendToMail raises an exception, SendMAPIMail returns false.
// Both are static, so no fixture is needed.
TEST(MailDesktopRoutes, NotAvailableHere) {
  TStringList files;
  files.Add(u"/tmp/a.txt");
  EXPECT_THROW(TvxMailTools::SendToMail(files), Exception);
  EXPECT_FALSE(TvxMailTools::SendMAPIMail("s", "b", "", "", "", "", ""));
}

class MailConfig : public InstalledLayoutTest {};

TEST_F(MailConfig, LoadCreatesTheNodeWithDefaults) {
  TvxMailTools mail;
  // Runs before install() on purpose, to see the error for a missing installation.
  EXPECT_FALSE(mail.LoadV4SMTPConfig());
  EXPECT_EQ(u8(mail.Message), "loading v4 smtp config exception (velmo is not installed)");

  install();
  ASSERT_TRUE(mail.LoadV4SMTPConfig()) << u8(mail.Message);
  EXPECT_EQ(u8(mail.SMTPServer), "localhost");
  EXPECT_EQ(mail.SMTPPort, 25);
  EXPECT_EQ(mail.Sender, TvxMailTools::DefaultSender());
  EXPECT_EQ(u8(mail.SenderName), "velmo Services");
  EXPECT_FALSE(mail.Authentication);
  EXPECT_FALSE(mail.AllowPlainAuthentication);
  EXPECT_EQ(u8(mail.vxMosrelUrl), "http://localhost:4040");
  TvxConfigManager store(false, u"", u"vx_configuration");
  // The load itself wrote the node, since nothing else in the test has done so up to here.
  EXPECT_TRUE(store.NodeExists(u"/velmo/Software/Basics/SMTP", false));

  ASSERT_TRUE(store.SetConfigValue(u"/velmo/Software/Basics/SMTP", u"Active", Variant(false)));
  ASSERT_TRUE(store.SetConfigValue(u"/velmo/Software/Basics/SMTP", u"Port", Variant(int32_t{587})));
  // False here means that mail is switched off, not that reading failed: the new port is still
  // taken over.
  EXPECT_FALSE(mail.LoadV4SMTPConfig());
  EXPECT_EQ(mail.SMTPPort, 587);
}

}  // namespace
