#pragma once

// Reading pet records that arrive as already parsed values (command arguments). Such a value
// holds one value per key, the last occurrence in its source having won, and its keys are
// visited in ascending byte order, so of several wrong values the first in that order is the
// one reported. Records read from file text use the readers of their own headers instead.

#include "core/json.h"
#include "core/json_read.h"
#include "core/result.h"
#include "pets/pet_profile.h"
#include "pets/server_pet.h"
#include "pets/user_pet_override.h"

#include <string>
#include <vector>

namespace zorlan::pets {

// `v` with every object, at any depth, reduced to the last value of each key and ordered by
// ascending key bytes.
core::json::Value to_value_form(const core::json::Value& v);

template <class T, class Reader>
core::Result<T, std::string> read_value_form(const core::json::Value& v, Reader reader) {
  return core::json::read_value<T>(to_value_form(v), reader);
}

core::Result<PetProfile, std::string> read_pet_profile_value(const core::json::Value& v);
core::Result<UserPetOverride, std::string> read_user_pet_override_value(const core::json::Value& v);
core::Result<CachedServerPet, std::string> read_cached_server_pet_value(const core::json::Value& v);
// A list of server pets; one bad element refuses the whole list.
core::Result<std::vector<CachedServerPet>, std::string>
read_cached_server_pets_value(const core::json::Value& v);

} // namespace zorlan::pets
