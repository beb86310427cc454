/*
 * Copies picked photos into a pet's folder and appends the copies' paths to that pet's override in
 * the account cache. An import picks the target pet, counts its photos, cuts the input to the free
 * room, copies, and then commits. The cache lock is released between these steps, so the commit
 * applies the limit once more. The copying step also works alone, for a pet that is not in the
 * account cache.
 */
#include "app/pet_photo_import.h"

#include "app/active_pet_selection.h"
#include "app/app.h"
#include "app/app_state.h"
#include "app/user_pet_cache_store.h"
#include "app/pet_media_paths.h"
#include "app/picked_media.h"
#include "core/files.h"
#include "core/text.h"
#include "pets/pet_paths.h"
#include "pets/pet_profile.h"
#include "pets/user_pet_cache_update.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <system_error>
#include <utility>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;

// The refusal text at the end of open_photo spells out these formats, so the two must change
// together.
constexpr std::array<std::string_view, 6> kPhotoExtensions{"jpg",  "jpeg", "png",
                                                           "webp", "heic", "heif"};

// The picked photo, opened, or the message that refuses it.
core::Result<PickedMedia> open_photo(const std::string& trimmed) {
  auto picked = open_picked_media(trimmed, kPhotoExtensions);
  if (picked) {
    return std::move(picked).value();
  }
  // A wrong extension and content that does not match it leave the switch together and share the
  // message below it.
  switch (picked.error()) {
  case PickedMediaRefusal::NotFound:
    return core::err(fmt::format("Pet photo not found: {}", trimmed));
  case PickedMediaRefusal::NoExtension:
    return core::err("Pet photo must have a file extension.");
  case PickedMediaRefusal::NotAccepted:
  case PickedMediaRefusal::ContentMismatch:
    break;
  }
  return core::err("Pet photos must be JPEG, PNG, WEBP, HEIC, or HEIF files.");
}

// The trimmed server id when it names a pet of the loaded account.
core::Result<std::string> listed_target(AppState& state, std::string_view server_id) {
  // An owned copy, because it is returned after the lock has been released.
  const std::string id(core::trim_white_space(server_id));
  auto cache = state.user_pet_cache.lock();
  if (!cache) {
    return core::err(core::kPoisonedLock);
  }
  const auto& runtime = **cache;
  // `runtime` is tested first: with no account cache loaded there is no list to search, and the id
  // is reported as not found.
  const bool listed =
      runtime && std::ranges::any_of(runtime->cache.user_pets,
                                     [&](const auto& pet) { return pet.server_id == id; });
  if (!listed) {
    return core::err(fmt::format("Target pet not found: {}", id));
  }
  return id;
}

// Counts the photos in the pet's override. A pet without an override, or no loaded cache, counts
// as zero, and the lookup with find adds no entry.
core::Result<std::size_t> photo_count(AppState& state, const std::string& pet_id) {
  auto cache = state.user_pet_cache.lock();
  if (!cache) {
    return core::err(core::kPoisonedLock);
  }
  const auto& runtime = **cache;
  if (!runtime) {
    return std::size_t{0};
  }
  const auto found = runtime->cache.user_pet_overrides.find(pet_id);
  return found == runtime->cache.user_pet_overrides.end() ? 0
                                                          : found->second.source_photo_paths.size();
}

} // namespace

core::Result<std::vector<std::string>>
copy_pet_source_photos(const App& app, std::string_view pet_id, std::vector<std::string> paths) {
  // The id becomes part of a path, so it is checked before any folder is named or created.
  if (auto valid = core::validate_cache_component(pet_id, "pet id"); !valid) {
    return core::err(valid.error());
  }
  auto folder = pets::pet_assets_dir(app.folders(), pet_id);
  if (!folder) {
    return core::err(folder.error());
  }
  const fs::path photos = *folder / "source-photos";
  if (auto created = core::create_folders_under(app.folders()->data, photos); !created) {
    return core::err(created.error());
  }
  // Read once, so the copies of one call share the stamp and differ by position: two JPEGs become
  // "source-photo-{stamp}-1.jpg" and "source-photo-{stamp}-2.jpg". is_source_photo_name recognises
  // this form and has to follow any change to it.
  const std::uint64_t stamp = app.clock().wall_ms();
  std::vector<std::string> copies;
  copies.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto photo = open_photo(std::string(core::trim_white_space(paths[i])));
    if (!photo) {
      return core::err(photo.error());
    }
    const fs::path copy =
        photos / fmt::format("source-photo-{}-{}.{}", stamp, i + 1, photo->extension);
    // The copy reads from the file that open_photo opened, so the photo that was checked is the
    // one that is copied.
    if (auto copied = copy_file_via_temporary(photo->file, copy); !copied) {
      return core::err(copied.error());
    }
    copies.push_back(core::path_to_string(copy));
  }
  return copies;
}

core::Result<PetMutationResult> import_pet_photos(const App& app, AppState& state,
                                                  std::vector<std::string> paths,
                                                  const std::optional<std::string>& server_id) {
  // Nothing to add is a success, answered before the target is looked at, so an unknown server id
  // is not reported in this case.
  if (paths.empty()) {
    return current_pet_mutation_result(state);
  }
  auto target = server_id && !core::trim_white_space(*server_id).empty()
                    ? listed_target(state, *server_id)
                    : classify_active_pet(state);
  if (!target) {
    return core::err(target.error());
  }
  auto count = photo_count(state, *target);
  if (!count) {
    return core::err(count.error());
  }
  // This must come before the subtraction below: the sizes are unsigned, and a count above the
  // limit would wrap to a huge amount of free room.
  if (*count >= pets::kMaxSourcePhotos) {
    return core::err(fmt::format("You can upload at most {} pet photos.", pets::kMaxSourcePhotos));
  }
  // With room for two and five photos picked, the first two are kept. The other three are never
  // opened, so a bad file among them does not fail the import.
  paths.resize(std::min(paths.size(), pets::kMaxSourcePhotos - *count));
  // No cache lock is held here, since both lookups above released theirs on return; slow copies
  // therefore do not block other users of the cache.
  auto copies = copy_pet_source_photos(app, *target, std::move(paths));
  if (!copies) {
    return core::err(copies.error());
  }
  // Another import may have added photos since the count; the cut keeps the limit anyway.
  auto committed = pets::update_active_user_pet_cache(
      user_pet_cache_store(app, state),
      [&](pets::UserPetCache& cache) {
        pets::UserPetOverride& o = pets::user_pet_override_for(cache, *target);
        // Appends to the list as it stands at commit time, not as photo_count saw it. New photos
        // go last, so the cut below drops the newest first.
        o.source_photo_paths.insert(o.source_photo_paths.end(), copies->begin(), copies->end());
        if (o.source_photo_paths.size() > pets::kMaxSourcePhotos) {
          o.source_photo_paths.resize(pets::kMaxSourcePhotos);
        }
        // A reference selection is signed for one photo list.
        o.reference_selection.reset();
        return core::Status{};
      });
  if (!committed) {
    return core::err(committed.error());
  }
  // The snapshot takes the settings and cache locks itself, so it is read after the commit has
  // returned, and it includes the added photos.
  return current_pet_mutation_result(state);
}

} // namespace zorlan::app
