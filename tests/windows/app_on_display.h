#pragma once

// The application over a real display's windows, with the settings in a folder of its own.

#include "app/app.h"
#include "app/app_state.h"
#include "core/app_folders.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"

#include <memory>

namespace zorlan::test {

struct AppOnDisplay {
  AppOnDisplay(platform::WindowSystem& system, platform::PetPanel& panel,
               app::Settings settings = {})
      : app(app::AppServices{core::AppFolders::under(dir.path()), &clock, &events, nullptr, nullptr,
                             &tray, nullptr, nullptr, &system, &panel}) {
    app.manage(std::make_unique<app::AppState>(std::move(settings)));
  }
  TempDir dir;
  core::ManualClock clock;
  RecordingEmitter events;
  CountingTray tray;
  app::App app;
};

} // namespace zorlan::test
