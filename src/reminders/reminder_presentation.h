#pragma once

// What the reminder card shows, computed in one record each time its window is refreshed:
// which reminders, until when, whether the desktop pet sits in the card and with which
// artwork, and whether this is the tutorial's practice card.

#include "reminders/reminder_records.h"
#include "reminders/reminder_runtime.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::reminders {

inline constexpr std::string_view kCardArtworkStem = "42-skill-dialog-peek-front-blink";

struct ReminderPetArtwork {
  std::string key; // "video:" + source; two artworks are the same when their keys are
  std::string source;
  friend bool operator==(const ReminderPetArtwork&, const ReminderPetArtwork&) = default;
};

ReminderPetArtwork video_artwork(const std::string& source);

// The desktop around the card, read before the reminders' lock is taken.
struct DeliveryEnvironment {
  std::optional<std::string> pet_id;
  std::optional<ReminderPetArtwork> pet_artwork;
  std::optional<std::string> tutorial_run_id;
  ReminderPetArtwork tutorial_artwork; // meaningful only with tutorial_run_id
  bool pet_lendable = false;
  bool pet_off_desktop = false;
  bool ask_visible = false;
};

struct ReminderDeliveryPresentation {
  std::string account_id;
  std::uint64_t account_epoch = 0;
  std::vector<Reminder> reminders;
  std::optional<std::int64_t> auto_dismiss_at_ms;
  bool with_pet = false;
  std::optional<ReminderPetArtwork> pet_artwork;
  bool tutorial = false;
  std::optional<std::string> tutorial_id;
};

// The first path whose stem is the card artwork's, whose extension is exactly "mov" and which
// names an existing regular file.
std::optional<ReminderPetArtwork>
preferred_local_pet_artwork(const std::vector<std::filesystem::path>& paths);

// The caller holds the runtime's lock; none when no card is due.
std::optional<ReminderDeliveryPresentation> delivery_presentation(const ReminderRuntime& runtime,
                                                                  const DeliveryEnvironment& env);

std::string presentation_json(const std::optional<ReminderDeliveryPresentation>& presentation);

} // namespace zorlan::reminders
