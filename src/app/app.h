#pragma once

// The application handle: what commands, event handlers and background tasks reach the rest
// of the application through. The shell fills it at start-up; tests fill it with fakes.

#include "app/external_open_gate.h"
#include "core/app_folders.h"
#include "core/clock.h"
#include "core/result.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/event_emitter.h"
#include "platform/launch_at_login.h"
#include "platform/opener.h"
#include "platform/pet_panel.h"
#include "platform/preferred_languages.h"
#include "platform/window_system.h"

#include <filesystem>
#include <memory>

namespace zorlan::core {
class Executor;
class StateFiles;
class ThreadPool;
class Timers;
} // namespace zorlan::core

namespace zorlan::app {

struct AppState;

// Relabels the tray menu from the current settings.
class TrayLabels {
public:
  virtual ~TrayLabels() = default;
  virtual void update_tray_labels() = 0;
};

// Retitles the panel windows in the current settings' locale.
class WindowTitles {
public:
  virtual ~WindowTitles() = default;
  virtual void update_native_window_titles() = 0;
};

struct AppServices {
  core::Result<core::AppFolders> folders = core::err("application folders are not set");
  core::Clock* clock = nullptr;
  platform::EventEmitter* events = nullptr;
  platform::PreferredLanguages* languages = nullptr;
  platform::Opener* opener = nullptr;
  TrayLabels* tray = nullptr;
  WindowTitles* window_titles = nullptr;
  platform::LaunchAtLogin* launch_at_login = nullptr;
  platform::WindowSystem* window_system = nullptr;
  // Frame changes of the pet window behind its snapshot cover.
  platform::PetPanel* pet_panel = nullptr;
  // The short lane: file work a user waits for (a save, the end of a drag). Without one it runs
  // where asked.
  core::Executor* blocking = nullptr;
  platform::Dialogs* dialogs = nullptr;
  platform::Clipboard* clipboard = nullptr;
  // Cancellable timers off the main thread; their callbacks hop threads themselves.
  core::Timers* timers = nullptr;
  // The lanes for work that holds a thread long (core/lane.h); without one, its work goes to
  // the short lane (the heavy lane's to a small pool of the App's own).
  core::Executor* waits = nullptr;
  core::Executor* transfer = nullptr;
  core::Executor* heavy = nullptr;
};

class App {
public:
  explicit App(AppServices services);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const core::Result<core::AppFolders>& folders() const { return services_.folders; }
  core::Clock& clock() const { return *services_.clock; }
  platform::EventEmitter& events() const { return *services_.events; }
  platform::PreferredLanguages& languages() const { return *services_.languages; }
  platform::Opener& opener() const { return *services_.opener; }
  TrayLabels& tray() const { return *services_.tray; }
  WindowTitles& window_titles() const { return *services_.window_titles; }
  platform::LaunchAtLogin& launch_at_login() const { return *services_.launch_at_login; }
  platform::WindowSystem& window_system() const { return *services_.window_system; }
  platform::PetPanel* pet_panel() const { return services_.pet_panel; }
  // None where the application has no dialogs (headless tools).
  platform::Dialogs* dialogs() const { return services_.dialogs; }
  // None where the application has no desktop (headless tools).
  platform::Clipboard* clipboard() const { return services_.clipboard; }
  core::Timers& timers() const { return *services_.timers; }
  // The short lane: disk work that must not hold up the main thread and that a user waits for.
  // Nothing that waits long goes here; the lanes below take that.
  core::Executor& blocking_pool() const;
  // The users' inputs per window, which pages need before they open an address outside.
  ExternalOpenGate& external_open_gate() const { return *open_gate_; }
  // Waits for something outside (a browser's sign-in callback) that no event can stand for.
  core::Executor& wait_lane() const;
  // Downloads and uploads: cancellable, a bounded number at once.
  core::Executor& transfer_lane() const;
  // Keying, scripts, text recognition: bounded by the cores, cancellable.
  core::Executor& heavy_lane() const;
  // The one writer of each state file; quit flushes them (flush_state_files).
  core::StateFiles& state_files() const { return *state_files_; }
  // Writes every state file's latest queued content and waits for it; answers the first failure.
  core::Status flush_state_files() const;

  // The state registry: registered once, owned until the process ends. A second
  // registration is ignored and its value discarded.
  void manage(std::unique_ptr<AppState> state);
  AppState* try_state() const { return state_.get(); }
  // Code that runs only after start-up registered the state; stops the process otherwise.
  AppState& state() const;

private:
  AppServices services_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<ExternalOpenGate> open_gate_ = std::make_unique<ExternalOpenGate>();
  std::unique_ptr<core::StateFiles> state_files_;
  // Last, so it finishes its runs before the state goes; only without a heavy lane.
  std::unique_ptr<core::ThreadPool> own_heavy_;
};

} // namespace zorlan::app
