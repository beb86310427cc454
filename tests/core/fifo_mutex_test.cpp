#include "core/fifo_mutex.h"

#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zorlan::core {
namespace {

TEST(FifoMutex, ThreadsThatQueuedInTurnAreServedInTurn) {
  constexpr int kWaiters = 6;
  FifoMutex mutex;
  std::optional<FifoMutex::Lock> first_holder(mutex.lock());

  std::mutex served_mutex;
  std::vector<int> served;
  std::vector<std::thread> threads;
  for (int i = 0; i < kWaiters; ++i) {
    // Each thread takes its place in line before the next one starts, so the order of arrival
    // is known; the order in which they then block is left to the scheduler.
    std::latch queued(1);
    threads.emplace_back([&, i] {
      FifoMutex::Ticket ticket = mutex.enqueue();
      queued.count_down();
      FifoMutex::Lock held = std::move(ticket).wait();
      std::lock_guard guard(served_mutex);
      served.push_back(i);
    });
    queued.wait();
  }
  {
    std::lock_guard guard(served_mutex);
    EXPECT_TRUE(served.empty()) << "nobody is served while the first holder holds";
  }
  first_holder.reset();
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(FifoMutex, ALaterTicketWaitingFirstIsStillServedAfterEarlierOnes) {
  FifoMutex mutex;
  std::optional<FifoMutex::Lock> holder(mutex.lock());
  FifoMutex::Ticket early = mutex.enqueue();
  FifoMutex::Ticket late = mutex.enqueue();

  std::latch late_served(1);
  std::thread late_waiter([&] {
    FifoMutex::Lock held = std::move(late).wait();
    late_served.count_down();
  });
  holder.reset();
  EXPECT_TRUE(early.ready());
  // The late waiter cannot be served until the early ticket is released; try_wait cannot
  // succeed before that.
  EXPECT_FALSE(late_served.try_wait());
  {
    FifoMutex::Lock held = std::move(early).wait();
    EXPECT_FALSE(late_served.try_wait());
  }
  late_served.wait();
  late_waiter.join();
}

TEST(FifoMutex, OnlyTheTicketAtTheHeadIsReady) {
  FifoMutex mutex;
  FifoMutex::Ticket first = mutex.enqueue();
  FifoMutex::Ticket second = mutex.enqueue();
  FifoMutex::Ticket third = mutex.enqueue();
  EXPECT_TRUE(first.ready());
  EXPECT_FALSE(second.ready());
  EXPECT_FALSE(third.ready());
  {
    FifoMutex::Lock held = std::move(first).wait();
    EXPECT_FALSE(second.ready());
  }
  EXPECT_TRUE(second.ready());
  EXPECT_FALSE(third.ready());
}

TEST(FifoMutex, GivingUpAPlaceDoesNotStallTheLine) {
  FifoMutex mutex;
  std::optional<FifoMutex::Lock> holder(mutex.lock());
  std::optional<FifoMutex::Ticket> abandoned(mutex.enqueue());
  FifoMutex::Ticket after = mutex.enqueue();

  abandoned.reset(); // given up while another holds
  EXPECT_FALSE(after.ready());
  holder.reset();
  EXPECT_TRUE(after.ready());

  // Giving up a place whose turn has come passes the turn on at once.
  FifoMutex::Ticket head = mutex.enqueue();
  { FifoMutex::Lock held = std::move(after).wait(); }
  EXPECT_TRUE(head.ready());
  std::optional<FifoMutex::Ticket> next(mutex.enqueue());
  FifoMutex::Ticket last = mutex.enqueue();
  { FifoMutex::Ticket dropped = std::move(head); }
  EXPECT_TRUE(next->ready());
  next.reset();
  EXPECT_TRUE(last.ready());
}

TEST(FifoMutex, TryLockFailsWhileHeldOrQueuedAndLeavesNoPlaceBehind) {
  FifoMutex mutex;
  {
    std::optional<FifoMutex::Lock> free = mutex.try_lock();
    ASSERT_TRUE(free.has_value());
    EXPECT_FALSE(mutex.try_lock().has_value()) << "held";
  }
  std::optional<FifoMutex::Ticket> waiting(mutex.enqueue());
  FifoMutex::Ticket after = mutex.enqueue();
  EXPECT_TRUE(waiting->ready());
  EXPECT_FALSE(mutex.try_lock().has_value()) << "someone is in line";
  waiting.reset();
  EXPECT_TRUE(after.ready()) << "a failed attempt does not stall the line";
  { FifoMutex::Lock held = std::move(after).wait(); }
  EXPECT_TRUE(mutex.try_lock().has_value());
}

} // namespace
} // namespace zorlan::core
