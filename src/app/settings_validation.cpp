/*
 * Brings a settings record into range by replacing bad values with defaults instead of reporting
 * them. validate_settings takes the record by value, works through its fields and returns it. The
 * pet lists are cleaned first, because the active pet id and its fallback are then looked up in
 * the cleaned lists, and the onboarding test also needs their final sizes.
 */
#include "app/settings_validation.h"

#include "core/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace zorlan::app {
namespace {

bool is_builtin_id(std::string_view id) {
  return id == "builtin-dog" || id == "builtin-cat";
}

// Empty ids become "pet-{position}"; an id that an earlier pet already has gets "-{position}"
// appended, again and again until no earlier pet has it, so every id ends up unique.
void repair_pet_ids(std::vector<pets::PetProfile>& list) {
  // With ids "a", "a-3", "a", the third is taken, becomes "a-3", is taken again and ends as
  // "a-3-3". An id made for an empty one goes through the same loop, since an earlier pet may
  // already be called "pet-2".
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::size_t position = i + 1;
    std::string& id = list[i].id;
    if (core::trim_white_space(id).empty()) {
      id = fmt::format("pet-{}", position);
    }
    auto taken_earlier = [&](const std::string& candidate) {
      return std::any_of(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i),
                         [&](const pets::PetProfile& earlier) { return earlier.id == candidate; });
    };
    while (position > 1 && taken_earlier(id)) {
      id = fmt::format("{}-{}", id, position);
    }
  }
}

// Answers `active` unchanged when a local or server pet has exactly that id. Otherwise the first
// local pet wins, then the first server pet, then an empty string when both lists are empty.
std::string resolve_active_pet_id(const std::string& active, const Settings& s) {
  std::string fallback;
  if (!s.pets.empty()) {
    fallback = s.pets.front().id;
  } else if (!s.user_pets.empty()) {
    fallback = s.user_pets.front().server_id;
  }
  const std::string_view trimmed = core::trim_white_space(active);
  // The built-in test ignores surrounding white space, while the lookups below compare the id as
  // it stands.
  if (is_builtin_id(trimmed) || pets::is_legacy_builtin_pet_id(trimmed)) {
    return fallback;
  }
  const bool names_local_pet = std::any_of(
      s.pets.begin(), s.pets.end(), [&](const pets::PetProfile& p) { return p.id == active; });
  const bool names_server_pet =
      std::any_of(s.user_pets.begin(), s.user_pets.end(),
                  [&](const pets::CachedServerPet& p) { return p.server_id == active; });
  return names_local_pet || names_server_pet ? active : fallback;
}

bool is_allowed_duration(std::uint64_t seconds) {
  static constexpr std::array<std::uint64_t, 10> kDurations{15,  30,  60,  90,  120,
                                                            180, 300, 600, 900, 1800};
  return std::find(kDurations.begin(), kDurations.end(), seconds) != kDurations.end();
}

} // namespace

Settings validate_settings(Settings s) {
  s.locale = locale_config::normalize_locale(s.locale);

  if (s.wellness_frequency != "balanced" && s.wellness_frequency != "less" &&
      s.wellness_frequency != "more") {
    s.wellness_frequency = "balanced";
  }

  s.pets = pets::validate_pet_profiles(std::move(s.pets));
  // Counted after validate_pet_profiles, so the comparison reflects only what
  // remove_builtin_pet_profiles took out.
  const std::size_t before_removal = s.pets.size();
  pets::remove_builtin_pet_profiles(s.pets);
  const bool removed_builtin = s.pets.size() < before_removal;
  repair_pet_ids(s.pets);

  s.user_pets = pets::validate_cached_server_pets(std::move(s.user_pets));

  s.active_pet_id = resolve_active_pet_id(s.active_pet_id, s);

  s.user_pet_overrides = pets::collect_user_pet_overrides(std::move(s.user_pet_overrides), nullptr);

  if (!s.onboarding_eligible && removed_builtin && s.pets.empty() && s.user_pets.empty()) {
    // Someone who had only the old built-in pets is offered onboarding again.
    s.onboarding_eligible = true;
  }

  // No rounding to the nearest choice: 0, 45 and 1799 all become 30.
  if (!is_allowed_duration(s.duration_seconds)) {
    s.duration_seconds = 30;
  }

  // The finite test comes first because clamp would pass NaN through. Infinity becomes 1.0, not
  // 1.8, while 3.0 becomes 1.8 and 0.1 becomes 0.25.
  s.pet_scale = std::isfinite(s.pet_scale) ? std::clamp(s.pet_scale, 0.25, 1.8) : 1.0;

  s.pet_profile.reset();
  s.pet_video_path.reset();
  return s;
}

} // namespace zorlan::app
