/*
 * Builds reminder records out of parsed JSON values, each reader handing a field table and a
 * callback to read_closed_record. The callback gets a field's index in that table, so the table's
 * order and the branches on the index have to agree. Readers nest the way the records do: the
 * state file reads accounts, an account reads its reminders, operations, modification records and
 * delivery, and those read their own parts. A fault is thrown and ends the whole read, so a
 * half-filled record does not reach the caller. Operations differ: their tag first picks the field
 * table for the rest.
 */
#include "reminders/reminder_json_read.h"

#include "core/json_read.h"
#include "core/json_closed_record.h"

#include <array>
#include <fmt/format.h>

namespace zorlan::reminders {
namespace json = core::json;
using core::json::FieldSpec;
using core::json::Presence;
using core::json::read_closed_record;

namespace {

// Besides saying whether a key may be missing, the mark steers parsing in one place:
// read_operation_field compares it with kRequired to choose between the plain and the optional
// string reader. Changing a mark in an operation table therefore also changes how that key's value
// is read.
constexpr Presence kRequired = Presence::Required;
constexpr Presence kOptional = Presence::Optional;
constexpr Presence kDefault = Presence::Default;

// Null counts as no value and becomes nullopt. Anything else goes on to json::read_u64, so a value
// of the wrong type is not quietly taken as missing, and 0 stays a real value.
std::optional<std::uint64_t> read_optional_u64(const json::Value& v) {
  if (v.is_null()) {
    return std::nullopt;
  }
  return json::read_u64(v);
}

// Signed to match autoDismissAtMs, which the writer also puts out as a signed integer.
std::optional<std::int64_t> read_optional_i64(const json::Value& v) {
  if (v.is_null()) {
    return std::nullopt;
  }
  return json::read_i64(v);
}

// Keeps unset, true and false apart for acknowledgeOnCreate. Null folds into unset, which the
// writer then expresses by leaving the key out.
std::optional<bool> read_optional_bool(const json::Value& v) {
  if (v.is_null()) {
    return std::nullopt;
  }
  return json::read_bool(v);
}

// A map keyed by any text; a key given again replaces the earlier entry.
template <class T, class ReadOne>
std::map<std::string, T> read_map(const json::Value& v, ReadOne read_one) {
  // Tested before as_object is used; an array or null is refused here, while an empty object
  // simply gives an empty map.
  if (!v.is_object()) {
    json::fail_type(v, "a map");
  }
  // std::map sorts the keys whatever their order in the text. The one-account overload of
  // state_file_text depends on that order to find the place of its account.
  std::map<std::string, T> out;
  for (const json::Member& member : v.as_object()) {
    // The value is read before it replaces anything, so a fault in the first of two entries with
    // the same key still refuses the input, although the second would have overwritten it.
    out.insert_or_assign(member.key, read_one(member.value));
  }
  return out;
}

// The order matters: a name's position is cast to OperationOutcome, so this list has to follow the
// enumerators, and a new outcome needs its name at the matching place.
constexpr std::string_view kOutcomeNames[] = {"applied", "stale_generation", "deleted"};

// The index of the match becomes the enum value: "deleted" is found at k = 2 and gives
// static_cast<OperationOutcome>(2). The comparison is exact, so "Deleted" is a fault. `at` is used
// only for reporting that fault.
OperationOutcome outcome_named(const json::Value& at, const std::string& name) {
  for (std::size_t k = 0; k < std::size(kOutcomeNames); ++k) {
    if (name == kOutcomeNames[k]) {
      return static_cast<OperationOutcome>(k);
    }
  }
  json::fail(at, fmt::format("unknown variant `{}`, expected {}", name,
                             json::expected_names(kOutcomeNames)));
}

// A bare name, or an object whose single key is the name and whose value is null.
OperationOutcome read_outcome(const json::Value& v) {
  if (v.is_string()) {
    return outcome_named(v, v.as_string());
  }
  if (!v.is_object()) {
    json::fail_type(v, "string or map");
  }
  // Has to come before front(), which must not be called on an empty object. It also turns away
  // two or more keys, where no single name could be chosen.
  if (v.as_object().size() != 1) {
    json::fail(v, fmt::format("invalid value: {}, expected map with a single key",
                              json::describe(v)));
  }
  const json::Member& only = v.as_object().front();
  const OperationOutcome outcome = outcome_named(v, only.key);
  // Judged after the name, so {"bogus": 1} is reported as an unknown variant and {"applied": 1} as
  // a wrong value.
  if (!only.value.is_null()) {
    json::fail_type(only.value, "unit variant");
  }
  return outcome;
}

} // namespace

// The readers below return the record itself and throw on a fault; this entry point returns a
// core::Result instead, with read_state_file passed in as the reader of the document's root.
core::Result<ReminderStateFile, json::Error> read_state_file_text(std::string_view text) {
  return json::read_strict_document<ReminderStateFile>(text, read_state_file);
}

ReminderStateFile read_state_file(const json::Value& v) {
  static constexpr FieldSpec fields[] = {{"schemaVersion", kRequired}, {"accounts", kRequired}};
  ReminderStateFile file;
  read_closed_record(v, "ReminderStateFile", fields, [&](std::size_t i, const json::Value& f) {
    if (i == 0) {
      // The version is only stored; it is not compared with a supported one at this point.
      file.schema_version = json::read_u32(f);
    } else {
      file.accounts = read_map<ReminderAccountState>(f, read_account_state);
    }
  });
  return file;
}

// The case numbers are positions in `fields`. Inserting a key before "delivery" shifts the cases
// after it, and the default branch stands for the last key.
ReminderAccountState read_account_state(const json::Value& v) {
  static constexpr FieldSpec fields[] = {{"reminders", kRequired},
                                         {"pendingOperations", kRequired},
                                         {"modificationRecords", kRequired},
                                         {"delivery", kRequired},
                                         {"tutorialHandoff", kDefault}};
  ReminderAccountState state;
  read_closed_record(v, "ReminderAccountState", fields, [&](std::size_t i, const json::Value& f) {
    switch (i) {
    case 0:
      // The map key and the id inside each reminder are read separately and are not compared here.
      state.reminders = read_map<Reminder>(f, read_reminder);
      break;
    case 1:
      state.pending_operations = json::read_list<ReminderOperation>(f, read_operation);
      break;
    case 2:
      state.modification_records =
          json::read_list<ReminderModificationRecord>(f, read_modification_record);
      break;
    case 3:
      state.delivery = read_delivery_state(f);
      break;
    default:
      // The writer puts null here for an account without a handoff, so null has to be let through;
      // it leaves tutorial_handoff as it was instead of reaching read_tutorial_handoff, which
      // expects a record.
      if (!f.is_null()) {
        state.tutorial_handoff = read_tutorial_handoff(f);
      }
    }
  });
  return state;
}

// The times stay text at this stage. Nothing here parses them, so code that turns them into
// instants meets them exactly as they were written.
Reminder read_reminder(const json::Value& v) {
  static constexpr FieldSpec fields[] = {{"id", kRequired},
                                         {"content", kRequired},
                                         {"triggerAt", kRequired},
                                         {"scheduleGeneration", kRequired},
                                         {"acknowledgedScheduleGeneration", kOptional},
                                         {"source", kRequired},
                                         {"createdAt", kRequired},
                                         {"updatedAt", kRequired}};
  Reminder r;
  read_closed_record(v, "Reminder", fields, [&](std::size_t i, const json::Value& f) {
    switch (i) {
    case 0:
      r.id = json::read_string(f);
      break;
    case 1:
      r.content = json::read_string(f);
      break;
    case 2:
      r.trigger_at = json::read_string(f);
      break;
    case 3:
      r.schedule_generation = json::read_u64(f);
      break;
    case 4:
      // An empty optional means that no acknowledged generation was given, which is not the same
      // as generation 0.
      r.acknowledged_schedule_generation = read_optional_u64(f);
      break;
    case 5:
      r.source = read_source(f);
      break;
    case 6:
      r.created_at = json::read_string(f);
      break;
    default:
      r.updated_at = json::read_string(f);
    }
  });
  return r;
}

// `kind` is free text here: unlike the kind of an operation it is not matched against a list, so
// an unfamiliar one survives being read and written again.
ReminderSource read_source(const json::Value& v) {
  static constexpr FieldSpec fields[] = {
      {"kind", kRequired}, {"sourceRef", kOptional}, {"originPetId", kOptional}};
  ReminderSource s;
  read_closed_record(v, "ReminderSource", fields, [&](std::size_t i, const json::Value& f) {
    if (i == 0) {
      s.kind = json::read_string(f);
    } else if (i == 1) {
      s.source_ref = json::read_optional_string(f);
    } else {
      s.origin_pet_id = json::read_optional_string(f);
    }
  });
  return s;
}

// Holds the schedule and content of a reminder without its id; the modification record around it
// carries the reminderId.
ReminderRevision read_revision(const json::Value& v) {
  static constexpr FieldSpec fields[] = {{"content", kRequired},
                                         {"triggerAt", kRequired},
                                         {"scheduleGeneration", kRequired},
                                         {"acknowledgedScheduleGeneration", kOptional}};
  ReminderRevision r;
  read_closed_record(v, "ReminderRevision", fields, [&](std::size_t i, const json::Value& f) {
    switch (i) {
    case 0:
      r.content = json::read_string(f);
      break;
    case 1:
      r.trigger_at = json::read_string(f);
      break;
    case 2:
      r.schedule_generation = json::read_u64(f);
      break;
    default:
      r.acknowledged_schedule_generation = read_optional_u64(f);
    }
  });
  return r;
}

// `queued` may be missing because write_delivery does not write it. Marking it as required would
// refuse the files that the writer produces.
ReminderDeliveryState read_delivery_state(const json::Value& v) {
  static constexpr FieldSpec fields[] = {
      {"visible", kRequired}, {"autoDismissAtMs", kDefault}, {"queued", kDefault}};
  ReminderDeliveryState d;
  read_closed_record(v, "ReminderDeliveryState", fields, [&](std::size_t i, const json::Value& f) {
    if (i == 0) {
      d.visible = json::read_list<ReminderDeliveryMember>(f, read_delivery_member);
    } else if (i == 1) {
      d.auto_dismiss_at_ms = read_optional_i64(f);
    } else {
      // A list of lists, each inner one read with the same member reader as `visible`: [[m1, m2],
      // [m3]] gives two entries, holding two members and one.
      d.queued = json::read_list<std::vector<ReminderDeliveryMember>>(f, [](const json::Value& g) {
        return json::read_list<ReminderDeliveryMember>(g, read_delivery_member);
      });
    }
  });
  return d;
}

// Names a reminder by id and schedule generation. Whether the account has such a reminder is not
// looked up while reading.
ReminderDeliveryMember read_delivery_member(const json::Value& v) {
  static constexpr FieldSpec fields[] = {{"reminderId", kRequired},
                                         {"scheduleGeneration", kRequired}};
  ReminderDeliveryMember m;
  read_closed_record(v, "ReminderDeliveryMember", fields, [&](std::size_t i, const json::Value& f) {
    if (i == 0) {
      m.reminder_id = json::read_string(f);
    } else {
      m.schedule_generation = json::read_u64(f);
    }
  });
  return m;
}

TutorialHandoff read_tutorial_handoff(const json::Value& v) {
  static constexpr FieldSpec fields[] = {{"runId", kRequired}, {"opened", kRequired}};
  TutorialHandoff h;
  read_closed_record(v, "TutorialHandoff", fields, [&](std::size_t i, const json::Value& f) {
    if (i == 0) {
      h.run_id = json::read_string(f);
    } else {
      h.opened = json::read_bool(f);
    }
  });
  return h;
}

ReminderModificationActor read_actor(const json::Value& v) {
  static constexpr FieldSpec fields[] = {{"kind", kRequired}, {"actorRef", kOptional}};
  ReminderModificationActor a;
  read_closed_record(v, "ReminderModificationActor", fields,
                     [&](std::size_t i, const json::Value& f) {
                       if (i == 0) {
                         a.kind = json::read_string(f);
                       } else {
                         a.actor_ref = json::read_optional_string(f);
                       }
                     });
  return a;
}

ReminderModificationRecord read_modification_record(const json::Value& v) {
  static constexpr FieldSpec fields[] = {{"operationId", kRequired}, {"reminderId", kRequired},
                                         {"action", kRequired},      {"actor", kRequired},
                                         {"result", kOptional},      {"createdAt", kRequired}};
  ReminderModificationRecord r;
  read_closed_record(v, "ReminderModificationRecord", fields,
                     [&](std::size_t i, const json::Value& f) {
                       switch (i) {
                       case 0:
                         r.operation_id = json::read_string(f);
                         break;
                       case 1:
                         r.reminder_id = json::read_string(f);
                         break;
                       case 2:
                         r.action = json::read_string(f);
                         break;
                       case 3:
                         r.actor = read_actor(f);
                         break;
                       case 4:
                         // Null is what the writer emits for a record without a revision. The
                         // check keeps it away from read_revision and leaves `result` unset.
                         if (!f.is_null()) {
                           r.result = read_revision(f);
                         }
                         break;
                       default:
                         r.created_at = json::read_string(f);
                       }
                     });
  return r;
}

namespace {

// Ties a kind to its field table and to the record name given to read_closed_record. The span does
// not own the fields, so the tables have to outlive it; as namespace-scope constants they do.
struct OperationShape {
  const char* name;
  OperationKind kind;
  std::span<const FieldSpec> fields;
};

// operationId, reminderId and actor open all the tables in this group; what follows depends on the
// kind.
constexpr FieldSpec kCreateFields[] = {
    {"operationId", kRequired},       {"reminderId", kRequired}, {"actor", kRequired},
    {"content", kRequired},           {"triggerAt", kRequired},  {"source", kRequired},
    {"acknowledgeOnCreate", kDefault}};
// Both texts are optional, so an edit can carry just one of them. An edit with neither also passes
// this table.
constexpr FieldSpec kEditFields[] = {{"operationId", kRequired},
                                     {"reminderId", kRequired},
                                     {"actor", kRequired},
                                     {"content", kOptional},
                                     {"triggerAt", kOptional}};
constexpr FieldSpec kAcknowledgeFields[] = {{"operationId", kRequired},
                                            {"reminderId", kRequired},
                                            {"actor", kRequired},
                                            {"baseScheduleGeneration", kRequired}};
constexpr FieldSpec kSnoozeFields[] = {{"operationId", kRequired},
                                       {"reminderId", kRequired},
                                       {"actor", kRequired},
                                       {"baseScheduleGeneration", kRequired},
                                       {"triggerAt", kRequired}};
constexpr FieldSpec kDeleteFields[] = {
    {"operationId", kRequired}, {"reminderId", kRequired}, {"actor", kRequired}};

// Entries are found by comparing kind_text with the tag, so the order here carries no meaning,
// unlike that of kOutcomeNames.
const OperationShape kShapes[] = {
    {"CreateReminderOperation", OperationKind::Create, kCreateFields},
    {"EditReminderOperation", OperationKind::Edit, kEditFields},
    {"ScheduleReminderOperation", OperationKind::Acknowledge, kAcknowledgeFields},
    {"SnoozeReminderOperation", OperationKind::Snooze, kSnoozeFields},
    {"DeleteReminderOperation", OperationKind::Delete, kDeleteFields},
};

// Serves only to list the choices in the fault message. Matching goes through kShapes, so a new
// kind has to be added in both places.
constexpr std::string_view kKindNames[] = {"create", "edit", "acknowledge", "snooze", "delete"};

// The tag is judged where it stands: its faults carry its own position.
const OperationShape& shape_of(const json::Value& tag) {
  if (!tag.is_string()) {
    json::fail_type(tag, "variant identifier");
  }
  for (const OperationShape& shape : kShapes) {
    if (tag.as_string() == kind_text(shape.kind)) {
      return shape;
    }
  }
  json::fail(tag, fmt::format("unknown variant `{}`, expected {}", tag.as_string(),
                              json::expected_names(kKindNames)));
}

// Goes by key because an index means different things in different tables: 3 is `content` for
// create and edit but `baseScheduleGeneration` for acknowledge and snooze. The last branch takes
// whatever is left, which with the present tables is only `baseScheduleGeneration`; a new key
// needs its own branch or it would be read as that number.
void read_operation_field(ReminderOperation& op, const FieldSpec& field, const json::Value& f) {
  const std::string_view key = field.key;
  // Create and snooze require the texts that edit may leave out.
  const bool required = field.presence == kRequired;
  if (key == "operationId") {
    op.operation_id = json::read_string(f);
  } else if (key == "reminderId") {
    op.reminder_id = json::read_string(f);
  } else if (key == "actor") {
    op.actor = read_actor(f);
  } else if (key == "content") {
    op.content = required ? json::read_string(f) : json::read_optional_string(f);
  } else if (key == "triggerAt") {
    op.trigger_at = required ? json::read_string(f) : json::read_optional_string(f);
  } else if (key == "source") {
    op.source = read_source(f);
  } else if (key == "acknowledgeOnCreate") {
    op.acknowledge_on_create = read_optional_bool(f);
  } else {
    op.base_schedule_generation = json::read_u64(f);
  }
}

} // namespace

// Works in two steps because the tag may stand after the fields it governs: find `kind` and
// collect the rest, then read the rest with that kind's table. In an object that starts with
// `reminderId` and ends with `kind`, the id is set aside before its meaning is known. An array is
// accepted too, with the tag as its first item.
ReminderOperation read_operation(const json::Value& v) {
  const json::Value* tag = nullptr;
  // The payload's keys, set aside while the tag is looked for and read once it is known.
  json::Value payload;
  if (v.is_array()) {
    const json::Array& items = v.as_array();
    // front() needs at least one item, so an empty array is reported as lacking its tag.
    if (items.empty()) {
      throw json::ReadError("missing field `kind`", v.end_offset());
    }
    tag = &items.front();
    // ["delete", a, b, c] leaves [a, b, c] as the payload, which stays an array. The items are
    // copied, while `tag` keeps pointing into the array being read.
    payload = json::Value(json::Array(items.begin() + 1, items.end()));
  } else if (v.is_object()) {
    json::Object rest;
    for (const json::Member* member : json::members_in_reading_order(v.as_object())) {
      if (member->key != "kind") {
        rest.push_back(*member);
        continue;
      }
      // A second `kind` is refused, where read_map would let a repeated key replace the first.
      // Letting it win here could switch the field table after the first tag was already judged.
      if (tag != nullptr) {
        throw json::ReadError("duplicate field `kind`", member->key_offset);
      }
      tag = &member->value;
      // Called only for its throw: an unknown kind is reported at once, ahead of a duplicate
      // `kind` further on. The shape itself is fetched again after the loop.
      shape_of(*tag);
    }
    if (tag == nullptr) {
      throw json::ReadError("missing field `kind`", v.end_offset());
    }
    payload = json::Value(std::move(rest));
  } else {
    json::fail_type(v, "internally tagged enum ReminderOperation");
  }
  const OperationShape& shape = shape_of(*tag);
  ReminderOperation op;
  op.kind = shape.kind;
  try {
    // Declared inside the try block, so the scope has already ended when the handler below runs.
    json::SetAsideScope set_aside;
    read_closed_record(payload, shape.name, shape.fields, [&](std::size_t i, const json::Value& f) {
      read_operation_field(op, shape.fields[i], f);
    });
  } catch (const json::ReadError& e) {
    // Read only after the whole operation was taken in, so its faults stand at its end.
    throw json::ReadError(e.what(), v.end_offset());
  }
  return op;
}

ReminderOperationResult read_operation_result(const json::Value& v) {
  static constexpr FieldSpec fields[] = {{"operationId", kRequired},
                                         {"reminderId", kRequired},
                                         {"outcome", kRequired},
                                         {"replayed", kRequired},
                                         {"currentScheduleGeneration", kOptional}};
  ReminderOperationResult r;
  read_closed_record(v, "ReminderOperationResult", fields,
                     [&](std::size_t i, const json::Value& f) {
                       switch (i) {
                       case 0:
                         r.operation_id = json::read_string(f);
                         break;
                       case 1:
                         r.reminder_id = json::read_string(f);
                         break;
                       case 2:
                         // Both spellings are taken: "applied" and {"applied": null} give the same
                         // outcome.
                         r.outcome = read_outcome(f);
                         break;
                       case 3:
                         r.replayed = json::read_bool(f);
                         break;
                       default:
                         r.current_schedule_generation = read_optional_u64(f);
                       }
                     });
  return r;
}

// Reminders arrive as a list here, not as a map keyed by id as in the state file, so entries with
// the same id are not merged at this stage.
ReminderSnapshotResponse read_snapshot(const json::Value& v) {
  static constexpr FieldSpec fields[] = {{"reminders", kRequired},
                                         {"modificationRecords", kRequired}};
  ReminderSnapshotResponse s;
  read_closed_record(
      v, "ReminderSnapshotResponse", fields, [&](std::size_t i, const json::Value& f) {
        if (i == 0) {
          s.reminders = json::read_list<Reminder>(f, read_reminder);
        } else {
          s.modification_records =
              json::read_list<ReminderModificationRecord>(f, read_modification_record);
        }
      });
  return s;
}

} // namespace zorlan::reminders
