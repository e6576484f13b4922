// Test fixture of the daemon's script scheme runs (tests only): an
// installed layout with its SQLite store (the engine fixture's, with the
// fake engine plug-in), a key ring, writers of stored scripts and script
// schemes, and a daemon context with the service objects a run needs:
// console tools that keep their lines in memory, a script manager, an
// engine manager, the TULM stand-in and a temp folder. The context is made
// on first use: write the store first, since the managers cache nodes.
// use_tulm_adapter() puts the TULM adapter in place of the stand-in, on a
// TULM manager of the installation's store whose worker waits for ticks
// the test drives; put_tulm_queue() writes its work queues first.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "daemon/daemon_context.h"
#include "daemon/memory_log_test_util.h"
#include "daemon/tulm_adapter.h"
#include "daemon/tulm_stand_in.h"
#include "engines/engine_schemes_test_util.h"
#include "queue/queue_check_thread.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/vx_console_tools.h"
#include "scripting/vx_script_manager.h"
#include "tulm/vx_tulm_manager.h"

class SchemeRunTest : public vx::test::SchemeTest {
 protected:
  void SetUp() override {
    SchemeTest::SetUp();
    // Runs measure real time, and the queue managers of Clone and Export
    // count real ticks.
    clock_.reset();
    temp_path_ = base_ + "/instance-temp~~~/";
    std::filesystem::create_directories(temp_path_);
  }
  void TearDown() override {
    context_.reset();
    SchemeTest::TearDown();
  }

  // A stored script (Pascal unless `engine` says "BASIC").
  void put_script(const std::u16string& name, const std::u16string& text, const std::u16string& engine = u"") {
    put_values(u"/velmo/Scripts/" + name, {{u"Script", text}});
    if (!engine.empty()) put_values(u"/velmo/Scripts/" + name, {{u"Engine", engine}});
  }
  // A script scheme of steps (step name, script name), in this order.
  void put_scheme(const std::u16string& name, const std::vector<std::pair<std::u16string, std::u16string>>& steps) {
    const std::u16string node = u"/velmo/Schemes/Scripting/" + name;
    std::u16string list;
    for (const auto& [step, script] : steps) {
      list += (list.empty() ? u"" : u",") + step;
      put_values(node + u"/" + step, {{u"ScriptName", script}});
    }
    put_values(node, {{u"Steps", list}});
  }
  // A one-step scheme named like its script.
  void put_one_step_scheme(const std::u16string& name, const std::u16string& text, const std::u16string& engine = u"") {
    put_script(name, text, engine);
    put_scheme(name, {{u"main", name}});
  }

  TDaemonContext& context() {
    if (!context_) {
      context_ = std::make_unique<TDaemonContext>();
      context_->ConsoleTools = vx::test::make_memory_console_tools();
      context_->ScriptManager = std::make_unique<TvxScriptManager>();
      context_->EngineManager = std::make_unique<TvxEngineManager>();
      context_->TULMManager = std::make_unique<TvxTULMManagerStandIn>();
      context_->TempPath = vx::utf8_to_utf16(temp_path_);
    }
    return *context_;
  }
  // A work queue of the TULM store ("/QUARNEL/Invoices" below the Queues
  // node) with its id.
  void put_tulm_queue(const std::u16string& path, const std::u16string& id, bool active = true) {
    const std::u16string node = u"/velmo/Software/velmo tulm daemon/Queues" + path;
    ASSERT_TRUE(store().SetConfigValue(node, u"Id", Variant(id)));
    ASSERT_TRUE(store().SetConfigValue(node, u"Active", Variant(active)));
  }
  // The context's TULM manager becomes the adapter (console tools given).
  TvxTULMManagerAdapter& use_tulm_adapter() {
    auto adapter = std::make_unique<TvxTULMManagerAdapter>(std::make_unique<TvxTULMManager>(tulm_ticks_));
    TvxTULMManagerAdapter& made = *adapter;
    context().TULMManager = std::move(adapter);
    made.SetConsoleTools(context().ConsoleTools.get());
    return made;
  }
  std::vector<std::string> logged() { return vx::test::logged_texts(*context().ConsoleTools); }
  // The logged lines that begin with `prefix`.
  std::vector<std::string> logged_starting(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : logged())
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
  // A test file path as script text ('...').
  std::u16string quoted_path(const std::string& relative) const {
    return u"'" + vx::utf8_to_utf16(base_ + "/" + relative) + u"'";
  }

  vx::test::ScopedTestKeyRing ring_;
  std::string temp_path_;
  std::shared_ptr<vx::DrivenCheckTicks> tulm_ticks_ = std::make_shared<vx::DrivenCheckTicks>();
  std::unique_ptr<TDaemonContext> context_;
};
