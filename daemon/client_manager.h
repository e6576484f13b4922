// TClientManager: the daemon's HTTP interface. It owns the HTTP server,
// made by the context's class factory on the instance's port, and holds its
// handlers: GET, HEAD and POST requests go to the command handler, every
// other method to the upload handler (the PUT commands: blob and document
// upload, direct processing). Both share the source test and the token
// check; the tests that need no body also run on the request's header
// alone, before the body is read, so a refused request costs no body (a
// form body, whose parameters the tests read, excepted, but for a request
// line already past the parameter cap). A body no command
// reads (GET, HEAD and POST but a form's) is dropped as it arrives. It
// also runs the end notice of the worker threads (ThreadTerminated) in the
// main thread.
// The handlers run on the server's connection threads; creation,
// destruction and ThreadTerminated belong to the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/http/request_budget.h"

namespace vx {
class HttpServer;
struct HttpServerNotice;
struct HttpServerRequest;
struct HttpServerResponse;
}  // namespace vx

class TDaemonContext;
class TWorkerThread;
struct TDaemonSettings;

class TClientManager {
 public:
  // Logs "starting http server on port " + Port and starts the server;
  // when that fails, logs "unable to start http server (" + message + ")"
  // and exists without a working server. Never raises for the server.
  TClientManager(TDaemonContext& Context, int32_t Port);
  // Stops the server and frees it; errors are swallowed.
  ~TClientManager();
  TClientManager(const TClientManager&) = delete;
  TClientManager& operator=(const TClientManager&) = delete;

  // The end notice of a worker thread, in the main thread: counts the
  // thread off (RunningThreads), clears the context's reference after
  // joining and freeing the thread, and logs at debug level "thread " +
  // class name + " finished".
  void ThreadTerminated(TWorkerThread& Sender);
  // Logs the error "http server exception (" + class name + " - " +
  // message + ")".
  void HttpServerException(const std::u16string& ClassName, const std::u16string& Message);
  // What the server reports outside the handlers: an exception that ended
  // a connection as HttpServerException; the connection limit (or one
  // address's share of it) reached as the warning "http server " + the
  // server's text, e.g. "http server connection limit reached (256
  // connections) - ...".
  void HttpServerNotice(const vx::HttpServerNotice& Notice);

  // The server; empty when it could not be created.
  std::unique_ptr<vx::HttpServer> HttpServer;

 private:
  // What the tests of a request read, taken once per request so that the
  // test of its header and the handler judge it alike.
  struct TRequestScreen {
    std::shared_ptr<const TDaemonSettings> Settings;
    bool Trusted = false;  // the peer is in TrustedAddresses
    bool Browser = false;  // refused as a browser request from another site
  };
  // The outcome of steps 5 to 8 of HttpCommandOther.
  struct TUploadTest {
    std::u16string Failure;     // answered 500 with this text
    bool Unauthorized = false;  // answered 401
    int32_t Refused = 0;        // the parameters refused unparsed: answered with this status
  };

  TRequestScreen Screen(const vx::HttpServerRequest& Request) const;
  // The server's handler; the request is its own, the uploads take its body.
  void HandleRequest(vx::HttpServerRequest& Request, vx::HttpServerResponse& Response);
  // The server's header handler: true when a test refuses the request as
  // far as it is known (the handler below then answers it, without its
  // body). Every method: the browser refusal, the source test and a request
  // line past the parameter cap (414); the PUT commands also the upload
  // switch before that cap and, when all parameters are in the request line
  // (no form body), the method, the trusted-address list and the command.
  bool ScreenRequest(const vx::HttpServerRequest& Head, vx::HttpServerResponse& Response);
  // GET, HEAD and POST: the commands (http_command_get.cpp).
  void HttpCommandGet(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response,
                      const TRequestScreen& Screen);
  // Every other method: the PUT commands (http_command_other.cpp). The
  // document commands move the body out of the request.
  void HttpCommandOther(vx::HttpServerRequest& Request, vx::HttpServerResponse& Response,
                        const TRequestScreen& Screen);
  // Steps 5 to 8 of HttpCommandOther; Params receives the parsed
  // parameters, ParamsMemory their share of the request's budget.
  TUploadTest TestUpload(const vx::HttpServerRequest& Request, const TRequestScreen& Screen, TvxUrlParams& Params,
                         vx::RequestBudget::Hold& ParamsMemory) const;
  // /VXBLOBUPLOAD: the body becomes a new file in TempPath; 201 with
  // "BlobId" and "BlobHash". Raises on failure.
  void UploadBlob(const vx::HttpServerRequest& Request, const TvxUrlParams& Params, vx::HttpServerResponse& Response);
  // /VXDOCUPLOAD: the body (a document XML, or a zip archive holding one)
  // becomes a queue record; 201 with "DocumentId". Takes the body. An
  // unzipped document without room in the request's budget is answered
  // 503. Raises on failure.
  void UploadDocument(vx::HttpServerRequest& Request, const TvxUrlParams& Params,
                      vx::HttpServerResponse& Response);
  // /VXPROCESSDOCUMENT: runs the "ScriptScheme" on the body's document
  // outside the queue, after the admission gate; 200 without content.
  // Takes the body. Raises on failure.
  void ProcessDocument(vx::HttpServerRequest& Request, const TvxUrlParams& Params,
                       vx::HttpServerResponse& Response);

  // The source test of both handlers: Peer is in TrustedAddresses.
  static bool IsTrustedPeer(const TDaemonSettings& Settings, const std::u16string& Peer);
  // An untrusted peer while AcceptExternalRequests is off.
  static bool IsUntrustedSource(const TDaemonSettings& Settings, bool Trusted);
  // Refuses an untrusted peer while AcceptExternalRequests is off: logs
  // "source is not trustworthy - request denied" (debug, address the
  // peer), answers 401 and returns true.
  bool RefuseUntrustedSource(const TDaemonSettings& Settings, bool Trusted, const std::u16string& Peer,
                             vx::HttpServerResponse& Response);
  // AuthCode equals this instance's token; an empty token never matches.
  bool MatchesInstanceToken(const std::u16string& AuthCode) const;
  // "https" with TLS, else "http".
  std::string RequestScheme() const;
  // Parameters refused unparsed (ParseRequestParams): logs the warning
  // "too many request parameters - request refused" (413, 414) or "no room
  // for the request parameters - request refused" (503), address the peer,
  // and answers Code without content, closing the connection.
  void RefuseRequestParameters(int32_t Code, const std::u16string& Peer, vx::HttpServerResponse& Response);
  // A browser request from another site that would have an effect: logs
  // "browser request refused" (debug) and answers 403.
  void RefuseBrowserRequest(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response);
  // A file below the public folder; 404 without content when the path
  // names no regular file or leads out of the folder.
  void AnswerPublicFile(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response);
  void LogRequestLine(TvxLogInfoType Type, const std::u16string& Text, const std::u16string& Address);

  TDaemonContext& context_;
};
