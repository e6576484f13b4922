// Fake services for the document object's tests (tests only): the HTTP
// server of platform/http on 127.0.0.1 with an ephemeral port that records
// every request (method, path, the parameters decoded as the family's
// services decode them, content type, body) and answers through a function
// the test gives. kesp_daemon_answers() answers as a KESP daemon answers
// the blob and document uploads; register_service() enters a service's
// URL and token at cluster node 0, instance 0 of the service registry;
// dreva_answer_xml() and dreva_instance_xml() are a Dreva service's answers.
// The records are behind a mutex: read them from the test thread while the
// server runs. Including it makes the process-wide class factory for the
// test program (config/class_factory_environment_test_util.h).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "config/class_factory_environment_test_util.h"
#include "config/vx_config_manager.h"
#include "config/vx_net.h"
#include "foundation/vx_md5.h"
#include "platform/http/http_server.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"
#include "runtime/vx_velmo.h"

namespace vx::test {

struct FakeServiceRequest {
  std::string method;
  std::string path;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::u16string, std::u16string>> params;  // decoded, "ENCODING" left out

  // The value of the first parameter of that name (as decoded, upper-case
  // names); "-" when there is none.
  std::string param(const std::u16string& name) const {
    for (const auto& [key, value] : params)
      if (key == name) return utf16_to_utf8(value);
    return "-";
  }
  std::vector<std::u16string> names() const {
    std::vector<std::u16string> out;
    for (const auto& p : params) out.push_back(p.first);
    return out;
  }
};

struct FakeServiceAnswer {
  int32_t code = 200;
  std::string body;
  std::vector<std::string> headers;  // complete lines "Name: value"
};

using FakeServiceHandler = std::function<FakeServiceAnswer(const FakeServiceRequest&)>;

class FakeService {
 public:
  FakeService() {
    HttpServerSettings settings;
    settings.bindings.push_back({"127.0.0.1", Id_IPv4});
    server_ = std::make_unique<HttpServer>(std::move(settings));
    server_->set_handler([this](const HttpServerRequest& request, HttpServerResponse& response) {
      FakeServiceRequest received{request.method, request.raw_path, request.content_type, request.body, {}};
      try {
        TvxEncoding encoding{};
        for (const TvxUrlParam& p : TvxNet::ParseUrlParams(request.query, encoding))
          if (p.Param != u"ENCODING") received.params.push_back({p.Param, p.Value});
      } catch (const std::exception&) {
        received.params.push_back({u"UNDECODED", utf8_to_utf16(request.query)});
      }
      FakeServiceHandler handler;
      {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(received);
        handler = handler_;
      }
      const FakeServiceAnswer answer = handler ? handler(received) : FakeServiceAnswer();
      response.code = answer.code;
      response.reason = "Answer";
      response.custom_headers = answer.headers;
      response.body = answer.body;
    });
    EXPECT_TRUE(server_->start()) << "fake service: bind";
  }
  ~FakeService() { server_->stop(); }
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "http://127.0.0.1:<port>/".
  std::u16string url() const {
    return utf8_to_utf16("http://127.0.0.1:" + std::to_string(server_->bound_port()) + "/");
  }
  void answer_with(FakeServiceHandler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    handler_ = std::move(handler);
  }
  std::vector<FakeServiceRequest> requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

 private:
  std::mutex lock_;
  FakeServiceHandler handler_;
  std::vector<FakeServiceRequest> requests_;
  std::unique_ptr<HttpServer> server_;
};

// A KESP daemon's answers: "/vxblobupload" 201 with the MD5 of the body as
// BlobHash and "BLOB<n>" as BlobId, "/vxdocupload" 201 with DocumentId.
inline FakeServiceHandler kesp_daemon_answers(std::string document_id) {
  auto blobs = std::make_shared<std::atomic<int>>(0);  // requests may come on several threads
  return [document_id, blobs](const FakeServiceRequest& request) {
    FakeServiceAnswer answer{201, "", {}};
    if (request.path == "/vxblobupload") {
      answer.headers.push_back("BlobHash: " + TvxMD5::GetMD5FromString(request.body));
      answer.headers.push_back("BlobId: BLOB" + std::to_string(++*blobs));
    } else {
      answer.headers.push_back("DocumentId: " + document_id);
    }
    return answer;
  };
}

// The service entry `entry` of the program `program` ("vxkespsrv",
// "vxdrevasrv") with URL and token at cluster node 0, instance 0.
inline void register_service(TvxConfigManager& store, const std::u16string& entry, const std::u16string& program,
                             const std::u16string& url, const std::u16string& token) {
  const std::u16string services = u"/velmo/Software/velmo mosrel daemon/Services/";
  ASSERT_TRUE(store.SetConfigValue(services + entry, u"ServicePath", Variant(u"/opt/velmo/sys/" + program)));
  const std::u16string instance = TvxVelmo::GetV4ClusterNodeServicePath(entry, 0, 0);
  ASSERT_TRUE(store.SetConfigValue(instance, u"InstanceUrl", Variant(url)));
  ASSERT_TRUE(store.SetConfigValue(instance, u"InstanceToken", Variant(token)));
}

// A Dreva service's answer to "vxprocessdocument" with these results.
inline std::string dreva_answer_xml(const std::string& results) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxDreva><Results>" + results + "</Results></vxDreva>";
}

// The config string a Dreva service answers "vxgetprocessinstance" with;
// without InstanceUrl when url is empty.
inline std::string dreva_instance_xml(const std::u16string& url) {
  TvxConfigTools config;
  if (!url.empty()) config.AddConfigParam(u"InstanceUrl", Variant(url), false, true);
  config.AddConfigParam(u"Other", Variant(u"x"), false, true);
  return config.BuiltConfigString(u"vxProcessInstance", false, false, false);
}

}  // namespace vx::test
