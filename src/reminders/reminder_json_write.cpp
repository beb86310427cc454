/*
 * Turns reminder records into JSON through a json::Writer, pretty for the state file and compact
 * for a single account or operation. Each record writer emits its own braces and calls the writers
 * of its parts, so the caller supplies only the key in front. The order of the calls fixes the
 * order of the keys, which matches the reader's field tables. Both public forms of state_file_text
 * gather pointers to the accounts and share one routine that writes them.
 */
#include "reminders/reminder_json_write.h"

namespace zorlan::reminders {
namespace json = core::json;

namespace {

// The pointer refers to the text inside the optional, which outlives the call. An empty text and a
// missing one stay distinct, since only the latter passes a null pointer.
void optional_string(json::Writer& w, const std::optional<std::string>& s) {
  w.optional_string(s ? &*s : nullptr);
}

// Generation 0 is written as 0; only an empty optional becomes null, which read_optional_u64 turns
// back into nullopt.
void optional_u64(json::Writer& w, const std::optional<std::uint64_t>& u) {
  u ? w.unsigned_integer(*u) : w.null();
}

void write_source(json::Writer& w, const ReminderSource& s) {
  w.begin_object();
  w.key("kind");
  w.string(s.kind);
  w.key("sourceRef");
  optional_string(w, s.source_ref);
  w.key("originPetId");
  optional_string(w, s.origin_pet_id);
  w.end_object();
}

void write_actor(json::Writer& w, const ReminderModificationActor& a) {
  w.begin_object();
  w.key("kind");
  w.string(a.kind);
  w.key("actorRef");
  optional_string(w, a.actor_ref);
  w.end_object();
}

} // namespace

void write_reminder(json::Writer& w, const Reminder& r) {
  w.begin_object();
  w.key("id");
  w.string(r.id);
  w.key("content");
  w.string(r.content);
  w.key("triggerAt");
  w.string(r.trigger_at);
  w.key("scheduleGeneration");
  w.unsigned_integer(r.schedule_generation);
  w.key("acknowledgedScheduleGeneration");
  optional_u64(w, r.acknowledged_schedule_generation);
  w.key("source");
  write_source(w, r.source);
  w.key("createdAt");
  w.string(r.created_at);
  w.key("updatedAt");
  w.string(r.updated_at);
  w.end_object();
}

namespace {

void write_revision(json::Writer& w, const ReminderRevision& r) {
  w.begin_object();
  w.key("content");
  w.string(r.content);
  w.key("triggerAt");
  w.string(r.trigger_at);
  w.key("scheduleGeneration");
  w.unsigned_integer(r.schedule_generation);
  w.key("acknowledgedScheduleGeneration");
  optional_u64(w, r.acknowledged_schedule_generation);
  w.end_object();
}

} // namespace

void write_modification_record(json::Writer& w, const ReminderModificationRecord& r) {
  w.begin_object();
  w.key("operationId");
  w.string(r.operation_id);
  w.key("reminderId");
  w.string(r.reminder_id);
  w.key("action");
  w.string(r.action);
  w.key("actor");
  write_actor(w, r.actor);
  w.key("result");
  if (r.result) {
    write_revision(w, *r.result);
  } else {
    w.null();
  }
  w.key("createdAt");
  w.string(r.created_at);
  w.end_object();
}

namespace {

void write_members(json::Writer& w, const std::vector<ReminderDeliveryMember>& members) {
  w.begin_array();
  for (const ReminderDeliveryMember& m : members) {
    w.begin_object();
    w.key("reminderId");
    w.string(m.reminder_id);
    w.key("scheduleGeneration");
    w.unsigned_integer(m.schedule_generation);
    w.end_object();
  }
  w.end_array();
}

// The compact form goes through here as well, so account_state_json lacks `queued` just as the
// file does.
void write_delivery(json::Writer& w, const ReminderDeliveryState& d) {
  w.begin_object();
  w.key("visible");
  write_members(w, d.visible);
  w.key("autoDismissAtMs");
  d.auto_dismiss_at_ms ? w.integer(*d.auto_dismiss_at_ms) : w.null();
  w.end_object();
}

} // namespace

// The keys depend on the kind and have to suit the reader's table for it. The switch has no
// default, so a compiler can warn when an enumerator is added without a case.
void write_operation(json::Writer& w, const ReminderOperation& op) {
  w.begin_object();
  w.key("kind");
  w.string(kind_text(op.kind));
  w.key("operationId");
  w.string(op.operation_id);
  w.key("reminderId");
  w.string(op.reminder_id);
  w.key("actor");
  write_actor(w, op.actor);
  switch (op.kind) {
  case OperationKind::Create:
    w.key("content");
    // The reader requires this key for a create, so an unset text is written as "" instead of
    // being skipped.
    w.string(op.content.value_or(""));
    w.key("triggerAt");
    w.string(op.trigger_at.value_or(""));
    w.key("source");
    write_source(w, op.source.value_or(ReminderSource{}));
    // Left out when unset, so that an explicit false remains distinguishable from no choice.
    if (op.acknowledge_on_create) {
      w.key("acknowledgeOnCreate");
      w.boolean(*op.acknowledge_on_create);
    }
    break;
  case OperationKind::Edit:
    // An unset text is omitted, not written as null: an edit of the content alone gives `kind`,
    // the three shared keys and `content`, without `triggerAt`.
    if (op.content) {
      w.key("content");
      w.string(*op.content);
    }
    if (op.trigger_at) {
      w.key("triggerAt");
      w.string(*op.trigger_at);
    }
    break;
  case OperationKind::Acknowledge:
    w.key("baseScheduleGeneration");
    w.unsigned_integer(op.base_schedule_generation);
    break;
  case OperationKind::Snooze:
    w.key("baseScheduleGeneration");
    w.unsigned_integer(op.base_schedule_generation);
    w.key("triggerAt");
    w.string(op.trigger_at.value_or(""));
    break;
  case OperationKind::Delete:
    break;
  }
  w.end_object();
}

void write_account_state(json::Writer& w, const ReminderAccountState& state) {
  w.begin_object();
  w.key("reminders");
  w.begin_object();
  for (const auto& [id, reminder] : state.reminders) {
    w.key(id);
    write_reminder(w, reminder);
  }
  w.end_object();
  w.key("pendingOperations");
  w.begin_array();
  for (const ReminderOperation& op : state.pending_operations) {
    write_operation(w, op);
  }
  w.end_array();
  w.key("modificationRecords");
  w.begin_array();
  for (const ReminderModificationRecord& record : state.modification_records) {
    write_modification_record(w, record);
  }
  w.end_array();
  w.key("delivery");
  write_delivery(w, state.delivery);
  w.key("tutorialHandoff");
  if (state.tutorial_handoff) {
    w.begin_object();
    w.key("runId");
    w.string(state.tutorial_handoff->run_id);
    w.key("opened");
    w.boolean(state.tutorial_handoff->opened);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
}

namespace {

// Works on pointers so that no account is copied; what they point to has to live until the call
// returns. Accounts are written in the order of the list, which is not sorted here.
std::string state_file_text(
    std::uint32_t schema_version,
    const std::vector<std::pair<const std::string*, const ReminderAccountState*>>& accounts) {
  std::string out;
  json::Writer w(out, json::Style::Pretty);
  w.begin_object();
  w.key("schemaVersion");
  w.unsigned_integer(schema_version);
  w.key("accounts");
  w.begin_object();
  for (const auto& [id, state] : accounts) {
    w.key(*id);
    write_account_state(w, *state);
  }
  w.end_object();
  w.end_object();
  return out;
}

} // namespace

std::string state_file_text(const ReminderStateFile& file) {
  std::vector<std::pair<const std::string*, const ReminderAccountState*>> accounts;
  for (const auto& [id, state] : file.accounts) {
    accounts.emplace_back(&id, &state);
  }
  return state_file_text(file.schema_version, accounts);
}

// Merges the account into the sorted ids. With "a" and "c" on file, "b" goes in ahead of "c",
// giving a, b, c; "c" takes the place of the old "c", which is skipped.
std::string state_file_text(const ReminderStateFile& file, const std::string& account_id,
                            const ReminderAccountState& account) {
  std::vector<std::pair<const std::string*, const ReminderAccountState*>> accounts;
  bool placed = false;
  for (const auto& [id, state] : file.accounts) {
    // Without `placed` the account would be added again at each later id, as account_id <= id
    // stays true from there on.
    if (!placed && account_id <= id) {
      accounts.emplace_back(&account_id, &account);
      placed = true;
      if (account_id == id) {
        continue;
      }
    }
    accounts.emplace_back(&id, &state);
  }
  // Reached when the id sorts after all those on file, or when the file has no accounts.
  if (!placed) {
    accounts.emplace_back(&account_id, &account);
  }
  return state_file_text(file.schema_version, accounts);
}

std::string account_state_json(const ReminderAccountState& state) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  write_account_state(w, state);
  return out;
}

std::string operation_json(const ReminderOperation& op) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  write_operation(w, op);
  return out;
}

} // namespace zorlan::reminders
