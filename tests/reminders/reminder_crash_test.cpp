// The state file survives its writer being killed at any moment: a child process commits
// operations in a loop and is killed with SIGKILL at random times.

#include "reminder_builders.h"
#include "reminder_fixture.h"
#include "reminders/reminder_json_read.h"
#include "support/killed_writer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace zorlan::reminders {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKills = 200;
constexpr auto kLongestDelay = std::chrono::microseconds(20000);
// While no write has completed yet (a loaded machine), the delays grow, up to this.
constexpr auto kLongestSlowDelay = std::chrono::microseconds(160000);
constexpr auto kTimeLimit = std::chrono::seconds(30);

std::string create_json(std::uint64_t n) {
  const std::string name = "op" + std::to_string(n);
  return R"({"kind":"create","operationId":")" + test::uuid(name) + R"(","reminderId":")" +
         test::uuid("r" + std::to_string(n)) + R"(","actor":{"kind":"user"},"content":")" +
         std::string(50 + n % 200, 'x') +
         R"(","triggerAt":"2026-03-01T09:30:00Z","source":{"kind":"ask"}})";
}

// Commits from operation `first` on in a child killed after `delay`; answers how many commits
// completed (-1: it did not die of the kill).
int commit_until_killed(test::ReminderFixture& t, std::uint64_t first,
                        std::chrono::microseconds delay) {
  return test::write_until_killed(
      [&](int n) { return t.commit(create_json(first + static_cast<std::uint64_t>(n))).ok; },
      delay);
}

TEST(ReminderCrash, AKilledWriterLeavesTheOldOrTheNewFileWhole) {
  test::ReminderFixture t;
  t.start(std::nullopt);
  ASSERT_TRUE(t.activate(R"("acct")").ok);
  ASSERT_TRUE(t.commit(create_json(0)).ok);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  long longest_us = kLongestDelay.count();
  std::uint64_t on_disk = 1; // operations the file holds
  int total_writes = 0;
  const auto started = Clock::now();
  for (int kill = 1; kill <= kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ASSERT_LT(Clock::now() - started, kTimeLimit);
    if (kill % 20 == 0 && total_writes == 0 && longest_us < kLongestSlowDelay.count()) {
      longest_us *= 2;
    }
    const int completed = commit_until_killed(
        t, on_disk,
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, longest_us)(random)));
    ASSERT_GE(completed, 0);
    total_writes += completed;

    const std::string text = t.file_text();
    ASSERT_FALSE(text.empty());
    auto read = read_state_file_text(text);
    ASSERT_TRUE(read.ok()) << "the file is not whole: " << read.error().to_string();
    const std::size_t now_on_disk = read->accounts.at("acct").pending_operations.size();
    // The last completed commit, or the one after it when the kill came between its rename
    // and its report.
    const std::size_t expected = on_disk + static_cast<std::size_t>(completed);
    ASSERT_TRUE(now_on_disk == expected || now_on_disk == expected + 1)
        << now_on_disk << " operations, expected " << expected << " or one more";
    on_disk = now_on_disk;
    // The next child starts from what the file holds, as a restarted application would.
    t.start(std::nullopt);
    ASSERT_TRUE(t.activate(R"("acct")").ok);
  }
  EXPECT_GT(total_writes, 0) << "the kills must land among writes";
  std::cout << "[crash] " << kKills << " kills, " << total_writes << " completed commits, "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()
            << " ms\n";
}

} // namespace
} // namespace zorlan::reminders
