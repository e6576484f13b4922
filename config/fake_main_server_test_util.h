// A fake of the family's main server on 127.0.0.1 for the tests (tests
// only), on the system's HTTP server: it answers the XML mail PUT with 201
// (or the status it is told), the change-event registration
// "vxRegisterToChangeEvent" with 200 (or the status it is told), and the
// remote query commands "vxcreatesession", "vxremotequery" (GET: the result
// XML it is given; PUT: a Result and Message it is given) and
// "vxclosesession", each answer enciphered under the request's secutoken.
// It records every request with its decoded parameters and (deciphered)
// body so tests can check methods, paths, parameters and bodies.
// Records are read behind a mutex; the server runs its handler on its own
// connection threads.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "config/vx_net.h"
#include "platform/http/http_server.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"
#include "runtime/vx_cipher.h"

namespace vx::test {

class FakeMainServer {
 public:
  FakeMainServer() : server_(HttpServerSettings{}) {
    server_.settings().bindings = {HttpBinding{"127.0.0.1", Id_IPv4}};
    server_.set_handler([this](const HttpServerRequest& request, HttpServerResponse& response) {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(request);
      if (request.method == "PUT" && request.document == "/mail") {
        set_status(response, mail_status_);
      } else if (request.document == "/vxRegisterToChangeEvent") {
        set_status(response, register_status_);
      } else if (request.document == "/vxcreatesession" || request.document == "/vxremotequery" ||
                 request.document == "/vxclosesession") {
        remote_query(request, response);
      } else {
        set_status(response, 404);
      }
    });
    const Status started = server_.start();
    EXPECT_TRUE(started.ok()) << started.ToString();
  }

  std::u16string root_url() const {
    const std::string url = "http://127.0.0.1:" + std::to_string(server_.bound_port());
    return std::u16string(url.begin(), url.end());
  }
  std::u16string mail_url() const { return root_url() + u"/mail"; }

  void set_mail_status(int code) {
    std::lock_guard<std::mutex> guard(lock_);
    mail_status_ = code;
  }
  void set_register_status(int code) {
    std::lock_guard<std::mutex> guard(lock_);
    register_status_ = code;
  }
  std::vector<HttpServerRequest> requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

  // --- Remote query ---
  struct Call {
    std::string command;  // "vxremotequery" ...
    std::string method;
    TvxUrlParams params;
    std::string body;  // deciphered when it came enciphered
    std::u16string param(const std::u16string& name) const {
      return TvxNet::GetUrlParamValue(name, params, u"-", false);
    }
  };
  struct QueryScript {
    int login_status = 200;
    int32_t session_timeout = 1800;
    int broken_answers = 0;           // first queries answered 200 with a text that is no XML
    std::vector<int> query_statuses;  // taken one by one after those; 200 when used up
    std::string result_xml = "<r><Fields/><Rows/></r>";
    bool put_result = true;
    std::string put_message;
  };
  void set_script(const QueryScript& script) {
    std::lock_guard<std::mutex> guard(lock_);
    script_ = script;
  }
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  std::vector<Call> calls(const std::string& command) {
    std::vector<Call> result;
    for (const Call& call : calls())
      if (call.command == command) result.push_back(call);
    return result;
  }

 private:
  static std::string config_string(const std::vector<std::pair<std::u16string, Variant>>& params) {
    TvxConfigTools tools;
    for (const auto& [name, value] : params) tools.AddConfigParam(name, value, false, false);
    return tools.BuiltConfigString(u"vxAnswer", false, false, false);
  }

  // Called under lock_.
  void remote_query(const HttpServerRequest& request, HttpServerResponse& response) {
    Call call;
    call.command = request.document.substr(1);
    call.method = request.method;
    TvxEncoding encoding = vxENC_None;
    call.params = TvxNet::ParseUrlParams(request.query, encoding);
    const std::string token = vx::utf16_to_utf8(call.param(u"secutoken"));
    call.body = request.body.rfind("<?xml", 0) == 0 || request.body.empty()
                    ? request.body
                    : TvxCipher::DecodeString(request.body, token);
    calls_.push_back(call);
    int status = 200;
    std::string answer;
    if (call.command == "vxcreatesession") {
      status = script_.login_status;
      answer = config_string({{u"SessionId", Variant(u"S" + vx::utf8_to_utf16(std::to_string(++sessions_)))},
                              {u"SessionTimeout", Variant(script_.session_timeout)}});
    } else if (call.command == "vxremotequery" && call.method == "GET") {
      answer = script_.result_xml;
      if (script_.broken_answers > 0) {
        --script_.broken_answers;
        answer = "no xml";
      } else if (!script_.query_statuses.empty()) {
        status = script_.query_statuses.front();
        script_.query_statuses.erase(script_.query_statuses.begin());
      }
    } else if (call.command == "vxremotequery") {
      answer = config_string(
          {{u"Result", Variant(script_.put_result)}, {u"Message", Variant(vx::utf8_to_utf16(script_.put_message))}});
    }
    set_status(response, status);
    response.body = TvxCipher::EncodeString(answer, token);
  }

  static void set_status(HttpServerResponse& response, int code) {
    response.code = code;
    response.reason = code == 200 ? "OK" : code == 201 ? "Created" : code == 404 ? "Not Found" : "Failed";
  }

  HttpServer server_;
  std::mutex lock_;
  int mail_status_ = 201;
  int register_status_ = 200;
  std::vector<HttpServerRequest> requests_;
  QueryScript script_;
  std::vector<Call> calls_;
  int sessions_ = 0;
};

}  // namespace vx::test
