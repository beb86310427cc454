#pragma once

// An App over a temporary folder with recording fakes for everything it reaches outside.

#include "app/app.h"
#include "app/app_state.h"
#include "core/clock.h"
#include "core/executor.h"
#include "support/fake_clipboard.h"
#include "core/timers.h"
#include "support/fake_desktop.h"
#include "support/fake_dialogs.h"
#include "support/fake_launch_at_login.h"
#include "support/fake_pet_panel_surface.h"
#include "support/temp_dir.h"

#include <atomic>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::test {

struct EmittedEvent {
  std::string label; // empty: sent to every window
  std::string event;
  std::string payload;
};

class RecordingEmitter final : public platform::EventEmitter {
public:
  core::Status emit_all(std::string_view event, std::string payload) override {
    {
      std::lock_guard lock(mutex_);
      if (fail_all_with) {
        return core::err(*fail_all_with);
      }
      events_.push_back({"", std::string(event), std::move(payload)});
    }
    if (after_emit_all) {
      after_emit_all(event);
    }
    return {};
  }
  core::Status emit_to(std::string_view label, std::string_view event,
                       std::string payload) override {
    std::lock_guard lock(mutex_);
    if (fail_with) {
      return core::err(*fail_with);
    }
    events_.push_back({std::string(label), std::string(event), std::move(payload)});
    return {};
  }
  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Makes emits to one window fail with this text.
  void fail_emits_to_windows(std::string text) {
    std::lock_guard lock(mutex_);
    fail_with = std::move(text);
  }
  // Makes emits to all windows fail with this text.
  void fail_emits_to_all(std::string text) {
    std::lock_guard lock(mutex_);
    fail_all_with = std::move(text);
  }
  // Runs after each emit to all windows has been recorded, without the recorder's lock.
  std::function<void(std::string_view event)> after_emit_all;

private:
  mutable std::mutex mutex_;
  std::vector<EmittedEvent> events_;
  std::optional<std::string> fail_with;
  std::optional<std::string> fail_all_with;
};

class FixedLanguages final : public platform::PreferredLanguages {
public:
  std::optional<std::string> language;
  std::optional<std::string> first_preferred_language() override { return language; }
};

// Records calls, and what the settings said at each call when a state is attached.
class CountingTray final : public app::TrayLabels {
public:
  std::atomic<int> calls{0};
  void update_tray_labels() override { ++calls; }
};

class CountingTitles final : public app::WindowTitles {
public:
  std::atomic<int> calls{0};
  void update_native_window_titles() override { ++calls; }
};

class RecordingOpener final : public platform::Opener {
public:
  std::vector<std::string> opened;
  std::optional<std::string> fail_with;
  core::Status open_url(std::string_view url) override {
    if (fail_with) {
      return core::err(*fail_with);
    }
    opened.emplace_back(url);
    return {};
  }
};

// The blocking pool of the tests: work runs where it is posted, unless a test holds it to see
// what waits for the pool (and so stays off the main thread).
class TestBlockingPool final : public core::Executor {
public:
  void post(std::function<void()> task) override {
    if (held_) {
      waiting_.post(std::move(task));
    } else {
      task();
    }
  }
  void hold() { held_ = true; }
  std::size_t waiting() const { return waiting_.pending(); }
  // Runs what waited, and lets later work run where it is posted again.
  std::size_t release() {
    held_ = false;
    return waiting_.run_all();
  }

private:
  std::atomic<bool> held_{false};
  core::ManualExecutor waiting_;
};

class AppFixture {
public:
  AppFixture() : AppFixture(nullptr) {}
  // With a launch-at-login service of the test's own in place of the fake.
  explicit AppFixture(platform::LaunchAtLogin* launch_at_login)
      : app_(app::AppServices{core::AppFolders::under(dir_.path()), &clock_, &emitter_, &languages_,
                              &opener_, &tray_, &titles_,
                              launch_at_login != nullptr ? launch_at_login : &launch_at_login_,
                              &desktop_, &pet_panel_, &blocking_, &dialogs_, &clipboard_,
                              &timers_}) {}

  app::App& app() { return app_; }
  const core::AppFolders& folders() const { return *app_.folders(); }
  std::filesystem::path settings_file() const { return folders().config / "settings.json"; }

  // Registers a state built from `settings` and returns it.
  app::AppState& manage(app::Settings settings) {
    app_.manage(std::make_unique<app::AppState>(std::move(settings)));
    return app_.state();
  }

  TempDir dir_;
  core::ManualClock clock_;
  // On the manual clock: advance() moves wall and monotonic time together.
  core::ManualTimers timers_{clock_};
  RecordingEmitter emitter_;
  FixedLanguages languages_;
  RecordingOpener opener_;
  CountingTray tray_;
  CountingTitles titles_;
  FakeLaunchAtLogin launch_at_login_;
  FakeDesktop desktop_;
  PetPanelSlot pet_panel_;
  TestBlockingPool blocking_;
  FakeDialogs dialogs_;
  FakeClipboard clipboard_;

private:
  app::App app_;
};

} // namespace zorlan::test
