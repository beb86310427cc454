// "app-heartbeat.json" survives its writer being killed at any moment: a child process saves
// the recorder in a loop and is killed with SIGKILL at random times.

#include "diagnostics/app_heartbeat.h"
#include "diagnostics/heartbeat_file.h"
#include "support/app_fixture.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zorlan::diagnostics {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kKills = 200;
constexpr auto kLongestDelay = std::chrono::microseconds(10000);
// Each write syncs the file and its folder, which a busy disk can make slower than the longest
// delay: the delay doubles up to this while no kill has landed after a completed write.
constexpr auto kLongestSlowDelay = std::chrono::microseconds(320000);
constexpr auto kTimeLimit = std::chrono::seconds(60);

// Recorders of different sizes, so that a mix of two of them reads as neither.
std::vector<AppHeartbeatRecorder> variants() {
  std::vector<AppHeartbeatRecorder> recorders;
  for (std::uint64_t size : {1U, 6U, 3U}) {
    AppHeartbeatRecorder r;
    r.user_id = "user-" + std::to_string(size);
    for (std::uint64_t i = 1; i <= size; ++i) {
      r.pending_samples.push_back({1'700'000'000'000 + i, 300'000, 300.0,
                                   AppHeartbeatSampleReason::Interval, i, r.usage_session_id,
                                   r.user_id});
    }
    r.next_sequence = size + 1;
    recorders.push_back(std::move(r));
  }
  return recorders;
}

// Runs a child that saves the variants in turn, from `first`, without end; kills it after
// `delay`. Answers whether it died of the kill.
bool run_and_kill(app::App& app, const std::vector<AppHeartbeatRecorder>& recorders,
                  std::size_t first, std::chrono::microseconds delay) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (std::size_t i = first;; ++i) {
      if (!persist_app_heartbeat(app, recorders[i % recorders.size()]).ok()) {
        ::_exit(2);
      }
    }
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return false;
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(HeartbeatCrash, AKilledWriterAlwaysLeavesAWholeFile) {
  test::AppFixture f;
  f.manage(app::Settings{});
  const auto recorders = variants();
  std::vector<std::string> texts;
  for (const auto& r : recorders) {
    texts.push_back(app_heartbeat_file_text(r));
  }
  ASSERT_TRUE(persist_app_heartbeat(f.app(), recorders[0]).ok());
  const auto file = f.folders().data / kAppHeartbeatFileName;

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::set<std::size_t> seen;
  std::size_t on_disk = 0;
  long longest_us = kLongestDelay.count();
  const auto started = SteadyClock::now();
  for (int kill = 1; kill <= kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    ASSERT_LT(SteadyClock::now() - started, kTimeLimit);
    if (kill % 20 == 0 && seen.size() < 2 && longest_us < kLongestSlowDelay.count()) {
      longest_us *= 2;
    }
    // The child starts with the variant after the one on disk, so any write it completes shows.
    ASSERT_TRUE(run_and_kill(
        f.app(), recorders, on_disk + 1,
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, longest_us)(random))));
    const std::string now = test::read_text(file);
    const auto it = std::find(texts.begin(), texts.end(), now);
    ASSERT_NE(it, texts.end()) << "the file is not whole:\n" << now;
    on_disk = static_cast<std::size_t>(it - texts.begin());
    seen.insert(on_disk);
    auto read = read_app_heartbeat_file_text(now);
    ASSERT_TRUE(read.ok()) << read.error();
  }
  EXPECT_GT(seen.size(), 1U) << "the kills must land among writes";
  std::cout << "[crash] " << kKills << " kills, " << seen.size() << " variants seen\n";
}

} // namespace
} // namespace zorlan::diagnostics
