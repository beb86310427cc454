/*
 * Converts Settings to and from JSON. Reading goes through one table of key names, whose positions
 * are the field numbers that read_settings switches on; writing goes through one shared function
 * that serves both the file and the interface view. The two sides are separate lists, so a new
 * setting needs a name in the table, a case in the reader and a key in the writer. Reading errors
 * are thrown inside the readers, and parse_settings gives them back as a result.
 */
#include "app/settings_json.h"

#include "core/json_read.h"

#include <array>

namespace zorlan::app {
namespace json = core::json;

namespace {

// A name's position is its case number in read_settings: "activePetId" is 0 and "petVideoPath" is
// 20. A name inserted in the middle shifts each one after it, so the cases and kMainWindowPosition
// must move with it.
constexpr std::array<std::string_view, 21> kFields{
    "activePetId",
    "durationSeconds",
    "launchAtStartup",
    "locale",
    "mainWindowPosition",
    "petEnabled",
    "petPosition",
    "petScale",
    "pets",
    "wellnessEnabled",
    "wellnessFrequency",
    "onboardingEligible",
    "superpowersDiscoveryEligible",
    "askConversationPresent",
    "askPanelSize",
    "userPets",
    "userPetOverrides",
    "launchAtStartupMigrationVersion",
    "localeInitialized",
    "petProfile",
    "petVideoPath",
};
// Must stay the position of "mainWindowPosition" in kFields, since the older key is led to its
// field by this number.
constexpr std::size_t kMainWindowPosition = 4;
constexpr std::array<json::FieldAlias, 1> kAliases{{{"mainWindowGeometry", kMainWindowPosition}}};

constexpr std::array<std::string_view, 2> kPositionFields{"x", "y"};

// Null means no stored position, which differs from a position at 0, 0. An axis that is not given
// keeps its 0, so {"x": 12} reads as 12, 0.
std::optional<WindowPosition> read_position(const json::Value& v) {
  if (v.is_null()) {
    return std::nullopt;
  }
  WindowPosition position;
  json::read_record(v, "WindowPosition", kPositionFields,
                    [&](std::size_t field, const json::Value& value) {
                      (field == 0 ? position.x : position.y) = json::read_i32(value);
                    });
  return position;
}

std::optional<AskPanelSize> read_ask_panel_size(const json::Value& v) {
  if (v.is_null()) {
    return std::nullopt;
  }
  // The length is settled before the elements are indexed. The order is width, then height: [320,
  // 480.5] is 320 wide and 480.5 high.
  if (!v.is_array() || v.as_array().size() != 2) {
    json::fail_type(v, "a tuple of size 2");
  }
  return AskPanelSize{json::read_f64(v.as_array()[0]), json::read_f64(v.as_array()[1])};
}

std::optional<pets::PetProfile> read_optional_profile(const json::Value& v) {
  if (v.is_null()) {
    return std::nullopt;
  }
  return pets::read_pet_profile(v);
}

void write_position(json::Writer& w, const std::optional<WindowPosition>& position) {
  // An absent position is written as null instead of being left out, so the key is present in both
  // forms, and read_position turns it back into an absent one.
  if (!position) {
    w.null();
    return;
  }
  w.begin_object();
  w.key("x");
  w.integer(position->x);
  w.key("y");
  w.integer(position->y);
  w.end_object();
}

// The shared body of the file and the interface view; the file adds two keys at the end.
void write_settings(json::Writer& w, const Settings& s, bool file_keys) {
  // The keys come out in the order of these calls, which follows kFields. The old "petProfile" and
  // "petVideoPath" have no call here, so they are gone from the file after the next write.
  w.begin_object();
  w.key("activePetId");
  w.string(s.active_pet_id);
  w.key("durationSeconds");
  w.unsigned_integer(s.duration_seconds);
  w.key("launchAtStartup");
  w.boolean(s.launch_at_startup);
  w.key("locale");
  w.string(s.locale);
  w.key("mainWindowPosition");
  write_position(w, s.main_window_position);
  w.key("petEnabled");
  w.boolean(s.pet_enabled);
  w.key("petPosition");
  write_position(w, s.pet_position);
  w.key("petScale");
  w.floating(s.pet_scale);
  w.key("pets");
  w.begin_array();
  for (const pets::PetProfile& pet : s.pets) {
    pets::write_pet_profile(w, pet);
  }
  w.end_array();
  w.key("wellnessEnabled");
  w.boolean(s.wellness_enabled);
  w.key("wellnessFrequency");
  w.string(s.wellness_frequency);
  w.key("onboardingEligible");
  w.boolean(s.onboarding_eligible);
  w.key("superpowersDiscoveryEligible");
  w.boolean(s.superpowers_discovery_eligible);
  w.key("askConversationPresent");
  w.boolean(s.ask_conversation_present);
  w.key("askPanelSize");
  if (s.ask_panel_size) {
    // An array and not an object, because read_ask_panel_size accepts only null or two elements.
    w.begin_array();
    w.floating(s.ask_panel_size->width);
    w.floating(s.ask_panel_size->height);
    w.end_array();
  } else {
    w.null();
  }
  // Leaving the key out loses nothing: the reader then keeps the default, which is an empty list.
  // The overrides below work the same way.
  if (!s.user_pets.empty()) {
    w.key("userPets");
    w.begin_array();
    for (const pets::CachedServerPet& pet : s.user_pets) {
      pets::write_cached_server_pet(w, pet);
    }
    w.end_array();
  }
  if (!s.user_pet_overrides.empty()) {
    w.key("userPetOverrides");
    pets::write_user_pet_overrides(w, s.user_pet_overrides);
  }
  // A record that comes back from the interface view lacks these two and reads as 0 and false;
  // save_settings puts the current values back before it stores.
  if (file_keys) {
    w.key("launchAtStartupMigrationVersion");
    w.unsigned_integer(s.launch_at_startup_migration_version);
    w.key("localeInitialized");
    w.boolean(s.locale_initialized);
  }
  w.end_object();
}

} // namespace

Settings read_settings(const json::Value& v) {
  // Starts from the defaults, and a key that is present replaces only its own field.
  Settings s;
  json::read_record(
      v, "Settings", kFields,
      [&](std::size_t field, const json::Value& value) {
        switch (field) {
        case 0:
          s.active_pet_id = json::read_string(value);
          break;
        case 1:
          s.duration_seconds = json::read_u64(value);
          break;
        case 2:
          s.launch_at_startup = json::read_bool(value);
          break;
        case 3:
          s.locale = json::read_string(value);
          break;
        // Also reached by "mainWindowGeometry", through kAliases.
        case 4:
          s.main_window_position = read_position(value);
          break;
        case 5:
          s.pet_enabled = json::read_bool(value);
          break;
        case 6:
          s.pet_position = read_position(value);
          break;
        case 7:
          s.pet_scale = json::read_f64(value);
          break;
        case 8:
          s.pets = json::read_list<pets::PetProfile>(value, pets::read_pet_profile);
          break;
        case 9:
          s.wellness_enabled = json::read_bool(value);
          break;
        case 10:
          s.wellness_frequency = json::read_string(value);
          break;
        case 11:
          s.onboarding_eligible = json::read_bool(value);
          break;
        case 12:
          s.superpowers_discovery_eligible = json::read_bool(value);
          break;
        case 13:
          s.ask_conversation_present = json::read_bool(value);
          break;
        case 14:
          s.ask_panel_size = read_ask_panel_size(value);
          break;
        case 15:
          s.user_pets = json::read_list<pets::CachedServerPet>(value, pets::read_cached_server_pet);
          break;
        case 16:
          s.user_pet_overrides = pets::read_user_pet_overrides(value);
          break;
        case 17:
          s.launch_at_startup_migration_version = json::read_u32(value);
          break;
        case 18:
          s.locale_initialized = json::read_bool(value);
          break;
        // This case and the next fill fields that write_settings never writes.
        case 19:
          s.pet_profile = read_optional_profile(value);
          break;
        case 20:
          s.pet_video_path = json::read_optional_string(value);
          break;
        default:
          break;
        }
      },
      kAliases);
  return s;
}

core::Result<Settings, json::Error> parse_settings(std::string_view text) {
  // Covers both text that is not JSON and JSON whose values have the wrong type; either way the
  // caller gets an error and no half-filled record.
  return json::read_document<Settings>(text, read_settings);
}

std::string serialize_settings_file(const Settings& settings) {
  std::string out;
  // Only a starting capacity; the string grows as the writer needs.
  out.reserve(128);
  json::Writer w(out, json::Style::Pretty);
  write_settings(w, settings, true);
  return out;
}

// Writes one object at the writer's current place, so the view can also be put inside a larger
// document; settings_view_json wraps it as a text of its own.
void write_settings_view(json::Writer& w, const Settings& settings) {
  write_settings(w, settings, false);
}

std::string settings_view_json(const Settings& settings) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  write_settings_view(w, settings);
  return out;
}

} // namespace zorlan::app
