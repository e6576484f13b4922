// The claim of hot-folder files, on SQLite and on the PostgreSQL test
// cluster: the claimed name and its reading back; a failing insert gives
// the file its name back for the next scan; a queued id is neither claimed
// nor inserted; a file changed between its loading and its claim goes back
// and is imported complete later; a name too long to claim stays; claimed
// files are never listed; and the start-up recovery deletes a claimed file
// whose record exists (without a second record) and gives every other one
// its name back.
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "daemon/hot_folder_claim.h"
#include "daemon/hot_folder_import.h"
#include "daemon/hot_folder_test_util.h"
#include "platform/text/text_convert.h"
#include "queue/queue_record_fill.h"
#include "queue/vx_queue_manager.h"

namespace {

using vx::utf16_to_utf8;
using vx::utf8_to_utf16;

TEST(HotFolderClaimName, EncodesTheIdSoThatItEndsAtTheFirstDash) {
  struct Case {
    std::string id;
    std::string claimed;
  } cases[] = {
      {"0123456789ABCDEF0123456789abcdef", "/in/~vximport-0123456789ABCDEF0123456789abcdef-a-b.xml"},
      {"A-1/x", "/in/~vximport-A%2D1%2Fx-a-b.xml"},
      {"%\xE4 ", "/in/~vximport-%25%E4%20-a-b.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::u16string claimed = ClaimedFileName(u"/in/a-b.xml", TIdType(c.id));
    EXPECT_EQ(utf16_to_utf8(claimed), c.claimed);
    std::string id;
    std::u16string original;
    ASSERT_TRUE(ParseClaimedFileName(claimed, id, original));
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(original, u"/in/a-b.xml");
  }
  std::string id;
  std::u16string original;
  for (const char16_t* name :
       {u"/in/a.xml", u"/in/~vximport-a.xml", u"/in/~vximport--a.xml", u"/in/~vximport-A%4-a.xml",
        u"/in/~vximport-A%G1-a.xml", u"/in/~vximport-A.B-a.xml", u"/in/~vximport-AB-"})
    EXPECT_FALSE(ParseClaimedFileName(name, id, original)) << utf16_to_utf8(name);
}

class HotFolderClaimTest : public vx::test::HotFolderTest {
 protected:
  std::string claimed_name(const std::string& id, const std::string& name) const {
    return "~vximport-" + utf16_to_utf8(EncodeClaimId(id)) + "-" + name;
  }
  // A queued document of this id, as an import that committed left it.
  void queue_document(const std::string& id) {
    TDocumentQueueRecord record;
    InitQueueRecord(record);
    record.Id = TIdType(id);
    record.State = vxQS_Idle;
    record.Task = vxQT_Export;
    TvxQueueManager manager;
    ASSERT_TRUE(manager.CreateQueueRecord(record, vxBD_FileSystem, vxTM_Copy, u"TEST"))
        << utf16_to_utf8(manager.Message);
  }
};

TEST_P(HotFolderClaimTest, AFailedInsertGivesTheFileItsNameBackForTheNextScan) {
  put("a.xml", document_xml("INS", {}, {"a.pdf"}));
  put("a.pdf", "pdf");
  refuse_inserts();
  ScanHotFolders(*context_);
  EXPECT_EQ(count_prefix("uploading document xml exception (error creating process queue record ("), 1)
      << testing::PrintToString(lines());
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.pdf", "a.xml"}));
  EXPECT_EQ(context_->HotFolderUploads, 0);

  allow_inserts();
  ScanHotFolders(*context_);
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"INS"});
  EXPECT_TRUE(entries().empty());
}

TEST_P(HotFolderClaimTest, ADocumentWhoseIdIsQueuedIsNotClaimedAndKeepsItsName) {
  queue_document("DUP");
  put("dup.xml", document_xml("DUP", {}, {"dup.pdf"}));
  put("dup.pdf", "pdf");
  ScanHotFolders(*context_);
  EXPECT_EQ(count("uploading document xml exception (error creating process queue record (duplicate document id (DUP) "
                  "detected - upload cancelled))"),
            1)
      << testing::PrintToString(lines());
  EXPECT_EQ(entries(), (std::vector<std::string>{"dup.pdf", "dup.xml"}));
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"DUP"});
}

// A writer changes the file after it was loaded and before it is claimed:
// it goes back under its name, and a later scan imports what it holds then.
TEST_P(HotFolderClaimTest, AFileChangedBeforeItsClaimIsImportedCompleteLater) {
  const std::string complete = document_xml("CHG", {"DocNo=1", "Total=2"});
  struct Case {
    const char* name;
    bool completes;  // the change completes the file; else it is complete already
    std::function<void(const std::string& path)> change;
  } cases[] = {
      {"size", true, [&](const std::string& path) { vx::test::write_file(path, complete); }},
      {"modification time", false,
       [](const std::string& path) {
         struct utimbuf times {};
         times.actime = times.modtime = 1000000000;
         ::utime(path.c_str(), &times);
       }},
      {"inode", false,
       [](const std::string& path) {
         const std::string copy = path + ".new";
         std::filesystem::copy_file(path, copy);
         std::filesystem::rename(copy, path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run("DELETE FROM vx_queue");
    clear_log();
    put("chg.xml", c.completes ? document_xml("CHG", {"DocNo=1"}) : complete);
    context_->HotFolderBeforeClaim = [&](const std::u16string& file) { c.change(utf16_to_utf8(file)); };
    ScanHotFolders(*context_);
    context_->HotFolderBeforeClaim = nullptr;
    EXPECT_TRUE(queued_ids().empty());
    EXPECT_EQ(entries(), std::vector<std::string>{"chg.xml"});
    EXPECT_EQ(count("file is in use by another application - upload cancelled"), 1) << testing::PrintToString(lines());
    ScanHotFolders(*context_);
    ASSERT_EQ(queued_ids(), std::vector<std::string>{"CHG"});
    EXPECT_EQ(queued("CHG").MetaData.size(), 2u);
    EXPECT_TRUE(entries().empty());
  }
}

TEST_P(HotFolderClaimTest, ANameTooLongForItsClaimedFormStays) {
  const std::string name = std::string(240, 'n') + ".xml";
  put(name, document_xml("LONG", {}));
  ScanHotFolders(*context_);
  EXPECT_EQ(count_prefix("unable to claim file " + hot_ + name + " ("), 1) << testing::PrintToString(lines());
  EXPECT_EQ(entries(), std::vector<std::string>{name});
  EXPECT_TRUE(queued_ids().empty());
}

TEST_P(HotFolderClaimTest, AClaimedFileIsNeverListedWhateverTheMask) {
  folder().Path = utf8_to_utf16(hot_ + "*");
  const std::string claimed = claimed_name("CLM", "c.xml");
  put(claimed, document_xml("CLM", {}));
  ScanHotFolders(*context_);
  EXPECT_EQ(count_prefix("uploading "), 0) << testing::PrintToString(lines());
  EXPECT_EQ(entries(), std::vector<std::string>{claimed});
}

// What a process that ended during an import leaves: the recovery at the
// next start deletes a claimed file whose record exists, with its
// references, and gives every other claimed file its name back (a free
// one when the name is taken); the first scan imports those once.
TEST_P(HotFolderClaimTest, TheStartUpRecoverySettlesClaimedFilesByTheIdInTheirNames) {
  // Committed; the document had no id of its own, its claimed name holds
  // the one its loading gave it.
  queue_document("00000000000000000000000000000A01");
  put(claimed_name("00000000000000000000000000000A01", "done.xml"), document_xml("", {}, {"done.pdf"}));
  put("done.pdf", "pdf");
  // Not committed.
  put(claimed_name("REDO", "redo.xml"), document_xml("REDO", {}, {"redo.pdf"}));
  put("redo.pdf", "pdf");
  // Not committed, and its name was taken meanwhile.
  put(claimed_name("TAKEN", "t.xml"), document_xml("TAKEN", {}));
  put("t.xml", document_xml("NEWER", {}));
  // Not a claimed name: left alone.
  put("~vximport-x.xml", "?");

  RecoverClaimedHotFolderFiles(*context_);
  EXPECT_EQ(entries(), (std::vector<std::string>{"redo.pdf", "redo.xml", "t-2.xml", "t.xml", "~vximport-x.xml"}));
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"00000000000000000000000000000A01"});

  ScanHotFolders(*context_);
  EXPECT_EQ(queued_ids(), (std::vector<std::string>{"00000000000000000000000000000A01", "NEWER", "REDO", "TAKEN"}));
  EXPECT_EQ(entries(), std::vector<std::string>{"~vximport-x.xml"});
}

VX_INSTANTIATE_DB_ENGINES(HotFolderClaimTest);

}  // namespace
