#include "bench/pipeline_bench_latency.h"

#include <curl/curl.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "bench/pipeline_bench_install.h"
#include "foundation/vx_tools.h"
#include "platform/files/file_io.h"

namespace vx::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kSpacing = 100ms;

// One PUT of `body`; the HTTP status, 0 when it failed.
long put(const std::string& url, const std::string& body) {
  CURL* curl = curl_easy_init();
  if (!curl) return 0;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/plain");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) -> size_t { return size * count; });
  long code = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return code;
}

// Whether the queue table holds a row of the document; read on a
// connection of its own.
class RowProbe {
 public:
  explicit RowProbe(const std::string& database_file) {
    sqlite3_open_v2(database_file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM vx_queue WHERE ID = ?1", -1, &count_, nullptr);
  }
  ~RowProbe() {
    sqlite3_finalize(count_);
    sqlite3_close(db_);
  }
  RowProbe(const RowProbe&) = delete;
  RowProbe& operator=(const RowProbe&) = delete;

  bool exists(const std::string& id) {
    sqlite3_bind_text(count_, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    // A failed read counts as present: the sample waits for the next one.
    const bool found = sqlite3_step(count_) != SQLITE_ROW || sqlite3_column_int(count_, 0) > 0;
    sqlite3_reset(count_);
    return found;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
};

struct Sample {
  std::string id;
  Clock::time_point start;
  bool done = false;
};

// Puts in `samples` documents (submit(i, id) false: failed) one every
// kSpacing and times each until gone(i, id).
LatencySamples sample(int samples, Clock::time_point deadline,
                      const std::function<bool(int, const std::string&, std::string&)>& submit,
                      const std::function<bool(int, const std::string&)>& gone) {
  LatencySamples result;
  std::vector<Sample> taken;
  Clock::time_point next = Clock::now();
  size_t open = 0;
  while (Clock::now() < deadline && (static_cast<int>(taken.size()) < samples || open > 0)) {
    if (static_cast<int>(taken.size()) < samples && Clock::now() >= next) {
      const std::string id = TvxTools::CreateId().str();
      taken.push_back(Sample{id, Clock::now()});
      if (!submit(static_cast<int>(taken.size()) - 1, id, result.failure)) break;
      ++open;
      next += kSpacing;
    }
    for (size_t i = 0; i < taken.size(); ++i) {
      Sample& s = taken[i];
      if (s.done || !gone(static_cast<int>(i), s.id)) continue;
      s.done = true;
      --open;
      result.msecs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s.start).count());
    }
    std::this_thread::sleep_for(2ms);
  }
  return result;
}

}  // namespace

LatencySamples sample_upload_latency(const std::string& database_file, uint16_t port, int samples,
                                     Clock::time_point deadline) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/VXDOCUPLOAD";
  RowProbe probe(database_file);
  return sample(
      samples, deadline,
      [&](int i, const std::string& id, std::string& failure) {
        const long status = put(url, PipelineInstall::document_xml(id, 2000001 + i));
        if (status == 201) return true;
        failure = "PUT /VXDOCUPLOAD answered " + std::to_string(status);
        return false;
      },
      [&](int, const std::string& id) { return !probe.exists(id); });
}

LatencySamples sample_hot_folder_latency(const std::string& database_file, const std::string& hot_folder, int samples,
                                         Clock::time_point deadline) {
  RowProbe probe(database_file);
  const auto name = [](int i) { return "doc" + std::to_string(i) + ".xml"; };
  return sample(
      samples, deadline,
      [&](int i, const std::string& id, std::string& failure) {
        // Written whole under a name the folder's pattern does not match,
        // then renamed into place, as a careful producer does.
        const std::string file = hot_folder + name(i);
        if (vx::replace_file(file + ".part", PipelineInstall::document_xml(id, 3000001 + i), vx::ReplaceOptions{}) &&
            vx::rename_no_replace(file + ".part", file))
          return true;
        failure = "cannot write " + file;
        return false;
      },
      [&](int i, const std::string& id) {
        // Neither the file nor its claimed form ("~vximport-<id>-<name>")
        // is left, and the row is gone.
        const std::string wanted = name(i);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(hot_folder, error)) {
          const std::string file = entry.path().filename().string();
          const std::string claimed = "-" + wanted;
          if (file == wanted || (file.size() > claimed.size() &&
                                 file.compare(file.size() - claimed.size(), claimed.size(), claimed) == 0))
            return false;
        }
        return !error && !probe.exists(id);
      });
}

}  // namespace vx::bench
