#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "platform/rtl/exception.h"
#include "runtime/vx_velmo.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

using ManagerConstruction = TulmManagerTest;

// On a store without the Basics node the manager writes the defaults of
// the values it creates, and neither of the two folders.
TEST_P(ManagerConstruction, WritesTheBasicsDefaultsAndUsesThem) {
  std::unique_ptr<TvxTULMManager> m = manager();
  TProperties basics;
  ASSERT_TRUE(store().GetNodeProperties(kTulmBasics, basics, true, false, false, u"", "", false, true, false));
  std::u16string written;
  for (const TProperty& p : basics) written += p.Name + u"=" + p.Value.to_string() + u";";
  EXPECT_EQ(u8(written),
            "InstantTraining=True;StackIdAuto=True;StackIdCounter=0;StackIdNumLength=6;StackIdRegEx=vx-\\d{6};"
            "StackIdTemplate=vx-%stacknum;TrainingPath=;WebImageCompression=75;WebImageDPI=200;"
            "WebImageGenerate=False;");
  EXPECT_FALSE(store().ConfigValueExists(u"/velmo/Software/velmo Dreva/Basics", u"OCRCachePath"));

  EXPECT_EQ(m->Version, "3.0.0");
  EXPECT_EQ(m->SubjectLength, 100);
  EXPECT_EQ(m->MetaTableName, u"vx_tulm_tacks");
  EXPECT_EQ(m->BlobTableName, u"vx_tulm_blobs");
  EXPECT_EQ(m->BlobDestination, vxBD_FileSystem);
  EXPECT_EQ(m->ConsoleTools.load(), nullptr);
  EXPECT_EQ(u8(m->BlobPath), root_ + "data/tulm/");
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "data/tulm"));
  EXPECT_EQ(u8(TvxTULMManagerSeam::ocr_cache_path(*m)), root_ + "data/dreva/cache/");
  EXPECT_EQ(TvxTULMManagerSeam::temp_path(*m), TvxVelmo::GetTempPath(false, true));
  EXPECT_EQ(TvxTULMManagerSeam::training_path(*m), TvxTULMManagerSeam::temp_path(*m));
  for (const std::u16string& folder : {TvxTULMManagerSeam::training_path(*m), TvxTULMManagerSeam::pub_temp_path(*m),
                                       TvxTULMManagerSeam::supply_folder(*m)})
    EXPECT_TRUE(std::filesystem::is_directory(u8(folder))) << u8(folder);
  EXPECT_EQ(u8(TvxTULMManagerSeam::pub_temp_path(*m)), root_ + "sys/pub/temp/");
  EXPECT_TRUE(TvxTULMManagerSeam::instant_training(*m));
  EXPECT_EQ(TvxTULMManagerSeam::stack_counter(*m), 0);
  EXPECT_EQ(TvxTULMManagerSeam::stack_template(*m), u"vx-%stacknum");
  EXPECT_EQ(TvxTULMManagerSeam::stack_num_length(*m), 6);
  EXPECT_TRUE(m->StackIdAuto);
  EXPECT_EQ(m->StackIdRegEx, u"vx-\\d{6}");
  EXPECT_EQ(m->WebImageDPI, 200);
  EXPECT_EQ(m->WebImageCompression, 75);
  EXPECT_FALSE(m->WebImageGenerate);
  const TvxTackLocks locks = m->TackLockSnapshot();
  EXPECT_EQ(locks.size(), 100u);
  for (const TvxTackLock& lock : locks) EXPECT_FALSE(lock.Active);
  EXPECT_TRUE(m->WorkQueueList()->empty());
  EXPECT_EQ(m->Message.get(), u"");
}

// Stored settings are taken: folders get their "/", a blank folder value
// counts as missing, the OEM node is read as a config string.
TEST_P(ManagerConstruction, TakesTheStoredSettings) {
  const std::string blobs = folder_ / "blob store";
  set_values(kTulmBasics, {{u"BlobPath", Variant(utf8_to_utf16(" " + blobs + " "))},
                           {u"TrainingPath", Variant(utf8_to_utf16(folder_ / "training"))},
                           {u"InstantTraining", Variant(false)},
                           {u"StackIdTemplate", Variant(u"S%stacknum")},
                           {u"WebImageGenerate", Variant(true)},
                           {u"WebImageDPI", Variant(int32_t{150})}});
  set_values(u"/velmo/Software/velmo Dreva/Basics", {{u"OCRCachePath", Variant(u"  ")}});
  set_values(u"/velmo/Classes/Style/OEM/Quarnel", {{u"Logo", Variant(u"quarnel.png")}});
  std::unique_ptr<TvxTULMManager> m = manager();
  EXPECT_EQ(u8(m->BlobPath), blobs + "/");
  EXPECT_TRUE(std::filesystem::is_directory(blobs));
  EXPECT_EQ(u8(TvxTULMManagerSeam::training_path(*m)), folder_ / "training/");
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "training"));
  EXPECT_EQ(u8(TvxTULMManagerSeam::ocr_cache_path(*m)), root_ + "data/dreva/cache/");
  EXPECT_FALSE(TvxTULMManagerSeam::instant_training(*m));
  EXPECT_EQ(TvxTULMManagerSeam::stack_template(*m), u"S%stacknum");
  EXPECT_TRUE(m->WebImageGenerate);
  EXPECT_EQ(m->WebImageDPI, 150);
  EXPECT_NE(m->OEMXML.find("quarnel.png"), std::string::npos) << m->OEMXML;
}

TEST_P(ManagerConstruction, DuplicateQueueIdsMakeTheConstructionFail) {
  active_queue(u"/QUARNEL/Invoices", u"Q1");
  active_queue(u"/QUARNEL/Orders", u"Q1");
  try {
    manager();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "critical configuration exception: duplicate work queue id Q1 found for queue /QUARNEL/Invoices - "
              "update cancelled!");
  }
}

// The worker's round waits ten ticks; a stop ends a wait at once (a driven
// source never ticks by itself, so only the stop can end its wait).
TEST_P(ManagerConstruction, WorkerRoundsWaitTenTicksAndStopAtOnce) {
  std::unique_ptr<TvxTULMManager> m = manager();
  // Round 0 ran at the start; the second drive(0) finds the thread waiting.
  ticks_->drive(0);
  ticks_->drive(0);
  EXPECT_EQ(m->WorkerRounds(), 0u);
  ticks_->drive(9);
  EXPECT_EQ(m->WorkerRounds(), 0u);
  ticks_->drive(11);
  EXPECT_EQ(m->WorkerRounds(), 2u);
  m.reset();

  // The program's source: 100 ms per wait, so a round takes a second.
  auto timed = std::make_unique<TvxTULMManager>();
  const auto start = std::chrono::steady_clock::now();
  timed.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

// Without ConsoleTools operational lines are dropped; audit lines go
// through the manager's own console tools all the same.
TEST_P(ManagerConstruction, LogTargetsWithAndWithoutConsoleTools) {
  std::unique_ptr<TvxTULMManager> m = manager();
  EXPECT_EQ(TvxTULMManagerSeam::log(*m, u"dropped"), u"");
  ASSERT_TRUE(TvxTULMManagerSeam::doc_log(*m, u"document created", TIdType("D1")));
  const ResultSet audit = rows("SELECT USERNAME, HOST, LOGTEXT FROM vx_log WHERE DOCID = 'D1'");
  ASSERT_EQ(audit.row_count(), 1u);
  EXPECT_EQ(UpperCaseCopy(audit.text(0, "USERNAME")), u"SYSTEM");  // the audit log stores user names in lower case
  EXPECT_EQ(audit.text(0, "HOST"), u"localhost");
  EXPECT_EQ(audit.text(0, "LOGTEXT"), u"document created");

  std::unique_ptr<TvxConsoleTools> tools = log_target();
  m->ConsoleTools = tools.get();
  EXPECT_TRUE(TvxTULMManagerSeam::log(*m, u"kept").ends_with(u"kept"));
  EXPECT_EQ(logged(*tools, u"kept"), 1u);
  m.reset();
}

// A connection per operation from the pool of the installation's database,
// without command time-out, given back when the caller lets it go.
TEST_P(ManagerConstruction, OperationsTakeConnectionsFromThePool) {
  std::unique_ptr<TvxTULMManager> m = manager();
  const Connection* first = nullptr;
  {
    PooledConnection c = m->CreateMyADOConnection();
    first = &c.get();
    EXPECT_EQ(c->command_timeout(), 0);
    EXPECT_EQ(m->CreateMyADODataSet(*c, "SELECT COUNT(*) AS N FROM vx_tulm_tacks").query().value(0, "N").to_int32(), 0);
    c->begin(true);
    m->CreateMyADOCommand(*c, "INSERT INTO vx_tulm_tacks (ID) VALUES ('T1')").execute();
  }
  PooledConnection again = m->CreateMyADOConnection();
  EXPECT_EQ(&again.get(), first);
  EXPECT_EQ(rows("SELECT ID FROM vx_tulm_tacks").row_count(), 0u);
}

// Every operation that puts a table name into statement text refuses one
// that is no plain identifier.
TEST_P(ManagerConstruction, TableNamesMustBePlainIdentifiers) {
  std::unique_ptr<TvxTULMManager> m = manager();
  m->MetaTableName = u"vx_tulm_tacks; DROP TABLE vx_queue";
  TvxTULMWorkQueues queues;
  EXPECT_THROW(m->GetWorkQueueSizes(u"u", queues), Exception);
  m->MetaTableName = u"vx_tulm_tacks";
  m->BlobTableName = u"blobs x";
  EXPECT_THROW(m->GetMaxSortId(u"/QUARNEL/Invoices"), Exception);
  EXPECT_THROW(m->GetActiveStacksXML(u"/QUARNEL/Invoices"), Exception);
}

VX_INSTANTIATE_DB_ENGINES(ManagerConstruction);

}  // namespace
}  // namespace vx::test
