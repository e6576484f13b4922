/*
 * Lets environment variables steer timing, pauses, free space and reports when VX_TEST_SEAMS is
 * defined; without it the functions give the default, return false or do nothing. The cycle length
 * is read once and kept, while the other functions look at their variable on every call. Those
 * with an output reference write it only when they return true, so a caller's own value survives a
 * false.
 */
#include "platform/rtl/test_seams.h"

#ifdef VX_TEST_SEAMS
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#endif

namespace vx {

namespace {

constexpr uint32_t kDefaultCycleMsecs = 1000;

#ifdef VX_TEST_SEAMS
uint32_t cycle_from_environment() {
  const char* text = std::getenv("VX_TEST_CYCLE_MS");
  if (text == nullptr || *text == '\0') return kDefaultCycleMsecs;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // The whole text must be a number from 1 to 1000: "50" gives 50, while "50ms", "0" and "2000"
  // fall back to 1000.
  return *end == '\0' && value >= 1 && value <= kDefaultCycleMsecs ? static_cast<uint32_t>(value) : kDefaultCycleMsecs;
}
#endif

}  // namespace

uint32_t worker_cycle_msecs() {
#ifdef VX_TEST_SEAMS
  // Initialized once even when threads race, so every worker sees the same length for the life of
  // the process.
  static const uint32_t msecs = cycle_from_environment();
  return msecs;
#else
  return kDefaultCycleMsecs;
#endif
}

void test_pause_point(const char* name) {
#ifdef VX_TEST_SEAMS
  const char* wanted = std::getenv("VX_TEST_PAUSE_AT");
  if (wanted == nullptr || std::strcmp(wanted, name) != 0) return;
  const char* root = std::getenv("VELMOSYS");
  std::string marker = root != nullptr ? root : ".";
  if (marker.empty() || marker.back() != '/') marker += '/';
  marker += "paused-at";
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // The marker tells the test where the process stopped; it is written
    // before the stop, so the test never reads half of it.
    const bool written = ::write(fd, name, std::strlen(name)) == static_cast<ssize_t>(std::strlen(name));
    (void)written;
    ::close(fd);
  }
  // A stop signal stops every thread of the process.
  ::raise(SIGSTOP);
#else
  (void)name;
#endif
}

bool test_free_space(int64_t& bytes) {
#ifdef VX_TEST_SEAMS
  const char* file = std::getenv("VX_TEST_FREE_SPACE_FILE");
  if (file == nullptr || *file == '\0') return false;
  std::ifstream in(file);
  long long value = 0;
  if (!(in >> value)) return false;
  // A folder after the number: the volume is that large and the folder's
  // files fill it.
  std::string folder;
  // getline takes the rest of the line, so the folder's name may contain blanks.
  if (in >> std::ws && std::getline(in, folder) && !folder.empty()) {
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
      const uintmax_t size = entry->is_regular_file(error) ? entry->file_size(error) : 0;
      // An entry that cannot be measured counts for nothing and the walk goes on. With "1000 /d"
      // and files of 300 and 200 bytes in /d, the result is 500.
      if (!error) value -= static_cast<long long>(size);
      error.clear();
    }
  }
  bytes = value;
  return true;
#else
  (void)bytes;
  return false;
#endif
}

void test_wait_report(const std::string& text) {
#ifdef VX_TEST_SEAMS
  const char* file = std::getenv("VX_TEST_WAIT_REPORT");
  if (file == nullptr || *file == '\0') return;
  std::ofstream out(file, std::ios::trunc);
  out << text << '\n';
#else
  (void)text;
#endif
}

bool test_unlinked_blob_age(int64_t& secs) {
#ifdef VX_TEST_SEAMS
  const char* text = std::getenv("VX_TEST_UNLINKED_BLOB_AGE_S");
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  // Trailing text or a negative number counts as not set; 0 is accepted.
  if (*end != '\0' || value < 0) return false;
  secs = value;
  return true;
#else
  (void)secs;
  return false;
#endif
}

}  // namespace vx
