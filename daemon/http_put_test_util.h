// A request with a body through libcurl for the daemon's upload tests
// (tests only): any method, the body with its content type (no type of
// libcurl's own), extra header lines and the local address the client binds
// to, so a test can be a peer at 127.0.0.2. Gives the status, the header
// lines and the body. One call per request; safe on any thread.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

#include "daemon/http_get_test_util.h"

namespace vx::test {

inline HttpGetAnswer http_send(const std::string& url, const std::string& method, const std::string& body,
                               const std::string& content_type, const std::string& local_address = "",
                               const std::vector<std::string>& headers = {}) {
  HttpGetAnswer answer;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    answer.error = "no curl handle";
    return answer;
  }
  curl_slist* list = nullptr;
  // An empty "Content-Type:" takes libcurl's form type off; "Expect:" keeps
  // large bodies from waiting for "100 Continue".
  list = curl_slist_append(list, ("Content-Type: " + content_type).c_str());
  if (content_type.empty()) list = curl_slist_append(list, "Content-Type:");
  list = curl_slist_append(list, "Expect:");
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  auto on_body = +[](char* data, size_t size, size_t count, void* user) -> size_t {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  };
  auto on_header = +[](char* data, size_t size, size_t count, void* user) -> size_t {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) static_cast<std::vector<std::string>*>(user)->push_back(line);
    return size * count;
  };
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 60000L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  if (!local_address.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, local_address.c_str());
  const CURLcode result = curl_easy_perform(curl);
  if (result == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.code);
    char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
      answer.content_type = type;
  } else {
    answer.error = curl_easy_strerror(result);
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return answer;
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
