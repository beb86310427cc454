/*
 * Decides which pets have playable videos and fills in an active pet when none is set. Generated
 * videos are matched to the required clips by file stem. Recovery tries its choices in order of
 * preference through one helper, which sets the active id in the cache and returns it.
 */
#include "pets/active_pet.h"

#include "core/text.h"

#include <algorithm>
#include <functional>

namespace zorlan::pets {

namespace {

bool is_ready(const CachedServerPet& pet) {
  return pet.generation_status == "ready";
}

// The first match in list order wins. Without a match the cache is unchanged, so the next choice
// can be tried.
std::optional<std::string> choose(UserPetCache& cache,
                                  const std::function<bool(const CachedServerPet&)>& wanted) {
  for (const CachedServerPet& pet : cache.user_pets) {
    if (wanted(pet)) {
      cache.active_pet_id = pet.server_id;
      return pet.server_id;
    }
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string_view> path_file_stem(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The lossy conversion alters invalid bytes, so a difference means the name was not valid UTF-8.
  if (name.empty() || core::utf8_lossy(name) != name) {
    return std::nullopt;
  }
  const std::size_t dot = name.find_last_of('.');
  // "a/clip.v2.mp4" gives "clip.v2", while ".mp4" stays whole.
  if (dot != std::string_view::npos && dot > 0) {
    name = name.substr(0, dot);
  }
  return name;
}

bool user_pet_has_playable_override(const UserPetCache& cache, std::string_view server_id) {
  const auto found = cache.user_pet_overrides.find(std::string(server_id));
  if (found == cache.user_pet_overrides.end()) {
    return false;
  }
  const UserPetOverride& o = found->second;
  if (o.pet_video_path && !core::trim_white_space(*o.pet_video_path).empty()) {
    return true;
  }
  // Order and extra videos do not matter, but a single missing stem makes this false.
  return std::ranges::all_of(kRequiredClipNames, [&](std::string_view clip) {
    return std::ranges::any_of(o.generated_video_paths, [&](const std::string& path) {
      return path_file_stem(path) == clip;
    });
  });
}

std::optional<std::string> recover_missing_active_user_pet(UserPetCache& cache,
                                                           std::string_view preferred_id) {
  if (cache.active_pet_id) {
    return std::nullopt;
  }
  const auto playable = [&](const CachedServerPet& pet) {
    return user_pet_has_playable_override(cache, pet.server_id);
  };
  const std::string_view preferred = core::trim_white_space(preferred_id);
  if (!preferred.empty()) {
    if (auto chosen = choose(cache, [&](const CachedServerPet& pet) {
          return pet.server_id == preferred && (is_ready(pet) || playable(pet));
        })) {
      return chosen;
    }
  }
  // Also reached when the preferred pet is not in the list or cannot play.
  if (auto chosen = choose(cache, is_ready)) {
    return chosen;
  }
  return choose(cache, playable);
}

} // namespace zorlan::pets
