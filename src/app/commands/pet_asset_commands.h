#pragma once

// Binds the asset cache's download, companion video, readiness and revision commands (and,
// through pet_asset_path_commands.h, its path commands), and registers the reader of the
// readiness requirements.

#include "core/executor.h"
#include "core/result.h"
#include "pet_assets/download_policy.h"
#include "pet_assets/video_keyer.h"

#include <functional>

namespace zorlan::app {
class App;
}

namespace zorlan::app::commands {

class Dispatcher;

struct PetAssetCommandOptions {
  // Null: the build's policy (build_download_policy()).
  const pet_assets::DownloadPolicy* policy = nullptr;
  // Null: ffmpeg keying on the application's keying pool.
  pet_assets::VideoKeyer* keyer = nullptr;
  // Runs the transfers; null: the command's own thread.
  core::Executor* transfer_pool = nullptr;
  // Re-decides the pet window's visibility after a download changed the active pet; empty:
  // nothing is re-decided.
  std::function<core::Status(App&)> sync_pet_window_visibility;
};

core::Status bind_pet_asset_commands(Dispatcher& dispatcher, PetAssetCommandOptions options = {});

} // namespace zorlan::app::commands
