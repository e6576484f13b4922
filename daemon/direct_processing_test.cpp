#include "daemon/direct_processing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "daemon/scheme_run_test_util.h"
#include "platform/rtl/exception.h"
#include "queue/queue_record_fill.h"
#include "testing/file_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;
namespace fs = std::filesystem;

class DirectProcessing : public SchemeRunTest {
 protected:
  void SetUp() override {
    SchemeRunTest::SetUp();
    InitQueueRecord(record_);
    AddQueueRecordMetaValue(record_, u"Amount", Variant(int32_t{5}), 3, true, 80, TRelRect{}, 0);
  }
  // A blob held in memory, without a link.
  void add_data_blob(const std::u16string& name, const std::u16string& extension, const std::string& data) {
    TvxBlob blob;
    blob.BlobName = name;
    blob.Extension = extension;
    blob.BlobData = data;
    record_.Blobs.push_back(blob);
  }
  // A blob whose link names a file.
  void add_linked_blob(const std::string& path) {
    TvxBlob blob;
    blob.BlobName = u"linked";
    blob.BlobLink = vx::utf8_to_utf16(path);
    record_.Blobs.push_back(blob);
  }
  std::vector<std::string> temp_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_path_)) names.push_back(entry.path().filename().string());
    return names;
  }
  bool process(const std::u16string& scheme) {
    return ProcessDocumentDirect(context(), scheme, record_, allow_, message_);
  }

  TDocumentQueueRecord record_;
  bool allow_ = false;
  std::u16string message_;
};

TEST_F(DirectProcessing, BlobsInMemoryGoToTempFilesThatAreGoneAfterTheRun) {
  put_one_step_scheme(u"Look",
                      u"vxDocument.AllowProcessing := True;\n"
                      u"vxDocument.Message := IntToStr(vxDocument.JobDocStep) + '|' + IntToStr(vxDocument.JobDocCount) "
                      u"+ '|' + vxDocument.JobId + '|' + vxDocument.GetFileName(0) + '|' + vxDocument.GetFileName(1) + "
                      u"'|' + vxDocument.GetBlobData(0) + '|' + VarToStr(vxDocument.GetFieldValue('Amount'));");
  add_data_blob(u"first", u".pdf", "one");
  add_data_blob(u"second", u".tar.gz", "two");

  ASSERT_TRUE(process(u"Look"));
  EXPECT_TRUE(allow_);
  const std::string id = record_.Id.str();
  ASSERT_EQ(record_.Blobs.size(), 2u);
  const std::string first = u8(record_.Blobs[0].BlobLink), second = u8(record_.Blobs[1].BlobLink);
  EXPECT_EQ(u8(message_), "1|1|" + id + "|" + first + "|" + second + "|one|5");
  for (const auto& [link, extension] :
       {std::pair{first, std::string(".pdf")}, std::pair{second, std::string(".tar.gz")}}) {
    ASSERT_EQ(link.rfind(temp_path_, 0), 0u) << link;
    const std::string name = link.substr(temp_path_.size());
    EXPECT_EQ(name.size(), 32 + extension.size()) << name;
    EXPECT_EQ(name.substr(32), extension);
    EXPECT_FALSE(fs::exists(link)) << link;
  }
  EXPECT_NE(first.substr(0, temp_path_.size() + 32), second.substr(0, temp_path_.size() + 32));
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(DirectProcessing, AFailedRunRaisesAndStillDeletesTheFiles) {
  put_one_step_scheme(u"Fails", u"raise Exception.Create('no good');");
  add_data_blob(u"first", u".pdf", "one");
  try {
    process(u"Fails");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("script scheme processing exception (script processing exception (", 0), 0u) << text;
    EXPECT_NE(text.find("no good"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "))!") << text;
  }
  EXPECT_TRUE(temp_files().empty());

  // Blob data that cannot be written: the run does not start.
  ASSERT_TRUE(vx::test::write_file(base_ + "/plain-file", "x"));
  temp_path_ = base_ + "/plain-file/temp/";
  context().TempPath = vx::utf8_to_utf16(temp_path_);
  record_.Blobs[0].BlobLink.clear();
  try {
    process(u"Fails");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "unable to save blob data to file " + u8(record_.Blobs[0].BlobLink));
  }
}

// The clean-up deletes what the record's links name only inside the temp
// folder (resolved) or when this call wrote it.
TEST_F(DirectProcessing, OnlyFilesInsideTheTempFolderAreDeleted) {
  put_one_step_scheme(u"Quiet", u"vxDocument.Message := 'ran';");
  fs::create_directories(base_ + "/outside");
  fs::create_directories(temp_path_ + "sub");
  ASSERT_TRUE(vx::test::write_file(base_ + "/outside/keep.pdf", "keep"));
  ASSERT_TRUE(vx::test::write_file(base_ + "/outside/target.pdf", "target"));
  ASSERT_TRUE(vx::test::write_file(temp_path_ + "sub/uploaded.pdf", "uploaded"));
  fs::create_symlink(base_ + "/outside/target.pdf", temp_path_ + "link.pdf");
  fs::create_symlink(base_ + "/outside", temp_path_ + "escape");
  struct Case {
    std::string link;
    bool deleted;
  };
  const Case cases[] = {
      {base_ + "/outside/keep.pdf", false},    {temp_path_ + "../outside/keep.pdf", false},
      {temp_path_ + "escape/keep.pdf", false}, {temp_path_ + "sub/uploaded.pdf", true},
      {temp_path_ + "link.pdf", true},
  };
  for (const Case& c : cases) add_linked_blob(c.link);

  ASSERT_TRUE(process(u"Quiet"));
  EXPECT_EQ(u8(message_), "ran");
  for (const Case& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(c.link)), !c.deleted) << c.link;
  // The link went, its target stayed.
  EXPECT_EQ(vx::test::read_file(base_ + "/outside/target.pdf"), "target");
}

TEST_F(DirectProcessing, UploadedExtensionsEndTheTempNameOnlyWhenPlain) {
  struct Case {
    std::u16string extension;
    bool plain;
  };
  const Case cases[] = {
      {u".pdf", true},
      {u".tar.gz", true},
      {u".PDF", true},
      {u".a-b_9", true},
      {u".abcdefghijklmnop", true},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"/x", false},
      {u"./x", false},
      {u".pdf/../../x", false},
      {u".abcdefghijklmnopq", false},
      {u"pdf", false},
      {u".p df", false},
      {u".pdf.", false},
      {u".tar..gz", false},
      {u".\u00e4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainBlobExtension(c.extension), c.plain) << u8(c.extension);

  put_one_step_scheme(u"Name", u"vxDocument.Message := vxDocument.GetFileName(0);");
  add_data_blob(u"odd", u"/../../escaped", "x");
  ASSERT_TRUE(process(u"Name"));
  const std::string link = u8(message_);
  EXPECT_EQ(link.rfind(temp_path_, 0), 0u) << link;
  EXPECT_EQ(link.size(), temp_path_.size() + 32) << link;
  EXPECT_FALSE(fs::exists(base_ + "/escaped"));
}

}  // namespace
