#pragma once

// Which of the account's pets can play, and picking an active pet when the account has none.
// Pure functions over a cache value that the caller owns or holds under its lock.

#include "pets/user_pet_cache.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::pets {

// The clips without which generated videos cannot play the pet.
inline constexpr std::array<std::string_view, 5> kRequiredClipNames{
    "05-idle-sphinx-blink", "18-tr-sphinx-to-sit", "19-tr-sit-to-sphinx", "20-tr-sit-to-stand",
    "21-tr-stand-to-sit"};

// The last path component less its extension (from its last dot, unless that dot is the first
// character); nullopt when there is no last component or it is not valid UTF-8.
std::optional<std::string_view> path_file_stem(std::string_view path);

// True when the pet's override names a video of its own, or its generated videos hold every
// required clip; false without an override.
bool user_pet_has_playable_override(const UserPetCache& cache, std::string_view server_id);

// When the cache has no active pet: the preferred pet (trimmed) if ready or playable, else the
// first ready pet, else the first playable one becomes active. Answers the id it chose.
std::optional<std::string> recover_missing_active_user_pet(UserPetCache& cache,
                                                           std::string_view preferred_id);

} // namespace zorlan::pets
