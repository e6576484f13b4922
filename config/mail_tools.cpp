// TvxMailTools: configuration, attachments and the SMTP route.
#include <cmath>

#include "config/config_internal.h"
#include "config/mail_mime.h"
#include "config/vx_config_manager.h"
#include "config/vx_mail_tools.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/datetime/date_time.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/vx_cipher.h"
#include "runtime/vx_velmo.h"

namespace {

constexpr char16_t kSmtpNode[] = u"/velmo/Software/Basics/SMTP";

using vx::config_internal::error_text;
using vx::config_internal::utf8;

int32_t x_priority(TvxMsgPriority priority) { return priority <= vxMP_Lowest ? static_cast<int32_t>(priority) + 1 : 3; }

// The pieces of a ","-separated list as the route takes them: a "," is
// appended unless the list is empty or ends with one, and every "," ends a
// piece (so two commas give an empty piece and a final one none).
std::vector<std::u16string> list_pieces(const std::u16string& list) {
  std::vector<std::u16string> pieces;
  if (list.empty()) return pieces;
  const std::u16string text = TvxStrings::CheckStringSuffixW(list, u",");
  size_t start = 0;
  for (size_t comma = text.find(u','); comma != std::u16string::npos; comma = text.find(u',', start)) {
    pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

std::string mail_date() {
  const TDateTime local = Now();
  const int offset = static_cast<int>(std::lround((local - NowUTC()) * 24 * 60));
  uint16_t year, month, day, hour, minute, second, msec;
  DecodeDateTime(local, year, month, day, hour, minute, second, msec);
  return vx::rfc5322_date(year, month, day, DayOfWeek(local) - 1, hour, minute, second, offset);
}

}  // namespace

bool TvxMailTools::LoadV4SMTPConfig() {
  try {
    if (!TvxVelmo::IsVelmoInstalled()) throw Exception(u"velmo is not installed");
    TvxConfigManager store(false, u"", u"vx_configuration");
    TProperties properties;
    if (!store.GetNodeProperties(kSmtpNode, properties, true, false, true, u"", "", false, true, false))
      throw Exception(store.Message);
    auto value = [&](const std::u16string& name, const Variant& fallback) {
      return store.GetPropertyValueByName(name, fallback, properties, false);
    };
    SMTPServer = value(u"Server", Variant(u"localhost")).to_string();
    SMTPPort = value(u"Port", Variant(int32_t{25})).to_int32();
    Sender = value(u"Sender", Variant(DefaultSender())).to_string();
    SenderName = value(u"SenderName", Variant(u"velmo Services")).to_string();
    Authentication = value(u"Authentication", Variant(false)).to_bool();
    Username = value(u"User", Variant(u"")).to_string();
    Password =
        vx::ansi_to_utf16(TvxCipher::DecodeLogon(vx::utf16_to_ansi(value(u"Password", Variant(u"")).to_string())));
    AllowPlainAuthentication = value(u"AllowPlainAuthentication", Variant(false)).to_bool();
    vxMosrelUrl = store.GetServiceUrl(vxESVC_MOSREL, 0, 0);
    return value(u"Active", Variant(true)).to_bool();
  } catch (const std::exception& error) {
    Message = u"loading v4 smtp config exception (" + error_text(error) + u")";
    return false;
  }
}

bool TvxMailTools::AddAttachment(const std::u16string& FileName, const std::string& Data,
                                 const std::u16string& Displayname, bool Embedded, const std::u16string& ContentId) {
  if (Data.empty() && FileName.empty()) {
    Message = u"empty params";
    return false;
  }
  try {
    TvxAttachment attachment;
    attachment.Active = true;
    attachment.FileName = FileName;
    attachment.Data = Data;
    attachment.DisplayName = Displayname.empty() ? TvxFiles::ExtractPureFileName(FileName) : Displayname;
    attachment.Embedded = Embedded;
    attachment.ContentId = ContentId;
    FAttachments.push_back(std::move(attachment));
    Message.clear();
    return true;
  } catch (const std::exception& error) {
    Message = u"add attachment exception (" + error_text(error) + u")";
    return false;
  }
}

bool TvxMailTools::ClearAttachments() {
  FAttachments.clear();
  Message.clear();
  return true;
}

void TvxMailTools::build_message(vx::MailMessage& message, vx::SmtpEnvelope& envelope, const std::u16string& sender,
                                 const std::u16string& recipients, const std::u16string& ccs,
                                 const std::u16string& bccs, const std::u16string& subject,
                                 const std::u16string& body) {
  for (std::u16string_view text : {sender, SenderName, subject, ContentType}) vx::check_header_field(text);
  const std::u16string id = u"vxMAPI" + FormatDateTime(u"yyyymmddhhnnsszzz", Now()) + TvxTools::CreateId().text();
  message.message_id = utf8(id) + "@" + utf8(TvxTools::GetComputerNameEx(3));
  message.date = mail_date();
  message.reply_to = {"", utf8(sender)};
  message.from = {utf8(SenderName), utf8(sender)};
  message.sender = message.from;
  message.subject = utf8(subject);
  message.content_type = utf8(ContentType);
  message.priority = x_priority(Priority);
  message.boundary = "=_vxpart_" + TvxTools::CreateId().str();
  message.html = LowerCaseCopy(body).rfind(u"<html>", 0) == 0;
  message.text = utf8(body);

  envelope.from = utf8(vx::trim_copy(sender));
  auto add_list = [&](const std::u16string& list, std::vector<vx::MailAddress>* header) {
    for (const std::u16string& piece : list_pieces(list)) {
      vx::check_header_field(piece);
      if (header != nullptr) header->push_back({utf8(piece), utf8(piece)});
      const std::u16string bare = vx::trim_copy(piece);
      if (!bare.empty()) envelope.recipients.push_back(utf8(bare));
    }
  };
  add_list(recipients, &message.to);
  add_list(ccs, &message.cc);
  add_list(bccs, nullptr);
}

void TvxMailTools::pack_attachments(std::u16string& zip_file) {
  const std::u16string temp = TvxFiles::GetTempPath();
  if (!ZipFileName.empty()) {
    zip_file = TvxFiles::GetFreeFileName(temp + ZipFileName, 99999999, u"-", false, false);
  } else {
    TStringList names;
    for (const TvxAttachment& attachment : FAttachments)
      if (attachment.Active && !attachment.Embedded) names.Add(attachment.FileName);
    zip_file = TvxFiles::DetermineNewFilename(temp, names, u"*", u".zip", 20, 60);
  }
  for (TvxAttachment& attachment : FAttachments) {
    if (!attachment.Active || attachment.Embedded) continue;
    // The archive helper reports a missing file by its result only.
    if (!TvxFiles::AddFileToZip(attachment.FileName, zip_file, ""))
      throw Exception(u"file " + attachment.FileName + u" not found!");
    attachment.Active = false;
  }
  AddAttachment(zip_file, "", TvxFiles::ExtractPureFileName(zip_file), false, u"");
}

void TvxMailTools::save_failed_mail(const vx::MailMessage& message, const std::string& text) {
  SavePath = vx::trim_copy(SavePath);
  if (!SavePath.empty() && SavePath.back() != u'/') SavePath += u'/';
  TvxFiles::CreatePath(SavePath, true);
  const std::u16string id = vx::utf8_to_utf16(message.message_id.substr(0, message.message_id.find('@')));
  const std::u16string file =
      TvxFiles::GetFreeFileName(SavePath + TvxFiles::ConvertToFileName(id) + u".eml", 99999999, u"-", false, false);
  vx::ReplaceOptions options;
  options.durability = vx::Durability::file;
  options.no_replace = true;
  (void)vx::replace_file(utf8(file), text, options);  // a failed save does not change the outcome
}

bool TvxMailTools::SendMail(const std::u16string& SMTPServer, int32_t SMTPPort, const std::u16string& Sender,
                            const std::u16string& Recipients, const std::u16string& CCs, const std::u16string& BCCs,
                            const std::u16string& Subject, const std::u16string& Body, bool UseTLS, bool UseSASL) {
  bool sent = false;
  std::u16string zip_file;
  try {
    if (SenderName.empty()) SenderName = Sender;
    vx::MailMessage message;
    vx::SmtpEnvelope envelope;
    build_message(message, envelope, Sender, Recipients, CCs, BCCs, Subject, Body);
    if (ZipAttachments) pack_attachments(zip_file);
    for (const TvxAttachment& attachment : FAttachments) {
      if (!attachment.Active || attachment.FileName.empty() || !TvxFiles::FileExists(attachment.FileName)) continue;
      vx::check_header_field(attachment.DisplayName);
      vx::check_header_field(attachment.ContentId);
      vx::MailFilePart part;
      const vx::Status read = vx::read_whole_file(utf8(attachment.FileName), part.data);
      if (!read.ok()) throw Exception(vx::utf8_to_utf16(read.ToString()));
      part.file_name = utf8(attachment.DisplayName + vx::extract_file_ext(attachment.FileName));
      part.content_type = utf8(TvxFiles::GetMIMEType(attachment.FileName, u"text/plain"));
      part.content_id = utf8(attachment.ContentId);
      part.inline_part = attachment.Embedded;
      message.files.push_back(std::move(part));
    }

    SMTP.host = utf8(SMTPServer);
    SMTP.port = SMTPPort;
    SMTP.authenticate = Authentication;
    SMTP.user = Authentication ? utf8(Username) : std::string();
    SMTP.password = Authentication ? utf8(Password) : std::string();
    SMTP.sasl_login = Authentication && UseSASL;
    SMTP.tls = UseTLS ? vx::SmtpTls::starttls_if_offered : vx::SmtpTls::none;
    // "STARTTLS when offered" would let a server that offers none receive
    // the password in clear.
    if (Authentication && !AllowPlainAuthentication) SMTP.tls = vx::SmtpTls::starttls_required;

    const std::string text = vx::write_mime_message(message);
    const vx::SmtpSendResult result = vx::send_smtp(SMTP, envelope, text);
    if (!result.ok) {
      if (SaveFailedMails) save_failed_mail(message, text);
      throw Exception(vx::utf8_to_utf16(result.error));
    }
    Message.clear();
    sent = true;
  } catch (const std::exception& error) {
    Message = u"send mail exception (" + error_text(error) + u")";
  }
  if (ZipAttachments && !zip_file.empty() && TvxFiles::FileExists(zip_file)) TvxFiles::ForceDeleteFile(zip_file);
  return sent;
}

bool TvxMailTools::SendMail(const std::u16string& Recipients, const std::u16string& CCs, const std::u16string& BCCs,
                            const std::u16string& Subject, const std::u16string& Body, TvxSendMailTarget Target) {
  if (Target == vxMT_VXMOSREL) return send_xml_mail(Recipients, CCs, BCCs, Subject, Body);
  return SendMail(SMTPServer, SMTPPort, Sender, Recipients, CCs, BCCs, Subject, Body, UseTLS, UseSASL);
}
