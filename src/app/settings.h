#pragma once

// The user's preferences and small per-user state, kept in AppState and in "settings.json".

#include "app/locale_config.h"
#include "pets/pet_profile.h"
#include "pets/server_pet.h"
#include "pets/user_pet_override.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::app {

struct WindowPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};
using MainWindowPosition = WindowPosition;
using PetWindowPosition = WindowPosition; // the pet stage's top-left corner, physical pixels

struct AskPanelSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const AskPanelSize&, const AskPanelSize&) = default;
};

struct Settings {
  std::string active_pet_id = "default-pet";
  std::uint64_t duration_seconds = 30;
  bool launch_at_startup = false;
  std::string locale = locale_config::manifest().default_locale;
  std::optional<MainWindowPosition> main_window_position;
  bool pet_enabled = true;
  std::optional<PetWindowPosition> pet_position;
  double pet_scale = 1.0;
  std::vector<pets::PetProfile> pets;
  bool wellness_enabled = true;
  std::string wellness_frequency = "balanced";
  bool onboarding_eligible = false;
  bool superpowers_discovery_eligible = false;
  bool ask_conversation_present = false;
  std::optional<AskPanelSize> ask_panel_size;
  std::vector<pets::CachedServerPet> user_pets;
  pets::UserPetOverrides user_pet_overrides;
  std::uint32_t launch_at_startup_migration_version = 0;
  bool locale_initialized = false;
  // Read from files of earlier versions only; validation always clears them.
  std::optional<pets::PetProfile> pet_profile;
  std::optional<std::string> pet_video_path;

  friend bool operator==(const Settings&, const Settings&) = default;
};

} // namespace zorlan::app
