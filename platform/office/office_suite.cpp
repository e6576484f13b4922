/*
 * Converts a document to PDF by running the office suite as a child process.
 * convert_with_office_suite makes two temporary folders, writes a profile with fixed settings into
 * one and copies the document into the other, then starts the suite, waits for it within a time
 * limit and ends its process group. The result is checked before it replaces the target, and the
 * folders go away on every return. Where the system allows it, the command runs in a network
 * namespace of its own; whether that works is probed once per program path and remembered.
 */
#include "platform/office/office_suite.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/files/file_io.h"
#include "platform/office/office_settings.h"
#include "platform/process/child_process.h"
#include "platform/process/system_paths.h"

namespace vx::office {

namespace {

// A folder made with mkdtemp and removed with everything in it when the
// object ends.
class WorkFolder {
 public:
  // `parent` must end in "/". mkdtemp writes the final name into the pattern; if it fails, the
  // path stays empty, which is what made() reports and what keeps the destructor from removing
  // anything.
  explicit WorkFolder(const std::string& parent) {
    std::string pattern = parent + "vx-office-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
  }
  ~WorkFolder() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);  // a failure leaves a folder in the temp area, nothing more
  }
  // A copy would remove the same folder a second time, or while the other object still uses it.
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writer is also the fallback for a value outside the enum.
const char* export_filter(OfficeFamily family) {
  switch (family) {
    case OfficeFamily::calc: return "calc_pdf_Export";
    case OfficeFamily::impress: return "impress_pdf_Export";
    case OfficeFamily::writer: break;
  }
  return "writer_pdf_Export";
}

// "pdf:<filter>:<JSON options>": the PDF/A part and the image quality.
std::string convert_to_argument(OfficeFamily family, int32_t pdfa_part, int32_t image_quality) {
  // For Writer, part 2 and quality 90 this starts with pdf:writer_pdf_Export: and the options hold
  // the values "2" and "90", numbers written as strings beside their type.
  return std::string("pdf:") + export_filter(family) + ":{\"SelectPdfVersion\":{\"type\":\"long\",\"value\":\"" +
         std::to_string(pdfa_part) + "\"},\"Quality\":{\"type\":\"long\",\"value\":\"" +
         std::to_string(image_quality) + "\"}}";
}

// A file URL of a folder path (its bytes percent-encoded where a URL needs it).
std::string file_url(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // The unsigned type matters: with a signed char, bytes above 0x7F would give a negative index
  // into kHex. "/tmp/a b" becomes "/tmp/a%20b".
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 0xF]);
    }
  }
  return url;
}

bool file_exists(const std::string& path) {
  std::error_code error;
  // The error_code form gives false on a failure instead of throwing.
  return std::filesystem::is_regular_file(path, error);
}

// Whether the program can be found: a path with "/" that exists, or a name
// along PATH.
bool program_found(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t from = 0;
  // The <= lets an empty last entry count, as in "/usr/bin:".
  while (from <= list.size()) {
    const size_t colon = list.find(':', from);
    std::string folder = list.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    // An empty entry in PATH means the current folder.
    if (folder.empty()) folder = ".";
    if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return false;
}

// Root may create a network namespace directly. Other users need a user namespace in which they
// are mapped to root; the "--" ends the options of unshare, so those of the command are left
// alone.
std::vector<std::string> prefix_for(const std::string& unshare, bool root) {
  if (root) return {unshare, "--net"};
  return {unshare, "--user", "--map-root-user", "--net", "--"};
}

}  // namespace

// Gives the words to put in front of a command, or none if the probe failed. Both outcomes are
// kept for the life of the process.
std::vector<std::string> network_namespace_prefix() {
  static std::mutex mutex;
  static std::map<std::string, bool> probed;
  const std::string unshare = vx::system_paths().unshare;
  const bool root = ::geteuid() == 0;
  {
    // The lock is held for the lookup and the store but not for the probe, which can take seconds.
    // Two threads may therefore both probe; they store under the same key.
    std::lock_guard<std::mutex> guard(mutex);
    const auto found = probed.find(unshare);
    if (found != probed.end()) return found->second ? prefix_for(unshare, root) : std::vector<std::string>{};
  }
  bool works = false;
  if (!unshare.empty() && ::access(unshare.c_str(), X_OK) == 0) {
    std::vector<std::string> argv = prefix_for(unshare, root);
    // Runs a trivial command with the real prefix, since the system can refuse namespaces even
    // where the program exists.
    argv.push_back("true");
    std::string output;
    uint32_t exit_code = 1;
    works = vx::run_and_capture(argv, std::chrono::seconds(10), output, exit_code) && exit_code == 0;
  }
  std::lock_guard<std::mutex> guard(mutex);
  probed[unshare] = works;
  return works ? prefix_for(unshare, root) : std::vector<std::string>{};
}

std::string throwaway_profile_settings() {
  // The strings go into the XML unescaped, so they must not contain markup characters. The single
  // quotes in the update check's path are fine inside a double-quoted attribute.
  const auto item = [](const char* path, const char* name, const char* type, const char* value) {
    return std::string("<item oor:path=\"") + path + "\"><prop oor:name=\"" + name + "\" oor:op=\"fuse\" oor:type=\"" +
           type + "\"><value>" + value + "</value></prop></item>\n";
  };
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  // Macros: the highest security level, execution switched off.
  xml += item("/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "xs:int", "3");
  xml += item("/org.openoffice.Office.Common/Security/Scripting", "DisableMacrosExecution", "xs:boolean", "true");
  xml += item("/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "xs:boolean", "true");
  // Links to other files and the web: never updated (Writer 0, Calc 1 mean
  // "never").
  xml += item("/org.openoffice.Office.Writer/Content/Update", "Link", "xs:short", "0");
  xml += item("/org.openoffice.Office.Calc/Content/Update", "Link", "xs:int", "1");
  // No first-start wizard and no update check.
  xml += item("/org.openoffice.Setup/Office", "ooSetupInstCompleted", "xs:boolean", "true");
  xml += item("/org.openoffice.Office.Jobs/Jobs/org.openoffice.Office.Jobs:Job['UpdateCheck']/Arguments",
              "AutoCheckEnabled", "xs:boolean", "false");
  xml += "</oor:items>\n";
  return xml;
}

OfficeResult convert_with_office_suite(const std::string& source, const std::string& extension, OfficeFamily family,
                                       int32_t pdfa_part, int32_t image_quality, const std::string& target) {
  // Rejected before anything is created on disk.
  if (pdfa_part < 0 || pdfa_part > 3 || image_quality < 1 || image_quality > 100) return OfficeResult::failed;
  const std::string program = vx::system_paths().soffice;
  if (!program_found(program)) return OfficeResult::no_program;
  const OfficeProcessSettings settings = office_process_setting().get();
  const std::string parent = office_temp_parent();
  // Both are declared before the child, so they are destroyed after it, whichever return is taken.
  WorkFolder profile(parent);
  WorkFolder work(parent);
  if (!profile.made() || !work.made()) return OfficeResult::io_error;
  std::error_code error;
  std::filesystem::create_directories(profile.path() + "user", error);
  if (error) return OfficeResult::io_error;
  // Must be in place before the suite starts, because it reads its settings from the profile at
  // startup.
  if (!vx::write_exclusive_file(profile.path() + "user/registrymodifications.xcu", throwaway_profile_settings(), 0600)
           .ok())
    return OfficeResult::io_error;
  // The fixed base name makes the name of the result predictable: document.pdf in the output
  // folder.
  const std::string input = work.path() + "document." + extension;
  const std::string output_folder = work.path() + "out/";
  std::filesystem::create_directories(output_folder, error);
  // The suite gets a copy, so it neither opens nor locks the source.
  if (error || !vx::copy_file(source, input, true).ok()) return OfficeResult::io_error;

  // Comes first in argv: with a prefix, unshare is the program started and it runs the suite.
  std::vector<std::string> argv = network_namespace_prefix();
  argv.push_back(program);
  // The folder is passed without its trailing slash.
  argv.push_back("-env:UserInstallation=" + file_url(profile.path().substr(0, profile.path().size() - 1)));
  for (const char* option : {"--headless", "--invisible", "--norestore", "--nolockcheck", "--nodefault",
                             "--nologo"})
    argv.push_back(option);
  argv.push_back("--convert-to");
  argv.push_back(convert_to_argument(family, pdfa_part, image_quality));
  argv.push_back("--outdir");
  argv.push_back(output_folder);
  argv.push_back(input);

  vx::SpawnOptions options;
  options.std_handles = vx::StdHandles::null;
  // A session of its own puts the suite and its helpers in a separate process group, which can
  // then be killed without touching this process.
  options.new_session = true;
  options.working_folder = work.path();
  vx::ChildProcess child;
  if (!vx::start_process(argv, options, child)) return OfficeResult::no_program;
  const bool ended = vx::wait_process_end(child.pidfd(), settings.time_limit);
  // Whatever the suite left running in its group ends now; the leader is
  // not yet reaped, so the group id is still its own.
  vx::kill_process_group(child);
  uint32_t exit_code = 0;
  // Reaps the leader; this comes after the kill, so a suite that hung has been ended by then.
  if (!child.wait(std::chrono::seconds(10), exit_code)) return OfficeResult::failed;
  // Tested before the exit code, so that a run cut off by the limit is not reported as an ordinary
  // failure.
  if (!ended) return OfficeResult::timed_out;
  if (exit_code != 0) return OfficeResult::failed;
  const std::string produced = output_folder + "document.pdf";
  // An exit code of 0 alone does not prove that a file was written.
  if (!file_exists(produced)) return OfficeResult::no_output;
  std::string bytes;
  // A file shorter than five bytes compares unequal too, so an empty one counts as no output.
  if (!vx::read_whole_file(produced, bytes).ok() || bytes.compare(0, 5, "%PDF-") != 0) return OfficeResult::no_output;
  vx::ReplaceOptions replace;
  // The target is first touched here, so each earlier return leaves it as it was.
  if (!vx::replace_file(target, bytes, replace).ok()) return OfficeResult::io_error;
  return OfficeResult::ok;
}

}  // namespace vx::office
