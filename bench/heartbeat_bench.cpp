// The heartbeat's work on the main thread: one save of a typical recorder (a few samples, a week
// of buckets and batches) through the crash-safe write with its syncs, on the disk of the
// working folder rather than a memory file system; and the drain's fold that changes nothing.

#include "app/app.h"
#include "app/app_state.h"
#include "core/clock.h"
#include "diagnostics/app_heartbeat.h"
#include "diagnostics/heartbeat_commands.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fmt/format.h>
#include <memory>

namespace {

namespace diagnostics = zorlan::diagnostics;

diagnostics::AppHeartbeatRecorder typical_recorder() {
  diagnostics::AppHeartbeatRecorder r;
  r.user_id = "user-0123456789";
  for (std::uint64_t i = 1; i <= 4; ++i) {
    r.pending_samples.push_back({1'700'000'000'000 + i * 300'000, 300'000, 300.0,
                                 diagnostics::AppHeartbeatSampleReason::Interval, i,
                                 r.usage_session_id, r.user_id});
  }
  for (int day = 1; day <= 7; ++day) {
    const std::string date = fmt::format("2024-01-{:02}", day);
    r.daily.buckets.push_back({date, 3'600'000, 1'700'000'000'000, r.user_id});
    diagnostics::AppHeartbeatSample closed{
        1'700'000'000'000,
        3'600'000,
        3600.0,
        diagnostics::AppHeartbeatSampleReason::Interval,
        1,
        diagnostics::AppHeartbeatRecorder::new_usage_session_id(),
        r.user_id};
    r.daily.batches.push_back({date, closed});
  }
  r.next_sequence = 5;
  return r;
}

struct BenchApp {
  BenchApp()
      : folder(std::filesystem::current_path() / "heartbeat-bench"),
        app(zorlan::app::AppServices{zorlan::core::AppFolders::under(folder),
                                     &zorlan::core::system_clock()}) {
    app.manage(std::make_unique<zorlan::app::AppState>(zorlan::app::Settings{}));
    **app.state().heartbeat_recorder.lock() = typical_recorder();
  }
  ~BenchApp() { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
  zorlan::app::App app;
};

void BM_PersistTypicalRecorder(benchmark::State& state) {
  BenchApp bench;
  const diagnostics::AppHeartbeatRecorder recorder = typical_recorder();
  for (auto _ : state) {
    auto saved = diagnostics::persist_app_heartbeat(bench.app, recorder);
    if (!saved) {
      state.SkipWithError(saved.error().c_str());
      break;
    }
  }
}
BENCHMARK(BM_PersistTypicalRecorder)->Unit(benchmark::kMillisecond);

void BM_PrepareThatChangesNothing(benchmark::State& state) {
  BenchApp bench;
  // Today is the last bucket's day and every earlier day's batch still waits: nothing closes.
  for (auto _ : state) {
    auto batches = diagnostics::prepare_app_heartbeat_batches(bench.app, {}, "2024-01-07", false);
    benchmark::DoNotOptimize(batches);
  }
}
BENCHMARK(BM_PrepareThatChangesNothing)->Unit(benchmark::kMicrosecond);

} // namespace
