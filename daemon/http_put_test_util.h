// A request with a body through libcurl for the daemon's upload tests
// (tests only): any method, the body with its content type (no type of
// libcurl's own), extra header lines and the local address the client binds
// to, so a test can be a peer at 127.0.0.2. Gives the status, the header
// lines and the body. One call per request; safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "daemon/http_get_test_util.h"

namespace vx::test {

inline HttpGetAnswer http_send(const std::string& url, const std::string& method, const std::string& body,
                               const std::string& content_type, const std::string& local_address = "",
                               const std::vector<std::string>& headers = {}) {
  // An empty "Content-Type:" takes libcurl's form type off; "Expect:" keeps
  // large bodies from waiting for "100 Continue".
  std::vector<std::string> lines = {content_type.empty() ? "Content-Type:" : "Content-Type: " + content_type,
                                    "Expect:"};
  lines.insert(lines.end(), headers.begin(), headers.end());
  return http_request(url, method, lines, local_address, &body, 60000L);
}

// The value of the first header line "Name: value" (name in any case);
// empty when there is none.
inline std::string header_value(const HttpGetAnswer& answer, const std::string& name) {
  for (const std::string& line : answer.headers) {
    if (line.size() <= name.size() || line[name.size()] != ':') continue;
    if (strncasecmp(line.c_str(), name.c_str(), name.size()) != 0) continue;
    size_t start = name.size() + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    return line.substr(start);
  }
  return std::string();
}

}  // namespace vx::test
