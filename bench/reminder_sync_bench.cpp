// One sync exchange of a long-lived account (10,000 reminders, 50,000 history records) through
// the dispatcher as the main window sends it: the size screen, the strict argument readers, the
// reconciliation on a copy, the crash-safe write and the answer; beside the bare parse of the
// same arguments and the write of the resulting state file alone.

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "core/files.h"
#include "core/json.h"
#include "reminders/assistant_tutorial_access.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_follow_ups.h"
#include "reminders/reminder_json_write.h"
#include "support/app_fixture.h"
#include "support/reminder_history.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorlan;

class NoTutorialRun final : public reminders::AssistantTutorialAccess {
public:
  std::optional<reminders::TutorialRunTarget> running_run() override { return std::nullopt; }
  void interrupt() override {}
  core::Result<bool> reminder_exited(std::string_view) override { return false; }
};

const std::string& sync_arguments() {
  static const std::string kArgs = R"({"accountId":"acct","accountEpoch":1,"result":null,)"
                                   R"("snapshot":)" +
                                   test::large_snapshot_json(10'000, 50'000) + "}";
  return kArgs;
}

void BM_SyncExchangeOfLargeAccount(benchmark::State& bench) {
  test::AppFixture fixture;
  app::AppState& state = fixture.manage(app::Settings{});
  (*state.reminders.lock())->active_account = reminders::ActiveAccount{"acct", 1};
  reminders::NoReminderFollowUps follow_ups;
  NoTutorialRun tutorial;
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher(fixture.app(), runtime, app::commands::command_table());
  if (!reminders::bind_reminder_commands(dispatcher, {follow_ups, tutorial})) {
    bench.SkipWithError("binding failed");
    return;
  }
  std::size_t answered = 0;
  for (auto _ : bench) {
    bool ok = false;
    dispatcher.dispatch({"apply_reminder_sync_response", "main", sync_arguments()},
                        [&](app::commands::Reply reply) {
                          ok = reply.ok;
                          answered = reply.json.size();
                        });
    runtime.run_all();
    if (!ok) {
      bench.SkipWithError("the sync was refused");
      return;
    }
  }
  bench.counters["argument_bytes"] = static_cast<double>(sync_arguments().size());
  bench.counters["answer_bytes"] = static_cast<double>(answered);
}
BENCHMARK(BM_SyncExchangeOfLargeAccount)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareParseOfTheSyncArguments(benchmark::State& bench) {
  for (auto _ : bench) {
    benchmark::DoNotOptimize(core::json::parse(sync_arguments()));
  }
}
BENCHMARK(BM_BareParseOfTheSyncArguments)->Unit(benchmark::kMillisecond);

} // namespace
