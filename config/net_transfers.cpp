// TvxNet: the transfers of the internet client profile (agent "VELMO 5.2",
// environment proxies, no caching, redirects followed, certificates
// checked, the process-wide factory's time-outs). Every answer is held in
// memory and limited to the factory's answer size; the buffer calls also
// end at its call time-out, a file sent ends only on inactivity. An answer
// whose header block never ended raises; a body cut after a complete
// header comes back with what arrived of it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/process_class_factory.h"
#include "config/vx_net.h"
#include "platform/classes/stream.h"
#include "platform/files/shared_open.h"
#include "platform/http/http_client.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

constexpr size_t kBlockSize = 4096;
constexpr int32_t kRedirectLimit = 10;

// `service_call`: a call of a service whose whole exchange has the call
// time-out; a file transfer has only the read time-out.
vx::HttpClient profile_client(bool service_call) {
  const std::shared_ptr<const TvxClassFactory> factory = vx::process_class_factory();
  const TvxHttpClientOptions& options = factory->HttpClientOptions;
  vx::HttpClientSettings settings;
  settings.connect_timeout_ms = static_cast<uint32_t>(std::max(options.ConnectTimeout, 0));
  settings.read_timeout_ms = static_cast<uint32_t>(std::max(options.ReadTimeout, 0));
  if (service_call) settings.call_timeout_ms = static_cast<uint32_t>(std::max(options.CallTimeout, 0));
  settings.max_answer_bytes = static_cast<uint64_t>(std::max(options.MaxAnswerSize, 0));
  settings.follow_redirects = true;
  settings.max_redirects = kRedirectLimit;
  settings.tls = vx::TlsSettings();
  settings.verify_server = true;
  settings.user_agent = "VELMO 5.2";
  return vx::HttpClient(std::move(settings));
}

// The caller's header block (lines ended by CR LF) and the no-cache pair.
vx::HttpClientRequest profile_request(const std::u16string& url, const std::string& method,
                                      const std::string& header_block) {
  vx::HttpClientRequest request;
  request.method = method;
  request.url = vx::utf16_to_utf8(url);
  size_t start = 0;
  while (start < header_block.size()) {
    size_t end = header_block.find('\n', start);
    if (end == std::string::npos) end = header_block.size();
    std::string line = header_block.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) request.headers.push_back(std::move(line));
    start = end + 1;
  }
  request.headers.push_back("Cache-Control: no-cache");
  request.headers.push_back("Pragma: no-cache");
  return request;
}

// Status line first, then the header lines, each ended by CR LF.
std::string raw_header_lines(const vx::HttpClientResult& result) {
  std::string text = "HTTP/1.1 " + std::to_string(result.status_code);
  if (!result.status_text.empty()) text += " " + result.status_text;
  text += "\r\n";
  for (const std::string& line : result.raw_headers) text += line + "\r\n";
  return text;
}

// Whether an answer opened: its status came and its header block ended. A
// body cut after that is an answer (what came of it is the body).
bool answer_opened(const vx::HttpClientResult& result) {
  return result.status_code != 0 && result.header_complete;
}

// Hands code and headers back when an answer opened; else raises `failure`
// with the transport's error number. An answer cut by the call's limits
// raises too, with the limit that cut it.
std::string answer(vx::HttpClientResult& result, int32_t& code, std::string& header, const char* failure) {
  if (result.over_limit) {
    code = result.status_code;
    throw Exception(failure + std::to_string(result.error_code) + " (" + result.error + ")");
  }
  if (!answer_opened(result)) throw Exception(failure + std::to_string(result.error_code));
  code = result.status_code;
  header = raw_header_lines(result);
  return std::move(result.body);
}

}  // namespace

std::string TvxNet::HTTPGet(const std::u16string& AUrl, int32_t& AResponseCode, const std::string& ARequestHeader,
                            std::string& AResponseHeader) {
  AResponseCode = 0;
  AResponseHeader.clear();
  vx::HttpClientResult result = profile_client(true).perform(profile_request(AUrl, "GET", ARequestHeader));
  return answer(result, AResponseCode, AResponseHeader, "internet open url exception code ");
}

std::string TvxNet::HTTPGet(const std::u16string& AUrl, int32_t& AResponseCode) {
  std::string header;
  return HTTPGet(AUrl, AResponseCode, "", header);
}

std::string TvxNet::HTTPPutBuffer(const std::u16string& AUrl, std::string& ABuffer, int32_t& AResponseCode,
                                  const std::string& ARequestHeader, std::string& AResponseHeader,
                                  const std::string& ACommand) {
  AResponseCode = 0;
  AResponseHeader.clear();
  vx::HttpClientRequest request = profile_request(AUrl, ACommand, ARequestHeader);
  request.body = ABuffer;
  vx::HttpClientResult result = profile_client(true).perform(request);
  return answer(result, AResponseCode, AResponseHeader, "http send request exception code ");
}

std::string TvxNet::HTTPPutBuffer(const std::u16string& AUrl, std::string& ABuffer, int32_t& AResponseCode) {
  std::string header;
  return HTTPPutBuffer(AUrl, ABuffer, AResponseCode, "", header, "PUT");
}

bool TvxNet::HTTPPutFile(const std::u16string& AUrl, const std::u16string& AFile, int32_t& AResponseCode,
                         std::string& AResponseHeader, TvxHTTPProgressProc Progress, bool DelFile) {
  AResponseCode = 0;
  AResponseHeader.clear();
  const std::string path = vx::utf16_to_utf8(AFile);
  vx::UniqueFd file = vx::open_shared(path, fmOpenRead | fmShareDenyWrite, O_CLOEXEC);
  if (!file.valid()) throw Exception("file handle exception code " + std::to_string(errno));
  const off_t end = ::lseek(file.get(), 0, SEEK_END);
  if (end < 0 || ::lseek(file.get(), 0, SEEK_SET) != 0)
    throw Exception("file handle exception code " + std::to_string(errno));
  const uint32_t total = static_cast<uint32_t>(end);

  uint32_t sent = 0;
  bool abort = false;
  vx::HttpClientRequest request = profile_request(AUrl, "PUT", "");
  request.body_size = static_cast<int64_t>(total);
  // One block per call, up to 4096 bytes; after a short block or an abort
  // the next call ends the body.
  bool last_block = false;
  request.body_source = [&](char* buffer, size_t size) -> int64_t {
    if (abort) return vx::HttpClientRequest::kAbortBody;
    if (last_block) return 0;
    const ssize_t got = ::read(file.get(), buffer, std::min(size, kBlockSize));
    if (got <= 0) return 0;
    sent += static_cast<uint32_t>(got);
    if (Progress != nullptr) Progress(AFile, sent, total, abort);
    if (static_cast<size_t>(got) < kBlockSize) last_block = true;
    return got;
  };
  vx::HttpClientResult result = profile_client(false).perform(request);
  file.reset();
  if (!answer_opened(result) && !result.aborted)
    throw Exception("http response code " + std::to_string(result.error_code) + " (" + result.error + ")");
  AResponseCode = result.status_code;
  if (answer_opened(result)) AResponseHeader = raw_header_lines(result);
  // Only a file that went whole: an early answer must not lose the rest.
  const bool complete = sent == total && !result.aborted;
  if (complete && CheckHTTPResponseCode(AResponseCode) && DelFile) ::unlink(path.c_str());
  return complete;
}

bool TvxNet::HTTPPutFile(const std::u16string& AUrl, const std::u16string& AFile, int32_t& AResponseCode,
                         TvxHTTPProgressProc Progress, bool DelFile) {
  std::string header;
  return HTTPPutFile(AUrl, AFile, AResponseCode, header, Progress, DelFile);
}
