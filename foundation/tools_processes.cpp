// TvxTools: processes and services.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/case_copy.h"
#include "foundation/tools_files.h"
#include "foundation/vx_tools.h"
#include "platform/text/trim.h"
#include "platform/process/child_process.h"
#include "platform/process/command_line.h"
#include "platform/process/process_table.h"
#include "platform/process/system_paths.h"
#include "platform/process/system_services.h"
#include "platform/rtl/exception.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/files/file_io.h"

using namespace std::chrono_literals;

namespace {

// In this code the flag only decides whether the child gets a session of its own; see
// spawn_options.
constexpr uint32_t kCreateNewConsole = 0x10;
constexpr uint32_t kDefaultCreationFlags = vx::kNormalPriorityClass | kCreateNewConsole;
// How long an ended-by-name or by-handle process may take to go after
// SIGTERM before it gets SIGKILL.
constexpr auto kTerminateGrace = 2000ms;

std::vector<std::string> to_argv(const std::vector<std::u16string>& words) {
  std::vector<std::string> argv;
  argv.reserve(words.size());
  for (const std::u16string& word : words) argv.push_back(vx::utf16_to_utf8(word));
  return argv;
}

// '"Filename" Params' split by the Windows rules.
std::vector<std::string> program_argv(const std::u16string& filename, const std::u16string& params) {
  // The quotes keep a program path with blanks in one word: /opt/my app/run with the parameters -a
  // "b c" becomes the three words /opt/my app/run, -a and b c. The parameters go in as they are,
  // so their own quotes decide how they split.
  std::u16string line;
  // Three more characters for the two quotes and the blank.
  line.reserve(filename.size() + params.size() + 3);
  line += u'"';
  line += filename;
  line += u"\" ";
  line += params;
  return to_argv(vx::split_command_line(line));
}

// One Windows flag word feeds two settings here: the console bit selects a new session, and the
// priority bits become a nice value. Window state 0 gives the child null standard streams; other
// states let it inherit ours.
vx::SpawnOptions spawn_options(uint32_t creation_flags, uint16_t window_state,
                               const std::u16string& work_directory) {
  vx::SpawnOptions options;
  options.working_folder = vx::utf16_to_utf8(work_directory);
  options.new_session = (creation_flags & kCreateNewConsole) != 0;
  options.nice = vx::nice_for_priority_class(creation_flags);
  options.std_handles = window_state == 0 ? vx::StdHandles::null : vx::StdHandles::inherit;
  return options;
}

bool start(const std::vector<std::string>& argv, const vx::SpawnOptions& options, vx::ChildProcess& child) {
  // An empty filename still gives one word, the empty text between the quotes, so the first word
  // is checked as well as the list.
  if (argv.empty() || argv[0].empty()) return false;
  return vx::start_process(argv, options, child);
}

// Waits in steps of 50 ms until the child has ended (or has been reaped
// elsewhere); the exit code of an ended child, else 0.
uint32_t wait_for(vx::ChildProcess& child) {
  uint32_t code = 0;
  // The wait itself sleeps up to 50 ms, so the empty body doesn't spin. Checking valid() first
  // ends the loop when there is no child left to wait for, and then code is still 0.
  while (child.valid() && !child.wait(50ms, code)) {
  }
  return code;
}

bool wait_run(const std::u16string& filename, const std::u16string& params, uint16_t window_state,
              const std::u16string& work_directory, uint32_t* exit_code) {
  // Cleared before the start, so a program that could not be started leaves 0 and not the caller's
  // old value. The return value tells that case from a program that ended with 0.
  if (exit_code) *exit_code = 0;
  vx::ChildProcess child;
  if (!start(program_argv(filename, params), spawn_options(kDefaultCreationFlags, window_state, work_directory),
             child))
    return false;
  // Blocks without a time limit until the child is gone.
  uint32_t code = wait_for(child);
  if (exit_code) *exit_code = code;
  return true;
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  // Folders usually carry the execute bit too, so access alone would accept them; the regular-file
  // check keeps them out. stat follows links, so a link to a program counts.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A program name as the starter would find it: a path, or a name on PATH.
bool names_program(const std::string& file) {
  if (file.empty()) return false;
  // A name with a slash is a path and is not looked up on PATH.
  if (file.find('/') != std::string::npos) return is_executable_file(file);
  const char* path = std::getenv("PATH");
  // These folders are used only when PATH is not set at all. A PATH that is set but empty is one
  // empty entry.
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty PATH entry means the current folder.
    if (is_executable_file((folder.empty() ? std::string(".") : folder) + "/" + file)) return true;
    // Checked after the folder was tried, so the last entry, which has no ":" behind it, is
    // searched too.
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// Decides whether a service query may be answered here. The fixed spellings are compared first, so
// the computer's names are only fetched when those and "localhost" did not match.
bool is_local_machine(const std::u16string& machine) {
  if (machine.empty() || machine == u"." || machine == u"127.0.0.1" || machine == u"::1") return true;
  std::u16string upper = UpperCaseCopy(machine);
  return upper == u"LOCALHOST" || upper == UpperCaseCopy(TvxTools::GetComputerName()) ||
         upper == UpperCaseCopy(TvxTools::GetComputerNameEx(3));
}

std::u16string pad_right(std::u16string text, size_t length) {
  // Longer text comes back whole; nothing is cut.
  if (text.size() < length) text.append(length - text.size(), u' ');
  return text;
}

}  // namespace

// --- Starters ------------------------------------------------------------------

bool TvxTools::ExecAndWait(const std::u16string& Filename, const std::u16string& Params, uint16_t WindowState,
                           uint32_t& ExitCode, const std::u16string& WorkDirectory) {
  return wait_run(Filename, Params, WindowState, WorkDirectory, &ExitCode);
}

bool TvxTools::ExecAndWait(const std::u16string& Filename, const std::u16string& Params, uint16_t WindowState,
                           const std::u16string& WorkDirectory) {
  return wait_run(Filename, Params, WindowState, WorkDirectory, nullptr);
}

bool RunProcessAndWait(const std::u16string& Exe, const std::u16string& Params, uint16_t WindowState,
                       const std::u16string& WorkDirectory) {
  return wait_run(Exe, Params, WindowState, WorkDirectory, nullptr);
}

bool TvxTools::ExecProcess(const std::u16string& Filename, const std::u16string& Params, uint16_t WindowState,
                           const std::u16string& WorkDirectory) {
  vx::ChildProcess child;  // handed to the reaper when it goes out of scope
  return start(program_argv(Filename, Params), spawn_options(kDefaultCreationFlags, WindowState, WorkDirectory),
               child);
}

bool TvxTools::ExecProcess(const std::u16string& Filename, const std::u16string& Params, uint32_t Priority,
                           uint16_t WindowState, uintptr_t& ProcessHandle, const std::u16string& WorkDirectory) {
  // Set first so that a failed start reports no handle.
  ProcessHandle = 0;
  vx::ChildProcess child;
  // The caller's priority flags are extended by the console bit, so this variant also starts the
  // child in a new session.
  if (!start(program_argv(Filename, Params), spawn_options(Priority | kCreateNewConsole, WindowState, WorkDirectory),
             child))
    return false;
  // Releasing takes the handle out of child, so the caller now holds it and can end the process
  // with KillProcessByHandle.
  int handle = child.release_handle();
  // A negative int would turn into a huge unsigned value, so anything not above 0 is reported as
  // 0. The result stays true because the process did start.
  ProcessHandle = handle > 0 ? static_cast<uintptr_t>(handle) : 0;
  return true;
}

bool TvxTools::ExecProcess(const std::u16string& CmdLine, uint16_t WindowState) {
  vx::ChildProcess child;
  // The line is split as given, with no quotes added, so a program path with blanks must bring its
  // own. The child is not waited for.
  return start(to_argv(vx::split_command_line(CmdLine)), spawn_options(kDefaultCreationFlags, WindowState, u""),
               child);
}

bool TvxTools::ShellExecute(const std::u16string& ShellCommand, uint16_t ShowCmd, bool IsUrl, bool Check) {
  std::u16string command = vx::trim_copy(ShellCommand);
  if (command.empty()) return false;
  std::u16string file = command, params;
  size_t blank = command.find(u' ');
  // With Check the text is cut at the first blank, so "/bin/ls -l /tmp" gives the file "/bin/ls"
  // and the parameters "-l /tmp". Quotes are not looked at. Without Check the whole text is the
  // file.
  if (Check && blank != std::u16string::npos) {
    file = command.substr(0, blank);
    params = command.substr(blank + 1);
  }
  if (IsUrl) {
    std::u16string lower = LowerCaseCopy(file);
    if (lower.find(u"http://") == std::u16string::npos && lower.find(u"https://") == std::u16string::npos)
      throw Exception("invalid url");
    params.clear();
  }
  std::vector<std::string> argv;
  std::string file8 = vx::utf16_to_utf8(file);
  // A URL skips the program lookup and goes straight to the opener. For other texts that name no
  // program, only the file part is passed on.
  if (!IsUrl && names_program(file8)) {
    argv = program_argv(file, params);
  } else {
    // Documents and addresses go to the desktop's opener, as one argument.
    argv = {"xdg-open", file8};
  }
  vx::ChildProcess child;
  return start(argv, spawn_options(kDefaultCreationFlags, ShowCmd, u""), child);
}

// --- Finding and ending processes ------------------------------------------------

bool KillProcessesByName(const std::u16string& ExeFileName) {
  try {
    // Folds names with NameFolding::ascii, whereas ProcessExists uses NameFolding::unicode. An
    // exception counts as a failure to end the processes.
    return vx::terminate_processes_by_name(ExeFileName, vx::NameFolding::ascii, kTerminateGrace);
  } catch (const std::exception&) {
    return false;
  }
}

bool KillProcessByHandle(uint32_t ProcessHandle) {
  // 0 is what ExecProcess reports when it has no handle, and larger values would turn negative in
  // the cast to int.
  if (ProcessHandle == 0 || ProcessHandle > static_cast<uint32_t>(INT32_MAX)) return false;
  return vx::terminate_process(static_cast<int>(ProcessHandle), kTerminateGrace);
}

bool TvxTools::KillProcess(const std::u16string& ExeFileName) { return KillProcessesByName(ExeFileName); }

bool TvxTools::KillProcess(uint32_t ProcessHandle) { return KillProcessByHandle(ProcessHandle); }

bool TvxTools::ProcessExists(const std::u16string& ExeFileName) {
  try {
    return !vx::find_processes_by_name(ExeFileName, vx::NameFolding::unicode).empty();
  } catch (const std::exception&) {
    return false;
  }
}

bool TvxTools::ProcessExists(uint32_t PID) {
  // 0 and values that would become negative as a pid_t do not name a single process.
  if (PID == 0 || PID > static_cast<uint32_t>(INT32_MAX)) return false;
  return vx::process_exists(static_cast<pid_t>(PID));
}

bool TvxTools::ProcessExists(uint32_t PID, const std::u16string& ExeFileName) {
  if (PID == 0 || PID > static_cast<uint32_t>(INT32_MAX)) return false;
  std::optional<vx::ProcessEntry> entry = vx::read_process(static_cast<pid_t>(PID));
  // An empty entry means that the process could not be read, which counts as not running.
  // Comparing the name as well keeps a PID that now belongs to another program from being taken
  // for the wanted one.
  return entry && vx::process_name_matches(*entry, ExeFileName, vx::NameFolding::unicode);
}

bool CloseWindowByCaption(const std::u16string& WindowCaption) {
  (void)WindowCaption;  // no top-level windows on a server
  return false;
}

bool TvxTools::RemoteCloseApplication(const std::u16string& WindowCaption) {
  return CloseWindowByCaption(WindowCaption);
}

uint32_t TvxTools::GetProcessMemoryUsage(uint32_t ProcessId) {
  if (ProcessId == 0 || ProcessId > static_cast<uint32_t>(INT32_MAX)) return 0;
  std::optional<vx::ResidentMemory> memory = vx::process_memory(static_cast<pid_t>(ProcessId));
  return memory ? static_cast<uint32_t>(memory->current_bytes) : 0;
}

// --- Services --------------------------------------------------------------------

uint32_t TvxTools::GetServiceStatus(const std::u16string& Machine, const std::u16string& Service) {
  if (!is_local_machine(Machine)) return vx::kServiceUnknown;  // no remote service managers
  return vx::service_state(vx::utf16_to_utf8(Service));
}

bool TvxTools::StopService(const std::u16string& Service) {
  return vx::control_service(vx::utf16_to_utf8(Service), vx::ServiceAction::stop, 120, 500ms);
}

bool TvxTools::StartService(const std::u16string& Service) {
  return vx::control_service(vx::utf16_to_utf8(Service), vx::ServiceAction::start, 120, 500ms);
}

std::string PadRight(const std::string& Text, int32_t Length) {
  std::string result = Text;
  // Length is tested for being positive first, since a negative value cast to size_t would be huge
  // and the append would fail.
  if (Length > 0 && result.size() < static_cast<size_t>(Length)) result.append(Length - result.size(), ' ');
  return result;
}

// Rewrites the first line whose first word equals Name without regard to case, or appends a line
// when there is none. "db", "3050", "tcp" and "note" give "db", 16 blanks, "3050/tcp", 24 blanks
// and "#note". Bad arguments, a missing file and exceptions all return false, and the file is only
// replaced at the very end.
bool TvxTools::SetServiceSettings(const std::u16string& Name, const std::u16string& Port,
                                  const std::u16string& ConnectionType, const std::u16string& Comment) {
  // One entry, one line: nothing may start another line or end the name early.
  if (Name.empty() || vx::has_blank_or_control(Name) || vx::has_line_break_or_nul(Port) ||
      vx::has_line_break_or_nul(ConnectionType) || vx::has_line_break_or_nul(Comment))
    return false;
  try {
    const std::string path = vx::system_paths().services_file;
    std::string bytes;
    if (!vx::read_whole_file(path, bytes)) return false;
    // The file keeps the encoding and line ends it had.
    const bool utf8 = vx::is_valid_utf8(bytes);
    // A single CRLF anywhere decides for the whole file, since split_lines drops the line ends and
    // they are written anew below.
    const bool crlf = bytes.find("\r\n") != std::string::npos;
    auto decode = [&](const std::string& line) { return utf8 ? vx::utf8_to_utf16(line) : vx::ansi_to_utf16(line); };
    auto encode = [&](const std::u16string& line) { return utf8 ? vx::utf16_to_utf8(line) : vx::utf16_to_ansi(line); };
    // Left in place, the byte order mark would be part of the first line's name and keep it from
    // matching. It is not written back.
    if (utf8 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);

    // The Windows layout counted characters; so do we, on UTF-16 text.
    const std::u16string entry = pad_right(Name, 18) + Port + u"/" + pad_right(ConnectionType, 27) + u"#" + Comment;
    const std::u16string wanted = UpperCaseCopy(Name);
    std::vector<std::string> lines = vx::split_lines(bytes);
    bool replaced = false;
    for (std::string& line : lines) {
      if (line.empty()) continue;
      std::u16string text = decode(line);
      size_t blank = text.find(u' ');
      // A line without a blank gives an empty word, which can't match because Name is not empty.
      std::u16string first = blank == std::u16string::npos ? std::u16string() : text.substr(0, blank);
      if (UpperCaseCopy(vx::trim_copy(first)) == wanted) {
        // Only this line is encoded again; the others keep their bytes, so converting them for the
        // comparison can't change them.
        line = encode(entry);
        replaced = true;
        break;
      }
    }
    if (!replaced) lines.push_back(encode(entry));
    std::string out;
    const char* line_end = crlf ? "\r\n" : "\n";
    // Each line gets an end, including a last one that had none, so an appended entry always
    // stands on its own line.
    for (const std::string& line : lines) {
      out += line;
      out += line_end;
    }
    return vx::replace_keeping_mode(path, out);
  } catch (const std::exception&) {
    return false;
  }
}

// Reads a decimal or hexadecimal number with optional leading blanks and sign, ignoring "%"
// wherever it stands: "50%" gives 50. EmptyDefault is only for a text that is empty as passed in;
// "%" alone has no digits left and gives ErrorDefault. Trailing blanks or other characters are
// errors as well.
int64_t StrToInt64Percent(const std::string& Text, int32_t ErrorDefault, int32_t EmptyDefault) {
  if (Text.empty()) return EmptyDefault;
  std::string s;
  s.reserve(Text.size());
  for (char c : Text)
    if (c != '%') s.push_back(c);
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  // Steps over either sign and remembers only the minus.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  // "$1F" and "0x1F" both give 31. The sign comes before the base mark, so "-$10" is -16.
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or base mark without digits, such as "-" or "0x", ends here.
  if (i >= s.size()) return ErrorDefault;
  // Magnitudes up to 2^63 (the most negative value); hexadecimal texts may
  // use all 64 bits, as the class library's parse lets them.
  const uint64_t limit = base == 16 ? UINT64_MAX : (negative ? (uint64_t{1} << 63) : uint64_t{INT64_MAX});
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return ErrorDefault;
    // Tested before multiplying, so value never passes the limit. For a positive decimal,
    // 922337203685477580 may take a further 7, which gives exactly 2^63 - 1; with an 8 the
    // division gives 922337203685477579 and the text is refused.
    if (value > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return ErrorDefault;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  // Negating in unsigned arithmetic also works for 2^63, which has no positive int64_t.
  // Hexadecimal texts with the top bit set come out negative: "$FFFFFFFFFFFFFFFF" gives -1.
  return negative ? static_cast<int64_t>(~value + 1) : static_cast<int64_t>(value);
}

// Takes the port from the first line whose first word is the service name; aliases and the
// protocol are not compared. -1 stands for both an unknown service and a port that is no number. A
// file that can't be read raises instead.
int32_t LookupServicePort(const std::string& ServiceName) {
  const std::string path = vx::system_paths().services_file;
  std::string bytes;
  if (!vx::read_whole_file(path, bytes)) throw EInOutError(std::strerror(errno), errno);
  const std::string wanted = vx::ascii_upper_copy(ServiceName);
  for (std::string line : vx::split_lines(bytes)) {
    // Turning tabs into blanks lets the single search below find the end of the name in either
    // layout.
    for (char& c : line)
      if (c == '\t') c = ' ';
    line = vx::trim_copy(line);
    size_t blank = line.find(' ');
    std::string name = blank == std::string::npos ? std::string() : line.substr(0, blank);
    if (vx::ascii_upper_copy(name) != wanted) continue;
    std::string rest = vx::trim_copy(line.substr(name.size()));
    // For "http  80/tcp  www" the rest is "80/tcp  www" and the port "80". Without a "/" the whole
    // rest is taken.
    std::string port = vx::trim_copy(rest.substr(0, rest.find('/')));
    // An empty port text gives 0, the EmptyDefault.
    return static_cast<int32_t>(StrToInt64Percent(port, -1, 0));
  }
  return -1;
}

int32_t TvxTools::GetServicesPort(const std::u16string& Typ) {
  // The services file is a file of the OS, in UTF-8.
  return LookupServicePort(vx::utf16_to_utf8(Typ));
}

bool TvxTools::SystemShutDown(bool QuickShutDown, bool Reboot, bool PowerOff, bool LogOff) {
  constexpr uint32_t kForce = 4, kShutdown = 1, kReboot = 2, kPowerOff = 8;
  uint32_t flags = 0;
  if (QuickShutDown) flags |= kForce;
  flags |= Reboot ? kReboot : kShutdown;
  // Reboot takes precedence over PowerOff: both together leave only kReboot, which gives "reboot".
  // PowerOff alone sets 1 and 8 and gives "poweroff"; with neither the verb is "halt".
  if (PowerOff && !Reboot) flags |= kPowerOff;
  // LogOff overrides the other choices by clearing their bits, so the check below returns false
  // and no command is run.
  if (LogOff) flags &= ~(kShutdown | kReboot | kPowerOff);
  // A service has no interactive session to log off.
  if ((flags & (kShutdown | kReboot)) == 0) return false;
  const char* verb = (flags & kReboot) ? "reboot" : (flags & kPowerOff) ? "poweroff" : "halt";
  try {
    std::string output;
    uint32_t code = 0;
    return vx::run_and_capture({vx::system_paths().systemctl, verb}, 30s, output, code);
  } catch (const std::exception&) {
    return false;
  }
}
