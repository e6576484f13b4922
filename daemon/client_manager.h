// TClientManager: the daemon's HTTP interface. It owns the HTTP server,
// made by the context's class factory on the instance's port, and holds its
// handlers: GET, HEAD and POST requests go to the command handler, every
// other method to the upload handler, which still answers 404 without
// content. It also runs the end notice of the worker threads
// (ThreadTerminated) in the main thread.
// The handlers run on the server's connection threads; creation,
// destruction and ThreadTerminated belong to the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/enumerations.h"

namespace vx {
class HttpServer;
struct HttpServerRequest;
struct HttpServerResponse;
}  // namespace vx

class TDaemonContext;
class TWorkerThread;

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

  // The server; empty when it could not be created.
  std::unique_ptr<vx::HttpServer> HttpServer;

 private:
  void HandleRequest(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response);
  // GET, HEAD and POST: the commands (http_command_get.cpp).
  void HttpCommandGet(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response);
  // Every other method: still 404 without content, after the browser
  // refusal.
  void HttpCommandOther(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response);
  // A browser request from another site that would have an effect: logs
  // "browser request refused" (debug), answers 403 and returns true.
  bool RefuseBrowserRequest(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response);
  // A file below the public folder; 404 without content when the path
  // names no regular file or leads out of the folder.
  void AnswerPublicFile(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response);
  void LogRequestLine(TvxLogInfoType Type, const std::u16string& Text, const std::u16string& Address);

  TDaemonContext& context_;
};
