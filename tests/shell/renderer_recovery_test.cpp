#include "shell/renderer_recovery.h"
#include "support/log_capture.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zorlan::shell {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

class RendererRecoveryTest : public ::testing::Test {
protected:
  RendererRecoveryTest()
      : recovery_(std::make_unique<RendererRecovery>(
            clock_, timers_,
            [this](const std::set<std::string>& labels) { reloads_.push_back(labels); })) {}

  // How long after a crash reported now its pages are reloaded; none within two minutes.
  std::optional<std::chrono::milliseconds> crash_and_time_reload(const std::string& label) {
    const std::size_t before = reloads_.size();
    recovery_->page_terminated(label, "crashed", 11);
    for (std::chrono::milliseconds waited{0}; waited <= 120s; waited += 1ms) {
      timers_.advance(waited == 0ms ? 0ms : 1ms);
      if (reloads_.size() > before) {
        return waited;
      }
    }
    return std::nullopt;
  }

  core::ManualClock clock_;
  core::ManualTimers timers_{clock_};
  std::vector<std::set<std::string>> reloads_;
  std::unique_ptr<RendererRecovery> recovery_;
};

TEST_F(RendererRecoveryTest, ReportsOfOneCrashFromEveryPageMakeOneReloadOnTheNextTurn) {
  test::LogCapture log;
  for (const char* label : {"main", "pet", "ask", "screensaver"}) {
    recovery_->page_terminated(label, "killed", 9);
  }
  // Nothing is reloaded from inside the reports: the other pages may not have reported yet.
  EXPECT_TRUE(reloads_.empty());

  timers_.advance(0ms);
  EXPECT_THAT(reloads_, ElementsAre(std::set<std::string>{"ask", "main", "pet", "screensaver"}));
  // One line for the crash, naming how the renderer ended.
  EXPECT_THAT(log.lines(), ElementsAre("[renderer] the page renderer ended status=killed "
                                       "exit_code=9: reloading its pages in 0 ms"));
  EXPECT_EQ(timers_.pending(), 0u);
}

TEST_F(RendererRecoveryTest, RepeatedQuickCrashesBackOffUpToAMinuteAndACalmRendererResets) {
  test::LogCapture log;
  // Each crash after the first comes 2 s after the previous reload.
  const std::vector<std::chrono::milliseconds> expected = {
      0ms, 1000ms, 2000ms, 4000ms, 8000ms, 16000ms, 32000ms, 60000ms, 60000ms};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) {
      timers_.advance(2s);
    }
    EXPECT_EQ(crash_and_time_reload("pet"), expected[i]) << "crash " << i + 1;
  }
  EXPECT_THAT(log.lines().back(), ::testing::EndsWith("reloading its pages in 60000 ms"));

  // A renderer that lived its full quick-crash span after the reload starts afresh...
  timers_.advance(kRendererQuickCrash);
  EXPECT_EQ(crash_and_time_reload("pet"), 0ms);
  // ... while one that died just before the span ended is a repeat.
  timers_.advance(kRendererQuickCrash - 1ms);
  EXPECT_EQ(crash_and_time_reload("pet"), 1000ms);
}

TEST_F(RendererRecoveryTest, ReportsDuringABackOffJoinTheWaitingReload) {
  EXPECT_EQ(crash_and_time_reload("main"), 0ms);
  timers_.advance(1s);
  test::LogCapture log;
  recovery_->page_terminated("main", "crashed", 11);
  timers_.advance(500ms);
  recovery_->page_terminated("pet", "crashed", 11);
  timers_.advance(499ms);
  EXPECT_EQ(reloads_.size(), 1u);

  timers_.advance(1ms);
  ASSERT_EQ(reloads_.size(), 2u);
  EXPECT_EQ(reloads_[1], (std::set<std::string>{"main", "pet"}));
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(timers_.pending(), 0u);
}

TEST_F(RendererRecoveryTest, AReloadStillWaitingIsDroppedWithTheRecovery) {
  recovery_->page_terminated("main", "abnormal", 1);
  EXPECT_EQ(timers_.pending(), 1u);
  recovery_.reset();
  EXPECT_EQ(timers_.pending(), 0u);
  timers_.advance(1s);
  EXPECT_TRUE(reloads_.empty());
}

} // namespace
} // namespace zorlan::shell
