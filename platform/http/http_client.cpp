#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <mutex>

#include "platform/http/tls_context.h"

namespace vx {
namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
  const HttpClientSettings* settings = nullptr;
  const HttpClientRequest* request = nullptr;
  HttpClientResult* result = nullptr;
  Clock::time_point last_activity = Clock::now();
  // The call's time limit counts from here: the start, or the last byte of
  // the request body that went out.
  Clock::time_point call_clock = Clock::now();
  curl_off_t moved = 0;
  curl_off_t uploaded = 0;
  bool stalled = false;
  bool too_long = false;
  bool too_large = false;
  Status tls_status;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const uint64_t limit = transfer->settings->max_answer_bytes;
  if (limit > 0 && size * count > limit - std::min<uint64_t>(limit, transfer->result->body.size())) {
    transfer->too_large = true;
    return 0;  // a write error: the transfer ends
  }
  transfer->result->body.append(data, size * count);
  transfer->last_activity = Clock::now();
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->last_activity = Clock::now();
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new header block: an interim answer or a redirect came before.
    transfer->result->raw_headers.clear();
    transfer->result->header_complete = false;
    const size_t code = line.find(' ');
    const size_t text = code == std::string::npos ? std::string::npos : line.find(' ', code + 1);
    transfer->result->status_text = text == std::string::npos ? "" : line.substr(text + 1);
    transfer->result->status_line = std::move(line);
  } else if (!line.empty()) {
    transfer->result->raw_headers.push_back(std::move(line));
  } else {
    transfer->result->header_complete = true;
  }
  return size * count;
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const int64_t got = transfer->request->body_source(buffer, size * count);
  if (got < 0) {
    transfer->result->aborted = true;
    return CURL_READFUNC_ABORT;
  }
  transfer->last_activity = Clock::now();
  return static_cast<size_t>(got);
}

int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* transfer = static_cast<Transfer*>(user);
  const Clock::time_point now = Clock::now();
  if (downloaded + uploaded != transfer->moved) {
    transfer->moved = downloaded + uploaded;
    transfer->last_activity = now;
  }
  if (uploaded != transfer->uploaded) {
    transfer->uploaded = uploaded;
    transfer->call_clock = now;
  }
  const uint32_t limit = transfer->settings->read_timeout_ms;
  if (limit > 0 && now - transfer->last_activity > std::chrono::milliseconds(limit)) {
    transfer->stalled = true;
    return 1;
  }
  const uint32_t call_limit = transfer->settings->call_timeout_ms;
  if (call_limit > 0 && now - transfer->call_clock > std::chrono::milliseconds(call_limit)) {
    transfer->too_long = true;
    return 1;
  }
  return 0;
}

CURLcode on_tls_context(CURL*, void* context, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->tls_status =
      configure_tls_context(static_cast<ssl_ctx_st*>(context), *transfer->settings->tls, TlsRole::client);
  return transfer->tls_status ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool has_header(const std::vector<std::string>& headers, std::string_view name) {
  for (const std::string& line : headers) {
    if (line.size() > name.size() && line[name.size()] == ':' &&
        curl_strnequal(line.c_str(), std::string(name).c_str(), name.size()))
      return true;
  }
  return false;
}

}  // namespace

void http_client_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpClientResult HttpClient::perform(const HttpClientRequest& request) const {
  http_client_global_init();
  HttpClientResult result;
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) {
    result.error = "http client not available";
    return result;
  }
  CURL* curl = handle.get();
  Transfer transfer;
  transfer.settings = &settings_;
  transfer.request = &request;
  transfer.result = &result;
  char error_text[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  const char* protocols = settings_.tls ? "http,https" : "http";
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout_ms));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, settings_.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(settings_.max_redirects));
  if (settings_.cookies) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  if (!settings_.user_agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, settings_.user_agent.c_str());
  if (settings_.negotiate_auth) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_NEGOTIATE));
    curl_easy_setopt(curl, CURLOPT_USERPWD, ":");
  }
  if (!settings_.bound_ip.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, settings_.bound_ip.c_str());
  if (settings_.bound_port_min > 0 && settings_.bound_port_max >= settings_.bound_port_min) {
    curl_easy_setopt(curl, CURLOPT_LOCALPORT, static_cast<long>(settings_.bound_port_min));
    curl_easy_setopt(curl, CURLOPT_LOCALPORTRANGE,
                     static_cast<long>(settings_.bound_port_max - settings_.bound_port_min + 1));
  } else if (settings_.bound_port > 0) {
    curl_easy_setopt(curl, CURLOPT_LOCALPORT, static_cast<long>(settings_.bound_port));
  }

  if (settings_.max_answer_bytes > 0)
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings_.max_answer_bytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

  if (settings_.tls) {
    const bool verify = settings_.verify_server || settings_.tls->verify_mode.contains(sslvrfPeer);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, on_tls_context);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &transfer);
  }

  const std::string& method = request.method;
  const bool sends_body =
      method == "PUT" || method == "POST" || method == "PATCH" || (!request.body.empty() && method != "HEAD");
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method != "GET" || sends_body) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (request.body_source) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body_size));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, on_read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
  } else if (sends_body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
  }
  std::unique_ptr<curl_slist, ListDeleter> headers;
  auto add_header = [&headers](const std::string& line) {
    curl_slist* list = curl_slist_append(headers.get(), line.c_str());
    if (list != nullptr) {
      (void)headers.release();
      headers.reset(list);
    }
  };
  for (const std::string& line : request.headers) add_header(line);
  add_header("Expect:");
  if ((sends_body || request.body_source) && !has_header(request.headers, "Content-Type")) add_header("Content-Type:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  result.status_code = static_cast<int32_t>(status);
  result.ok = code == CURLE_OK;
  result.error_code = static_cast<int32_t>(code);
  if (transfer.stalled) {
    result.error = "read timed out";
    result.error_code = CURLE_OPERATION_TIMEDOUT;
  } else if (transfer.too_long) {
    result.over_limit = true;
    result.error = "no complete answer within " + std::to_string(settings_.call_timeout_ms) + " ms";
    result.error_code = CURLE_OPERATION_TIMEDOUT;
  } else if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    result.over_limit = true;
    result.error = "answer larger than " + std::to_string(settings_.max_answer_bytes) + " bytes";
    result.error_code = CURLE_FILESIZE_EXCEEDED;
  } else if (!transfer.tls_status) {
    result.error = transfer.tls_status.ToString();
  } else if (code != CURLE_OK) {
    result.error = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
  }
  return result;
}

}  // namespace vx
