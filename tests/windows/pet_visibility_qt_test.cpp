// The show/hide decision over real windows: a worker decides while Qt's GUI thread brings the
// pet forward, the interleaving that once froze the application for good.

#include "app_on_display.h"
#include "pet_window_fixture.h"
#include "shell/qt_pet_panel_surface.h"
#include "shell/qt_window_system.h"
#include "windows/pet_snapshot_leases.h"
#include "windows/pet_visibility.h"

#include <QApplication>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace zorlan::shell {
namespace {

// Ends the process when the test has not finished in time: a frozen main thread cannot fail a
// test any other way.
class Watchdog {
public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!done_changed_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "the decision and the reassert froze each other\n");
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_all();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;
};

app::Settings with_local_pet() {
  app::Settings settings;
  pets::PetProfile mochi;
  mochi.id = "mochi";
  settings.pets.push_back(mochi);
  settings.active_pet_id = "mochi";
  return settings;
}

TEST(QtPetVisibility, AWorkerDecisionAndAGuiReassertNeverFreezeEachOther) {
  QtWindowSystem system;
  QWidget pet;
  pet.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  pet.setGeometry(200, 200, 292, 380);
  system.attach(QStringLiteral("pet"), &pet, nullptr);
  QtPetPanelSurface surface([&system](std::string_view label) { return system.window_of(label); });
  surface.attach(&pet, nullptr);
  windows::PetSnapshotLeases leases(surface, system);
  test::AppOnDisplay on_display(system, leases, with_local_pet());
  app::AppState& state = on_display.app.state();
  (*state.pet_renderer_readiness.lock())->presented =
      app::PetRendererMark{{"mochi", "0123abcd"}, 1};
  test::RecordingHooks hooks;

  constexpr int kRounds = 300;
  std::atomic<int> started{0};
  std::atomic<bool> finished{false};
  std::atomic<int> failures{0};
  const Watchdog watchdog(std::chrono::seconds(5));
  std::thread worker([&] {
    for (int round = 1; round <= kRounds; ++round) {
      (*state.settings.lock())->pet_enabled = round % 2 == 1;
      started = round;
      if (!windows::sync_pet_window_visibility_inner(on_display.app, state, hooks, true, false)) {
        ++failures;
      }
    }
    finished = true;
  });
  // The GUI thread asks for the writer as soon as each decision has begun.
  int reasserted = 0;
  while (!finished) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (started > reasserted) {
      reasserted = started;
      if (!windows::reassert_pet_window_if_expected(on_display.app, state)) {
        ++failures;
      }
    }
  }
  worker.join();
  EXPECT_EQ(failures, 0);
  QCoreApplication::processEvents();
  EXPECT_FALSE(pet.isVisible()) << "the last decision hid the pet (an even round)";
}

} // namespace
} // namespace zorlan::shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
