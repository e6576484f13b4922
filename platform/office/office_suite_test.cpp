/*
 * Runs the office conversion end to end against a fake suite program and checks what reaches the
 * program, what comes back and what stays on disk. The fixture points the shared settings at
 * throwaway folders, and a test picks a behaviour by linking the fake under a matching name before
 * it converts. Files found next to that link, such as the recorded arguments, then show the run
 * from the child's side. The source's folder is the sole entry of the work folder beforehand, so a
 * count of one afterwards means that a run cleaned up.
 */
#include "platform/office/office_suite.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/files/file_io.h"
#include "platform/office/office_settings.h"
#include "platform/process/system_paths.h"
#include "testing/process_settings_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx::office {
namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool process_gone(pid_t pid) {
  // Gone, or a zombie waiting for whoever adopted it.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string all;
  std::getline(stat, all);
  // The state letter in /proc's stat line follows the program name in brackets, and that name may
  // itself hold spaces or brackets, so the last ')' is sought. In "42 (soffice) Z 1" it is at
  // index 11 and the state at 13. An empty or cut line counts as not gone, so a polling caller
  // looks again.
  const size_t close = all.rfind(')');
  return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z';
}

size_t entries_in(const std::string& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

class OfficeSuiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OfficeProcessSettings settings;
    settings.temp_folder = work_.folder();
    // Short because TimeLimitEndsTheWholeGroup waits it out in full; the lower bound of two
    // seconds there must change along with this value.
    settings.time_limit = std::chrono::seconds(2);
    office_process_setting().set(settings);
    std::filesystem::create_directories(work_ / "in");
    // The leading dash would read as an option and the spaces would split in a shell, so this name
    // brings out any place where the caller's name reaches the command line.
    source_ = work_ / "in/-Bericht mit Leerzeichen.docx";
    ASSERT_TRUE(vx::write_exclusive_file(source_, "not really a document", 0600).ok());
  }
  // The fake program under a name that says what it does.
  std::string fake(const std::string& behaviour) {
    const std::string path = programs_ / ("soffice-" + behaviour);
    // Throws if the link exists already, so a test can ask for each behaviour once.
    std::filesystem::create_symlink(VX_FAKE_OFFICE, path);
    SystemPaths paths = system_paths();
    paths.soffice = path;
    set_system_paths(paths);
    return path;
  }

  vx::test::ProcessSettingsSaver saver_;
  vx::test::TempDir work_{"vx-office-work-"};
  vx::test::TempDir programs_{"vx-office-programs-"};
  vx::test::TempDir out_{"vx-office-out-"};
  std::string source_;
};

TEST_F(OfficeSuiteTest, RunsTheSuiteWithItsArgumentsAndTakesItsPdf) {
  const std::string program = fake("pdf");
  const std::string target = out_ / "result.pdf";
  ASSERT_EQ(convert_with_office_suite(source_, "docx", OfficeFamily::writer, 3, 90, target), OfficeResult::ok);
  std::string pdf;
  ASSERT_TRUE(vx::read_whole_file(target, pdf).ok());
  EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);

  const std::vector<std::string> args = lines_of(program + ".args");
  ASSERT_FALSE(args.empty());
  // argv[0] is the program itself: no shell in between.
  EXPECT_EQ(args[0], program);
  const auto has = [&](const std::string& wanted) { return std::find(args.begin(), args.end(), wanted) != args.end(); };
  const auto starting = [&](const std::string& prefix) {
    for (const std::string& arg : args)
      if (arg.rfind(prefix, 0) == 0) return arg;
    return std::string();
  };
  for (const char* option : {"--headless", "--norestore", "--nolockcheck", "--convert-to", "--outdir"})
    EXPECT_TRUE(has(option)) << option;
  // Compared whole, so the PDF/A part 3 and the quality 90 passed above must arrive in this one
  // argument, as quoted numbers under their JSON keys.
  EXPECT_EQ(starting("pdf:"),
            "pdf:writer_pdf_Export:{\"SelectPdfVersion\":{\"type\":\"long\",\"value\":\"3\"},"
            "\"Quality\":{\"type\":\"long\",\"value\":\"90\"}}");
  const std::string profile = starting("-env:UserInstallation=file://" + work_.folder() + "vx-office-");
  EXPECT_FALSE(profile.empty()) << "a throwaway profile in the work folder";
  // The suite sees a copy under a fixed name, never the caller's name.
  EXPECT_EQ(args.back().substr(args.back().rfind('/') + 1), "document.docx");
  EXPECT_EQ(args.back().rfind(work_.folder(), 0), 0u);
  // Profile and output folders are gone.
  EXPECT_EQ(entries_in(work_.path()), 1u) << "only the source's folder stays";

  // The export filter follows the application.
  for (const auto& [family, filter] : {std::pair{OfficeFamily::calc, "calc_pdf_Export"},
                                       std::pair{OfficeFamily::impress, "impress_pdf_Export"}}) {
    // The target exists from the run before, so these runs also show that an older result does not
    // make a conversion fail.
    ASSERT_EQ(convert_with_office_suite(source_, "xlsx", family, 2, 90, target), OfficeResult::ok);
    const std::vector<std::string> again = lines_of(program + ".args");
    bool found = false;
    for (const std::string& arg : again) found = found || arg.rfind(std::string("pdf:") + filter + ":", 0) == 0;
    EXPECT_TRUE(found) << filter;
  }
}

TEST_F(OfficeSuiteTest, NamespacePrefixHasOneOfTheTwoForms) {
  const std::vector<std::string> prefix = network_namespace_prefix();
  const std::string unshare = system_paths().unshare;
  const std::vector<std::string> as_root = {unshare, "--net"};
  const std::vector<std::string> as_user = {unshare, "--user", "--map-root-user", "--net", "--"};
  EXPECT_TRUE(prefix.empty() || prefix == as_root || prefix == as_user);

  const std::string program = fake("pdf");
  ASSERT_EQ(convert_with_office_suite(source_, "docx", OfficeFamily::writer, 3, 90, out_ / "r.pdf"), OfficeResult::ok);
  EXPECT_EQ(lines_of(program + ".args").at(0), program) << "the suite starts as itself inside the namespace";

  // An unshare that does not work is left out.
  SystemPaths paths = system_paths();
  // This has to be a path not probed before: the probe's answer is kept per path, so the old path
  // would still give the earlier result.
  paths.unshare = programs_ / "no-unshare";
  set_system_paths(paths);
  EXPECT_TRUE(network_namespace_prefix().empty());
}

TEST_F(OfficeSuiteTest, FailuresGiveNoTarget) {
  struct Case {
    const char* behaviour;
    OfficeResult expected;
  } cases[] = {
      {"fail", OfficeResult::failed},
      {"nothing", OfficeResult::no_output},
  };
  for (const Case& c : cases) {
    fake(c.behaviour);
    const std::string target = out_ / (std::string(c.behaviour) + ".pdf");
    EXPECT_EQ(convert_with_office_suite(source_, "docx", OfficeFamily::writer, 3, 90, target), c.expected) << c.behaviour;
    EXPECT_FALSE(std::filesystem::exists(target)) << c.behaviour;
  }
  SystemPaths paths = system_paths();
  // Both a full path to a missing file and a bare name without a folder must be told apart from a
  // suite that ran and failed.
  paths.soffice = programs_ / "missing-soffice";
  set_system_paths(paths);
  EXPECT_EQ(convert_with_office_suite(source_, "docx", OfficeFamily::writer, 3, 90, out_ / "x.pdf"),
            OfficeResult::no_program);
  paths.soffice = "vx-no-such-office-program";
  set_system_paths(paths);
  EXPECT_EQ(convert_with_office_suite(source_, "docx", OfficeFamily::writer, 3, 90, out_ / "x.pdf"),
            OfficeResult::no_program);
  EXPECT_EQ(entries_in(work_.path()), 1u) << "no work folder stays behind";
}

TEST_F(OfficeSuiteTest, TimeLimitEndsTheWholeGroup) {
  const std::string program = fake("sleep");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(convert_with_office_suite(source_, "docx", OfficeFamily::writer, 3, 90, out_ / "slow.pdf"),
            OfficeResult::timed_out);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::seconds(2));
  EXPECT_LT(took, std::chrono::seconds(20));
  // The fake leaves the process id of its own child here. Killing the leader alone would let that
  // child live on, so its end is what shows that the whole group was killed.
  const std::vector<std::string> child = lines_of(program + ".child");
  ASSERT_EQ(child.size(), 1u);
  const pid_t grandchild = static_cast<pid_t>(std::stol(child[0]));
  // The killed grandchild is reaped by whoever adopted it; give it a moment.
  for (int i = 0; i < 100 && !process_gone(grandchild); ++i) usleep(20000);
  // The loop above gives up after 100 waits of 20 ms, about two seconds, so this check decides
  // whether the process ended in time.
  EXPECT_TRUE(process_gone(grandchild));
  EXPECT_FALSE(std::filesystem::exists(out_ / "slow.pdf"));
  EXPECT_EQ(entries_in(work_.path()), 1u);
}

TEST_F(OfficeSuiteTest, ConversionsRunSideBySide) {
  fake("pdf");
  std::vector<std::thread> threads;
  // Sized before the threads start, so no element moves while each thread writes its own. Starting
  // as failed means that a result never stored cannot pass.
  std::vector<OfficeResult> results(4, OfficeResult::failed);
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] {
      results[i] = convert_with_office_suite(source_, "odt", OfficeFamily::writer, 2, 90,
                                             out_ / ("side-" + std::to_string(i) + ".pdf"));
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i], OfficeResult::ok) << i;
    EXPECT_TRUE(std::filesystem::exists(out_ / ("side-" + std::to_string(i) + ".pdf"))) << i;
  }
  EXPECT_EQ(entries_in(work_.path()), 1u);
}

TEST(OfficeSuiteProfile, SwitchesMacrosAndLinksOff) {
  const std::string xml = throwaway_profile_settings();
  // Each fragment joins name, type and value, so a right value under another setting does not
  // match. Writer's entry is a short of 0 and Calc's an int of 1, so neither can stand in for the
  // other.
  for (const char* wanted :
       {"oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\" oor:type=\"xs:int\"><value>3</value>",
        "oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\" oor:type=\"xs:boolean\"><value>true</value>",
        "/org.openoffice.Office.Writer/Content/Update\"><prop oor:name=\"Link\" oor:op=\"fuse\" oor:type=\"xs:short\"><value>0<",
        "/org.openoffice.Office.Calc/Content/Update\"><prop oor:name=\"Link\" oor:op=\"fuse\" oor:type=\"xs:int\"><value>1<"})
    EXPECT_NE(xml.find(wanted), std::string::npos) << wanted;
}

}  // namespace
}  // namespace vx::office
