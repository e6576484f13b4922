/*
 * Runs the lookups and endings against real processes: a copied fixture program, the test process
 * and one of its threads. The first test starts the copy, finds it under several spellings, reads
 * its entry and ends it by name. The others check which ids count as processes, the owner and
 * memory figures, and the refusals.
 */
#include "platform/process/process_table.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "platform/process/child_process.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ProcessTable, EndsAUniquelyNamedProgramByName) {
  test::TempDir temp("vxproc-");
  fs::path folder = temp.path();
  // The test's own process id makes the name unique, so a parallel run's copy is neither found nor
  // ended here.
  std::string name = "vxFix-" + std::to_string(getpid());
  fs::path copy = folder / name;
  fs::copy_file(VX_PROCESS_FIXTURE, copy);
  ChildProcess child;
  ASSERT_TRUE(start_process({copy.string(), "0", "30000", "-"}, SpawnOptions(), child));
  // The child may still be between spawn and exec for a moment.
  for (int i = 0; i < 200 && find_processes_by_name(utf8_to_utf16(name), NameFolding::ascii).empty(); ++i)
    std::this_thread::sleep_for(10ms);

  std::u16string upper = utf8_to_utf16("VXFIX-" + std::to_string(getpid()));
  // The last two cases, one letter too many and one too few, show that whole names are compared,
  // not beginnings.
  struct Case {
    std::u16string wanted;
    bool found;
  } cases[] = {
      {upper, true},
      {upper + u".exe", true},
      {u"C:\\Programs\\" + upper + u".EXE", true},
      {u"/somewhere/else/" + upper, true},  // a path never narrows the search
      {utf8_to_utf16(copy.string()), true},
      {upper + u"x", false},
      {upper.substr(0, upper.size() - 1), false},
  };
  for (const auto& c : cases) {
    for (NameFolding folding : {NameFolding::ascii, NameFolding::unicode}) {
      auto pids = find_processes_by_name(c.wanted, folding);
      // A hit must be exactly this child; a second process in the list would fail the cases that
      // expect one.
      EXPECT_EQ(pids == std::vector<pid_t>{child.pid()}, c.found) << utf16_to_utf8(c.wanted);
    }
  }
  auto entry = read_process(child.pid());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, name);
  EXPECT_EQ(entry->path, copy.string());

  EXPECT_TRUE(terminate_processes_by_name(upper + u".exe", NameFolding::ascii, 2s));
  uint32_t code = 0;
  ASSERT_TRUE(child.wait(10s, code));
  // 128 + 15 = 143: the child ended on SIGTERM within the grace and did not need SIGKILL.
  EXPECT_EQ(code, 128u + SIGTERM);
  EXPECT_FALSE(terminate_processes_by_name(upper, NameFolding::ascii, 0ms)) << "none left";
}

TEST(ProcessTable, KnowsWhichIdsAreRunningProcesses) {
  EXPECT_TRUE(process_exists(getpid()));
  EXPECT_FALSE(process_exists(0));
  EXPECT_FALSE(process_exists(-1));
  // tid hands out the thread's id and done keeps the thread alive until the check is over. An id
  // of a finished thread would give false as well and prove nothing.
  std::promise<pid_t> tid;
  std::promise<void> done;
  std::thread thread([&] {
    tid.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
    done.get_future().wait();
  });
  // EXPECT rather than ASSERT, since leaving the test here would skip the join of a running
  // thread.
  EXPECT_FALSE(process_exists(tid.get_future().get())) << "a thread id is no process";
  done.set_value();
  thread.join();

  bool self_listed = false;
  for (const ProcessEntry& e : list_processes()) self_listed |= e.pid == getpid();
  EXPECT_TRUE(self_listed);
}

TEST(ProcessTable, ReadsOwnerAndResidentMemory) {
  EXPECT_EQ(process_owner(getpid()), geteuid());
  EXPECT_FALSE(process_owner(0));
  EXPECT_FALSE(user_name(geteuid()).empty());
  EXPECT_EQ(user_name(0), "root");

  auto own = own_process_memory();
  ASSERT_TRUE(own);
  EXPECT_GT(own->current_bytes, 0u);
  EXPECT_GE(own->peak_bytes, own->current_bytes);
  auto by_id = process_memory(getpid());
  ASSERT_TRUE(by_id);
  EXPECT_GT(by_id->current_bytes, 0u);
  EXPECT_FALSE(process_memory(0));
}

TEST(ProcessTable, EndingWithoutAProcessOrRightGivesFalse) {
  EXPECT_FALSE(terminate_process_id(0, 0ms));
  EXPECT_FALSE(terminate_process_id(-1, 0ms));
  EXPECT_EQ(open_process(0), -1);
  // Root may be allowed to signal process 1, so this is tried only as another user.
  if (geteuid() != 0) {
    EXPECT_FALSE(terminate_process_id(1, 0ms)) << "init is not ours";
  }
}

}  // namespace
}  // namespace vx
