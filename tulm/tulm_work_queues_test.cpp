/*
 * Tests how the TULM manager builds its list of work queues from stored configuration nodes and
 * answers look-ups and reports from it. Each test writes nodes, creates a manager that loads them,
 * and then checks the queue fields, the returned index or id, or the text of a report. What is
 * stored after the manager exists becomes visible only through a refresh, either called directly
 * or triggered by a missed look-up, so the order of storing and creating matters. The second half
 * adds rows to the document and blob tables and checks the counts, sort numbers and XML answers
 * drawn from them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/exception.h"
#include "runtime/config_tools.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

using WorkQueueList = TulmManagerTest;

// The reference points into the list that is current at the time of the call, so take it again
// after anything that may refresh. A failed look-up passed on as -1 becomes a huge size_t, and
// at() throws instead of reading outside the list.
const TvxTULMWorkQueue& queue_at(const TvxTULMManager& m, int32_t index) {
  return m.WorkQueueList()->at(static_cast<size_t>(index));
}

// Names with and without "/TULM" and ids find the queue; names compare
// exactly, and a miss costs one refresh, an inactive match none.
TEST_P(WorkQueueList, LookUpsByNameAndId) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  queue_node(u"/QUARNEL/Old", {{u"Id", Variant(u"QOLD")}});
  std::unique_ptr<TvxTULMManager> m = manager();
  const int32_t index = m->GetWorkQueueListId(u"/QUARNEL/Invoices");
  ASSERT_GE(index, 0);
  EXPECT_EQ(queue_at(*m, index).QueueType, TvxQueueType::vxQT_Quarnel);
  EXPECT_EQ(queue_at(*m, index).TopName, u"Invoices");
  EXPECT_EQ(m->GetWorkQueueListId(u"/TULM/QUARNEL/Invoices"), index);
  EXPECT_EQ(m->GetWorkQueueListId(u"QINV"), index);
  EXPECT_EQ(m->GetWorkQueueId(u"/TULM/QUARNEL/Invoices"), TIdType("QINV"));

  // Refreshes are counted relative to this point, so the loading at start does not matter below.
  const uint64_t refreshes = m->RefreshCount();
  // Only the case differs, which is enough for a miss and therefore one refresh.
  EXPECT_EQ(m->GetWorkQueueListId(u"/quarnel/invoices"), -1);
  EXPECT_EQ(m->RefreshCount(), refreshes + 1);
  EXPECT_EQ(m->GetWorkQueueListId(u"/QUARNEL/Old"), -1);
  EXPECT_EQ(m->GetWorkQueueListId(u"/QUARNEL"), -1);
  EXPECT_EQ(m->GetWorkQueueId(u"QOLD"), TIdType());
  // The three look-ups before this line meet an inactive queue, a mere grouping node and the
  // inactive queue's id. All of them fail, yet the count stays where the first miss left it.
  EXPECT_EQ(m->RefreshCount(), refreshes + 1);

  // A queue added to the store is found by the refresh of the miss.
  active_queue(u"/KAVLO/New", u"QNEW");
  // QNEW was stored after the last refresh, so the first search misses, the list is reloaded and
  // the second search succeeds within the same call. Indexes taken earlier may no longer fit the
  // new list.
  const int32_t added = m->GetWorkQueueListId(u"/KAVLO/New");
  ASSERT_GE(added, 0);
  EXPECT_EQ(queue_at(*m, added).QueueType, TvxQueueType::vxQT_Kavlo);
  EXPECT_EQ(m->RefreshCount(), refreshes + 2);
}

// The inherited values come from the Parent node as a whole; a missing
// Parent gives the defaults; Description joins the parent's and the own.
TEST_P(WorkQueueList, ParentInheritanceAndOwnValues) {
  // The base node is not an active queue and has no Id, but it can still serve as a parent.
  queue_node(u"/QUARNEL/Base", {{u"Description", Variant(u" Base ")},
                                {u"QueueTask", Variant(u"move")},
                                {u"Priority", Variant(int32_t{7})},
                                {u"ExportScheme", Variant(u"Archive")},
                                {u"SingleInstance", Variant(false)},
                                {u"StackProcessing", Variant(true)}});
  // Parent is padded with blanks to show that the path is trimmed before the node is looked up.
  // The own Priority of 1 competes with the parent's 7.
  active_queue(u"/QUARNEL/Child", u"QCHILD",
               {{u"Parent", Variant(u" /QUARNEL/Base ")},
                {u"Description", Variant(u"Own")},
                {u"Priority", Variant(int32_t{1})},
                {u"HotFolderPath", Variant(u"/in/*.xml")},
                {u"DisplayName_EN", Variant(u"Invoices")},
                {u"DisplayName_DE", Variant(u"Rechnungen")},
                {u"displayname_FR", Variant(u"no display name: other case")},
                {u"BgColorBegin", Variant(int32_t{0x000080FF})},
                {u"SAPUser", Variant(u"sap1")}});
  // This Parent names no node, so the own QueueTask and ExportScheme are expected to be ignored in
  // favour of defaults, not used as a fallback.
  active_queue(u"/QUARNEL/Orphan", u"QORPHAN",
               {{u"Parent", Variant(u"/QUARNEL/Missing")},
                {u"Description", Variant(u" Orphan ")},
                {u"QueueTask", Variant(u"MOVE")},
                {u"ExportScheme", Variant(u"own scheme")}});
  active_queue(u"/FENLO/Plain", u"QPLAIN", {{u"Description", Variant(u" Plain text ")}});
  std::unique_ptr<TvxTULMManager> m = manager();

  const TvxTULMWorkQueue& child = queue_at(*m, m->GetWorkQueueListId(u"QCHILD"));
  // Both parts are joined by one empty line, and the blanks around the parent's " Base " are gone.
  EXPECT_EQ(u8(child.Description), "Base\r\n\r\nOwn");
  EXPECT_EQ(child.Task, vxQT_Move);
  // The parent's 7 wins over the child's own 1.
  EXPECT_EQ(child.Priority, 7);
  EXPECT_EQ(child.ExportScheme, u"Archive");
  EXPECT_FALSE(child.SingleInstance);
  EXPECT_TRUE(child.StackProcessing);
  // Neither node sets CheckAppAccess, so this is the default.
  EXPECT_TRUE(child.CheckAppAccess);
  EXPECT_EQ(child.HotFolderPath, u"/in/*.xml");
  // The size also proves that displayname_FR was left out, because the prefix is matched with its
  // case. It is asserted because the next lines index the list.
  ASSERT_EQ(child.DisplayName.size(), 2u);  // in the order of the values' names
  EXPECT_EQ(child.DisplayName[0].Language, u"DE");
  EXPECT_EQ(child.DisplayName[0].Name, u"Rechnungen");
  EXPECT_EQ(child.DisplayName[1].Language, u"EN");
  // The stored number holds red in its lowest byte: 0x000080FF gives FF, then 80, then 00, hence
  // FF8000.
  EXPECT_EQ(child.Color, u"FF8000");
  EXPECT_EQ(child.SAP.UserName, u"SAP1");

  const TvxTULMWorkQueue& orphan = queue_at(*m, m->GetWorkQueueListId(u"QORPHAN"));
  // With no parent text to join, the description keeps its outer blanks, unlike the child's.
  EXPECT_EQ(orphan.Description, u" Orphan ");
  // The own value MOVE would have given vxQT_Move, so this shows that it was not read.
  EXPECT_EQ(orphan.Task, vxQT_Export);
  EXPECT_EQ(orphan.Priority, 0);
  EXPECT_TRUE(orphan.CheckAppAccess);
  EXPECT_TRUE(orphan.SingleInstance);
  EXPECT_FALSE(orphan.SingleDocValidation);
  EXPECT_FALSE(orphan.StackProcessing);
  EXPECT_EQ(orphan.ExportScheme, u"");
  EXPECT_EQ(orphan.Color, u"FFFFFF");

  // Without Parent the queue keeps its own Description as it stands.
  const TvxTULMWorkQueue& plain = queue_at(*m, m->GetWorkQueueListId(u"/FENLO/Plain"));
  EXPECT_EQ(plain.Description, u" Plain text ");
  EXPECT_EQ(plain.QueueType, TvxQueueType::vxQT_Fenlo);
}

// Training needs a Dreva project with an id of 32 characters; an external
// processor brings the project's values and the mapping scheme's entries.
TEST_P(WorkQueueList, TrainingOptionsAndTheirWarnings) {
  const std::u16string projects = u"/velmo/Software/velmo Dreva/Projects";
  // This id has 31 characters, one too few.
  set_values(projects + u"/Short", {{u"Id", Variant(u"0123456789012345678901234567890")}});
  // The id has exactly 32 characters once the outer blanks are trimmed, so the length must be
  // checked after trimming.
  set_values(projects + u"/Full", {{u"Id", Variant(u" 0123456789ABCDEF0123456789ABCDEF ")},
                                   {u"ExternalProcessor", Variant(u"/opt/trainer")},
                                   {u"ExternalProjectId", Variant(u"X-7")},
                                   {u"ExternalFieldMappingScheme", Variant(u"Invoice map")}});
  // B is stored before A to show that the mappings follow the names of their nodes and not the
  // order of storing.
  set_values(u"/velmo/Schemes/Mappings/Invoice map/B",
             {{u"Source", Variant(u"Total")}, {u"Target", Variant(u"Amount")}});
  set_values(u"/velmo/Schemes/Mappings/Invoice map/A", {{u"Source", Variant(u"No")}, {u"Target", Variant(u"Number")}});
  active_queue(u"/QUARNEL/NoProject", u"Q1", {{u"TrainingAvailable", Variant(true)}});
  active_queue(u"/QUARNEL/ShortId", u"Q2",
               {{u"TrainingAvailable", Variant(true)}, {u"TrainingDrevaProject", Variant(u"Short")}});
  active_queue(u"/QUARNEL/External", u"Q3",
               {{u"TrainingAvailable", Variant(true)},
                {u"TrainingDrevaProject", Variant(u"/Full/")},
                {u"TrainingInternal", Variant(false)}});
  std::unique_ptr<TvxTULMManager> m = manager();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  // The list was already loaded when the manager was created, without this log. The refresh that
  // follows repeats the checks so that their warnings can be counted, one for each queue.
  m->ConsoleTools = tools.get();
  m->RefreshWorkQueueList();
  EXPECT_EQ(logged(*tools, u"training for application /QUARNEL/NoProject disabled - no dreva project assigned"), 1u);
  EXPECT_EQ(logged(*tools, u"training for application /QUARNEL/ShortId disabled - invalid dreva project id found"), 1u);
  EXPECT_FALSE(queue_at(*m, m->GetWorkQueueListId(u"Q1")).Training.Available);
  EXPECT_FALSE(queue_at(*m, m->GetWorkQueueListId(u"Q2")).Training.Available);

  const TvxTrainingOptions& training = queue_at(*m, m->GetWorkQueueListId(u"Q3")).Training;
  EXPECT_TRUE(training.Available);
  EXPECT_FALSE(training.Internal);
  // Paths are brought to one form: "/Full/" loses its trailing slash here, and "Invoice map" gains
  // a leading one below.
  EXPECT_EQ(training.DrevaProject, u"/Full");
  EXPECT_EQ(training.DrevaProjectId, TIdType("0123456789ABCDEF0123456789ABCDEF"));
  EXPECT_EQ(training.Processor, u"/opt/trainer");
  EXPECT_EQ(training.ExtProjectId, u"X-7");
  EXPECT_EQ(training.ExtFMScheme, u"/Invoice map");
  ASSERT_EQ(training.Mappings.size(), 2u);
  EXPECT_EQ(training.Mappings[0].Source, u"No");
  EXPECT_EQ(training.Mappings[1].Target, u"Amount");
  // The manager holds a plain pointer to tools. As tools was declared later it would be destroyed
  // first, so the manager has to go before the scope ends.
  m.reset();
}

// A duplicate id (the other node inactive) cancels the refresh: Message
// holds the error and the look-ups answer from the list before.
TEST_P(WorkQueueList, DuplicateIdKeepsThePreviousList) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  // The clash is stored only after the manager has loaded a good list, which gives the failing
  // refresh something to preserve.
  queue_node(u"/QUARNEL/Archive", {{u"Id", Variant(u"QINV")}});
  const std::string error =
      "critical configuration exception: duplicate work queue id QINV found for queue /QUARNEL/Invoices - update "
      "cancelled!";
  try {
    m->RefreshWorkQueueList();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), error);
  }
  EXPECT_EQ(u8(m->Message.get()), error);
  EXPECT_EQ(m->WorkQueueList()->size(), 2u);  // the grouping node and the queue
  // This look-up is a hit, so it does not start another refresh that would fail again.
  EXPECT_GE(m->GetWorkQueueListId(u"/QUARNEL/Invoices"), 0);
}

// Look-ups on eight threads always find the queue while another thread
// replaces the list 200 times.
TEST_P(WorkQueueList, LookUpsDuringRefreshesAlwaysFindTheQueue) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  std::unique_ptr<TvxTULMManager> m = manager();
  std::atomic<bool> done{false};
  std::atomic<int> misses{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&] {
      while (!done.load()) {
        // Only the sign is tested, since the list may be replaced before the index could be used.
        // Misses are counted and checked after the join.
        if (m->GetWorkQueueListId(u"/TULM/QUARNEL/Invoices") < 0) ++misses;
        if (m->GetWorkQueueId(u"QINV") != TIdType("QINV")) ++misses;
      }
    });
  for (int i = 0; i < 200; ++i) m->RefreshWorkQueueList();
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(misses.load(), 0);
  // One load at the start plus 200 refreshes makes 201. A reader that missed would have added a
  // refresh of its own.
  EXPECT_EQ(m->RefreshCount(), 201u);
}

// The SAP look-up prefers a queue of the logical system that is not single
// instance, whatever its Active; else the user's queue decides.
TEST_P(WorkQueueList, SapLookUpsPreferSharedQueuesOfTheSystem) {
  set_values(u"/velmo/Software/Basics/SAP/Systems/PRD", {{u"LogicalSystemName", Variant(u"lsprd")}});
  active_queue(
      u"/QUARNEL/Sap", u"QSAP",
      {{u"SAPOLEApplication", Variant(true)}, {u"SAPUser", Variant(u"sap1")}, {u"SAPSystem", Variant(u"/PRD")}});
  std::unique_ptr<TvxTULMManager> m = manager();
  const int32_t stored = m->GetWorkQueueListId(u"QSAP");
  EXPECT_EQ(queue_at(*m, stored).SAP.LogicalSysName, u"LSPRD");
  // User and system are compared without regard to case. The unknown user below gets -1 although
  // the system matches, so here the user decided.
  EXPECT_EQ(m->GetSAPWorkQueueListId(u"Sap1", u"lsprd"), stored);
  EXPECT_EQ(m->GetSAPWorkQueueId(u"SAP1", u"LSPRD"), TIdType("QSAP"));
  EXPECT_EQ(m->GetSAPWorkQueueListId(u"other", u"LSPRD"), -1);

  auto sap_queue = [](const char* id, bool active, bool single, const char16_t* user) {
    TvxTULMWorkQueue q;
    q.Id = TIdType(id);
    q.Active = active;
    q.SingleInstance = single;
    q.SAP.Active = true;
    q.SAP.UserName = user;
    q.SAP.LogicalSysName = u"LS1";
    return q;
  };
  const uint64_t refreshes = m->RefreshCount();
  // The list is set directly, which allows combinations without stored nodes. SHARED at index 1
  // wins although it is inactive, has no user and stands behind an active queue of the right user.
  TvxTULMManagerSeam::set_work_queues(*m,
                                      {sap_queue("USER", true, true, u"U1"), sap_queue("SHARED", false, false, u"")});
  EXPECT_EQ(m->GetSAPWorkQueueListId(u"u1", u"ls1"), 1);
  EXPECT_EQ(m->GetSAPWorkQueueId(u"u1", u"ls1"), TIdType("SHARED"));
  // With only the user's queue left, Active does count, and the inactive queue is not found.
  TvxTULMManagerSeam::set_work_queues(*m, {sap_queue("USER", false, true, u"U1")});
  EXPECT_EQ(m->GetSAPWorkQueueListId(u"U1", u"LS1"), -1);
  EXPECT_EQ(m->GetSAPWorkQueueId(u"U1", u"LS1"), TIdType());
  // A missed SAP look-up does not refresh, unlike a missed look-up by name. A refresh would also
  // have replaced the list set here.
  EXPECT_EQ(m->RefreshCount(), refreshes);
}

// --- Reports on the TULM tables --------------------------------------------------------

class WorkQueueReports : public TulmManagerTest {
 protected:
  void insert_tack(const std::string& id, const std::string& queue, const std::string& state, const std::string& user) {
    run("INSERT INTO vx_tulm_tacks (ID, QUEUEID, STATE, USERNAME) VALUES ('" + id + "', '" + queue + "', '" + state +
        "', '" + user + "')");
  }
  // A loose blob unless tack names a document (a quoted id, or NULL).
  void insert_blob(const std::string& id, const std::string& queue, const std::string& state, const std::string& user,
                   const std::string& stack = "", int sort = 0, const std::string& tack = "''") {
    // The tack argument goes in without added quotes, so callers can pass NULL or must bring their
    // own quotes.
    run("INSERT INTO vx_tulm_blobs (ID, SORTID, TACKID, QUEUEID, STACKID, STATE, USERNAME) VALUES ('" + id + "', " +
        std::to_string(sort) + ", " + tack + ", '" + queue + "', '" + stack + "', '" + state + "', '" + user + "')");
  }
};

// A single-instance queue, the default, is counted over all users, any other only for the given
// user. For QS the documents T1, T2 and T4 make 3, as T3 is on hold. For PETER in QP, T5 and T6
// make 2 because user names ignore case, and his four loose blobs split into 2 idle and 2 on hold
// or in error.
TEST_P(WorkQueueReports, QueueSizesPerUserOrOverAllUsers) {
  active_queue(u"/QUARNEL/Shared", u"QS");
  active_queue(u"/QUARNEL/Personal", u"QP", {{u"SingleInstance", Variant(false)}});
  insert_tack("T1", "QS", "IDLE", "Peter");
  insert_tack("T2", "QS", "IDLE", "Paul");
  insert_tack("T3", "QS", "ONHOLD", "Peter");
  insert_tack("T4", "QS", "EXPORT", "Peter");
  insert_tack("T5", "QP", "IDLE", "Peter");
  insert_tack("T6", "QP", "IDLE", "peter");
  insert_tack("T7", "QP", "IDLE", "Paula");
  insert_blob("B1", "QP", "IDLE", "Peter");
  insert_blob("B2", "QP", "IDLE", "Peter");
  insert_blob("B3", "QP", "ONHOLD", "Peter");
  insert_blob("B4", "QP", "ERROR", "Peter");
  insert_blob("B5", "QP", "IDLE", "Paul", "", 0, "NULL");  // TACKID NULL does not count
  insert_blob("B6", "QP", "IDLE", "Paul", "", 0, "'T7'");
  insert_blob("B7", "QS", "IDLE", "Paul");
  insert_blob("B8", "QS", "ERROR", "Peter");
  std::unique_ptr<TvxTULMManager> m = manager();

  struct Case {
    const char16_t* user;
    const char16_t* queue;
    TvxQueueStatus expected;
  } cases[] = {
      {u"Paul", u"QS", {1, 1, 3}}, {u"nobody", u"QS", {1, 1, 3}}, {u"PETER", u"QP", {2, 2, 2}},
      {u"Paul", u"QP", {0, 0, 0}}, {u"paula", u"QP", {0, 0, 1}},
  };
  for (const Case& c : cases) {
    // The counts are written into a copy, so the manager's list stays unchanged.
    TvxTULMWorkQueues queues = *m->WorkQueueList();
    // The nines show that zero counts are really written: Paul has nothing in QP and must get 0
    // three times.
    for (TvxTULMWorkQueue& q : queues) q.Status = {9, 9, 9};
    m->GetWorkQueueSizes(c.user, queues);
    const TvxQueueStatus& status = queues[static_cast<size_t>(m->GetWorkQueueListId(c.queue, queues))].Status;
    EXPECT_EQ(status.StackBlobCount, c.expected.StackBlobCount) << u8(c.user) << " " << u8(c.queue);
    EXPECT_EQ(status.ReserveBlobCount, c.expected.ReserveBlobCount) << u8(c.user) << " " << u8(c.queue);
    EXPECT_EQ(status.DocumentCount, c.expected.DocumentCount) << u8(c.user) << " " << u8(c.queue);
  }
  // The manager's own list keeps zero counts.
  for (const TvxTULMWorkQueue& q : *m->WorkQueueList()) EXPECT_EQ(q.Status.DocumentCount, 0);
}

TEST_P(WorkQueueReports, HighestSortNumberAndItsStatement) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  active_queue(u"/QUARNEL/Orders", u"QORD");
  insert_blob("B1", "QORD", "IDLE", "u", "", 3);
  insert_blob("B2", "QORD", "IDLE", "u", "", 7);
  std::unique_ptr<TvxTULMManager> m = manager();
  // The queue has no blobs, so MAX yields NULL, NULL + 1 stays NULL and COALESCE turns it into 1.
  EXPECT_EQ(m->GetMaxSortId(u"/QUARNEL/Invoices"), 1);
  EXPECT_EQ(m->GetMaxSortId(u"/TULM/QUARNEL/Orders"), 7);
  // The quote in the id must be doubled, or it would end the SQL literal early.
  const std::u16string statement = m->GetMaxSortIdStatement(TIdType("O'Q"));
  EXPECT_EQ(u8(statement), "SELECT COALESCE(MAX(SORTID)+1,1) AS MAXSORTID FROM vx_tulm_blobs WHERE QUEUEID = 'O''Q'");
  // The statement gives the next free number, 7 + 1 = 8, while GetMaxSortId above answers with the
  // highest one in use, 7.
  EXPECT_EQ(rows(u8(m->GetMaxSortIdStatement(TIdType("QORD")))).value(0, 0).to_int32(), 8);
}

// The parameters of a config string, as "name=value" and their attributes.
std::vector<std::string> config_params(std::string text, std::u16string& root) {
  TvxConfigTools config;
  EXPECT_TRUE(config.ParseConfigString(text, root, false)) << text;
  std::vector<std::string> params;
  for (const TvxConfigPart& part : config.ConfigList) {
    if (!part.Active) continue;
    std::string line = u8(part.Param) + "=" + u8(part.Value.to_string());
    // Attributes are appended in the order they were parsed, so comparing the lines also fixes
    // their order.
    for (const TvxAttribute& a : part.Attributes) line += " " + u8(a.Name) + ":" + u8(a.Value.to_string());
    params.push_back(line);
  }
  return params;
}

// Each stack is listed once and in sorted order, although S2 comes first and twice. The blank
// stack, the blob in error and the other queue's blob drop out.
TEST_P(WorkQueueReports, ActiveStacksOfTheIdleBlobs) {
  active_queue(u"/QUARNEL/Invoices", u"QINV");
  insert_blob("B1", "QINV", "IDLE", "u", "S2");
  insert_blob("B2", "QINV", "IDLE", "u", "S1");
  insert_blob("B3", "QINV", "IDLE", "u", "S2");
  insert_blob("B4", "QINV", "IDLE", "u", "  ");
  insert_blob("B5", "QINV", "ERROR", "u", "S3");
  insert_blob("B6", "QOTHER", "IDLE", "u", "S4");
  std::unique_ptr<TvxTULMManager> m = manager();
  std::u16string root;
  EXPECT_EQ(config_params(m->GetActiveStacksXML(u"/QUARNEL/Invoices"), root),
            (std::vector<std::string>{"Stack=S1", "Stack=S2"}));
  EXPECT_EQ(root, u"vxStacks");
  // An unknown queue still yields a well-formed answer with its root but no entries.
  EXPECT_TRUE(config_params(m->GetActiveStacksXML(u"/QUARNEL/Unknown"), root).empty());
  EXPECT_EQ(root, u"vxStacks");
}

TEST_P(WorkQueueReports, PermissionObjectsGetTheQueueAttributes) {
  active_queue(u"/QUARNEL/Invoices", u"QINV",
               {{u"Description", Variant(u"Incoming invoices")},
                {u"DisplayName_DE", Variant(u"Rechnungen")},
                {u"SingleInstance", Variant(false)},
                {u"StackProcessing", Variant(true)}});
  active_queue(u"/QUARNEL/Orders", u"QORD", {{u"BgColorBegin", Variant(int32_t{0x00FF0000})}});
  queue_node(u"/QUARNEL/Closed", {{u"Id", Variant(u"QCLOSED")}});
  insert_tack("T1", "QINV", "IDLE", "Peter");
  insert_blob("B1", "QINV", "IDLE", "Peter");
  insert_blob("B2", "QINV", "ERROR", "Peter");
  std::unique_ptr<TvxTULMManager> m = manager();

  TvxConfigTools request;
  // Two of the four objects, the inactive and the unknown queue, must vanish from the answer,
  // while the others keep the order of the request.
  for (const char16_t* value : {u"/QUARNEL/Orders", u"/QUARNEL/Closed", u"/QUARNEL/Nope", u"/TULM/QUARNEL/Invoices"})
    request.AddConfigParam(u"Object", Variant(value), false, false);
  const std::string answer = m->ExtendOWYPermObjectsXML(
      request.BuiltConfigString(u"vxPermissionObjects", false, false, false), u"peter", u"DE");
  std::u16string root;
  // The object's value is replaced by the queue's description, which is empty for Orders, and
  // Application keeps the spelling of the request. Without a DE name, DisplayName falls back to
  // the last part of the path. The colour 0x00FF0000 turns into 0000FF, as its lowest byte comes
  // first.
  EXPECT_EQ(config_params(answer, root),
            (std::vector<std::string>{
                "Object= Id:QORD Application:/QUARNEL/Orders DisplayName:Orders StackProcessing:false "
                "Color:0000FF DocumentCount:0 StackBlobCount:0 ReserveBlobCount:0",
                "Object=Incoming invoices Id:QINV Application:/TULM/QUARNEL/Invoices DisplayName:Rechnungen "
                "StackProcessing:true Color:FFFFFF DocumentCount:1 StackBlobCount:1 ReserveBlobCount:1"}));
  EXPECT_EQ(root, u"vxPermissionObjects");
}

// TEST_P bodies run only for the parameters given here, so a new suite in this file needs its own
// line.
VX_INSTANTIATE_DB_ENGINES(WorkQueueList);
VX_INSTANTIATE_DB_ENGINES(WorkQueueReports);

}  // namespace
}  // namespace vx::test
