#pragma once

// A pet of the signed-in account as the back end describes it.

#include "core/json.h"
#include "core/json_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::pets {

struct CachedServerPet {
  std::string server_id;
  std::string name;
  std::optional<std::string> species;
  std::optional<std::string> breed;
  std::optional<std::int32_t> age_years;
  std::optional<std::string> sex;
  std::string updated_at;
  std::optional<std::string> generation_status;
  std::string source = "user";
  std::optional<std::string> companion_id;
  std::optional<std::string> resident_id;
  std::optional<std::string> move_in_date;
  std::optional<std::string> display_image_url;
  std::optional<std::string> home_den_image_url;
  std::vector<std::string> reference_image_urls;
  friend bool operator==(const CachedServerPet&, const CachedServerPet&) = default;
};

// "user": the source of a record that names none.
const char* default_pet_source();

// Object or array form; throws core::json::ReadError.
CachedServerPet read_cached_server_pet(const core::json::Value& v);
void write_cached_server_pet(core::json::Writer& w, const CachedServerPet& pet);

// The normalised pet, or nullopt when its server id is blank.
std::optional<CachedServerPet> validate_cached_server_pet(CachedServerPet pet);
std::vector<CachedServerPet> validate_cached_server_pets(std::vector<CachedServerPet> pets);

} // namespace zorlan::pets
