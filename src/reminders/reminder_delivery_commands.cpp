/*
 * Carries the card's Done and Snooze into the account's state, decides what opening the reminder
 * entry leads to, and reads out the timing state. A card action passes the checks that need no
 * lock, then the account, repeat and group checks under the locks, and ends in a changed copy that
 * replaces the live account after the file write. Follow-ups run last, with both locks released,
 * because they take the reminders' lock again.
 */
#include "reminders/reminder_delivery_commands.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/json_writer.h"
#include "reminders/reminder_change_prep.h"
#include "reminders/reminder_follow_ups.h"
#include "reminders/reminder_json_write.h"
#include "reminders/reminder_operations.h"
#include "reminders/reminder_routines.h"
#include "reminders/reminder_state_write.h"
#include "reminders/reminder_store.h"
#include "reminders/reminder_timing.h"

#include <algorithm>

namespace zorlan::reminders {
namespace {

// A batch counts only as a whole. A mixed one is an error, so it has no value here.
enum class Recorded : std::uint8_t { AllNew, AllRepeated };

// New, repeated or reused with other contents, by operation id against what is still queued.
core::Result<Recorded> classify(const ReminderAccountState& account,
                                const std::vector<ReminderOperation>& operations) {
  std::size_t repeats = 0;
  for (const ReminderOperation& op : operations) {
    const auto& queued = account.pending_operations;
    auto same = std::find_if(queued.begin(), queued.end(), [&](const ReminderOperation& q) {
      return q.operation_id == op.operation_id;
    });
    if (same == queued.end()) {
      continue;
    }
    // The same id with other contents is refused; taken for a repeat, the new contents would be
    // dropped while the page was told of success.
    if (!(*same == op)) {
      return core::err("operationId already used with different parameters");
    }
    ++repeats;
  }
  // For three operations, three repeats mean a retry of a recorded batch, none a fresh batch, and
  // one or two a batch that is refused. An empty list would pass as repeated, which is why the
  // caller turns it away first.
  if (repeats == operations.size()) {
    return Recorded::AllRepeated;
  }
  if (repeats > 0) {
    return core::err("reminder delivery action was only partially recorded");
  }
  return Recorded::AllNew;
}

// The batch must answer the group on the card, member by member, with one kind.
core::Status matches_group(const ReminderDeliveryState& delivery,
                           const std::vector<ReminderOperation>& operations) {
  if (operations.size() != delivery.visible.size()) {
    return core::err("reminder delivery group is stale");
  }
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const ReminderOperation& op = operations[i];
    if (op.kind != OperationKind::Acknowledge && op.kind != OperationKind::Snooze) {
      return core::err("reminder delivery action only accepts acknowledge or snooze");
    }
    if (op.kind != operations.front().kind) {
      return core::err("reminder delivery action must use one action kind");
    }
    // Compared by position, so the batch must follow the order of the visible group: for a card
    // showing A then B, a batch of B then A is stale. The generation must match too, which refuses
    // an action on a schedule that has since been replaced.
    const ReminderDeliveryMember& member = delivery.visible[i];
    if (op.reminder_id != member.reminder_id ||
        op.base_schedule_generation != member.schedule_generation) {
      return core::err("reminder delivery group is stale");
    }
  }
  return {};
}

// The tutorialId key is written in both cases, as in {"kind":"manager","tutorialId":null}, so a
// reader can rely on it being there.
std::string entry_action(const char* kind, const std::optional<std::string>& tutorial_id) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("kind");
  w.string(kind);
  w.key("tutorialId");
  tutorial_id ? w.string(*tutorial_id) : w.null();
  w.end_object();
  return out;
}

} // namespace

core::Result<std::string>
commit_reminder_delivery_action(app::App& app, app::AppState& state, ReminderServices services,
                                const std::string& account_id, std::uint64_t account_epoch,
                                const std::vector<ReminderOperation>& operations,
                                bool defer_window_refresh) {
  if (operations.empty()) {
    return core::err("reminder delivery action requires at least one operation");
  }
  // The whole batch is validated before anything is prepared or locked, so one bad operation
  // rejects it with nothing changed.
  for (const ReminderOperation& op : operations) {
    if (auto valid = validate_operation(op); !valid) {
      return core::err(valid.error());
    }
  }
  // Path and stamp are readied before the locks; the one stamp serves every operation of the
  // batch.
  auto prepared = prepare_change(app);
  if (!prepared) {
    return core::err(prepared.error());
  }
  std::string answer;
  {
    // Taken before the reminders' lock and held to the end of the block. The write lets the
    // reminders' lock go, and this one keeps other commits that take it from slipping in between
    // the copy and the swap. Code needing both must take them in this order, or two threads can
    // deadlock.
    auto serial = state.reminders_commit.lock();
    if (!serial) {
      return core::err(core::kPoisonedLock);
    }
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    ReminderRuntime& runtime = **guard;
    auto active = ensure_active_account(runtime, account_id, account_epoch);
    if (!active) {
      return core::err(active.error());
    }
    auto recorded = classify(**active, operations);
    if (!recorded) {
      return core::err(recorded.error());
    }
    // Must come before the group check: once the first attempt was recorded the card may show
    // another group, and a plain retry would be refused as stale. Nothing changed, so no follow-up
    // runs either.
    if (*recorded == Recorded::AllRepeated) {
      return account_state_json(**active);
    }
    if (auto matched = matches_group((*active)->delivery, operations); !matched) {
      return core::err(matched.error());
    }
    ReminderAccountState next = copy_for_change(**active);
    // Copied before the loop, so each operation is given the reminders as they stood before the
    // batch, not as the operations ahead of it left them.
    const ReminderMap prior = next.reminders;
    for (const ReminderOperation& op : operations) {
      apply_optimistic_operation(next, op, prior, prepared->stamp);
      next.pending_operations.push_back(op);
    }
    // On failure only the copy is lost; the live account keeps its reminders and its queue.
    if (auto written = write_state_with_lock_released(app, state, guard, prepared->path,
                                                      runtime.state, account_id, &next);
        !written) {
      return core::err(written.error());
    }
    // Built before the move empties the copy. The assignment after it writes through the pointer
    // found earlier, so the account must stay in place while the lock is released for the write.
    answer = account_state_json(next);
    **active = std::move(next);
  }
  // Deferring skips the card window alone; the pages still hear of the change and the timer is
  // still armed again.
  if (!defer_window_refresh) {
    services.follow_ups.refresh_delivery_window();
  }
  services.follow_ups.emit_timing_state();
  services.follow_ups.reschedule_after();
  return answer;
}

core::Result<std::string> open_reminder_entry(app::App& app, app::AppState& state,
                                              const std::function<core::Status()>& present_main) {
  {
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    auto& tutorial = (*guard)->tutorial;
    if (tutorial) {
      // Opening twice answers "tutorial" both times, since the second call finds PromptOpened
      // already set. Later phases answer "tutorial-active" and are left as they are. The phase
      // changes in memory only; no file is written here.
      if (tutorial->phase == TutorialPhase::Begun) {
        tutorial->phase = TutorialPhase::PromptOpened;
      }
      return entry_action(tutorial->phase == TutorialPhase::PromptOpened ? "tutorial"
                                                                         : "tutorial-active",
                          tutorial->tutorial_id);
    }
  }
  // The lock's block has ended here on purpose: presenting may wait for the main thread, which
  // takes the same lock when it works out the card's presentation.
  if (auto shown = present_main(); !shown) {
    return core::err(shown.error());
  }
  // Sent only after the window was presented; if that failed, the page is not told to open its
  // manager.
  if (auto sent = app.events().emit_to("main", "reminder://open-manager", "null"); !sent) {
    return core::err(sent.error());
  }
  return entry_action("manager", std::nullopt);
}

core::Result<std::string> get_reminder_timing_state(app::App& app, app::AppState& state) {
  const Instant now = instant_of_ms(app.clock().wall_ms());
  auto guard = state.reminders.lock();
  if (!guard) {
    return core::err(core::kPoisonedLock);
  }
  // The stored reason goes into the error, so the page does not mistake an unavailable state for
  // one with nothing due.
  if ((*guard)->unavailable) {
    return core::err("reminder state unavailable: " + *(*guard)->unavailable);
  }
  return timing_state_json(timing_state(**guard, now));
}

} // namespace zorlan::reminders
