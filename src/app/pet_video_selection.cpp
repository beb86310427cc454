/*
 * Gives the active account pet a video the user picked, or drops that choice again. An import runs
 * in a fixed order: the file is opened and checked, the pet is resolved, the copy is made, the
 * settings switch the pet on, the override records the copy, and only then are the windows told
 * and the pet shown. An error ends the run at once, except that a failed record is held back until
 * the settings have gone out. Steps already done are not rolled back, so a late error can leave
 * the copy and the switched-on pet in place.
 */
#include "app/pet_video_selection.h"

#include "app/active_pet_selection.h"
#include "app/app.h"
#include "app/app_state.h"
#include "app/user_pet_cache_store.h"
#include "app/pet_media_paths.h"
#include "app/picked_media.h"
#include "app/settings_store.h"
#include "core/files.h"
#include "core/text.h"
#include "pets/pet_paths.h"
#include "pets/user_pet_cache_update.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string>
#include <system_error>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;

// Lower case and without the dot, because open_picked_media lower-cases the file's extension
// before it searches this list: "clip.MOV" is found as "mov".
constexpr std::array<std::string_view, 3> kVideoExtensions{"mp4", "mov", "webm"};

// A request without a show callback counts as success, so the commands still answer their result.
core::Status show(const PetWindowRequests& window, const App& app) {
  return window.show ? window.show(app) : core::Status{};
}

// The chosen file, opened, or the message that refuses it.
core::Result<PickedMedia> open_video(const std::string& trimmed) {
  auto picked = open_picked_media(trimmed, kVideoExtensions);
  if (picked) {
    return std::move(picked).value();
  }
  switch (picked.error()) {
  case PickedMediaRefusal::NotFound:
    return core::err(fmt::format("Pet video not found: {}", trimmed));
  case PickedMediaRefusal::NoExtension:
    return core::err("Pet video must have a file extension.");
  // Both reasons leave the switch for the shared message below, which names the accepted formats.
  case PickedMediaRefusal::NotAccepted:
  case PickedMediaRefusal::ContentMismatch:
    break;
  }
  return core::err("Pet video must be a .mov, .mp4, or .webm file.");
}

// The chosen file copied into the pet's folder; answers the copy's path.
core::Result<fs::path> copy_into_pet_folder(const App& app, const std::string& pet_id,
                                            const PickedMedia& chosen) {
  // The id becomes part of a folder path, so it is checked before any path is built from it.
  if (auto valid = core::validate_cache_component(pet_id, "pet id"); !valid) {
    return core::err(valid.error());
  }
  auto folder = pets::pet_assets_dir(app.folders(), pet_id);
  if (!folder) {
    return core::err(folder.error());
  }
  if (auto created = core::create_folders_under(app.folders()->data, *folder); !created) {
    return core::err(created.error());
  }
  // The stem is fixed, so a second .mp4 goes to the same name as the first, while a .mov gets a
  // name of its own beside it.
  const fs::path copy = *folder / ("current-pet." + chosen.extension);
  if (auto copied = copy_file_via_temporary(chosen.file, copy); !copied) {
    return core::err(copied.error());
  }
  return copy;
}

} // namespace

core::Result<PetMutationResult> import_pet_video_path(const App& app, AppState& state,
                                                      const PetWindowRequests& window,
                                                      std::string_view path) {
  auto chosen = open_video(std::string(core::trim_white_space(path)));
  if (!chosen) {
    return core::err(chosen.error());
  }
  auto pet_id = classify_active_pet(state);
  if (!pet_id) {
    return core::err(pet_id.error());
  }
  auto copy = copy_into_pet_folder(app, *pet_id, *chosen);
  if (!copy) {
    return core::err(copy.error());
  }
  // This is store_settings_change and not update_settings, because the latter broadcasts by
  // itself, before the override holds the new video. The tray labels it would also have refreshed
  // are updated by hand below.
  auto enabled = store_settings_change(app, state, [](Settings& settings) {
    settings.pet_enabled = true;
    return core::Status{};
  });
  if (!enabled) {
    return core::err(enabled.error());
  }
  app.tray().update_tray_labels();
  auto recorded =
      pets::update_active_user_pet_cache(user_pet_cache_store(app, state), [&](pets::UserPetCache& cache) {
        pets::set_user_pet_video(cache, *pet_id, core::path_to_string(*copy));
        return core::Status{};
      });
  // One broadcast, after the record, so the windows read the new video with the switched-on pet;
  // a failed record still announces the pet switched on.
  emit_settings(app, state);
  if (!recorded) {
    return core::err(recorded.error());
  }
  if (auto shown = show(window, app); !shown) {
    return core::err(shown.error());
  }
  return current_pet_mutation_result(state);
}

core::Result<PetMutationResult> use_default_pet_video(const App& app, AppState& state,
                                                      const PetWindowRequests& window) {
  auto pet_id = classify_active_pet(state);
  if (!pet_id) {
    return core::err(pet_id.error());
  }
  auto cleared =
      pets::update_active_user_pet_cache(user_pet_cache_store(app, state), [&](pets::UserPetCache& cache) {
        // No override is created just to hold nothing.
        if (auto found = cache.user_pet_overrides.find(*pet_id);
            found != cache.user_pet_overrides.end()) {
          // Only the video path is cleared; the entry and whatever else it holds stay in the map.
          found->second.pet_video_path.reset();
        }
        return core::Status{};
      });
  if (!cleared) {
    return core::err(cleared.error());
  }
  if (auto shown = show(window, app); !shown) {
    return core::err(shown.error());
  }
  return current_pet_mutation_result(state);
}

} // namespace zorlan::app
