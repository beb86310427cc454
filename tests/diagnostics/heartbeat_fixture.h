#pragma once

// An application over a temporary folder with the heartbeat restored from its file, a manual
// clock and a recording emitter; helpers to look at the recorder and the file.

#include "app/app_state.h"
#include "diagnostics/app_heartbeat.h"
#include "diagnostics/heartbeat_file.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::test {

class HeartbeatFixture : public testing::Test {
protected:
  HeartbeatFixture() { f_.manage(app::Settings{}); }

  app::App& app() { return f_.app(); }
  std::filesystem::path file() const { return f_.folders().data / "app-heartbeat.json"; }
  bool file_exists() const { return std::filesystem::exists(file()); }
  void restore() { ASSERT_TRUE(diagnostics::restore_app_heartbeat(app())); }
  void advance(std::chrono::milliseconds by) { f_.clock_.advance(by); }

  diagnostics::AppHeartbeatRecorder recorder() { return **app().state().heartbeat_recorder.lock(); }
  // The recorder as the file holds it now.
  diagnostics::PersistedAppHeartbeat saved() {
    auto read = diagnostics::read_app_heartbeat_file_text(read_text(file()));
    EXPECT_TRUE(read.ok()) << read.error();
    return read.ok() ? *read : diagnostics::PersistedAppHeartbeat{};
  }
  std::vector<std::string> ready_payloads() const {
    std::vector<std::string> out;
    for (const EmittedEvent& e : f_.emitter_.events()) {
      if (e.event == "app://heartbeat-samples-ready") {
        out.push_back(e.payload);
      }
    }
    return out;
  }
  // A folder where the file goes makes every save fail, also for root.
  void block_saves() {
    std::filesystem::remove(file());
    std::filesystem::create_directories(file() / "blocker");
  }
  void unblock_saves() { std::filesystem::remove_all(file()); }

  AppFixture f_;
};

} // namespace zorlan::test
