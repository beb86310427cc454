#pragma once

// The user's local edits of one of the account's server pets, keyed by its server id.

#include "core/json.h"
#include "core/json_writer.h"
#include "pets/reference_selection.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zorlan::pets {

struct UserPetOverride {
  std::string sex = "unknown";
  std::string breed;
  std::string temperament = "balanced";
  std::string age_group = "adult";
  std::string birthday;
  std::vector<std::string> meal_times{"08:30", "18:30"};
  std::vector<std::string> sleep_window{"23:30", "07:00"};
  double play_preference = 0.5;
  double attention_seeking = 0.45;
  std::vector<std::string> source_photo_paths;
  std::optional<PetReferenceSelection> reference_selection;
  std::vector<std::string> generated_image_paths;
  std::vector<std::string> generated_video_paths;
  std::optional<std::string> pet_video_path;
  std::optional<std::string> companion_id;
  std::optional<std::string> resident_id;
  std::optional<std::string> move_in_date;
  friend bool operator==(const UserPetOverride&, const UserPetOverride&) = default;
};

// Server id to override. The JSON form has no defined member order.
using UserPetOverrides = std::map<std::string, UserPetOverride>;

// Object or array form; throws core::json::ReadError.
UserPetOverride read_user_pet_override(const core::json::Value& v);
// A JSON object of overrides; a server id given twice keeps the later value.
UserPetOverrides read_user_pet_overrides(const core::json::Value& v);

void write_user_pet_override(core::json::Writer& w, const UserPetOverride& override_);
void write_user_pet_overrides(core::json::Writer& w, const UserPetOverrides& overrides);

UserPetOverride validate_user_pet_override(UserPetOverride override_);

// Keys trimmed, blank keys dropped, and (when `known_ids` is given) keys naming no known pet
// dropped; every surviving value validated.
UserPetOverrides collect_user_pet_overrides(UserPetOverrides overrides,
                                            const std::set<std::string>* known_ids);

} // namespace zorlan::pets
