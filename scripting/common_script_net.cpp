// The common script library's network routines: the one-shot HTTP requests
// on a client of a class factory made for the call, the URL builders, the
// cross-site-scripting check and the two SMTP senders.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/http_answer_limits.h"
#include "config/vx_class_factory.h"
#include "config/vx_mail_tools.h"
#include "config/vx_net.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/last_error.h"
#include "platform/script/engine.h"
#include "platform/text/case_fold.h"
#include "platform/text/charset_decode.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "scripting/common_script_args.h"
#include "scripting/common_script_handlers.h"
#include "scripting/vx_common_script_functions.h"

namespace vx::common_script {

namespace {

// The shape of one of the three requests: positions counted from 0.
struct HttpShape {
  const char* method;
  const char* routine;  // for the thread's last error
  int response;         // the by-reference response argument
  int all;              // with all of them passed, the last two are the credentials
};

// The HTTPTIMEOUT of the library the engine carries (the main one or the
// engine manager's), read once.
uint32_t read_timeout(Ctx& c) {
  const vx::script::VariableBinding* timeout = c.engine().DefineClass().find_variable(u"httptimeout");
  const int32_t ms = timeout != nullptr ? timeout->get().to_int32() : script_http_timeout_setting().get();
  return ms > 0 ? static_cast<uint32_t>(ms) : 0;  // 0: no limit
}

// The value of the first header line of that name (case ignored), trimmed.
std::string header_value(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos &&
        vx::ascii_lower_copy(vx::trim_view(std::string_view(line).substr(0, colon))) == name)
      return vx::trim_copy(std::string_view(line).substr(colon + 1));
  }
  return {};
}

// The status line, CR LF, and every header line of the last answer ended by
// CR LF; only CR LF when no answer came.
std::u16string response_text(const vx::HttpClientResult& result) {
  std::string text = result.status_line + "\r\n";
  for (const std::string& line : result.raw_headers) text += line + "\r\n";
  return vx::ansi_to_utf16(text);
}

// Sends one request and hands the response text back; the body of a 2xx
// answer, nothing for a failure (an answer beyond "MaxAnswerSize" or a call
// beyond "CallTimeout", or beyond HTTPTIMEOUT where that is longer, fails). `body` fills the request's body and headers
// (it may raise while reading its arguments, which counts as a failure).
template <class Fill>
std::optional<vx::HttpClientResult> request(Ctx& c, const HttpShape& shape, Fill body) {
  const std::u16string url = text(c, 0);
  // A client that cannot be made (unusable TLS settings) ends the call.
  const TvxClassFactory factory;
  const std::unique_ptr<vx::HttpClient> client = factory.CreateHttpClient(url);
  client->settings().read_timeout_ms = read_timeout(c);
  // The answer is held in memory; a slow service may still take the whole
  // HTTPTIMEOUT before its first byte.
  vx::set_answer_limits(factory.HttpClientOptions, client->settings());
  vx::HttpClientResult result;
  try {
    vx::HttpClientRequest call;
    call.method = shape.method;
    call.url = vx::utf16_to_utf8(url);
    if (c.InputArgCount() == shape.all) {
      const std::string credentials = vx::utf16_to_utf8(text(c, shape.all - 2) + u":" + text(c, shape.all - 1));
      call.headers.push_back("Authorization: Basic " + TvxBase64::StrToBase64(credentials, false));
    }
    body(call);
    result = client->perform(call);
  } catch (const std::exception&) {
    vx::record_current_exception(shape.routine);
  }
  c.SetInputArg(shape.response, Variant(response_text(result)));
  if (!result.ok || result.status_code / 100 != 2) return std::nullopt;
  return result;
}

// The body of an answer as text, by the charset of its content type.
void ret_body_text(Ctx& c, const std::optional<vx::HttpClientResult>& result) {
  if (!result) return c.ReturnOutputArg(Variant(std::u16string()));
  const std::string charset = vx::content_type_charset(header_value(result->raw_headers, "content-type"));
  c.ReturnOutputArg(Variant(vx::decode_charset_text(result->body, charset)));
}

// The SMTP server, port and sender of both mail routines: a sender text with
// "<" is "name <address>", any other the address alone.
void set_server_and_sender(Ctx& c, TvxMailTools& mail) {
  mail.SMTPServer = text(c, 0);
  mail.SMTPPort = c.GetInputArgAsInteger(1);
  const std::u16string sender = text(c, 2);
  const size_t open = sender.find(u'<');
  if (open == std::u16string::npos) {
    mail.Sender = sender;
    mail.SenderName.clear();
  } else {
    mail.SenderName = vx::trim_copy(std::u16string_view(sender).substr(0, open));
    mail.Sender = TvxStrings::GetBetweenW(sender, u"<", u">");
  }
}

// Each non-empty item of the ","-separated list, as it stands: "file" an
// attachment, "file(id)" a part embedded under that content id; files that
// do not exist are skipped.
void add_attachments(TvxMailTools& mail, const std::u16string& list) {
  TStringList items;
  TvxStrings::SplitStringW(list, u",", items);
  for (int32_t i = 0; i < items.Count(); ++i) {
    const std::u16string& item = items.Strings(i);
    if (item.empty()) continue;
    const size_t open = item.find(u'(');
    if (open == std::u16string::npos || item.find(u')') == std::u16string::npos) {
      if (TvxFiles::FileExists(item)) mail.AddAttachment(item, "", u"", false, u"");
      continue;
    }
    const std::u16string content_id = vx::ansi_to_utf16(vx::utf16_to_ansi(TvxStrings::GetBetweenW(item, u"(", u")")));
    const std::u16string file = item.substr(0, open);
    if (TvxFiles::FileExists(file)) mail.AddAttachment(file, "", u"", true, content_id);
  }
}

}  // namespace

void HttpGet(Ctx& c) {
  const auto result = request(c, {"GET", "HttpGet", 1, 4}, [](vx::HttpClientRequest&) {});
  ret_ansi(c, result ? result->body : std::string());
}

void HttpPost(Ctx& c) {
  // No content type of the handler's, and none of the transport's either.
  const auto result = request(c, {"POST", "HttpPost", 2, 5},
                              [&c](vx::HttpClientRequest& call) { call.body = c.GetInputArgAsAnsiString(1); });
  ret_body_text(c, result);
}

void HttpPut(Ctx& c) {
  const auto result = request(c, {"PUT", "HttpPut", 3, 6}, [&c](vx::HttpClientRequest& call) {
    call.body = c.GetInputArgAsAnsiString(1);
    // A content type the script left out reads as Null: the request goes without one.
    const Variant& type = c.GetInputArg(2);
    const std::string content_type = type.is_null() ? std::string() : type.to_ansi_string();
    if (!content_type.empty()) call.headers.push_back("Content-Type: " + content_type);
  });
  ret_body_text(c, result);
}

void EncodeUrl(Ctx& c) { ret_ansi(c, TvxNet::PercentEncode(vx::ansi_to_utf16(c.GetInputArgAsAnsiString(0)))); }

void BuildUrl(Ctx& c) {
  TvxEncoding encoding = vxENC_Mega;
  if (c.InputArgCount() == 4) {
    const int32_t chosen = c.GetInputArgAsInteger(3);
    if (chosen < vxENC_None || chosen > vxENC_DCW) throw Exception(u"unsupported encoding");
    encoding = static_cast<TvxEncoding>(chosen);
  } else if (c.InputArgCount() != 3) {
    throw Exception(u"unsupported arg count");
  }
  ret_ansi(c, TvxNet::BuildUrl(text(c, 0), text(c, 1), TvxTypes::VarArrayAsStringArray(c.GetInputArg(2)), encoding));
}

void XSSProtection(Ctx& c) {
  const int passed = c.InputArgCount();
  const bool quote = passed >= 2 && c.GetInputArgAsBoolean(1);
  const bool error_when_quoted = passed >= 3 && c.GetInputArgAsBoolean(2);
  const std::u16string allowed = passed >= 4 ? text(c, 3) : u"#%";
  const bool full_test = passed >= 5 ? c.GetInputArgAsBoolean(4) : true;
  const std::u16string attacks = passed >= 6 ? text(c, 5) : u"";
  c.ReturnOutputArg(Variant(TvxNet::XSSProtection(text(c, 0), quote, error_when_quoted, allowed, full_test, attacks)));
}

void SendEML(Ctx& c) {
  TvxMailTools mail;
  set_server_and_sender(c, mail);
  c.ReturnOutputArg(Variant(mail.SendMail(text(c, 3), text(c, 4))));
}

void SendMail(Ctx& c) {
  TvxMailTools mail;
  set_server_and_sender(c, mail);
  mail.ZipAttachments = c.GetInputArgAsBoolean(9);
  add_attachments(mail, text(c, 8));
  c.ReturnOutputArg(Variant(mail.SendMail(text(c, 3), text(c, 4), text(c, 5), text(c, 6), text(c, 7), vxMT_SMTP)));
}

}  // namespace vx::common_script
