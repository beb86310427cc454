// Reading a large state file (20 accounts of 500 reminders, each with its modification record
// and a queued operation) with the strict readers, beside a bare parse of the same text: what
// the record tables add to the parse that every start-up makes.

#include "core/json.h"
#include "reminders/reminder_json_read.h"
#include "reminders/reminder_json_write.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

using namespace zorlan;

// Both numbers are written in hex: id(3, 10) gives 0000000a-0000-4000-8000-000000000003. Two ids
// are equal only if both account and n are equal.
std::string id(int account, int n) {
  return fmt::format("{:08x}-0000-4000-8000-{:012x}", n, account);
}

// The text comes from the program's own writer, so it has the form that the strict reader is meant
// to take. The loops make 20 × 500 = 10,000 each of reminders, records and operations.
std::string large_state_file() {
  reminders::ReminderStateFile file;
  file.schema_version = 2;
  for (int a = 0; a < 20; ++a) {
    reminders::ReminderAccountState account;
    for (int i = 0; i < 500; ++i) {
      const std::string rid = id(a, i);
      account.reminders[rid] = reminders::Reminder{rid,
                                                   fmt::format("Reminder {} of account {}", i, a),
                                                   "2026-03-01T09:30:00Z",
                                                   3,
                                                   2,
                                                   {"ask", "thread-7", std::nullopt},
                                                   "2026-01-01T00:00:00Z",
                                                   "2026-01-02T00:00:00Z"};
      // The offsets 100 and 200 keep the three kinds of id apart, as there are only 20 accounts.
      // Account 3 uses 3 for reminders, 103 for records and 203 for operations.
      account.modification_records.push_back({id(a + 100, i),
                                              rid,
                                              "edit",
                                              {"user", std::nullopt},
                                              reminders::ReminderRevision{"text", "t", 3, 2},
                                              "2026-01-02T00:00:00Z"});
      reminders::ReminderOperation op;
      op.kind = reminders::OperationKind::Snooze;
      op.operation_id = id(a + 200, i);
      op.reminder_id = rid;
      op.actor = {"user", std::nullopt};
      // The same 3 stands in the reminder, its record and the visible entry below, so keep them in
      // step when changing one.
      op.base_schedule_generation = 3;
      op.trigger_at = "2026-03-01T10:00:00Z";
      account.pending_operations.push_back(op);
    }
    // Points at reminder 0 of this account, which the loop above has made. It must be set before
    // the move below, which gives the account's contents away.
    account.delivery.visible = {{id(a, 0), 3}};
    file.accounts[fmt::format("account-{}", a)] = std::move(account);
  }
  return reminders::state_file_text(file);
}

// Built on the first call and kept for the rest of the program, so both benchmarks read exactly
// the same text and later calls only return a reference.
const std::string& text() {
  static const std::string kText = large_state_file();
  return kText;
}

void BM_StrictStateFileRead(benchmark::State& state) {
  for (auto _ : state) {
    auto read = reminders::read_state_file_text(text());
    if (!read) {
      // The temporary string from to_string() lives until the end of this statement, long enough
      // for the call to use its characters.
      state.SkipWithError(read.error().to_string().c_str());
      return;
    }
    benchmark::DoNotOptimize(read);
  }
  // Counting the bytes makes the library report throughput, which can be set directly against the
  // bare parse below.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text().size()));
}
BENCHMARK(BM_StrictStateFileRead)->Unit(benchmark::kMillisecond);

void BM_BareParseOfTheSameText(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = core::json::parse(text());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text().size()));
}
BENCHMARK(BM_BareParseOfTheSameText)->Unit(benchmark::kMillisecond);

} // namespace
