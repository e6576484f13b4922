// A fake community service for the tests of the community-network client
// (tests only): the HTTP server of platform/http on 127.0.0.1 with an
// ephemeral port. It answers the client's eight commands from a table (the
// last path segment names the command; each command answers 200 with a
// "Result" of true until a test sets another answer; anything else gets
// 404), records every request (method, path, raw query, the parameters
// decoded as a service decodes them, body) and counts them per command.
// The table and the records are behind a mutex.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "config/vx_net.h"
#include "platform/http/http_server.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"

namespace vx::test {

// One parameter of an answer with the attributes it carries.
struct CommunityAnswerParam {
  std::u16string name;
  Variant value;
  std::vector<std::pair<std::u16string, std::u16string>> attributes = {};
  bool binary = false;  // bytes (pictures), Base64 in the XML
};

// The config string of an answer.
inline std::string community_answer(const std::vector<CommunityAnswerParam>& params) {
  TvxConfigTools tools;
  for (const CommunityAnswerParam& param : params) {
    const int32_t index = tools.AddConfigParam(param.name, param.value, param.binary, false);
    for (const auto& [name, value] : param.attributes) tools.AddAttribute(index, name, Variant(value));
  }
  return tools.BuiltConfigString(u"vxAnswer", false, false, false);
}

struct CommunityRequest {
  std::string method;
  std::string path;
  std::string command;
  std::string query;
  TvxUrlParams params;
  TvxEncoding encoding = vxENC_None;
  std::string body;

  // The decoded value of the first parameter of that name (any case); "-"
  // when there is none.
  std::string param(const char16_t* name) const {
    if (!TvxNet::UrlParamExists(name, params)) return "-";
    return utf16_to_utf8(TvxNet::GetUrlParamValue(name, params, u"", false));
  }
  // The parameter names (as the decoder gives them: upper-cased) in the
  // order sent, without the encoding's own.
  std::vector<std::string> param_names() const {
    std::vector<std::string> names;
    for (const TvxUrlParam& p : params)
      if (p.Param != u"ENCODING" && p.Param != u"BUILDTIME") names.push_back(utf16_to_utf8(p.Param));
    return names;
  }
};

class FakeCommunityService {
 public:
  static constexpr const char* kCommands[] = {"vxjoinnetwork", "vxlogin",       "vxgetuserinfo",  "vxupdateprofile",
                                              "vxpost",        "vxsearchposts", "vxgetpostitems", "vxgetbenchmarkrank"};

  FakeCommunityService() {
    for (const char* command : kCommands) table_[command] = {200, community_answer({{u"Result", Variant(u"True")}})};
    HttpServerSettings settings;
    settings.bindings.push_back({"127.0.0.1", Id_IPv4});
    server_ = std::make_unique<HttpServer>(std::move(settings));
    server_->set_handler([this](const HttpServerRequest& request, HttpServerResponse& response) {
      CommunityRequest received;
      received.method = request.method;
      received.path = request.document;
      received.command = request.document.substr(request.document.rfind('/') + 1);
      received.query = request.query;
      received.body = request.body;
      try {
        received.params = TvxNet::ParseUrlParams(request.query, received.encoding);
      } catch (const std::exception&) {
        received.encoding = vxENC_None;  // kept undecoded; the test sees no parameters
      }
      std::lock_guard<std::mutex> guard(lock_);
      const auto entry = table_.find(received.command);
      requests_.push_back(std::move(received));
      if (entry == table_.end()) {
        response.code = 404;
        response.reason = "Not Found";
        return;
      }
      response.code = entry->second.first;
      response.reason = entry->second.first == 200 ? "OK" : "Failed";
      response.content_type = "text/xml";
      response.body = entry->second.second;
    });
    EXPECT_TRUE(server_->start()) << "fake community service: bind";
  }
  ~FakeCommunityService() { server_->stop(); }
  FakeCommunityService(const FakeCommunityService&) = delete;
  FakeCommunityService& operator=(const FakeCommunityService&) = delete;

  // "http://127.0.0.1:<port>" and the path given.
  std::u16string url(const std::string& path) const {
    return utf8_to_utf16("http://127.0.0.1:" + std::to_string(server_->bound_port()) + path);
  }

  // The answer of the command's following requests.
  void answer(const std::string& command, int32_t code, std::string body) {
    std::lock_guard<std::mutex> guard(lock_);
    table_[command] = {code, std::move(body)};
  }
  std::vector<CommunityRequest> requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }
  size_t count(const std::string& command) {
    std::lock_guard<std::mutex> guard(lock_);
    size_t n = 0;
    for (const CommunityRequest& request : requests_) n += request.command == command ? 1 : 0;
    return n;
  }
  CommunityRequest last() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.empty() ? CommunityRequest{} : requests_.back();
  }

 private:
  std::mutex lock_;
  std::map<std::string, std::pair<int32_t, std::string>> table_;
  std::vector<CommunityRequest> requests_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace vx::test
