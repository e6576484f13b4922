// HttpClient: the HTTP/1.1 client of the system on libcurl. A client holds
// its settings; every perform makes and frees its own transfer, so nothing
// is kept between calls. The transport adds no "Accept-Encoding" and no
// "Expect: 100-continue" and decodes no content. One client per thread;
// distinct clients run on any threads once http_client_global_init ran.
#pragma once

#include <utility>

#include "platform/http/http_client_records.h"

namespace vx {

// Process-wide start of libcurl; the first call does it, later ones nothing.
// Call it at program start, before other threads make clients.
void http_client_global_init();

class HttpClient {
 public:
  explicit HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}

  HttpClientSettings& settings() { return settings_; }
  const HttpClientSettings& settings() const { return settings_; }

  // Sends the request; status code, status line and header lines come back
  // on failure too.
  HttpClientResult perform(const HttpClientRequest& request) const;

 private:
  HttpClientSettings settings_;
};

}  // namespace vx
