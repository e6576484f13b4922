// Engine jobs of several threads on one shared engine manager: two threads
// convert on one engine, a third recognises zones whose engine script
// pauses, a fourth refreshes the manager while a fifth runs conversion and
// export schemes. No two calls of an engine overlap, no conversion is
// interleaved with another, conversions go on while a recognition script
// runs, and every run succeeds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engines/engine_schemes_test_util.h"
#include "engines/vx_engine_manager.h"
#include "testing/basic_test_util.h"
#include "testing/utf16_test_util.h"

namespace vx::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The time span of one run.
struct Span {
  Clock::time_point start, end;
};

// Collects what the threads saw: failures with their texts, and spans.
class Outcomes {
 public:
  void fail(const std::string& what) {
    std::lock_guard lock(mutex_);
    failures_.push_back(what);
  }
  void add(std::vector<Span>& spans, Span span) {
    std::lock_guard lock(mutex_);
    spans.push_back(span);
  }
  std::vector<std::string> failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> failures_;
};

class EngineJobsThreads : public SchemeTest {
 protected:
  // The process's own clock: the recognition script really pauses.
  void SetUp() override {
    SchemeTest::SetUp();
    clock_.reset();
  }

  // Stores the fake as a recognition engine with the field script `script`
  // that logs into its own file.
  void store_recognition(const std::u16string& name, const std::u16string& config, const std::u16string& script) {
    store_engine(vxET_RecognitionEngine, name, config);
    ASSERT_TRUE(
        store().SetConfigValue(TvxEngineManager::GetEngineConfigPathFromType(vxET_RecognitionEngine) + name + u"/",
                               u"Script", Variant(script)));
  }

  // The log of an engine cut into its sequences, each from a "110|" line
  // to the line before the next one.
  std::vector<std::vector<std::string>> sequences(const std::u16string& engine) const {
    std::vector<std::vector<std::string>> result;
    for (const std::string& line : engine_lines(engine, "")) {
      if (line.rfind("110|", 0) == 0 || result.empty()) result.emplace_back();
      result.back().push_back(line.substr(0, line.find('|')));
    }
    return result;
  }
  bool any_overlap(std::initializer_list<std::u16string> engines) const {
    for (const std::u16string& engine : engines) {
      if (!engine_lines(engine, "OVERLAP").empty()) return true;
    }
    return false;
  }
};

TEST_F(EngineJobsThreads, ConversionsRecognitionsRefreshesAndSchemesShareOneManager) {
  TvxEngineManager& m = manager();
  store_engine(vxET_ConversionEngine, u"Conv1", u"results=1");
  store_recognition(u"Reco1", u"answer200=T", u"Sleep(1000); RecoResult := RecoResult + '!';");
  store_engine(vxET_ConversionEngine, u"ConvS", u"results=1");
  store_engine(vxET_ExportService, u"ExpA");
  store_engine(vxET_ExportService, u"ExpB");
  put_values(kConversionSchemes + u"CS/", {{u"Steps", u"M1"}});
  put_values(kConversionSchemes + u"CS/M1/", {{u"SourceExtension", u"*"}, {u"ConversionEngine", u"ConvS"}});
  put_values(kExportSchemes + u"ES/", {{u"Steps", u"E1,E2"}});
  put_values(kExportSchemes + u"ES/E1/", {{u"Exportservice", u"ExpA"}});
  put_values(kExportSchemes + u"ES/E2/", {{u"Exportservice", u"ExpB"}});
  ASSERT_TRUE(m.DownloadEngine(u"Conv1", vxET_ConversionEngine)) << u8(m.Message.get());
  ASSERT_TRUE(m.DownloadEngine(u"Reco1", vxET_RecognitionEngine)) << u8(m.Message.get());
  const int32_t conversion = m.GetEngineIntId(vxET_ConversionEngine, u"Conv1");
  const int32_t recognition = m.GetEngineIntId(vxET_RecognitionEngine, u"Reco1");

  Outcomes outcomes;
  std::vector<Span> conversions, recognitions;
  std::atomic<int> converters_running{2};

  for (const char* folder : {"/out-a/", "/out-b/", "/out-schemes/"})
    std::filesystem::create_directories(base_ + folder);
  auto converter = [&](const std::string& tag) {
    const std::u16string out = vx::utf8_to_utf16(base_ + "/out-" + tag + "/");
    for (int i = 0; i < 200; ++i) {
      TvxDocumentFields fields;
      TvxMetaTableData table;
      TvxDocumentBlobs blobs;
      const std::u16string file = put_blob_file("in-" + tag + "/scan-" + std::to_string(i) + ".tif", "scan");
      if (!m.AddBlob(blobs, file, u"", "", vxDO_TempData)) outcomes.fail("add blob " + u8(file));
      const Span span{Clock::now(), {}};
      const bool ok = m.ExecuteConversion(conversion, out, u"", fields, table, blobs, false, false, false, false);
      outcomes.add(conversions, Span{span.start, Clock::now()});
      if (!ok || blobs.size() != 1) outcomes.fail("conversion " + tag + ": " + u8(m.Message.get()));
    }
    --converters_running;
  };
  auto recognizer = [&] {
    do {
      std::u16string text;
      const Span span{Clock::now(), {}};
      const bool ok = m.ExecuteRecognition(recognition, u"img", TRect{1, 2, 3, 4}, vxLU_Pixel, "", text);
      outcomes.add(recognitions, Span{span.start, Clock::now()});
      if (!ok || text != u"T!") outcomes.fail("recognition: " + u8(m.Message.get()));
    } while (converters_running > 0);
  };
  auto refresher = [&] {
    while (converters_running > 0) {
      m.ForceUpdate();
      std::this_thread::sleep_for(milliseconds(3));
    }
  };
  auto schemes = [&] {
    int i = 0;
    do {
      TvxDocumentFields fields;
      TvxMetaTableData table;
      TvxDocumentBlobs blobs;
      const std::u16string file = put_blob_file("schemes/doc-" + std::to_string(i++) + ".pdf", "doc");
      if (!m.AddBlob(blobs, file, u"", "", vxDO_TempData)) outcomes.fail("add blob " + u8(file));
      if (!m.ExecuteConversionScheme(u"CS", vx::utf8_to_utf16(base_ + "/out-schemes/"), u"", fields, table, blobs,
                                     false, false, false))
        outcomes.fail("conversion scheme: " + u8(m.Message.get()));
      std::u16string step, buffer;
      if (!m.ExecuteExportScheme(u"ES", step, fields, table, blobs, buffer, u"", u""))
        outcomes.fail("export scheme: " + u8(m.Message.get()));
    } while (converters_running > 0);
  };

  std::vector<std::thread> threads;
  threads.emplace_back(converter, "a");
  threads.emplace_back(converter, "b");
  threads.emplace_back(recognizer);
  threads.emplace_back(refresher);
  threads.emplace_back(schemes);
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(outcomes.failures(), std::vector<std::string>());
  EXPECT_FALSE(any_overlap({u"Conv1", u"Reco1", u"ConvS", u"ExpA", u"ExpB"}));

  // Every conversion's lines run unbroken from its 110 to its last 300
  // (the start sequence's 110 stands alone).
  std::vector<std::vector<std::string>> runs;
  for (const std::vector<std::string>& run : sequences(u"Conv1"))
    if (run.size() > 1 && run[0] == "110") runs.push_back(run);
  ASSERT_EQ(runs.size(), 400u);
  const std::vector<std::string> expected = {"110", "115", "115", "115", "550", "130", "500", "600", "200"};
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::vector<std::string>& run = runs[i];
    ASSERT_GT(run.size(), expected.size()) << "conversion " << i;
    EXPECT_EQ(std::vector<std::string>(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected)
        << "conversion " << i;
    EXPECT_TRUE(std::all_of(run.begin() + static_cast<std::ptrdiff_t>(expected.size()), run.end(),
                            [](const std::string& code) { return code == "300"; }))
        << "conversion " << i;
  }

  // A conversion that started while a recognition script ran ended before
  // the script did. The script pauses 1000 ms; the conversions that started
  // in its first 300 ms (after the recognition's own calls) are looked at,
  // so that the other threads' turns at the call lock cannot delay them past
  // its end.
  const auto msecs = [](Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); };
  int during_scripts = 0;
  for (const Span& reco : recognitions) {
    for (const Span& conv : conversions) {
      if (conv.start < reco.start + milliseconds(50) || conv.start > reco.start + milliseconds(300)) continue;
      ++during_scripts;
      EXPECT_LT(conv.end, reco.end) << "a conversion started " << msecs(conv.start - reco.start)
                                    << " ms into a recognition and ended " << msecs(conv.end - reco.end)
                                    << " ms after it";
    }
  }
  EXPECT_GT(during_scripts, 0);
}

}  // namespace
}  // namespace vx::test
