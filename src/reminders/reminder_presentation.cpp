/*
 * Derives the card's contents from the reminder runtime and a sample of the desktop, and writes
 * them as JSON. delivery_presentation needs an active account, then lets a tutorial that is due or
 * acknowledged in its run take the card through practice_card before it looks at the account's
 * visible members. Either route answers none when there is nothing to show, which
 * presentation_json turns into null. The runtime is only read.
 */
#include "reminders/reminder_presentation.h"

#include "core/json_writer.h"
#include "reminders/reminder_json_write.h"
#include "reminders/reminder_tutorial_record.h"

#include <system_error>

namespace zorlan::reminders {
namespace {

// Dereferences the tutorial and the active account unchecked; delivery_presentation tests both
// before calling.
std::optional<ReminderDeliveryPresentation> practice_card(const ReminderRuntime& runtime,
                                                          const DeliveryEnvironment& env) {
  const ReminderTutorialState& tutorial = *runtime.tutorial;
  if (!tutorial.trigger_at) {
    return std::nullopt;
  }
  std::optional<ReminderPetArtwork> artwork;
  // The running tutorial's own artwork comes first. Otherwise the pet's artwork is used only while
  // the pet is off the desktop, and failing that the card has none.
  if (env.tutorial_run_id == tutorial.tutorial_id) {
    artwork = env.tutorial_artwork;
  } else if (env.pet_off_desktop) {
    artwork = env.pet_artwork;
  }
  ReminderDeliveryPresentation p;
  p.account_id = runtime.active_account->account_id;
  p.account_epoch = runtime.active_account->account_epoch;
  p.reminders.push_back(practice_reminder(tutorial.tutorial_id, *tutorial.trigger_at));
  // Has to be worked out before the artwork is moved into the record on the next line, since it
  // reads the key.
  p.with_pet = artwork && runtime.ready_artwork_key == artwork->key;
  p.pet_artwork = std::move(artwork);
  p.tutorial = true;
  p.tutorial_id = tutorial.tutorial_id;
  return p;
}

void write_artwork(core::json::Writer& w, const ReminderPetArtwork& artwork) {
  w.begin_object();
  w.key("kind");
  w.string("video");
  w.key("key");
  w.string(artwork.key);
  w.key("source");
  w.string(artwork.source);
  w.key("isLocal");
  w.boolean(true);
  w.end_object();
}

} // namespace

ReminderPetArtwork video_artwork(const std::string& source) {
  return ReminderPetArtwork{"video:" + source, source};
}

std::optional<ReminderPetArtwork>
preferred_local_pet_artwork(const std::vector<std::filesystem::path>& paths) {
  for (const auto& path : paths) {
    // The extension is compared exactly: ".MOV" does not count.
    if (path.stem().string() != kCardArtworkStem || path.extension().string() != ".mov") {
      continue;
    }
    // With an error code, a path that cannot be examined counts as no match and the search goes
    // on, where the other overload would throw.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
      return video_artwork(path.string());
    }
  }
  return std::nullopt;
}

std::optional<ReminderDeliveryPresentation> delivery_presentation(const ReminderRuntime& runtime,
                                                                  const DeliveryEnvironment& env) {
  if (!runtime.active_account) {
    return std::nullopt;
  }
  // The practice card replaces the daily one even when reminders are visible, and no daily card is
  // tried if it comes back empty.
  if (runtime.tutorial && (runtime.tutorial->phase == TutorialPhase::Due ||
                           runtime.tutorial->phase == TutorialPhase::AcknowledgedInRun)) {
    return practice_card(runtime, env);
  }
  auto account = runtime.state.accounts.find(runtime.active_account->account_id);
  if (account == runtime.state.accounts.end()) {
    return std::nullopt;
  }
  ReminderDeliveryPresentation p;
  // Members left behind by a reschedule are skipped, not removed: a member at generation 1 shows
  // nothing once its reminder is at 2.
  for (const ReminderDeliveryMember& member : account->second.delivery.visible) {
    auto it = account->second.reminders.find(member.reminder_id);
    if (it != account->second.reminders.end() &&
        it->second.schedule_generation == member.schedule_generation) {
      p.reminders.push_back(it->second);
    }
  }
  if (p.reminders.empty()) {
    return std::nullopt;
  }
  // Both ids must be known and equal, so the artwork is lent only by the pet chosen for the day.
  if (env.pet_lendable && runtime.daily_pet_id && env.pet_id &&
      *runtime.daily_pet_id == *env.pet_id) {
    p.pet_artwork = env.pet_artwork;
  }
  p.account_id = runtime.active_account->account_id;
  p.account_epoch = runtime.active_account->account_epoch;
  p.auto_dismiss_at_ms = account->second.delivery.auto_dismiss_at_ms;
  // While an ask is visible the pet stays out of the card, yet pet_artwork remains filled in. The
  // same happens until the ready key matches the artwork's.
  p.with_pet = p.pet_artwork && runtime.ready_artwork_key == p.pet_artwork->key && !env.ask_visible;
  return p;
}

// Each key is written for any card, with null for an absent value, so the shape of the object does
// not vary.
std::string presentation_json(const std::optional<ReminderDeliveryPresentation>& presentation) {
  if (!presentation) {
    return "null";
  }
  const auto& p = *presentation;
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("accountId");
  w.string(p.account_id);
  w.key("accountEpoch");
  w.unsigned_integer(p.account_epoch);
  w.key("reminders");
  w.begin_array();
  for (const Reminder& r : p.reminders) {
    write_reminder(w, r);
  }
  w.end_array();
  w.key("autoDismissAtMs");
  p.auto_dismiss_at_ms ? w.integer(*p.auto_dismiss_at_ms) : w.null();
  w.key("withPet");
  w.boolean(p.with_pet);
  w.key("petArtwork");
  p.pet_artwork ? write_artwork(w, *p.pet_artwork) : w.null();
  w.key("tutorial");
  w.boolean(p.tutorial);
  w.key("tutorialId");
  p.tutorial_id ? w.string(*p.tutorial_id) : w.null();
  w.end_object();
  return out;
}

} // namespace zorlan::reminders
