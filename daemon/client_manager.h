// TClientManager: the daemon's HTTP interface. It owns the HTTP server,
// made by the context's class factory on the instance's port, and holds its
// handlers: GET, HEAD and POST requests go to the command handler, every
// other method to the upload handler; both still answer 404 without
// content. It also runs the end notice of the worker threads
// (ThreadTerminated) in the main thread.
// The handlers run on the server's connection threads; creation,
// destruction and ThreadTerminated belong to the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
  void HttpCommandGet(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response);
  void HttpCommandOther(const vx::HttpServerRequest& Request, vx::HttpServerResponse& Response);

  TDaemonContext& context_;
};
