/*
 * Puts the reminders that came due within one UTC minute on the card as a group. Unacknowledged
 * reminders of that minute are collected, then join the visible group or replace it, after which
 * the card's lifetime starts anew and the group is sorted. The account passed in is changed
 * directly, with no lock taken and nothing written to disk, so both are left to the caller.
 */
#include "reminders/reminder_grouping.h"

#include "reminders/reminder_store.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace zorlan::reminders {
namespace {

// None stands both for a reminder that no longer exists and for a due time that cannot be parsed.
std::optional<Instant> due_of(const ReminderAccountState& account, const std::string& id) {
  auto it = account.reminders.find(id);
  if (it == account.reminders.end()) {
    return std::nullopt;
  }
  auto parsed = parse_trigger_at(it->second.trigger_at);
  return parsed ? std::optional<Instant>(*parsed) : std::nullopt;
}

bool contains(const std::vector<ReminderDeliveryMember>& list, const ReminderDeliveryMember& m) {
  return std::find(list.begin(), list.end(), m) != list.end();
}

// Members without a readable due time first, then by due time, then by id byte by byte.
void sort_group(ReminderAccountState& account) {
  auto& visible = account.delivery.visible;
  std::vector<std::pair<std::optional<Instant>, ReminderDeliveryMember>> keyed;
  keyed.reserve(visible.size());
  for (auto& member : visible) {
    // The move is only a cast at this point: due_of has read the id before emplace_back empties
    // the member.
    keyed.emplace_back(due_of(account, member.reminder_id), std::move(member));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) {
      return !a.first || (b.first && *a.first < *b.first);
    }
    return a.second.reminder_id < b.second.reminder_id;
  });
  visible.clear();
  for (auto& [due, member] : keyed) {
    visible.push_back(std::move(member));
  }
}

} // namespace

// Rounds down, also before the epoch: 119 seconds give minute 1, and minus 1 second gives minute
// -1, not 0.
std::int64_t utc_minute(Instant at) {
  return std::chrono::floor<std::chrono::minutes>(at).time_since_epoch().count();
}

bool present_scheduled_group(ReminderAccountState& account, Instant due, Instant delivered) {
  const std::int64_t minute = utc_minute(due);
  auto& delivery = account.delivery;
  std::vector<ReminderDeliveryMember> collected;
  for (const auto& [id, reminder] : account.reminders) {
    // An acknowledgement holds for one schedule generation; once the generation moves on, the
    // reminder can be collected again.
    if (reminder.acknowledged_schedule_generation == reminder.schedule_generation) {
      continue;
    }
    const ReminderDeliveryMember member{reminder.id, reminder.schedule_generation};
    if (contains(delivery.visible, member)) {
      continue;
    }
    // With due 12:07:10 and delivered 12:08:30, a reminder at 12:07:40 is taken. One at 12:07:05
    // is too early, and one at 12:08:00 lies in the window but in another minute.
    auto at = parse_trigger_at(reminder.trigger_at);
    if (!at || *at < due || *at > delivered || utc_minute(*at) != minute) {
      continue;
    }
    collected.push_back(member);
  }
  // Nothing new leaves the account untouched, the running dismissal time included.
  if (collected.empty()) {
    return false;
  }
  // One visible member that was deleted, or whose time is unreadable or in another minute, makes
  // this false, and the new group then replaces the whole card.
  const bool same_minute = !delivery.visible.empty() && !account.reminders.empty() &&
                           std::all_of(delivery.visible.begin(), delivery.visible.end(),
                                       [&](const ReminderDeliveryMember& m) {
                                         auto at = due_of(account, m.reminder_id);
                                         return at && utc_minute(*at) == minute;
                                       });
  if (delivery.visible.empty()) {
    delivery.visible = std::move(collected);
  } else if (same_minute) {
    delivery.visible.insert(delivery.visible.end(), collected.begin(), collected.end());
  } else {
    // The older minute's members leave the card unacknowledged.
    delivery.visible = std::move(collected);
  }
  // Counted from this delivery for the whole card, so members already showing get the full
  // lifetime again.
  delivery.auto_dismiss_at_ms =
      std::chrono::floor<std::chrono::milliseconds>(delivered).time_since_epoch().count() +
      kCardLifetimeMs;
  sort_group(account);
  return true;
}

} // namespace zorlan::reminders
