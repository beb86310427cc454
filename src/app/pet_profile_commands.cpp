/*
 * Saves and deletes the local pets held in the settings. A save either replaces a stored profile
 * or turns a draft into a new pet with its own id and photo copies; both make that pet the active
 * one. Media paths are checked inside the settings change, so a refused path fails the save. A
 * delete first stores the shortened list and then hands the pet's folder to the background
 * removal.
 */
#include "app/pet_profile_commands.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/pet_folder_removal.h"
#include "app/pet_media_paths.h"
#include "app/pet_photo_import.h"
#include "app/settings_store.h"
#include "core/random_uuid.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <random>
#include <utility>
#include <vector>

namespace zorlan::app {
namespace {

// A draft has no lasting identity yet: its id is empty or starts with the draft prefix.
bool is_draft(const pets::PetProfile& profile) {
  return profile.id.empty() || profile.id.starts_with(kNewPetDraftPrefix);
}

// The media paths a new profile brings along: its photo copies and whatever else it names.
std::vector<std::string> media_of(const pets::PetProfile& profile) {
  std::vector<std::string> paths = profile.source_photo_paths;
  paths.insert(paths.end(), profile.generated_image_paths.begin(),
               profile.generated_image_paths.end());
  paths.insert(paths.end(), profile.generated_video_paths.begin(),
               profile.generated_video_paths.end());
  if (profile.pet_video_path) {
    paths.push_back(*profile.pet_video_path);
  }
  return paths;
}

// The received profile in place of the stored one; its media and identity stay as stored.
pets::PetProfile merged(pets::PetProfile received, const pets::PetProfile& stored) {
  // source_photo_paths is the one media list taken from the received profile, which is why
  // save_pet_profile checks just that list before merging.
  received.id = stored.id;
  received.source = stored.source;
  received.server_id = stored.server_id;
  received.generated_image_paths = stored.generated_image_paths;
  received.generated_video_paths = stored.generated_video_paths;
  received.pet_video_path = stored.pet_video_path;
  return received;
}

} // namespace

core::Result<PetMutationResult> save_pet_profile(const App& app, AppState& state,
                                                 pets::PetProfile profile) {
  profile = pets::validate_pet_profile(std::move(profile));
  // Remembered now, because the new id assigned below would make is_draft answer false.
  const bool draft = is_draft(profile);
  if (draft) {
    // The id comes before the copies, as the folder they go into is named after it.
    profile.id = core::random_uuid();
    profile.source = "user";
    // Copied before any lock is taken: the copies can take a while.
    auto copies = copy_pet_source_photos(app, profile.id, std::move(profile.source_photo_paths));
    if (!copies) {
      return core::err(copies.error());
    }
    profile.source_photo_paths = std::move(copies).value();
  }
  auto stored = store_settings_change(app, state, [&](Settings& settings) -> core::Status {
    // An id that is neither stored nor a draft matches no branch and leaves the list unchanged, so
    // a late save of a deleted pet does not bring it back.
    auto found = std::ranges::find(settings.pets, profile.id, &pets::PetProfile::id);
    if (found != settings.pets.end()) {
      if (auto placed =
              require_pet_media_files(app.folders(), profile.id, profile.source_photo_paths);
          !placed) {
        return placed;
      }
      *found = merged(std::move(profile), *found);
      // Read from `found`, since `profile` has been moved from.
      settings.active_pet_id = found->id;
    } else if (draft) {
      // Everything the new profile names must already lie in the folder of its new id. The photos
      // were just copied there; a generated image or video from elsewhere refuses the save.
      if (auto placed = require_pet_media_files(app.folders(), profile.id, media_of(profile));
          !placed) {
        return placed;
      }
      // The id is copied before the profile is moved into the list.
      settings.active_pet_id = profile.id;
      settings.pets.push_back(std::move(profile));
    }
    return {};
  });
  if (!stored) {
    return core::err(stored.error());
  }
  // Reached only after the change was stored, so neither the tray nor the listeners are told of a
  // refused save.
  app.tray().update_tray_labels();
  emit_settings(app, state);
  return current_pet_mutation_result(state);
}

core::Result<PetMutationResult> delete_pet(const App& app, AppState& state,
                                           const PetWindowRequests& window,
                                           std::string_view pet_id) {
  bool removed = false;
  auto changed = update_settings(app, state, [&](Settings& settings) {
    const bool was_active = settings.active_pet_id == pet_id;
    // `removed` lives outside the callback because the folder is dealt with later; an unknown id
    // erases nothing and leaves it false.
    removed = std::erase_if(settings.pets,
                            [&](const pets::PetProfile& pet) { return pet.id == pet_id; }) > 0;
    // Otherwise the settings validation settles the selection.
    if (was_active && !settings.pets.empty()) {
      settings.active_pet_id = settings.pets.front().id;
    }
  });
  if (!changed) {
    return core::err(changed.error());
  }
  // The settings must be stored first: remove_pet_folder keeps the folder of a pet that they still
  // list. The owner is nullopt because a local pet belongs to no account.
  if (removed) {
    remove_pet_folder_later(app, state, std::nullopt, std::string(pet_id));
  }
  // `show` may be unset, and is then skipped. By this point the deletion is stored, so an error
  // from it does not mean that the pet is still there.
  if (window.show) {
    if (auto shown = window.show(app); !shown) {
      return core::err(shown.error());
    }
  }
  return current_pet_mutation_result(state);
}

} // namespace zorlan::app
