// TvxMailTools: the XML mail to the main server, the re-send of stored
// messages and the desktop routes.
#include <typeinfo>

#include "config/config_internal.h"
#include "config/http_answer_limits.h"
#include "config/mail_headers.h"
#include "config/mail_mime.h"
#include "config/vx_mail_tools.h"
#include "platform/files/file_io.h"
#include "platform/http/http_client.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"

namespace {

using vx::config_internal::utf8;

const char16_t* priority_text(TvxMsgPriority priority) {
  switch (priority) {
    case vxMP_Highest:
      return u"Highest";
    case vxMP_High:
      return u"High";
    case vxMP_Low:
      return u"Low";
    case vxMP_Lowest:
      return u"Lowest";
    default:
      return u"Normal";
  }
}

// A failure of the SMTP exchange itself, as the re-send names it.
class ESMTPTransferError : public Exception {
 public:
  using Exception::Exception;
};

// Recipient as it stands in the To line: ASCII as given, else each
// mailbox with its display name encoded.
std::string recipient_header(const std::u16string& recipient) {
  const std::string text = utf8(recipient);
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return text;
  std::string result;
  for (const vx::MailAddress& address : vx::parse_address_list(text))
    result += (result.empty() ? "" : ", ") + vx::format_address(address);
  return result;
}

}  // namespace

std::string TvxMailTools::CreateXMLMail(const std::u16string& Recipients, const std::u16string& CC,
                                        const std::u16string& BCC, const std::u16string& Subject,
                                        const std::u16string& Body) {
  TvxConfigTools config;
  config.AddConfigParam(u"Sender", Variant(Sender), false, false);
  config.AddConfigParam(u"SenderName", Variant(SenderName), false, false);
  config.AddConfigParam(u"Recipients", Variant(Recipients), false, false);
  config.AddConfigParam(u"CC", Variant(CC), false, false);
  config.AddConfigParam(u"BCC", Variant(BCC), false, false);
  config.AddConfigParam(u"Subject", Variant(Subject), false, false);
  config.AddConfigParam(u"Body", Variant(Body), false, false);
  config.AddConfigParam(u"Priority", Variant(std::u16string(priority_text(Priority))), false, false);
  return config.BuiltConfigString(u"vxMail", false, false, false);
}

bool TvxMailTools::send_xml_mail(const std::u16string& Recipients, const std::u16string& CCs,
                                 const std::u16string& BCCs, const std::u16string& Subject,
                                 const std::u16string& Body) {
  try {
    vx::HttpClientSettings settings;
    settings.follow_redirects = true;
    settings.max_redirects = 5;
    settings.connect_timeout_ms = 5000;
    settings.read_timeout_ms = 10000;
    vx::set_answer_limits(settings);
    settings.tls = vx::TlsSettings{};
    vx::HttpClientRequest request;
    request.method = "PUT";
    request.url = utf8(vxMosrelUrl);
    request.headers = {"Content-Type: text/xml"};
    request.body = CreateXMLMail(Recipients, CCs, BCCs, Subject, Body);
    const vx::HttpClientResult result = vx::HttpClient(settings).perform(request);
    if (!result.ok) throw Exception(vx::utf8_to_utf16(result.error));
    if (result.status_code != 201)
      throw Exception(u"http put exception (" + vx::utf8_to_utf16(result.status_text) + u")");
    Message.clear();
    return true;
  } catch (const std::exception& error) {
    Message = u"send xml mail exception (" + vx::utf8_to_utf16(error.what()) + u")";
    return false;
  }
}

bool TvxMailTools::resend(const std::u16string& EMLFile, const std::u16string* Recipient) {
  try {
    std::string raw;
    const vx::Status read = vx::read_whole_file(utf8(EMLFile), raw);
    if (!read.ok()) throw EInOutError(read.ToString(), read.code());
    vx::StoredMessage message = vx::split_stored_message(raw);
    const vx::StoredEnvelope original = vx::stored_envelope(message);
    vx::StoredEnvelope envelope = original;
    if (Recipient != nullptr) {
      // Both texts go into header lines as they are.
      vx::check_header_field(Sender);
      vx::check_header_field(*Recipient);
      const std::string sender = utf8(Sender);
      for (std::string& line : message.header_lines) {
        const std::string name = vx::header_name(line);
        if (name == "FROM:")
          line = "From: " + sender;
        else if (name == "SENDER:")
          line = "Sender: " + sender;
        else if (name == "REPLY-TO:")
          line = "Reply-To: " + sender;
        else if (name == "TO:")
          line = "To: " + recipient_header(*Recipient);
        else if (name == "CC:")
          line = "CC:";
        else if (name == "BCC:")
          line = "BCC:";
      }
      raw = vx::join_stored_message(message);
      envelope = vx::stored_envelope(message);
      // A message without a To header keeps the recipients it named.
      if (envelope.recipients.empty()) envelope.recipients = original.recipients;
    }
    vx::SmtpSettings settings;
    settings.host = utf8(SMTPServer);
    settings.port = SMTPPort;
    settings.tls = UseTLS ? vx::SmtpTls::starttls_required : vx::SmtpTls::none;
    const vx::SmtpSendResult result = vx::send_smtp(settings, {envelope.from, envelope.recipients}, raw);
    if (!result.ok) throw ESMTPTransferError(vx::utf8_to_utf16(result.error));
    Message.clear();
    return true;
  } catch (const ESMTPTransferError& error) {
    Message = u"sendmail exception (ESMTPTransferError - " + vx::utf8_to_utf16(error.what()) + u")";
  } catch (const EInOutError& error) {
    Message = u"sendmail exception (EInOutError - " + vx::utf8_to_utf16(error.what()) + u")";
  } catch (const std::exception& error) {
    Message = u"sendmail exception (Exception - " + vx::utf8_to_utf16(error.what()) + u")";
  }
  return false;
}

bool TvxMailTools::SendMail(const std::u16string& EMLFile) { return resend(EMLFile, nullptr); }

bool TvxMailTools::SendMail(const std::u16string& EMLFile, const std::u16string& Recipient) {
  return resend(EMLFile, &Recipient);
}

void TvxMailTools::SendToMail(TStrings&) { throw Exception(u"not supported on this platform"); }

bool TvxMailTools::SendMAPIMail(const std::string&, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&, const std::string&) {
  return false;
}

void TvxMailTools::SendMAPIMail(const std::u16string&) {}
