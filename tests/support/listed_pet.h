#pragma once

// A pet of the signed-in account as the back end lists it, named after its id.

#include "pets/server_pet.h"

#include <optional>
#include <string>
#include <utility>

namespace zorlan::test {

inline pets::CachedServerPet listed_pet(std::string id,
                                        std::optional<std::string> status = std::nullopt) {
  pets::CachedServerPet p;
  p.server_id = std::move(id);
  p.name = "Pet " + p.server_id;
  p.generation_status = std::move(status);
  return p;
}

} // namespace zorlan::test
