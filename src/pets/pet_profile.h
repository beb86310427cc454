#pragma once

// A local pet as the settings keep it, its JSON form and its normalisation.

#include "core/json.h"
#include "core/json_writer.h"
#include "pets/reference_selection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pets {

struct PetProfile {
  std::string id = "default-pet";
  std::optional<std::string> server_id;
  std::string source = "user";
  std::string name;
  std::string age;
  std::string birthday;
  std::string sex = "unknown";
  std::string breed;
  std::optional<std::string> species;
  std::vector<std::string> source_photo_paths;
  std::optional<PetReferenceSelection> reference_selection;
  std::vector<std::string> generated_image_paths;
  std::vector<std::string> generated_video_paths;
  std::optional<std::string> pet_video_path;
  std::string temperament = "balanced";
  std::string age_group = "adult";
  std::vector<std::string> meal_times{"08:30", "18:30"};
  std::vector<std::string> sleep_window{"23:30", "07:00"};
  double play_preference = 0.5;
  double attention_seeking = 0.45;
  friend bool operator==(const PetProfile&, const PetProfile&) = default;
};

inline constexpr std::size_t kMaxSourcePhotos = 8;

// Object or array form, missing keys from the default profile; throws core::json::ReadError.
PetProfile read_pet_profile(const core::json::Value& v);
void write_pet_profile(core::json::Writer& w, const PetProfile& profile);

// Never fails and never refuses a profile; idempotent.
PetProfile validate_pet_profile(PetProfile profile);

// "H:M" with H < 24 and M < 60, each an unsigned 32-bit decimal with at most one leading "+".
bool is_clock_time(std::string_view text);

std::vector<std::string> normalize_clock_times(std::vector<std::string> times);
std::vector<std::string> normalize_path_list(std::vector<std::string> paths);
std::vector<std::string> normalize_limited_path_list(std::vector<std::string> paths,
                                                     std::size_t limit);

// "default-pet" and the four ids of the pets that earlier versions shipped built in.
bool is_legacy_builtin_pet_id(std::string_view id);

// Every profile through validate_pet_profile; same length and order.
std::vector<PetProfile> validate_pet_profiles(std::vector<PetProfile> pets);

// Removes built-in and legacy profiles in place; survivors keep their order.
void remove_builtin_pet_profiles(std::vector<PetProfile>& pets);

} // namespace zorlan::pets
