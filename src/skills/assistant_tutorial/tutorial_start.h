#pragma once

// Starting a run at the main window's request: the checks that the assistant, the pet, the
// desktop and the media are ready, the new run, its window and its 15 s start watchdog.

#include "app/web/local_file_server.h"
#include "core/result.h"
#include "skills/assistant_tutorial/snapshot.h"

#include <chrono>
#include <string_view>

namespace zorlan::app {
class App;
}

namespace zorlan::skills::assistant_tutorial {

class RunMachine;
class TutorialWindow;

inline constexpr std::chrono::milliseconds kStartWatchdog{15000};

inline constexpr const char* kStartsFromMainOnly = "Tutorial starts from Main only";
inline constexpr const char* kAlreadyActive = "Tutorial already active";
inline constexpr const char* kAssistantUnavailable = "Assistant unavailable";
inline constexpr const char* kPetChanged = "Tutorial pet changed";
inline constexpr const char* kDesktopBusy = "Finish the current desktop interaction first";
inline constexpr const char* kMediaUnavailable = "Tutorial media unavailable";
inline constexpr const char* kScreenUnavailable = "Tutorial screen unavailable";

struct StartServices {
  app::App& app;
  RunMachine& machine;
  TutorialWindow& window;
  // Where the page may load files from; every media path must lie inside it.
  app::web::LocalFileScope media_scope;
};

// On the main thread. A refusal changes nothing; a failure after the run is stored ends it as
// skipped.
core::Result<Snapshot> start_tutorial(const StartServices& services, std::string_view caller,
                                      const Target& target);

} // namespace zorlan::skills::assistant_tutorial
