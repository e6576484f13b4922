// The PUT commands of a running primary over real HTTP: the blob upload
// into the temp folder, the document upload (plain, zipped, with a blob
// reference, with "QueueState") into the queue table, the refusals (other
// methods, unknown commands, uploads disabled, the trusted-address list,
// the token asked of an outside peer for direct processing), the header
// lines of a failure, and the admission gate of direct processing. The
// queue and processing threads stand still, so uploaded documents stay in
// the table and QueueTrigger stays as the upload left it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "daemon/daemon_context_test_util.h"
#include "daemon/direct_admission.h"
#include "daemon/http_put_test_util.h"
#include "foundation/vx_files.h"
#include "platform/datetime/clock.h"
#include "platform/http/loopback_test_util.h"
#include "platform/xml/xml_document.h"
#include "queue/document_limits.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"
#include "queue/vx_queue_tools.h"
#include "testing/file_test_util.h"
#include "testing/peak_memory_test_util.h"

namespace {

using namespace std::chrono_literals;
using vx::test::eventually;
using vx::test::header_value;
using vx::test::http_get;
using vx::test::http_send;
using vx::test::HttpGetAnswer;
namespace fs = std::filesystem;

using vx::test::kUntrusted;

constexpr char kHashOfAbc[] = "900150983CD24FB0D6963F7D28E17F72";

// The peak resident size of this process (VmHWM) in KiB; 0 when unknown.
long long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}

// A TCP connection to 127.0.0.1:port from the local address `from`; -1
// when it fails.
int connect_from(const char* from, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local {};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in remote {};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool is_hex_id(const std::string& id) {
  return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char ch) { return std::isxdigit(ch) != 0; });
}

class HttpCommandOtherTest : public vx::test::DaemonContextTest {
 protected:
  // A primary whose queue and processing threads do nothing.
  std::unique_ptr<vx::test::RunningDaemon> start_quiet_daemon() {
    options_ = daemon_options(0);
    std::unique_ptr<vx::test::RunningDaemon> daemon = make_daemon(options_);
    daemon->context().TestCycleBodies.Queue = [] {};
    daemon->context().TestCycleBodies.Process = [] {};
    EXPECT_TRUE(daemon->start()) << "the daemon did not come up";
    url_ = daemon->base_url();
    return daemon;
  }
  // Sets a Basics value and has the daemon load it (/VXREFRESH).
  void refresh_with(vx::test::RunningDaemon& daemon, const std::u16string& name, const Variant& value) {
    set_basics_value(name, value);
    ASSERT_EQ(http_get(url_ + "/VXREFRESH?Application=tester").code, 200);
    ASSERT_TRUE(eventually([&] { return !daemon.context().RefreshRequested; }, 10s));
  }
  // The instance's temp folder (below the installation's, "-000~~~").
  std::string temp_path() const {
    for (const auto& entry : fs::directory_iterator(root_ + "sys/temp/")) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 7 && name.substr(name.size() - 7) == "-000~~~") return entry.path().string() + "/";
    }
    ADD_FAILURE() << "no instance temp folder";
    return root_ + "sys/temp/";
  }
  std::vector<std::string> temp_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A one-step script scheme named like its script.
  void put_scheme(const std::u16string& name, const std::u16string& script) {
    set_store_value(u"/velmo/Scripts/" + name, u"Script", Variant(script));
    set_store_value(u"/velmo/Schemes/Scripting/" + name, u"Steps", Variant(u"main"));
    set_store_value(u"/velmo/Schemes/Scripting/" + name + u"/main", u"ScriptName", Variant(name));
  }
  // The document XML of a record with this id and state, one field and the
  // blobs given.
  static std::string document_xml(const std::string& id, TvxQueueState state, const std::vector<TvxBlob>& blobs = {}) {
    TDocumentQueueRecord record;
    InitQueueRecord(record);
    record.Id = id;
    record.State = state;
    record.Project = u"uploads";
    AddQueueRecordMetaField(record, u"Invoice", u"RE-4711", 100, true);
    record.Blobs = blobs;
    TvxQueueTools tools;
    std::string xml;
    EXPECT_TRUE(tools.CreateDocumentXML(record, xml, true)) << vx::utf16_to_utf8(tools.Message);
    return xml;
  }
  // The stored document with its blob data; fails the test when missing.
  static TDocumentQueueRecord stored(const std::string& id) {
    TvxQueueManager manager;
    TDocumentQueueRecord record;
    EXPECT_TRUE(manager.GetQueueRecord(record, id, -1, true)) << id << ": " << vx::utf16_to_utf8(manager.Message);
    return record;
  }
  // The first logged text that begins with prefix; empty when none.
  static std::string logged_starting(const vx::test::RunningDaemon& daemon, const std::string& prefix) {
    for (const std::string& text : daemon.texts())
      if (text.rfind(prefix, 0) == 0) return text;
    return std::string();
  }

  TDaemonOptions options_;
  std::string url_;
};

TEST_F(HttpCommandOtherTest, BlobUploadWritesTheBodyToAPrivateFileInTheTempFolder) {
  auto daemon = start_quiet_daemon();
  const std::string url = url_ + "/VXBLOBUPLOAD";

  const HttpGetAnswer answer = http_send(url + "?Extension=.txt", "PUT", "abc", "text/plain");
  ASSERT_EQ(answer.code, 201) << answer.error;
  EXPECT_EQ(answer.body, "done");
  EXPECT_EQ(answer.content_type, "text/plain; charset=UTF-8");
  const std::string id = header_value(answer, "BlobId");
  EXPECT_TRUE(is_hex_id(id)) << id;
  EXPECT_EQ(header_value(answer, "BlobHash"), kHashOfAbc);
  const std::string file = temp_path() + id + ".txt";
  EXPECT_EQ(vx::test::read_file(file), "abc");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_TRUE(daemon->wait_for("blob stored to " + file, 1, 5s));
  EXPECT_TRUE(daemon->wait_for(std::string("blob hash is ") + kHashOfAbc, 1, 5s));

  // Without "Extension" the content type names it (its parameters aside);
  // a type without a registered extension gives a name without one.
  struct TypeCase {
    const char* content_type;
    const char* ending;
  };
  for (const TypeCase& c : {TypeCase{"application/pdf", ".pdf"}, TypeCase{"Application/PDF; charset=binary", ".pdf"},
                            TypeCase{"application/x-unknown", ""}}) {
    const HttpGetAnswer typed = http_send(url, "PUT", "%PDF-1.4", c.content_type);
    ASSERT_EQ(typed.code, 201) << c.content_type << " " << typed.error;
    const std::string typed_id = header_value(typed, "BlobId");
    EXPECT_EQ(vx::test::read_file(temp_path() + typed_id + c.ending), "%PDF-1.4") << c.content_type;
  }

  // The extension names a file in the temp folder: anything but a plain
  // one is refused and writes nothing.
  const std::vector<std::string> before = temp_files();
  for (const char* extension : {"/../x", "..", ".", ".a/b", "txt", ".tar.gz", ".12345678901234567", ".t%0D%0Ax"}) {
    const HttpGetAnswer refused = http_send(url + "?Extension=" + extension, "PUT", "abc", "text/plain");
    EXPECT_EQ(refused.code, 500) << extension;
    EXPECT_TRUE(refused.body.empty()) << extension;
    // The line break of the last one goes out as blanks.
    const std::string decoded = std::string(extension) == ".t%0D%0Ax" ? std::string(".t  x") : std::string(extension);
    EXPECT_EQ(header_value(refused, "Error-Message"), "invalid extension (" + decoded + ")") << extension;
  }
  EXPECT_EQ(temp_files(), before);
  EXPECT_TRUE(daemon->wait_for("internal server error (invalid extension (/../x))", 1, 5s));
  TvxLogRecord error;
  ASSERT_TRUE(daemon->find("internal server error (invalid extension (/../x))", error));
  EXPECT_EQ(error.LogInfoType, vxLog_Error);
  EXPECT_EQ(error.Address, u"127.0.0.1");
}

TEST_F(HttpCommandOtherTest, DocumentUploadsBecomeQueueRecords) {
  auto daemon = start_quiet_daemon();
  TDaemonContext& context = daemon->context();
  const std::string url = url_ + "/VXDOCUPLOAD";

  // A blob uploaded first and referenced by its id moves into the blob store.
  const HttpGetAnswer blob =
      http_send(url_ + "/VXBLOBUPLOAD?Extension=.pdf", "PUT", "%PDF-1.4 scan", "application/pdf");
  ASSERT_EQ(blob.code, 201) << blob.error;
  const std::string blob_file = temp_path() + header_value(blob, "BlobId") + ".pdf";
  TvxBlob reference;
  reference.BlobName = u"scan.pdf";
  reference.MimeType = u"application/pdf";
  reference.Extension = u".pdf";
  reference.BlobRefId = header_value(blob, "BlobId");
  const std::string plain_id = "11111111111111111111111111111111";
  context.QueueTrigger = false;
  const HttpGetAnswer plain = http_send(url, "PUT", document_xml(plain_id, vxQS_Idle, {reference}), "text/xml");
  ASSERT_EQ(plain.code, 201) << plain.error << " " << header_value(plain, "Error-Message");
  EXPECT_EQ(plain.body, "done");
  EXPECT_EQ(header_value(plain, "DocumentId"), plain_id);
  EXPECT_TRUE(context.QueueTrigger) << "the upload did not trigger the queue thread";
  EXPECT_EQ(context.HttpUploads.load(), 1);
  const TDocumentQueueRecord first = stored(plain_id);
  EXPECT_EQ(first.State, vxQS_Idle);
  ASSERT_EQ(first.MetaData.size(), 1u);
  EXPECT_EQ(first.MetaData[0].Value, u"RE-4711");
  ASSERT_EQ(first.Blobs.size(), 1u);
  const std::string stored_file = vx::utf16_to_utf8(first.Blobs[0].BlobLink);
  EXPECT_EQ(stored_file.rfind(temp_path(), 0), std::string::npos) << stored_file;
  EXPECT_EQ(vx::test::read_file(stored_file), "%PDF-1.4 scan") << stored_file;
  EXPECT_FALSE(fs::exists(blob_file)) << "the uploaded blob was not moved";
  ASSERT_TRUE(eventually([&] { return !logged_starting(*daemon, "document successfully uploaded (").empty(); }, 5s));
  const std::string success = logged_starting(*daemon, "document successfully uploaded (");
  EXPECT_EQ(success.substr(success.size() - 3), "ms)") << success;

  // The same document zipped, sent with a zip content type.
  const std::string zip_id = "22222222222222222222222222222222";
  const std::string xml_file = base_ + "/upload.xml", zip_file = base_ + "/upload.zip";
  ASSERT_TRUE(vx::test::write_file(xml_file, document_xml(zip_id, vxQS_Idle)));
  ASSERT_TRUE(TvxFiles::AddFileToZip(vx::utf8_to_utf16(xml_file), vx::utf8_to_utf16(zip_file), ""));
  const HttpGetAnswer zipped = http_send(url, "PUT", vx::test::read_file(zip_file), "application/x-zip-compressed");
  ASSERT_EQ(zipped.code, 201) << zipped.error << " " << header_value(zipped, "Error-Message");
  EXPECT_EQ(header_value(zipped, "DocumentId"), zip_id);
  const TDocumentQueueRecord second = stored(zip_id);
  EXPECT_EQ(second.State, first.State);
  EXPECT_EQ(second.Project, first.Project);
  ASSERT_EQ(second.MetaData.size(), 1u);
  EXPECT_EQ(second.MetaData[0].Value, first.MetaData[0].Value);
  // An archive without a readable entry fails; neither temporary file stays.
  const HttpGetAnswer broken = http_send(url, "PUT", "PK no archive", "application/zip");
  EXPECT_EQ(broken.code, 500);
  EXPECT_EQ(header_value(broken, "Error-Message"), "unzip operation failed!");
  for (const std::string& name : temp_files()) EXPECT_NE(name.rfind("vxdoc-", 0), 0u) << name;

  // "QueueState" names the state (any case, blanks around it); a text that
  // names none keeps the state of the XML.
  struct StateCase {
    const char* parameter;
    TvxQueueState expected;
  };
  const StateCase states[] = {{"onhold", vxQS_OnHold}, {"%20OnHold%20", vxQS_OnHold}, {"nonsense", vxQS_Warning}};
  int number = 3;
  for (const StateCase& c : states) {
    const std::string id = std::string(32, static_cast<char>('0' + number++));
    const HttpGetAnswer answer =
        http_send(url + "?QueueState=" + c.parameter, "PUT", document_xml(id, vxQS_Warning), "text/xml");
    ASSERT_EQ(answer.code, 201) << c.parameter << " " << header_value(answer, "Error-Message");
    EXPECT_EQ(stored(id).State, c.expected) << c.parameter;
  }

  // A body that is no document XML.
  const HttpGetAnswer junk = http_send(url, "PUT", "no document", "text/xml");
  EXPECT_EQ(junk.code, 500);
  EXPECT_EQ(header_value(junk, "Error-Message")
                .rfind("document upload exception (exception during xml queue upload (error loading document xml (", 0),
            0u)
      << header_value(junk, "Error-Message");
  EXPECT_EQ(context.HttpUploads.load(), 5);
}

// The family's own client (TvxQueueTools::UploadDocumentXML: the blobs
// with their extension in the mega-encoded parameters, each answer's
// BlobHash checked, then the document) against the daemon.
TEST_F(HttpCommandOtherTest, TheQueueToolsClientUploadsADocumentWithItsBlobs) {
  auto daemon = start_quiet_daemon();
  ASSERT_TRUE(vx::test::write_file(base_ + "/page.tif", "II* page"));
  TDocumentQueueRecord record;
  InitQueueRecord(record);
  record.Id = "44444444444444444444444444444444";
  AddQueueRecordMetaField(record, u"Invoice", u"RE-9", 100, true);
  TvxBlob data;
  data.BlobName = u"scan.pdf";
  data.MimeType = u"application/pdf";
  data.Extension = u".pdf";
  data.BlobData = "%PDF-1.4 in memory";
  TvxBlob file;
  file.BlobName = u"page.tif";
  file.MimeType = u"image/tiff";
  file.Extension = u".tif";
  file.BlobLink = vx::utf8_to_utf16(base_ + "/page.tif");
  record.Blobs = {data, file};
  TvxQueueTools client;
  std::string id;
  ASSERT_TRUE(client.UploadDocumentXML(record, vx::utf8_to_utf16(url_ + "/"), false, id, "session"))
      << vx::utf16_to_utf8(client.Message);
  EXPECT_EQ(id, record.Id.str());
  const TDocumentQueueRecord uploaded = stored(id);
  ASSERT_EQ(uploaded.Blobs.size(), 2u);
  EXPECT_EQ(vx::test::read_file(vx::utf16_to_utf8(uploaded.Blobs[0].BlobLink)), "%PDF-1.4 in memory");
  EXPECT_EQ(vx::test::read_file(vx::utf16_to_utf8(uploaded.Blobs[1].BlobLink)), "II* page");
  EXPECT_EQ(uploaded.Blobs[1].Extension, u".tif");
  EXPECT_TRUE(fs::exists(base_ + "/page.tif")) << "the client's own file is the client's";
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(HttpCommandOtherTest, MethodsSwitchesAndPeers) {
  set_basics_value(u"AcceptExternalRequests", Variant(true));
  set_basics_value(u"UseTrustedIpList", Variant(false));
  put_scheme(u"Quick", u"vxDocument.AllowProcessing := True;");
  auto daemon = start_quiet_daemon();
  TDaemonContext& context = daemon->context();
  const std::string token = *options_.InstanceToken;
  EXPECT_TRUE(daemon->wait_for("uploads are open to every address", 1, 5s));

  // The request line with its secrets masked.
  ASSERT_EQ(
      http_send(url_ + "/VXBLOBUPLOAD?Extension=.txt&AuthCode=" + token + "&password=pw", "PUT", "x", "text/plain")
          .code,
      201);
  EXPECT_TRUE(daemon->wait_for("(PUT) /VXBLOBUPLOAD?Extension=.txt&AuthCode=***&password=***", 1, 5s));

  // Other methods and commands fail with their text in "Error-Message";
  // a line break in that text cannot start a header line of its own.
  struct Failure {
    const char* method;
    const char* path;
    const char* message;
  };
  for (const Failure& f :
       {Failure{"DELETE", "/VXDOCUPLOAD", "unsupported http command (DELETE)"},
        Failure{"PUT", "/VXOTHER", "command not supported by this service (/VXOTHER)"},
        Failure{"PUT", "/VX%0D%0AX-Injected:%201", "command not supported by this service (/VX  X-Injected: 1)"}}) {
    const HttpGetAnswer answer = http_send(url_ + f.path, f.method, "x", "text/plain");
    EXPECT_EQ(answer.code, 500) << f.path;
    EXPECT_EQ(header_value(answer, "Error-Message"), f.message) << f.path;
    EXPECT_EQ(header_value(answer, "X-Injected"), "") << f.path;
    EXPECT_TRUE(answer.body.empty()) << f.path;
  }
  EXPECT_TRUE(daemon->wait_for("internal server error (unsupported http command (DELETE))", 1, 5s));

  // With the trusted list off an outside peer may upload, but direct
  // processing runs stored scripts: it needs this instance's token.
  const std::string document = document_xml("33333333333333333333333333333333", vxQS_Idle);
  const std::string process = url_ + "/VXPROCESSDOCUMENT?ScriptScheme=Quick";
  EXPECT_EQ(http_send(url_ + "/VXBLOBUPLOAD?Extension=.txt", "PUT", "x", "text/plain", kUntrusted).code, 201);
  EXPECT_EQ(http_send(process, "PUT", document, "text/xml", kUntrusted).code, 401);
  EXPECT_EQ(http_send(process + "&AuthCode=wrong", "PUT", document, "text/xml", kUntrusted).code, 401);
  EXPECT_TRUE(daemon->wait_for("unauthorized request", 2, 5s));
  const HttpGetAnswer processed = http_send(process + "&AuthCode=" + token, "PUT", document, "text/xml", kUntrusted);
  EXPECT_EQ(processed.code, 200) << header_value(processed, "Error-Message");
  EXPECT_TRUE(processed.body.empty());
  EXPECT_EQ(http_send(process, "PUT", document, "text/xml").code, 200);
  // A body that is no document XML fails with the reader's message; the
  // admission count is given back.
  const HttpGetAnswer junk = http_send(process, "PUT", "no document", "text/xml");
  EXPECT_EQ(junk.code, 500);
  EXPECT_EQ(header_value(junk, "Error-Message").rfind("error loading document xml (", 0), 0u)
      << header_value(junk, "Error-Message");
  EXPECT_EQ(context.RunningDirectRequests.load(), 0);

  // With the trusted list on, only the address counts for the uploads.
  refresh_with(*daemon, u"UseTrustedIpList", Variant(true));
  EXPECT_EQ(
      http_send(url_ + "/VXBLOBUPLOAD?Extension=.txt&AuthCode=" + token, "PUT", "x", "text/plain", kUntrusted).code,
      401);
  EXPECT_TRUE(daemon->wait_for("unauthorized request", 3, 5s));
  EXPECT_EQ(http_send(url_ + "/VXBLOBUPLOAD?Extension=.txt", "PUT", "x", "text/plain").code, 201);
  // With external requests off the source test refuses first.
  refresh_with(*daemon, u"AcceptExternalRequests", Variant(false));
  EXPECT_EQ(http_send(url_ + "/VXBLOBUPLOAD?Extension=.txt", "PUT", "x", "text/plain", kUntrusted).code, 401);
  EXPECT_TRUE(daemon->wait_for("source is not trustworthy - request denied", 1, 5s));
  // Uploads disabled: 401 for every method but GET, HEAD and POST.
  refresh_with(*daemon, u"UploadEnabled", Variant(false));
  for (const char* method : {"PUT", "DELETE"}) {
    const HttpGetAnswer answer = http_send(url_ + "/VXBLOBUPLOAD?Extension=.txt", method, "x", "text/plain");
    EXPECT_EQ(answer.code, 401) << method;
    EXPECT_EQ(header_value(answer, "Error-Message"), "") << method;
  }
  EXPECT_TRUE(daemon->wait_for("upload is disabled on this service", 2, 5s));
}

// The parameters of an upload take the parse's place among its tests: the
// source test and the upload switch answer first, then a request line past
// the cap (here 50) is answered 414 on its header, before the body is
// read, and a form body that takes the list past it 413; nothing is
// written.
TEST_F(HttpCommandOtherTest, UploadParametersPastTheCapAreRefusedAfterTheSourceAndUploadTests) {
  set_store_value(u"/velmo/Software/Basics/HTTP", u"MaxRequestParameters", Variant(int32_t {50}));
  auto daemon = start_quiet_daemon();
  std::string many = "Extension=.txt";
  for (int i = 1; i < 50; ++i) many += "&a";
  const std::string blob = url_ + "/VXBLOBUPLOAD?";
  const std::string form = "application/x-www-form-urlencoded";

  const HttpGetAnswer at_cap = http_send(blob + many, "PUT", "abc", "text/plain");
  EXPECT_EQ(at_cap.code, 201) << header_value(at_cap, "Error-Message");
  const std::vector<std::string> before = temp_files();
  struct Case {
    const char* what;
    const char* method;
    std::string url, body, type;
    const char* peer;
    long code;
  };
  const Case cases[] = {
      {"the source test first", "PUT", blob + many + "&a", "abc", "text/plain", kUntrusted, 401},
      {"the request line past the cap", "PUT", blob + many + "&a", "abc", "text/plain", "", 414},
      // The parse comes before the method test.
      {"another method past the cap", "DELETE", blob + many + "&a", "abc", "text/plain", "", 414},
      {"a form body past the cap", "PUT", blob + "Extension=.txt", "a&" + many, form, "", 413},
  };
  for (const Case& c : cases) {
    const HttpGetAnswer answer = http_send(c.url, c.method, c.body, c.type, c.peer);
    EXPECT_EQ(answer.code, c.code) << c.what << " " << answer.error;
    EXPECT_TRUE(answer.body.empty()) << c.what;
  }
  // A large body behind a request line past the cap is not read, whatever
  // the body (a form's parameters can only add to the count; a body of a
  // command that reads none is dropped): the answer comes on the header,
  // while the client still sends.
  const struct {
    const char* method;
    const char* document;
    const char* type;
  } heads[] = {
      {"PUT", "/VXBLOBUPLOAD", "text/plain"},
      {"PUT", "/VXBLOBUPLOAD", "application/x-www-form-urlencoded"},
      {"POST", "/VXGETSTATUSXML", "application/x-www-form-urlencoded"},
      {"POST", "/VXGETSTATUSXML", "text/plain"},
      {"GET", "/VXGETSTATUSXML", "text/plain"},
  };
  for (const auto& head : heads) {
    const int fd = connect_from("127.0.0.1", daemon->port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(vx::test::write_fully(fd, std::string(head.method) + " " + head.document + "?" + many +
                                              "&a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + head.type +
                                              "\r\nContent-Length: 1000000000\r\n\r\n"));
    EXPECT_EQ(vx::test::read_message(fd, 20000).substr(0, 12), "HTTP/1.1 414") << head.method << " " << head.type;
    ::close(fd);
  }
  EXPECT_EQ(temp_files(), before);
  EXPECT_TRUE(daemon->wait_for("too many request parameters - request refused", 8, 5s));

  // Uploads disabled: the switch answers before the parameters are looked
  // at, with a form body too.
  refresh_with(*daemon, u"UploadEnabled", Variant(false));
  EXPECT_EQ(http_send(blob + many + "&a", "PUT", "abc", "text/plain").code, 401);
  EXPECT_EQ(http_send(blob + many + "&a", "PUT", "a=1", form).code, 401);
  EXPECT_TRUE(daemon->wait_for("upload is disabled on this service", 2, 5s));
}

// A large body from a peer outside the trusted addresses is refused on its
// header: 401 comes while the client still sends, and none of the body is
// held in memory (a 768 MiB upload once raised the process's peak to twice
// the body before its 401). The peak resident size of the process (VmHWM)
// grows by far less than the body.
TEST_F(HttpCommandOtherTest, ALargeBodyFromAnUntrustedPeerIsRefusedBeforeItIsRead) {
  auto daemon = start_quiet_daemon();
  const long long peak_before = peak_resident_kib();
  ASSERT_GT(peak_before, 0);
  constexpr size_t kBlock = 1 << 20;
  constexpr size_t kBlocks = 256;
  const int fd = connect_from(kUntrusted, daemon->port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(vx::test::write_fully(fd,
                                    "PUT /VXBLOBUPLOAD?Extension=.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: application/octet-stream\r\nContent-Length: " +
                                        std::to_string(kBlock * kBlocks) + "\r\n\r\n"));
  std::thread sender([fd] {
    const std::string block(kBlock, 'b');
    for (size_t i = 0; i < kBlocks && vx::test::write_fully(fd, block); ++i) {
    }
  });
  const std::string answer = vx::test::read_message(fd, 20000);
  sender.join();
  ::close(fd);
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 401") << answer;
  EXPECT_LT(peak_resident_kib() - peak_before, 64 * 1024);
  EXPECT_TRUE(daemon->wait_for("source is not trustworthy - request denied", 1, 5s));
  EXPECT_TRUE(temp_files().empty());
}

// Under AcceptExternalRequests a form PUT from an address outside the
// trusted list is read before its upload test answers (its parameters are
// in the body), but the bodies of such addresses together hold at most
// their share of "MaxBodyMemory" (48 of 64 MiB): with two of them taken
// and trickling, a third that would pass the share is answered 503, a
// trusted upload beside them gets its 201, and the first, once complete,
// gets the upload test's 401. A body no command reads (a POST that is no
// form) is dropped as it arrives: one larger than the budget is served.
TEST_F(HttpCommandOtherTest, UntrustedBodiesLeaveTrustedUploadsTheirRoom) {
  set_store_value(u"/velmo/Software/Basics/HTTP", u"MaxBodyMemory", Variant(int32_t {64}));
  set_basics_value(u"AcceptExternalRequests", Variant(true));
  auto daemon = start_quiet_daemon();
  const auto form_put = [&](const char* from, size_t length) {
    const int fd = connect_from(from, daemon->port());
    EXPECT_GE(fd, 0) << from;
    vx::test::write_fully(fd, "PUT /VXBLOBUPLOAD HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nExpect: 100-continue\r\n"
                              "Content-Length: " +
                                  std::to_string(length) + "\r\n\r\n");
    // "100 Continue" once the body has its share; the refusal otherwise.
    const std::string answer = vx::test::read_message(fd, 20000);
    vx::test::write_fully(fd, "Extension=.bin&a=");
    return std::make_pair(fd, answer);
  };
  constexpr size_t kFirst = 1 << 20;
  const auto [first, first_answer] = form_put(kUntrusted, kFirst);
  EXPECT_EQ(first_answer, "HTTP/1.1 100 Continue\r\n\r\n");
  const auto [second, second_answer] = form_put("127.0.0.3", size_t {40} << 20);
  EXPECT_EQ(second_answer, "HTTP/1.1 100 Continue\r\n\r\n");
  // Both are taken: the third finds the share spent.
  const auto [third, refused] = form_put("127.0.0.4", size_t {8} << 20);
  ::close(third);
  EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503") << refused;

  const HttpGetAnswer trusted =
      http_send(url_ + "/VXBLOBUPLOAD?Extension=.bin", "PUT", std::string(size_t {16} << 20, 't'), "");
  EXPECT_EQ(trusted.code, 201) << header_value(trusted, "Error-Message");
  ::close(second);
  // The second body's share comes back once the server sees the close; the
  // first needs room for its parameters beside its body.
  bool released = false;
  for (int i = 0; i < 200 && !released; ++i) {
    const auto [probe, probe_answer] = form_put("127.0.0.5", size_t {8} << 20);
    ::close(probe);
    released = probe_answer == "HTTP/1.1 100 Continue\r\n\r\n";
    if (!released) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(released);

  const std::string sent = "Extension=.bin&a=";
  ASSERT_TRUE(vx::test::write_fully(first, std::string(kFirst - sent.size(), 'u')));
  const std::string answer = vx::test::read_message(first, 20000);
  ::close(first);
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 401") << answer;
  EXPECT_TRUE(daemon->wait_for("unauthorized request", 1, 5s));

  const HttpGetAnswer page = http_send(url_ + "/", "POST", std::string(size_t {80} << 20, 'p'),
                                       "application/octet-stream", kUntrusted);
  EXPECT_EQ(page.code, 200) << page.error;
}

// A document XML whose "Blobs" holds `count` empty "B" elements.
std::string document_of_empty_blobs(const std::string& xml, size_t count) {
  std::string blobs;
  blobs.reserve(4 * count);
  for (size_t i = 0; i < count; ++i) blobs += "<B/>";
  const size_t start = xml.find("<Blobs");
  const size_t end = xml.find('>', start);
  if (start == std::string::npos || end == std::string::npos) return xml;
  if (xml[end - 1] == '/') return xml.substr(0, start) + "<Blobs>" + blobs + "</Blobs>" + xml.substr(end + 1);
  return xml.substr(0, end + 1) + blobs + xml.substr(end + 1);
}

size_t files_in(const std::string& folder) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

// Each blob of an uploaded document is a file (and a row), so their count
// is refused past its cap before the first file is written, with the
// failure answer, on both commands: 100,000 empty blobs in a body of
// 400 KB took 547 s and 86,576 files before. Below the cap a file per blob
// stays.
TEST_F(HttpCommandOtherTest, ADocumentOfBlobsPastTheCapIsRefusedBeforeAFileIsWritten) {
  auto daemon = start_quiet_daemon();
  // The queue manager's blob folder, where an upload's blob files go.
  const std::string blob_folder = vx::utf16_to_utf8(daemon->context().QueueManager->BlobPath);
  put_scheme(u"Nothing", u"vxDocument.AllowProcessing := True;");
  const std::string process = url_ + "/VXPROCESSDOCUMENT?ScriptScheme=Nothing";
  const size_t blob_files = files_in(blob_folder);
  const std::vector<std::string> before = temp_files();
  const std::string many = document_of_empty_blobs(document_xml("51515151515151515151515151515151", vxQS_Idle), 100000);
  for (const std::string& url : {url_ + "/VXDOCUPLOAD", process}) {
    const HttpGetAnswer refused = http_send(url, "PUT", many, "text/xml");
    EXPECT_EQ(refused.code, 500) << url;
    EXPECT_NE(header_value(refused, "Error-Message")
                  .find("a document of 100000 blobs, above the limit of 10000 blobs per document"),
              std::string::npos)
        << url << ": " << header_value(refused, "Error-Message");
  }
  EXPECT_EQ(files_in(blob_folder), blob_files);
  EXPECT_EQ(temp_files(), before);

  // At a cap set low: one past it refused, the cap itself a file per blob.
  vx::ProcessSetting<vx::DocumentLimits>::Scoped low(vx::document_limits_setting(), vx::DocumentLimits{5});
  const std::string six = document_of_empty_blobs(document_xml("52525252525252525252525252525252", vxQS_Idle), 6);
  EXPECT_EQ(http_send(url_ + "/VXDOCUPLOAD", "PUT", six, "text/xml").code, 500);
  EXPECT_EQ(http_send(process, "PUT", six, "text/xml").code, 500);
  EXPECT_EQ(files_in(blob_folder), blob_files);
  const std::string five = document_of_empty_blobs(document_xml("53535353535353535353535353535353", vxQS_Idle), 5);
  const HttpGetAnswer uploaded = http_send(url_ + "/VXDOCUPLOAD", "PUT", five, "text/xml");
  EXPECT_EQ(uploaded.code, 201) << header_value(uploaded, "Error-Message");
  EXPECT_EQ(files_in(blob_folder), blob_files + 5);
  const HttpGetAnswer processed = http_send(process, "PUT", five, "text/xml");
  EXPECT_EQ(processed.code, 200) << header_value(processed, "Error-Message");
  EXPECT_EQ(temp_files(), before);
}

// A zipped document is unzipped no further than the loader's size cap and
// one byte: one past it is refused with the loader's message, its bytes
// never held (a 522 KB zip of 512 MiB raised the peak by 511 MB). Within
// the cap, the unzipped bytes are taken from the request's budget before
// they are read: without room the upload is answered 503.
TEST_F(HttpCommandOtherTest, AZippedDocumentIsUnzippedWithinTheLoadersCapAndTheRequestsBudget) {
  set_store_value(u"/velmo/Software/Basics/HTTP", u"MaxBodyMemory", Variant(int32_t{4}));
  auto daemon = start_quiet_daemon();
  const std::string url = url_ + "/VXDOCUPLOAD";
  const auto zipped = [&](const std::string& id, size_t padding) {
    std::string xml = document_xml(id, vxQS_Idle);
    xml.insert(xml.rfind('<'), std::string(padding, ' '));
    const std::string xml_file = base_ + "/zipped.xml", zip_file = base_ + "/zipped.zip";
    fs::remove(zip_file);
    EXPECT_TRUE(vx::test::write_file(xml_file, xml));
    EXPECT_TRUE(TvxFiles::AddFileToZip(vx::utf8_to_utf16(xml_file), vx::utf8_to_utf16(zip_file), ""));
    return vx::test::read_file(zip_file);
  };
  vx::XmlLimits limits = vx::xml_limits();
  limits.max_bytes = 8 << 20;
  vx::ProcessSetting<vx::XmlLimits>::Scoped small_xml(vx::xml_limits_setting(), limits);

  const std::string large = zipped("61616161616161616161616161616161", size_t{96} << 20);
  ASSERT_LT(large.size(), 1u << 20);
  HttpGetAnswer refused;
  const int64_t growth =
      vx::test::peak_growth_bytes([&] { refused = http_send(url, "PUT", large, "application/zip"); });
  EXPECT_EQ(refused.code, 500);
  EXPECT_EQ(header_value(refused, "Error-Message"), "document larger than 8388608 bytes");
  ASSERT_GE(growth, 0) << "no peak reset";
  EXPECT_LT(growth, int64_t{48} << 20);
  for (const std::string& name : temp_files()) EXPECT_NE(name.rfind("vxdoc-", 0), 0u) << name;

  // 6 MiB unzipped: within the loader's cap, past the 4 MiB of bodies.
  const HttpGetAnswer no_room =
      http_send(url, "PUT", zipped("62626262626262626262626262626262", size_t{6} << 20), "application/zip");
  EXPECT_EQ(no_room.code, 503);
  EXPECT_TRUE(daemon->wait_for("no room for the unzipped document - request refused", 1, 5s));
  const HttpGetAnswer fits =
      http_send(url, "PUT", zipped("63636363636363636363636363636363", size_t{1} << 20), "application/zip");
  EXPECT_EQ(fits.code, 201) << header_value(fits, "Error-Message");
  for (const std::string& name : temp_files()) EXPECT_NE(name.rfind("vxdoc-", 0), 0u) << name;
}

// The system clock, with a record of the waits of 100 ms and more that go
// through the clock seam: which thread waited, how long it asked for and
// when the wait ended.
class WaitRecordingClock : public vx::Clock {
 public:
  struct Wait {
    std::thread::id thread;
    uint32_t msecs;
    std::chrono::steady_clock::time_point ended;
  };
  int64_t unix_msecs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  void sleep_msecs(uint32_t msecs) const override {
    std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
    if (msecs < 100) return;
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.push_back({std::this_thread::get_id(), msecs, std::chrono::steady_clock::now()});
  }
  std::vector<Wait> waits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<Wait> waits_;
};

// With MaxParallelTasks 2 a third request waits until one of the first two
// has finished and then starts within one wait of the gate. The gate's
// waits go through the clock seam: the thread that waited 100 ms at a time
// while two ran may wait at most the look it was in when the place came
// free and one more; a gate that waited a second, or looked only every
// tenth step, shows as 1,000 ms however busy the machine is. The scheme's
// script waits for a file the test writes. Runs of one scheme do not
// overlap (the scheme lock), so the second request is admitted but waits
// in its load while the first runs.
TEST_F(HttpCommandOtherTest, AThirdDirectRequestStartsWhenOneOfTwoHasFinished) {
  const std::string signals = base_ + "/signals/";
  fs::create_directories(signals);
  set_basics_value(u"MaxParallelTasks", Variant(2));
  const std::u16string folder = u"'" + vx::utf8_to_utf16(signals) + u"'";
  put_scheme(u"Wait", u"SaveStringToFile(" + folder +
                          u" + vxDocument.Id + '.started', 'x');\n"
                          u"while not FileExists(" +
                          folder + u" + vxDocument.Id + '.go') do Sleep(5);");
  auto clock = std::make_shared<WaitRecordingClock>();
  vx::ScopedClock scoped(clock);
  auto daemon = start_quiet_daemon();
  TDaemonContext& context = daemon->context();
  const std::string url = url_ + "/VXPROCESSDOCUMENT?ScriptScheme=Wait";
  auto send = [&](const std::string& id) {
    const std::string document = document_xml(id, vxQS_Idle);
    return std::async(std::launch::async, [url, document] { return http_send(url, "PUT", document, "text/xml"); });
  };
  const std::string a(32, 'A'), b(32, 'B'), c(32, 'C');

  auto first = send(a);
  ASSERT_TRUE(eventually([&] { return fs::exists(signals + a + ".started"); }, 60s));
  auto second = send(b);
  ASSERT_TRUE(eventually([&] { return context.RunningDirectRequests.load() == 2; }, 30s));
  const uint64_t requests = context.HttpRequests.load();
  auto third = send(c);
  ASSERT_TRUE(eventually([&] { return context.HttpRequests.load() > requests; }, 30s));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(context.RunningDirectRequests.load(), 2) << "a third request ran beside two";
  // The gate's thread: the one that waited in looks of 100 ms meanwhile.
  std::vector<std::thread::id> gate;
  for (const WaitRecordingClock::Wait& wait : clock->waits())
    if (wait.msecs == TDirectAdmission::kWaitMsecs && std::find(gate.begin(), gate.end(), wait.thread) == gate.end())
      gate.push_back(wait.thread);
  ASSERT_EQ(gate.size(), 1u) << "the third request did not wait in the gate's looks";

  // The first leaves; the count falls to 1 and is back at 2 once the third
  // is in (the second still waits for its signal).
  ASSERT_TRUE(vx::test::write_file(signals + a + ".go", "go"));
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> fell, back;
  int64_t highest = 0;
  const Clock::time_point limit = Clock::now() + 30s;
  while (Clock::now() < limit) {
    const int64_t running = context.RunningDirectRequests.load();
    highest = std::max(highest, running);
    if (running < 2 && !fell) fell = Clock::now();
    // Back at 2 after the fall: only the third can have come in. Unseen,
    // the fall lasted less than one look (the first has answered, so it
    // has left).
    if (running == 2 && (fell || first.wait_for(0s) == std::future_status::ready)) {
      back = Clock::now();
      break;
    }
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(back.has_value()) << "the third request was not admitted";
  if (fell) {
    int64_t waited = 0;
    for (const WaitRecordingClock::Wait& wait : clock->waits())
      if (wait.thread == gate.front() && wait.ended > *fell) waited += wait.msecs;
    EXPECT_LE(waited, 2 * int64_t(TDirectAdmission::kWaitMsecs))
        << "the gate waited " << waited << " ms after a place was free";
  }
  EXPECT_LE(highest, 2);

  ASSERT_TRUE(vx::test::write_file(signals + b + ".go", "go"));
  ASSERT_TRUE(vx::test::write_file(signals + c + ".go", "go"));
  for (auto* answer : {&first, &second, &third}) {
    const HttpGetAnswer done = answer->get();
    EXPECT_EQ(done.code, 200) << done.error << " " << header_value(done, "Error-Message");
  }
  EXPECT_TRUE(fs::exists(signals + c + ".started"));
  EXPECT_EQ(context.RunningDirectRequests.load(), 0);
}

}  // namespace
