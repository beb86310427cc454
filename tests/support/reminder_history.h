#pragma once

// A long-lived account as the reminders API answers it: many reminders with full-length content
// and a history of several records per reminder, as the compact JSON of a sync snapshot.

#include <cstddef>
#include <fmt/format.h>
#include <string>

namespace zorlan::test {

inline std::string history_uuid(char kind, std::size_t n) {
  return fmt::format("{:08x}-0000-4000-8000-{:012x}", n, static_cast<unsigned>(kind));
}

// `reminders` reminders of 100 characters, then `records` records over them in turn.
inline std::string large_snapshot_json(std::size_t reminders, std::size_t records) {
  const std::string content(100, 'x');
  std::string out = R"({"reminders":[)";
  out.reserve(reminders * 420 + records * 420);
  for (std::size_t i = 0; i < reminders; ++i) {
    out += fmt::format(
        R"({}{{"id":"{}","content":"{}","triggerAt":"2026-03-01T09:30:00.000Z",)"
        R"("scheduleGeneration":1,"acknowledgedScheduleGeneration":null,)"
        R"("source":{{"kind":"ask","sourceRef":"conversation","originPetId":null}},)"
        R"("createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-01-02T00:00:00.000Z"}})",
        i == 0 ? "" : ",", history_uuid('r', i), content);
  }
  out += R"(],"modificationRecords":[)";
  for (std::size_t i = 0; i < records; ++i) {
    out += fmt::format(
        R"({}{{"operationId":"{}","reminderId":"{}","action":"edit",)"
        R"("actor":{{"kind":"user","actorRef":null}},"result":{{"content":"{}",)"
        R"("triggerAt":"2026-03-01T09:30:00.000Z","scheduleGeneration":1,)"
        R"("acknowledgedScheduleGeneration":null}},"createdAt":"2026-01-02T00:00:00.000Z"}})",
        i == 0 ? "" : ",", history_uuid('o', i), history_uuid('r', i % reminders), content);
  }
  out += "]}";
  return out;
}

} // namespace zorlan::test
