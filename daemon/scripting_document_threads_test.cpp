// The script document object's template properties on a shared engine
// manager: a script writing them in one thread while another thread's
// engine job reads them (run under ThreadSanitizer by `make tsan`).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "daemon/scripting_document_handler.h"
#include "engines/vx_engine_manager.h"
#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "runtime/installed_layout_test_util.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::u8;

// An installed layout with its store, the engine folder below the test's folder.
class ScriptingDocumentThreads : public InstalledLayoutTest {
 protected:
  void SetUp() override {
    InstalledLayoutTest::SetUp();
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved_data_home_ = old;
    setenv("XDG_DATA_HOME", (base_ + "/data-home/").c_str(), 1);
    install();
  }
  void TearDown() override {
    if (saved_data_home_)
      setenv("XDG_DATA_HOME", saved_data_home_->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    InstalledLayoutTest::TearDown();
  }

 private:
  std::optional<std::string> saved_data_home_;
};

TEST_F(ScriptingDocumentThreads, TemplateWritesOfAScriptMeetTheReadsOfAnotherThread) {
  TvxEngineManager manager;
  manager.SetDefaultBlobViewNameTemplate(u"%firstviewname");
  std::atomic<bool> done{false};
  Variant written;
  std::thread script([&] {
    TvxScriptingDocumentHandler doc;
    doc.EngineManager = &manager;
    vx::script::Engine engine;
    PublishScriptingDocument(engine, doc);
    engine.SetSourceCode(
        u"var I; for I := 1 to 300 do begin vxDocument.BlobViewNameTemplate := '%firstviewname-' + IntToStr(I); "
        u"vxDocument.BlobNameTemplate := 'n' + IntToStr(I); end; Result := vxDocument.BlobViewNameTemplate;");
    try {
      written = engine.Execute();
    } catch (const std::exception& e) {
      // The failure's text is what the comparison below shows.
      written = Variant(u"script failed: " + vx::utf8_to_utf16(e.what()));
    } catch (...) {
      written = Variant(u"script failed: not a standard exception");
    }
    done = true;
  });
  // Every name the reader builds comes from one whole template.
  int reads = 0;
  std::string bad;
  while (!done || reads == 0) {
    const std::u16string name = manager.GetBlobViewName(0, u"/in/scan.tif", u"Inv");
    const std::u16string base = manager.GetDefaultBlobNameTemplate();
    if (!(name == u"Inv" || name.starts_with(u"Inv-"))) bad = u8(name);
    if (!(base == u"%firstfilename" || base.starts_with(u"n"))) bad = u8(base);
    ++reads;
  }
  script.join();
  EXPECT_EQ(bad, "");
  EXPECT_EQ(u8(written.to_string()), "%firstviewname-300");
  EXPECT_EQ(manager.GetBlobViewName(0, u"/in/scan.tif", u"Inv"), u"Inv-300");
  EXPECT_EQ(manager.GetDefaultBlobNameTemplate(), u"n300");
}

}  // namespace
