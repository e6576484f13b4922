// TvxMailTools: sends mail by SMTP (authentication, TLS, attachments, inline
// parts, ZIP packing, EML save of a failed message), as the XML mail of the
// main server (HTTP PUT), and re-sends stored EML files. Settings come from
// the store node "/velmo/Software/Basics/SMTP" (LoadV4SMTPConfig). Used by
// the TULM alert mails and the mail functions of the script library; each
// user creates its own object. One object per thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classes/string_list.h"
#include "platform/mail/smtp_client.h"

enum TvxMsgPriority : uint8_t { vxMP_Highest, vxMP_High, vxMP_Normal, vxMP_Low, vxMP_Lowest };
enum TvxSendMailTarget : uint8_t { vxMT_SMTP, vxMT_VXMOSREL };

struct TvxAttachment {
  bool Active = false;  // still to be attached
  std::u16string FileName;
  std::string Data;  // content given in memory (not sent by the SMTP route)
  std::u16string DisplayName;
  bool Embedded = false;  // an inline part
  std::u16string ContentId;
};
using TvxAttachmentList = std::vector<TvxAttachment>;

namespace vx {
struct MailMessage;
}

class TvxMailTools {
 public:
  TvxMailTools() = default;

  // Reads the SMTP node (created with its defaults when missing) and the
  // main server's mail URL; the node's Active value, false with Message set
  // on failure ("velmo is not installed" among them).
  bool LoadV4SMTPConfig();
  // False with "empty params" when both FileName and Data are empty. The
  // display name defaults to the file name without folder and extension.
  bool AddAttachment(const std::u16string& FileName, const std::string& Data, const std::u16string& Displayname,
                     bool Embedded, const std::u16string& ContentId);
  bool ClearAttachments();

  // The SMTP route. Recipient lists are ","-separated. With Authentication
  // on, the connection must take STARTTLS (the password never travels in
  // clear) unless AllowPlainAuthentication. Addresses, names and the
  // subject holding CR, LF or NUL are refused.
  bool SendMail(const std::u16string& SMTPServer, int32_t SMTPPort, const std::u16string& Sender,
                const std::u16string& Recipients, const std::u16string& CCs, const std::u16string& BCCs,
                const std::u16string& Subject, const std::u16string& Body, bool UseTLS, bool UseSASL);
  // By SMTP with the object's settings, or as the XML mail (only answer 201
  // counts as sent).
  bool SendMail(const std::u16string& Recipients, const std::u16string& CCs, const std::u16string& BCCs,
                const std::u16string& Subject, const std::u16string& Body, TvxSendMailTarget Target);
  // Re-sends a stored message unchanged to the recipients it names.
  bool SendMail(const std::u16string& EMLFile);
  // The same to Recipient, with From, Sender and Reply-To replaced by the
  // object's Sender and CC and BCC emptied.
  bool SendMail(const std::u16string& EMLFile, const std::u16string& Recipient);
  // The config string "vxMail" of the XML mail (attachments are not part of it).
  std::string CreateXMLMail(const std::u16string& Recipients, const std::u16string& CC, const std::u16string& BCC,
                            const std::u16string& Subject, const std::u16string& Body);

  // The desktop's Send To mail recipient: there is none here; raises
  // "not supported on this platform".
  static void SendToMail(TStrings& Files);
  // Simple MAPI: there is none here; false.
  static bool SendMAPIMail(const std::string& Subject, const std::string& Body, const std::string& FileName,
                           const std::string& SenderName, const std::string& SenderEMail,
                           const std::string& RecepientName, const std::string& RecepientEMail);
  static void SendMAPIMail(const std::u16string& FileName);

  // The attachments of the next message.
  const TvxAttachmentList& Attachments() const { return FAttachments; }

 private:
  // Builds the message of the SMTP route into message and the envelope;
  // raises Exception on refused input.
  void build_message(vx::MailMessage& message, vx::SmtpEnvelope& envelope, const std::u16string& sender,
                     const std::u16string& recipients, const std::u16string& ccs, const std::u16string& bccs,
                     const std::u16string& subject, const std::u16string& body);
  void pack_attachments(std::u16string& zip_file);
  void save_failed_mail(const vx::MailMessage& message, const std::string& text);
  bool send_xml_mail(const std::u16string& Recipients, const std::u16string& CCs, const std::u16string& BCCs,
                     const std::u16string& Subject, const std::u16string& Body);
  bool resend(const std::u16string& EMLFile, const std::u16string* Recipient);

  TvxAttachmentList FAttachments;
  vx::SmtpSettings SMTP;  // the settings of the SMTP route, set again by each send

 public:
  std::string Version = "2.2.0";
  std::u16string Message;
  std::u16string SMTPServer = u"localhost";
  int32_t SMTPPort = 25;
  std::u16string Sender = DefaultSender();
  std::u16string SenderName;
  bool ZipAttachments = false;
  std::u16string ZipFileName;
  bool Authentication = false;
  std::u16string Username;
  std::u16string Password;
  bool SaveFailedMails = false;
  std::u16string SavePath;
  TvxMsgPriority Priority = vxMP_Normal;
  std::u16string ContentType = u"multipart/related";
  std::u16string vxMosrelUrl;
  bool UseTLS = false;
  bool UseSASL = false;
  // Lets the SMTP route log in without TLS (a server that offers no
  // STARTTLS); off by default.
  bool AllowPlainAuthentication = false;

  // The sender address of a new object and of a store without one.
  static std::u16string DefaultSender() { return u"services@velmo.example"; }
};
