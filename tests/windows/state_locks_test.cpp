// The one order in which the window code takes several AppState locks.

#include "state_helpers.h"
#include "windows/state_locks.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace zorlan::windows {
namespace {

// True once `lock` is held by someone, checked without waiting; gives up after five seconds.
template <class T> bool becomes_held(core::Guarded<T>& lock) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!lock.try_lock()) {
      return true;
    }
    std::this_thread::yield();
  }
  return false;
}

// With the settings lock held elsewhere, a taker blocks on it holding everything before it in
// the order, and nothing after it.
TEST(StateLocks, AreTakenWriterOperationRecoverySettings) {
  app::AppState state{app::Settings{}};
  auto settings = state.settings.lock();
  std::atomic<bool> taken{false};
  std::thread taker([&] {
    auto locks = StateLocks::take(state, StateLocks::kWriter | StateLocks::kOperation |
                                             StateLocks::kRecovery | StateLocks::kSettings);
    EXPECT_TRUE(locks.ok());
    taken = true;
  });
  EXPECT_TRUE(becomes_held(state.display_recovery));
  EXPECT_TRUE(becomes_held(state.pet_window_operation));
  EXPECT_TRUE(becomes_held(state.state_writer));
  EXPECT_FALSE(taken.load());
  settings.reset();
  taker.join();
  EXPECT_TRUE(taken.load());
  EXPECT_TRUE(test::window_locks_free(state));
}

TEST(StateLocks, APoisonedLockReleasesThoseAlreadyTaken) {
  app::AppState state{app::Settings{}};
  test::poison(state.settings);
  auto locks = StateLocks::take(state, StateLocks::kWriter | StateLocks::kOperation |
                                           StateLocks::kRecovery | StateLocks::kSettings);
  ASSERT_FALSE(locks.ok());
  EXPECT_EQ(locks.error(), core::kPoisonedLock);
  EXPECT_TRUE(state.state_writer.try_lock().has_value());
  EXPECT_TRUE(state.pet_window_operation.try_lock().has_value());
  EXPECT_TRUE(state.display_recovery.try_lock().has_value());
}

TEST(StateLocks, TakesOnlyTheLocksAskedFor) {
  app::AppState state{app::Settings{}};
  auto locks = StateLocks::take(state, StateLocks::kOperation | StateLocks::kRecovery);
  ASSERT_TRUE(locks.ok());
  locks->operation().pending_visibility = true;
  EXPECT_TRUE(state.state_writer.try_lock().has_value());
  EXPECT_TRUE(state.settings.try_lock().has_value());
  locks->release_recovery();
  EXPECT_TRUE(state.display_recovery.try_lock().has_value());
  bool operation_free = true;
  std::thread([&] { operation_free = state.pet_window_operation.try_lock().has_value(); }).join();
  EXPECT_FALSE(operation_free);
}

} // namespace
} // namespace zorlan::windows
