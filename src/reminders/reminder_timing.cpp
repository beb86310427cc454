/*
 * Finds the active account's earliest open due time and reports it, together with whether a card
 * is showing, as compact JSON. timing_state() starts from next_future_trigger() and lets a
 * scheduled tutorial reminder replace the result when it is earlier. The runtime is only read,
 * under the caller's lock.
 */
#include "reminders/reminder_timing.h"

#include "core/json_writer.h"

#include <algorithm>

namespace zorlan::reminders {
namespace {

bool on_card(const ReminderAccountState& account, const Reminder& reminder) {
  const auto& visible = account.delivery.visible;
  return std::any_of(visible.begin(), visible.end(), [&](const ReminderDeliveryMember& m) {
    return m.reminder_id == reminder.id && m.schedule_generation == reminder.schedule_generation;
  });
}

} // namespace

std::optional<DueTime> next_future_trigger(const ReminderRuntime& runtime, Instant after) {
  if (!runtime.active_account) {
    return std::nullopt;
  }
  auto account = runtime.state.accounts.find(runtime.active_account->account_id);
  if (account == runtime.state.accounts.end()) {
    return std::nullopt;
  }
  std::optional<DueTime> earliest;
  for (const auto& [id, reminder] : account->second.reminders) {
    // Both tests compare generations, so an acknowledgement or card from an older generation does
    // not hide the reminder once its generation has changed.
    if (reminder.acknowledged_schedule_generation == reminder.schedule_generation ||
        on_card(account->second, reminder)) {
      continue;
    }
    auto due = parse_trigger_at(reminder.trigger_at);
    // An equal time is skipped too, so passing the instant just delivered as `after` does not find
    // the same occurrence again.
    if (!due || *due <= after) {
      continue;
    }
    // Instants are compared, not texts, because offsets differ: 09:00+02:00 comes before 08:00Z.
    // On a tie the first one met stays.
    if (!earliest || *due < earliest->at) {
      earliest = DueTime{*due, reminder.trigger_at};
    }
  }
  return earliest;
}

ReminderTimingState timing_state(const ReminderRuntime& runtime, Instant now) {
  std::optional<DueTime> next = next_future_trigger(runtime, now);
  const auto& tutorial = runtime.tutorial;
  if (tutorial && tutorial->phase == TutorialPhase::Scheduled && tutorial->trigger_at) {
    // On a tie the account's reminder is named.
    if (auto practice = parse_trigger_at(*tutorial->trigger_at);
        practice && *practice > now && (!next || *practice < next->at)) {
      next = DueTime{*practice, *tutorial->trigger_at};
    }
  }
  ReminderTimingState timing;
  if (next) {
    timing.next_trigger_at = next->text;
  }
  // The practice card counts as visible even when no account is active.
  if (tutorial && tutorial->phase == TutorialPhase::Due) {
    timing.delivery_visible = true;
  } else if (runtime.active_account) {
    auto account = runtime.state.accounts.find(runtime.active_account->account_id);
    timing.delivery_visible =
        account != runtime.state.accounts.end() && !account->second.delivery.visible.empty();
  }
  return timing;
}

std::string timing_state_json(const ReminderTimingState& timing) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("nextTriggerAt");
  // The key is written even without a due time, with null as its value.
  timing.next_trigger_at ? w.string(*timing.next_trigger_at) : w.null();
  w.key("deliveryVisible");
  w.boolean(timing.delivery_visible);
  w.end_object();
  return out;
}

} // namespace zorlan::reminders
