// One committed reminder operation on a large account (10,000 reminders, 50,000 modification
// records) beside the crash-safe write of the same bytes alone: what copying and serialising
// the whole state add to the write that every commit makes.

#include "app/app_state.h"
#include "core/files.h"
#include "reminders/assistant_tutorial_access.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_follow_ups.h"
#include "reminders/reminder_json_write.h"
#include "support/app_fixture.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

using namespace zorlan;

// Only the first letter of kind counts, written as its character code in hex, so ids of different
// kinds never collide for the same n. For example, id("r", 10) gives
// 0000000a-0000-4000-8000-000000000072, since 'r' is 0x72.
std::string id(const char* kind, int n) {
  return fmt::format("{:08x}-0000-4000-8000-{:012x}", n, kind[0]);
}

reminders::ReminderAccountState large_account() {
  reminders::ReminderAccountState account;
  for (int i = 0; i < 10'000; ++i) {
    account.reminders[id("r", i)] =
        reminders::Reminder{id("r", i),
                            fmt::format("Reminder number {} with a sentence of text", i),
                            "2026-03-01T09:30:00Z",
                            1,
                            std::nullopt,
                            {"ask", std::nullopt, std::nullopt},
                            "2026-01-01T00:00:00Z",
                            "2026-01-01T00:00:00Z"};
  }
  // The modulus spreads the records evenly, five to a reminder: reminder 3 gets records 3, 10,003,
  // 20,003, 30,003 and 40,003. Each record still has an id of its own, because that uses i itself.
  for (int i = 0; i < 50'000; ++i) {
    account.modification_records.push_back(
        {id("o", i),
         id("r", i % 10'000),
         "edit",
         {"user", std::nullopt},
         reminders::ReminderRevision{"text", "2026-03-01T09:30:00Z", 1, std::nullopt},
         "2026-01-01T00:00:00Z"});
  }
  return account;
}

// The commits measured here run with no assistant tutorial.
class NoTutorialRun final : public reminders::AssistantTutorialAccess {
public:
  std::optional<reminders::TutorialRunTarget> running_run() override { return std::nullopt; }
  void interrupt() override {}
  core::Result<bool> reminder_exited(std::string_view) override { return false; }
};

// The account is built once, before the timed loop, and the commits share it, so each one starts
// from the state its predecessor left.
void BM_CommitOnLargeAccount(benchmark::State& bench) {
  test::AppFixture fixture;
  app::AppState& state = fixture.manage(app::Settings{});
  {
    // The inner block ends the guard's life, so the lock is released before the loop hands the
    // same state to the commit. The active account set here matches the "acct" and 1 passed there.
    auto runtime = state.reminders.lock();
    (*runtime)->state.accounts["acct"] = large_account();
    (*runtime)->active_account = reminders::ActiveAccount{"acct", 1};
  }
  reminders::NoReminderFollowUps follow_ups;
  NoTutorialRun tutorial;
  int n = 0;
  for (auto _ : bench) {
    reminders::ReminderOperation op;
    op.kind = reminders::OperationKind::Delete;
    // The "b" keeps these ids apart from the "o" ids in the records. Because n is raised here
    // first, the next line already sees the new value: the first pass uses operation 1 on reminder
    // 1, and pass 10,000 wraps to reminder 0.
    op.operation_id = id("b", ++n);
    op.reminder_id = id("r", n % 10'000);
    op.actor = {"user", std::nullopt};
    auto answer = reminders::commit_reminder_operation(fixture.app(), state, {follow_ups, tutorial},
                                                       "acct", 1, op);
    // A refused commit ends the run with its message, so its time is not reported as that of a
    // commit.
    if (!answer) {
      bench.SkipWithError(answer.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(answer);
  }
}
// Wall time is used because a thread waiting for the disk spends almost no processor time.
BENCHMARK(BM_CommitOnLargeAccount)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AtomicWriteOfTheSameBytes(benchmark::State& bench) {
  test::TempDir dir;
  reminders::ReminderStateFile file;
  file.accounts["acct"] = large_account();
  // Serialised before the loop, so the loop times the write and not the making of the text.
  const std::string bytes = reminders::state_file_text(file);
  bench.counters["bytes"] = static_cast<double>(bytes.size());
  for (auto _ : bench) {
    // The path is the same each time, so from the second iteration on the write replaces an
    // existing file.
    if (!core::atomic_write(dir / "reminders-state.json", bytes)) {
      bench.SkipWithError("write failed");
      return;
    }
  }
}
BENCHMARK(BM_AtomicWriteOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SerialiseTheState(benchmark::State& bench) {
  reminders::ReminderStateFile file;
  file.accounts["acct"] = large_account();
  for (auto _ : bench) {
    benchmark::DoNotOptimize(reminders::state_file_text(file));
  }
}
BENCHMARK(BM_SerialiseTheState)->Unit(benchmark::kMillisecond);

} // namespace
