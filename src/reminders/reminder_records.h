#pragma once

// The reminder replica as it is kept in memory, written to "reminders-state.json" and answered
// to the pages: one state per account, each with its reminders, the operations the server has
// not confirmed yet, the history of changes and the card of due reminders.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::reminders {

inline constexpr std::uint32_t kSchemaVersion = 2;

struct ReminderSource {
  std::string kind; // "ask", "other", "provider", "quick_create"; checked where sources enter
  std::optional<std::string> source_ref;
  std::optional<std::string> origin_pet_id;
  friend bool operator==(const ReminderSource&, const ReminderSource&) = default;
};

struct Reminder {
  std::string id;
  std::string content;
  std::string trigger_at; // RFC 3339, kept exactly as received
  std::uint64_t schedule_generation = 1;
  std::optional<std::uint64_t> acknowledged_schedule_generation;
  ReminderSource source;
  std::string created_at;
  std::string updated_at;
  friend bool operator==(const Reminder&, const Reminder&) = default;
};

struct ReminderModificationActor {
  std::string kind; // "ai", "user", "system"; checked where operations enter
  std::optional<std::string> actor_ref;
  friend bool operator==(const ReminderModificationActor&,
                         const ReminderModificationActor&) = default;
};

struct ReminderRevision {
  std::string content;
  std::string trigger_at;
  std::uint64_t schedule_generation = 1;
  std::optional<std::uint64_t> acknowledged_schedule_generation;
  friend bool operator==(const ReminderRevision&, const ReminderRevision&) = default;
};

struct ReminderModificationRecord {
  std::string operation_id;
  std::string reminder_id;
  std::string action;
  ReminderModificationActor actor;
  std::optional<ReminderRevision> result; // none for a deletion
  std::string created_at;
  friend bool operator==(const ReminderModificationRecord&,
                         const ReminderModificationRecord&) = default;
};

struct ReminderDeliveryMember {
  std::string reminder_id;
  std::uint64_t schedule_generation = 1;
  friend bool operator==(const ReminderDeliveryMember&, const ReminderDeliveryMember&) = default;
};

struct ReminderDeliveryState {
  std::vector<ReminderDeliveryMember> visible;
  std::optional<std::int64_t> auto_dismiss_at_ms;
  // Groups waiting behind the card: read from older files, emptied at start-up, never written.
  std::vector<std::vector<ReminderDeliveryMember>> queued;
  friend bool operator==(const ReminderDeliveryState&, const ReminderDeliveryState&) = default;
};

struct TutorialHandoff {
  std::string run_id;
  bool opened = false;
  friend bool operator==(const TutorialHandoff&, const TutorialHandoff&) = default;
};

enum class OperationKind : std::uint8_t { Create, Edit, Acknowledge, Snooze, Delete };

// One change to one reminder, tagged by `kind`. Fields a kind does not have stay empty, so two
// operations compare equal exactly when their JSON forms would.
struct ReminderOperation {
  OperationKind kind = OperationKind::Create;
  std::string operation_id;
  std::string reminder_id;
  ReminderModificationActor actor;
  std::optional<std::string> content;    // create (required), edit
  std::optional<std::string> trigger_at; // create, snooze (required), edit
  std::optional<ReminderSource> source;  // create
  std::optional<bool> acknowledge_on_create;
  std::uint64_t base_schedule_generation = 0; // acknowledge, snooze
  friend bool operator==(const ReminderOperation&, const ReminderOperation&) = default;
};

// "create", "edit", "acknowledge", "snooze", "delete".
const char* kind_text(OperationKind kind);

// Maps keep no meaningful order; a sorted map makes each write of one state the same bytes.
using ReminderMap = std::map<std::string, Reminder>;

struct ReminderAccountState {
  ReminderMap reminders;
  std::vector<ReminderOperation> pending_operations;
  std::vector<ReminderModificationRecord> modification_records;
  ReminderDeliveryState delivery;
  std::optional<TutorialHandoff> tutorial_handoff;
  friend bool operator==(const ReminderAccountState&, const ReminderAccountState&) = default;
};

using AccountMap = std::map<std::string, ReminderAccountState>;

struct ReminderStateFile {
  std::uint32_t schema_version = kSchemaVersion;
  AccountMap accounts;
  friend bool operator==(const ReminderStateFile&, const ReminderStateFile&) = default;
};

enum class OperationOutcome : std::uint8_t { Applied, StaleGeneration, Deleted };

// The server's answer for one operation.
struct ReminderOperationResult {
  std::string operation_id;
  std::string reminder_id;
  OperationOutcome outcome = OperationOutcome::Applied;
  bool replayed = false;
  std::optional<std::uint64_t> current_schedule_generation;
  friend bool operator==(const ReminderOperationResult&, const ReminderOperationResult&) = default;
};

// The server's whole state of an account.
struct ReminderSnapshotResponse {
  std::vector<Reminder> reminders;
  std::vector<ReminderModificationRecord> modification_records;
  friend bool operator==(const ReminderSnapshotResponse&,
                         const ReminderSnapshotResponse&) = default;
};

} // namespace zorlan::reminders
