// The pet's show/hide decision asked from a worker, alone and while the main thread is kept
// busy bringing the pet forward: what a decision costs now that it runs on the main thread
// (one hop to it) instead of hopping there for each of its window calls.

#include "support/gui_thread.h"
#include "windows/pet_visibility.h"
#include "windows/pet_window_fixture.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

namespace {
using namespace zorlan;

class Desktop : public test::PetWindowFixture {
public:
  Desktop() : state_(manage_with_local_pet()) {
    (*state_.pet_renderer_readiness.lock())->presented =
        app::PetRendererMark{{"mochi", "0123abcd"}, 1};
    desktop_.run_calls_on(gui_);
  }
  ~Desktop() {
    gui_.call([] {});
    desktop_.stop_running_calls_on_gui();
  }
  void decide(bool enabled) {
    (*state_.settings.lock())->pet_enabled = enabled;
    auto decided = windows::sync_pet_window_visibility_inner(app(), state_, hooks_, true, false);
    benchmark::DoNotOptimize(decided);
  }

  test::GuiThread gui_;
  app::AppState& state_;
};

void BM_DecisionFromAWorker(benchmark::State& state) {
  Desktop d;
  bool enabled = false;
  for (auto _ : state) {
    d.decide(enabled = !enabled);
  }
}
BENCHMARK(BM_DecisionFromAWorker);

// A second thread keeps one reassert queued on the main thread at all times.
void BM_DecisionFromAWorkerWhileTheMainThreadReasserts(benchmark::State& state) {
  Desktop d;
  std::atomic<bool> stop{false};
  std::atomic<int> queued{0};
  std::thread reasserter([&] {
    while (!stop) {
      if (queued == 0) {
        ++queued;
        d.gui_.post([&] {
          (void)windows::reassert_pet_window_if_expected(d.app(), d.state_);
          --queued;
        });
      }
      std::this_thread::yield();
    }
  });
  bool enabled = false;
  for (auto _ : state) {
    d.decide(enabled = !enabled);
  }
  stop = true;
  reasserter.join();
}
BENCHMARK(BM_DecisionFromAWorkerWhileTheMainThreadReasserts);

} // namespace
