// One small synchronous command end to end: JSON text in, through name lookup, argument
// reading and the handler, JSON text out.

#include "app/app.h"
#include "app/app_state.h"
#include "app/commands/app_commands.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace {

using namespace zorlan;

class NullOpener final : public platform::Opener {
public:
  core::Status open_url(std::string_view) override { return {}; }
};

struct Bench {
  core::ManualClock clock;
  NullOpener opener;
  app::App app{app::AppServices{core::AppFolders::under("/nonexistent"), &clock, nullptr, nullptr,
                                &opener, nullptr, nullptr}};
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher{app, runtime, app::commands::command_table()};

  Bench() {
    app.manage(std::make_unique<app::AppState>(app::Settings{}));
    if (!app::commands::bind_app_commands(dispatcher)) {
      std::abort();
    }
  }

  void run(benchmark::State& state, const char* name, const char* body,
           const std::function<void()>& before_each = {}) {
    std::size_t bytes = 0;
    for (auto _ : state) {
      if (before_each) {
        before_each();
      }
      dispatcher.dispatch({name, "main", std::string(body)},
                          [&](app::commands::Reply reply) { bytes += reply.json.size(); });
    }
    benchmark::DoNotOptimize(bytes);
  }
};

void BM_DispatchOpenExternalUrl(benchmark::State& state) {
  Bench bench;
  // Each call answers a click of its own a second after the last one, so every one opens.
  bench.run(state, "open_external_url", R"({"url":"https://example.com/help"})", [&] {
    bench.clock.advance(app::kOpenSpacing);
    bench.app.external_open_gate().record_gesture("main", bench.clock.monotonic());
  });
}
BENCHMARK(BM_DispatchOpenExternalUrl);

void BM_DispatchGetSettings(benchmark::State& state) {
  Bench bench;
  bench.run(state, "get_settings", "{}");
}
BENCHMARK(BM_DispatchGetSettings);

void BM_DispatchUnknownCommand(benchmark::State& state) {
  Bench bench;
  bench.run(state, "no_such_command_here", "{}");
}
BENCHMARK(BM_DispatchUnknownCommand);

} // namespace
