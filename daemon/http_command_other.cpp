// TClientManager::HttpCommandOther: every method but GET, HEAD and POST.
// The request is counted and logged (its secrets masked), a browser request
// from another site is refused, then the source test, the upload switch,
// the method (only PUT), the trusted-address list and the three commands:
// /VXBLOBUPLOAD, /VXDOCUPLOAD and /VXPROCESSDOCUMENT. A failure is answered
// 500 with its text in the header "Error-Message". The tests also run on
// the header alone, before the body is read (ScreenRequest). Runs on the
// server's connection threads; each request uses its own objects, the
// context's atomics and the internally locked queue manager.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/request_params.h"
#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "daemon/client_manager.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_log.h"
#include "daemon/direct_admission.h"
#include "daemon/direct_processing.h"
#include "daemon/document_upload.h"
#include "daemon/exception_text.h"
#include "daemon/file_name_rules.h"
#include "daemon/request_guard.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_strings.h"
#include "platform/classes/stream.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/http/http_server.h"
#include "platform/rtl/exception.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "queue/vx_queue_tools.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::daemon_internal::kLocalhost;

// A header line of an answer, "Name:" + value. Control characters in the
// value become blanks: the value may come from the request or the uploaded
// document, and a line break in it would start a header of its own.
std::string header_line(const char* name, const std::u16string& value) {
  std::string text = vx::utf16_to_utf8(value);
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
  return std::string(name) + ":" + text;
}

// An answer with the charset "UTF-8" and the given header lines.
void answer_with_headers(vx::HttpServerResponse& response, int32_t code, const std::string& content,
                         const std::u16string& content_type, const std::vector<std::string>& headers = {}) {
  TvxIndy::SetHTTPResponse(response, code, content, headers, content_type, u"UTF-8");
}

// The extension registered for the request's content type (its parameters
// such as "; charset=" left out), without a dot; empty when none is.
std::u16string content_type_extension(const vx::HttpServerRequest& request) {
  const std::string& type = request.content_type;
  const std::string bare = vx::trim_copy(std::string_view(type).substr(0, type.find(';')));
  return TvxFiles::GetExtensionFromMimeType(vx::utf8_to_utf16(bare));
}

}  // namespace

void TClientManager::HttpCommandOther(vx::HttpServerRequest& Request, vx::HttpServerResponse& Response,
                                      const TRequestScreen& Screen) {
  TDaemonContext& c = context_;
  // 1
  c.HttpRequests.fetch_add(1);
  const std::u16string peer = vx::utf8_to_utf16(Request.peer_ip);
  const std::string method = vx::ascii_upper_copy(Request.method);
  // 2: the parameter text is decoded and masked only when the line is kept.
  if (c.ConsoleTools && c.ConsoleTools->IsLogTypeEnabled(c.ConsoleTools->GetLogLevel(), vxLog_Debug))
    LogRequestLine(vxLog_Debug,
                   vx::utf8_to_utf16("(" + method + ") " + ShownLogText(Request.document) + "?" +
                                     MaskedParameterText(Request.query)),
                   peer);
  if (Screen.Browser) return RefuseBrowserRequest(Request, Response);
  // 3
  const TDaemonSettings& settings = *Screen.Settings;
  if (RefuseUntrustedSource(settings, Screen.Trusted, peer, Response)) return;
  // 4
  if (!settings.UploadEnabled) {
    LogRequestLine(vxLog_Warning, u"upload is disabled on this service", peer);
    answer_with_headers(Response, 401, std::string(), u"text/html");
    return;
  }
  try {
    // 5 to 8
    vx::RequestBudget::Hold params_memory;
    TvxUrlParams params;
    const TUploadTest test = TestUpload(Request, Screen, params, params_memory);
    if (test.Refused != 0) return RefuseRequestParameters(test.Refused, peer, Response);
    if (!test.Failure.empty()) throw Exception(test.Failure);
    if (test.Unauthorized) {
      LogRequestLine(vxLog_Warning, u"unauthorized request", kLocalhost);
      answer_with_headers(Response, 401, std::string(), u"text/html");
      return;
    }
    // 9
    LogRequestLine(vxLog_Debug,
                   u"receiving content with length " + vx::utf8_to_utf16(std::to_string(Request.body.size())) +
                       u" byte of type " + vx::utf8_to_utf16(Request.content_type),
                   peer);
    // 10
    const std::string command = vx::ascii_upper_copy(Request.document);
    if (command == "/VXBLOBUPLOAD")
      UploadBlob(Request, params, Response);
    else if (command == "/VXDOCUPLOAD")
      UploadDocument(Request, params, Response);
    else
      ProcessDocument(Request, params, Response);
  } catch (const std::exception& e) {
    // 11
    const std::u16string message = ExceptionMessage(e);
    LogRequestLine(vxLog_Error, u"internal server error (" + message + u")", peer);
    answer_with_headers(Response, 500, std::string(), u"text/plain", {header_line("Error-Message", message)});
  }
}

TClientManager::TUploadTest TClientManager::TestUpload(const vx::HttpServerRequest& Request,
                                                       const TRequestScreen& Screen, TvxUrlParams& Params,
                                                       vx::RequestBudget::Hold& ParamsMemory) const {
  TUploadTest test;
  try {
    // 5: parsed only where the request's budget has room for them.
    TvxEncoding encoding = vxENC_None;
    test.Refused = ParseRequestParams(Request, Params, ParamsMemory, encoding);
    if (test.Refused != 0) return test;
    // 6
    if (vx::ascii_upper_copy(Request.method) != "PUT")
      throw Exception(u"unsupported http command (" + vx::utf8_to_utf16(Request.method) + u")");
    // 7: only the address counts for the uploads. Direct processing runs
    // stored scripts, so a peer outside the list must also bring this
    // instance's token.
    const std::string command = vx::ascii_upper_copy(Request.document);
    const bool untrusted_processing = command == "/VXPROCESSDOCUMENT" && !Screen.Trusted &&
                                      !MatchesInstanceToken(TvxNet::GetUrlParamValue(u"AuthCode", Params, u"", false));
    if ((Screen.Settings->UseTrustedIpList && !Screen.Trusted) || untrusted_processing) {
      test.Unauthorized = true;
      return test;
    }
    // 8
    if (command != "/VXBLOBUPLOAD" && command != "/VXDOCUPLOAD" && command != "/VXPROCESSDOCUMENT")
      throw Exception(u"command not supported by this service (" + vx::utf8_to_utf16(Request.document) + u")");
  } catch (const std::exception& e) {
    test.Failure = ExceptionMessage(e);
  }
  return test;
}

void TClientManager::UploadBlob(const vx::HttpServerRequest& Request, const TvxUrlParams& Params,
                                vx::HttpServerResponse& Response) {
  const std::u16string peer = vx::utf8_to_utf16(Request.peer_ip);
  // 1: the extension names the file, so it must be a plain one.
  const std::u16string id = TvxStrings::CreateId().text();
  std::u16string extension = TvxNet::GetUrlParamValue(u"Extension", Params, u"", false);
  if (extension.empty()) {
    const std::u16string registered = content_type_extension(Request);
    if (!registered.empty()) extension = u"." + registered;
  }
  if (!extension.empty() && !IsPlainExtension(extension)) throw Exception(u"invalid extension (" + extension + u")");
  // 2 to 4
  const std::u16string file = context_.TempPath + id + extension;
  std::string digest;
  try {
    if (const vx::Status status = vx::write_exclusive_file(vx::utf16_to_utf8(file), Request.body, 0600); !status)
      throw Exception(status.ToString());
    LogRequestLine(vxLog_Debug, u"blob stored to " + file, peer);
    digest = TvxMD5::GetMD5FromFile(file, fmShareDenyNone);
    LogRequestLine(vxLog_Debug, u"blob hash is " + vx::utf8_to_utf16(digest), peer);
  } catch (const std::exception&) {
    throw Exception(u"error streaming blob content to file " + file);
  }
  answer_with_headers(Response, 201, "done", u"text/plain",
                      {header_line("BlobId", id), header_line("BlobHash", vx::utf8_to_utf16(digest))});
}

void TClientManager::UploadDocument(vx::HttpServerRequest& Request, const TvxUrlParams& Params,
                                    vx::HttpServerResponse& Response) {
  TDaemonContext& c = context_;
  const std::u16string peer = vx::utf8_to_utf16(Request.peer_ip);
  // 1
  const uint32_t start = vx::tick_count();
  // 2: the body is taken, not copied; it may be as large as the server
  // allows. An unzipped document is the request's too, taken from its
  // budget before it is held: without room it is answered as a body
  // without room is.
  vx::RequestBudget::Hold unzipped_memory;
  std::string document;
  if (LowerCaseCopy(content_type_extension(Request)) == u"zip") {
    try {
      document = ExtractZippedDocument(c.TempPath, Request.body, Request.budget, unzipped_memory);
    } catch (const ENoRoomForDocument&) {
      LogRequestLine(vxLog_Warning, u"no room for the unzipped document - request refused", peer);
      SetParameterRefusal(Response, 503);
      return;
    }
  } else {
    document = std::move(Request.body);
  }
  // 3
  const std::u16string state = TvxNet::GetUrlParamValue(u"QueueState", Params, u"", false);
  TIdType id;
  std::u16string message;
  if (!ImportDocumentXml(c, peer, document, state, id, message))
    throw Exception(u"document upload exception (" + message + u")");
  // 4
  c.HttpUploads.fetch_add(1);
  const uint32_t elapsed = vx::tick_count() - start;
  LogRequestLine(vxLog_Success,
                 u"document successfully uploaded (" + vx::utf8_to_utf16(std::to_string(elapsed)) + u"ms)", peer);
  if (c.ConsoleTools)
    c.ConsoleTools->DocLog(vxLog_Success, u"document successfully uploaded", id, TIdType(), peer, u"SYSTEM", u"", {});
  // 5
  answer_with_headers(Response, 201, "done", u"text/plain", {header_line("DocumentId", id.text())});
  c.QueueTrigger = true;
}

void TClientManager::ProcessDocument(vx::HttpServerRequest& Request, const TvxUrlParams& Params,
                                     vx::HttpServerResponse& Response) {
  // 1; the count goes down again when `admission` goes, whatever happens.
  const TDirectAdmission admission(context_);
  // 2: a body that is no document XML fails with the reader's message
  // instead of running the scheme on an empty record.
  TvxQueueTools tools;
  tools.BlobTempPath = context_.TempPath;
  TDocumentQueueRecord record;
  std::string document = std::move(Request.body);
  if (!tools.LoadDocumentXMLFromText(record, document, false, true, false)) throw Exception(tools.Message);
  // 3: the scheme's results are not part of the answer.
  bool allow_processing = false;
  std::u16string message;
  ProcessDocumentDirect(context_, TvxNet::GetUrlParamValue(u"ScriptScheme", Params, u"", false), record,
                        allow_processing, message);
  answer_with_headers(Response, 200, std::string(), u"text/html");
}
