// A GET through libcurl for the daemon's HTTP tests (tests only): extra
// request headers, and the local address the client binds to
// (CURLOPT_INTERFACE), so a test can be a peer at 127.0.0.2. Gives the
// status, the content type, the header lines and the body. One call per
// request; safe on any thread.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace vx::test {

struct HttpGetAnswer {
  long code = 0;             // 0 when no answer came
  std::string content_type;  // as sent, charset included
  std::vector<std::string> headers;
  std::string body;
  std::string error;  // libcurl's text when the request failed
};

// One request: `method` with the header lines given and, when `body` is
// set, that body (the caller names its content type in `headers`).
inline HttpGetAnswer http_request(const std::string& url, const std::string& method,
                                  const std::vector<std::string>& headers, const std::string& local_address,
                                  const std::string* body, long timeout_ms) {
  HttpGetAnswer answer;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    answer.error = "no curl handle";
    return answer;
  }
  curl_slist* list = nullptr;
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
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // The path goes out as written ("/pub/../x" stays).
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  if (method != "GET" || body != nullptr) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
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

inline HttpGetAnswer http_get(const std::string& url, const std::vector<std::string>& headers = {},
                              const std::string& local_address = "", const std::string& method = "GET") {
  return http_request(url, method, headers, local_address, nullptr, 30000L);
}

}  // namespace vx::test
