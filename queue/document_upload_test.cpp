// The upload of a document to a KESP daemon, against a receiver on loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/class_factory_environment_test_util.h"
#include "config/vx_net.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_strings.h"
#include "platform/http/http_server.h"
#include "queue/queue_tools_test_util.h"
#include "runtime/key_ring_test_util.h"

namespace {

using vx::test::u8;

// Answers "/vxblobupload" with `blob_code`, the MD5 of the body as BlobHash
// (unless hash is off) and "BLOB<n>" as BlobId, "/vxdocupload" with 201 and
// DocumentId "DOC9"; Error-Message when `error` is set. Records what came.
class Receiver {
 public:
  // One request as it came in, copied out so that a test can look at it after the handler has
  // returned.
  struct Request {
    std::string method;
    std::string path;
    std::string content_type;
    std::string body;
    // Name and value pairs in the order of the query, with ENCODING left out; the tests compare
    // that order.
    std::vector<std::pair<std::u16string, std::u16string>> params;
  };

  Receiver() {
    vx::HttpServerSettings settings;
    // No port is given here; url() asks the started server which one it bound.
    settings.bindings.push_back({"127.0.0.1", Id_IPv4});
    server_ = std::make_unique<vx::HttpServer>(std::move(settings));
    // The handler works on this object, so the Receiver has to stay where it is while the server
    // runs. It holds lock_ for the whole answer, which keeps requests_ and blob_ids_ in step.
    server_->set_handler([this](const vx::HttpServerRequest& request, vx::HttpServerResponse& response) {
      std::lock_guard<std::mutex> guard(lock_);
      Request r{request.method, request.raw_path, request.content_type, request.body, {}};
      TvxEncoding encoding{};
      for (const TvxUrlParam& p : TvxNet::ParseUrlParams(request.query, encoding))
        if (p.Param != u"ENCODING") r.params.push_back({p.Param, p.Value});
      requests_.push_back(r);
      const bool blob = request.raw_path == "/vxblobupload";
      response.code = blob ? blob_code : 201;
      response.reason = "Answer";
      if (!error.empty()) response.custom_headers.push_back("Error-Message: " + error);
      if (blob) {
        // The hash is taken from the body as received, so it matches only if the sender hashes the
        // same bytes it puts on the wire.
        if (hash) response.custom_headers.push_back("BlobHash: " + TvxMD5::GetMD5FromString(request.body));
        // Counted up before use, so the first blob gets "BLOB1"; a blob answered with a failing
        // code uses up a number too.
        response.custom_headers.push_back("BlobId: BLOB" + std::to_string(++blob_ids_));
      } else {
        response.custom_headers.push_back("DocumentId: DOC9");
      }
    });
    EXPECT_TRUE(server_->start());
  }

  std::u16string url() const {
    const std::string text = "http://127.0.0.1:" + std::to_string(server_->bound_port());
    return std::u16string(text.begin(), text.end());
  }
  // Returns a copy made under the lock. A test has to call it again to see requests that came
  // later.
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }

  // The tests change these three between uploads; the next answer then follows the new values.
  int32_t blob_code = 201;
  bool hash = true;
  std::string error;

 private:
  std::unique_ptr<vx::HttpServer> server_;
  std::mutex lock_;
  std::vector<Request> requests_;
  int blob_ids_ = 0;
};

// The parameter names in their order, so that one comparison also shows missing and surplus
// parameters.
std::vector<std::u16string> names(const Receiver::Request& request) {
  std::vector<std::u16string> out;
  for (const auto& p : request.params) out.push_back(p.first);
  return out;
}

// The mega URL encoding takes its key from the key ring: a ring of the test.
class DocumentUpload : public QueueToolsTest {
 protected:
  // The base class goes first because base_ is used here. The ring must be written and VX_KEYRING
  // set before the reload, or the reload would not find it.
  void SetUp() override {
    QueueToolsTest::SetUp();
    const std::string ring = base_ + "/vxkeyring.json";
    ASSERT_TRUE(vx::test::write_file(ring, vx::test::test_key_ring_json(3)));
    chmod(ring.c_str(), 0600);
    setenv("VX_KEYRING", ring.c_str(), 1);
    vx::reload_key_ring();
  }
  // The variable is removed before the reload, so that the test's ring is not picked up again.
  void TearDown() override {
    unsetenv("VX_KEYRING");
    vx::reload_key_ring();
    QueueToolsTest::TearDown();
  }
};

TEST_F(DocumentUpload, DocumentWithoutBlobsSendsOnlyTheDocument) {
  Receiver receiver;
  TDocumentQueueRecord r = sample_record();
  r.Blobs.clear();
  std::string doc_id;
  std::vector<std::u16string> progress;
  tools_->HttpProgressCallBackProc = [&](double value, const std::u16string& info) {
    EXPECT_EQ(value, -1.0);
    progress.push_back(info);
  };
  ASSERT_TRUE(tools_->UploadDocumentXML(r, receiver.url(), false, doc_id, "S1")) << u8(tools_->Message);
  EXPECT_EQ(doc_id, "DOC9");
  EXPECT_EQ(progress, std::vector<std::u16string>{u"Index data"});
  const auto requests = receiver.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, "/vxdocupload");
  EXPECT_EQ(requests[0].content_type, "text/xml");
  EXPECT_EQ(names(requests[0]), std::vector<std::u16string>{u"BUILDTIME"});  // no repository: no session id
  TDocumentQueueRecord back;
  // A copy, since the reader takes its text by reference and clears it on failure.
  std::string body = requests[0].body;
  ASSERT_TRUE(tools_->LoadDocumentXMLFromText(back, body, false, false, false));
  EXPECT_EQ(back.Priority, 4);  // written with options

  // With a repository the session id and the repository come ahead of BUILDTIME. The URL ends in
  // "/" this time, which must not make the upload fail.
  r.Repository = u"R";
  ASSERT_TRUE(tools_->UploadDocumentXML(r, receiver.url() + u"/", false, doc_id, "S1"));
  const auto second = receiver.requests().back();
  EXPECT_EQ(names(second), (std::vector<std::u16string>{u"SESSIONID", u"REPOSITORY", u"BUILDTIME"}));
  EXPECT_EQ(second.params[0].second, u"S1");
  EXPECT_EQ(second.params[1].second, u"R");
}

TEST_F(DocumentUpload, BlobsGetTheReceiversIdsAndTheDocumentReferencesThem) {
  Receiver receiver;
  ASSERT_TRUE(vx::test::write_file(work_ + "page.tif", "file bytes"));
  TDocumentQueueRecord r = sample_record();
  // The second blob becomes a file blob: a link to page.tif and no reference.
  r.Blobs[1].BlobLink = w(work_ + "page.tif");
  r.Blobs[1].BlobRefId.clear();
  std::string doc_id;
  ASSERT_TRUE(tools_->UploadDocumentXML(r, receiver.url(), true, doc_id, "S1")) << u8(tools_->Message);
  EXPECT_EQ(doc_id, "DOC9");
  EXPECT_EQ(tools_->Message, u"");
  const auto requests = receiver.requests();
  // Two blobs and then the document. The document must come last because it carries the ids from
  // the blob answers.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/vxblobupload");
  EXPECT_EQ(requests[0].content_type, "application/pdf");
  // Compared with a fresh sample, because the upload has emptied the data in r.
  EXPECT_EQ(requests[0].body, sample_record().Blobs[0].BlobData);
  EXPECT_EQ(names(requests[0]), (std::vector<std::u16string>{u"EXTENSION", u"SESSIONID", u"BUILDTIME"}));
  EXPECT_EQ(requests[0].params[0].second, u".pdf");
  EXPECT_EQ(requests[1].body, "file bytes");
  EXPECT_EQ(requests[1].content_type, "image/tiff");

  EXPECT_EQ(r.Blobs[0].BlobRefId, "BLOB1");
  EXPECT_EQ(r.Blobs[0].BlobData, "");
  EXPECT_EQ(r.Blobs[1].BlobRefId, "BLOB2");
  EXPECT_EQ(u8(r.Blobs[1].BlobLink), work_ + "page.tif");  // still named, though deleted
  EXPECT_FALSE(std::filesystem::exists(work_ + "page.tif"));
  TDocumentQueueRecord back;
  std::string body = requests[2].body;
  ASSERT_TRUE(tools_->LoadDocumentXMLFromText(back, body, false, false, false));
  EXPECT_EQ(back.Blobs[0].BlobRefId, "BLOB1");
  EXPECT_EQ(back.Blobs[1].BlobRefId, "BLOB2");
  EXPECT_EQ(back.Blobs[0].BlobData, "");

  // The first blob now has neither data nor a file, so the upload stops before it sends anything
  // and the count stays at 3.
  EXPECT_FALSE(tools_->UploadDocumentXML(r, receiver.url(), false, doc_id, "S1"));
  EXPECT_EQ(tools_->Message, u"empty blob data");
  EXPECT_EQ(receiver.requests().size(), 3u);
}

TEST_F(DocumentUpload, AnswersThatFail) {
  Receiver receiver;
  TDocumentQueueRecord r;
  r.Blobs.resize(1);
  r.Blobs[0].BlobData = "abc";
  std::string doc_id = "kept";

  // Without a BlobHash header the message shows the MD5 of "abc" and nothing after the slash. The
  // blob keeps its data, so the same record can be sent again.
  receiver.hash = false;
  EXPECT_FALSE(tools_->UploadDocumentXML(r, receiver.url(), false, doc_id, ""));
  EXPECT_EQ(u8(tools_->Message), "blob upload exception - hash mismatch [M] (" + TvxMD5::GetMD5FromString("abc") +
                                     " / ) - possible network problem");
  EXPECT_EQ(r.Blobs[0].BlobData, "abc");

  receiver.hash = true;
  // A 200 that comes with an Error-Message still has to count as a failure.
  receiver.blob_code = 200;
  receiver.error = "busy";
  EXPECT_FALSE(tools_->UploadDocumentXML(r, receiver.url(), false, doc_id, ""));
  EXPECT_EQ(u8(tools_->Message), "blob upload exception - server returned an error (busy)");

  // The error text is still "busy", but with 500 the message must begin with the response code.
  receiver.blob_code = 500;
  EXPECT_FALSE(tools_->UploadDocumentXML(r, receiver.url(), false, doc_id, ""));
  EXPECT_EQ(u8(tools_->Message).rfind("HTTP response code 500", 0), 0u) << u8(tools_->Message);
  // None of the three failed uploads may touch the caller's document id.
  EXPECT_EQ(doc_id, "kept");
}

TEST_F(DocumentUpload, CompressedBlobIsSentExpanded) {
  Receiver receiver;
  std::string big(6 << 20, '\0');
  // A repeatable byte pattern: i = 1 gives 7919 >> 5 = 247, i = 2 gives 494, cut to the byte 238.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
  TDocumentQueueRecord r;
  r.Blobs.resize(1);
  r.Blobs[0].BlobData = TvxStrings::CompressString(big);
  r.Blobs[0].Compressed = true;
  std::string doc_id;
  ASSERT_TRUE(tools_->UploadDocumentXML(r, receiver.url(), false, doc_id, "")) << u8(tools_->Message);
  // Compared inside EXPECT_TRUE, so a failure does not print megabytes of data.
  EXPECT_TRUE(receiver.requests()[0].body == big);
}

}  // namespace
