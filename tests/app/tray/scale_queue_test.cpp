/*
 * Checks that a stream of slider values does not turn into a stream of settings writes. Submitting
 * stores the newest value and starts a task if none is under way; the task applies values until no
 * newer one is waiting. The executor is run by hand, so a test decides whether a value arrives
 * before, during or after an application.
 */
#include "app/tray/scale_queue.h"
#include "core/executor.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::app::tray {
namespace {

// A queue whose applications are recorded; `during_apply` runs inside each one, as values
// arriving from the slider while the settings are being written.
struct QueueFixture {
  // Declared before the queue, which is built with it.
  core::ManualExecutor runtime;
  std::vector<double> applied;
  int relabels = 0;
  std::optional<std::string> refuse;
  std::function<void()> during_apply;
  ScaleQueue queue{runtime,
                   [this](double scale) -> core::Status {
                     applied.push_back(scale);
                     if (during_apply) {
                       // Emptied before it is called, so the values arrive during the first
                       // application only and the loop in the task can come to an end.
                       auto arriving = std::exchange(during_apply, nullptr);
                       arriving();
                     }
                     return refuse ? core::Status(core::err(*refuse)) : core::Status();
                   },
                   [this] { ++relabels; }};
};

// From 0.25 for 0 to 1.24 for 99, inside the allowed range, so no value here is changed by the
// limits.
double value(int i) {
  return 0.25 + 0.01 * i;
}

TEST(ScaleQueue, ValuesBeforeTheTaskRunsAreAppliedOnceWithTheNewest) {
  QueueFixture q;
  for (int i = 0; i < 100; ++i) {
    q.queue.submit(value(i));
  }
  // The hundred values share one task, and 1.24, the last of them, is the one applied.
  EXPECT_EQ(q.runtime.pending(), 1U) << "one task at a time";
  EXPECT_EQ(q.runtime.run_all(), 1U);
  EXPECT_EQ(q.applied, std::vector<double>{value(99)});
}

TEST(ScaleQueue, ValuesDuringAnApplicationGiveOneMoreWithTheNewest) {
  QueueFixture q;
  q.during_apply = [&q] {
    for (int i = 1; i < 100; ++i) {
      q.queue.submit(value(i));
    }
  };
  q.queue.submit(value(0));
  EXPECT_EQ(q.runtime.run_all(), 1U) << "the running task applies the later values itself";
  EXPECT_EQ(q.applied, (std::vector<double>{value(0), value(99)}));

  // The task has ended: the next value starts a new one.
  q.queue.submit(0.5);
  EXPECT_EQ(q.runtime.pending(), 1U);
  q.runtime.run_all();
  EXPECT_EQ(q.applied.back(), 0.5);
}

TEST(ScaleQueue, KeepsValuesInRange) {
  const struct {
    double given;
    double applied;
  } cases[] = {{std::numeric_limits<double>::quiet_NaN(), 1.0},
               {std::numeric_limits<double>::infinity(), 1.0},
               {0.1, 0.25},
               {9.0, 1.8},
               {0.63, 0.63}};
  for (const auto& c : cases) {
    QueueFixture q;
    q.queue.submit(c.given);
    q.runtime.run_all();
    EXPECT_EQ(q.applied, std::vector<double>{c.applied}) << "given " << c.given;
  }
}

TEST(ScaleQueue, AFailureIsLoggedAndRelabelsAndTheNextValueStillApplies) {
  QueueFixture q;
  test::LogCapture log;
  q.refuse = "disk full";
  q.queue.submit(0.5);
  q.runtime.run_all();
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[tray] failed to set pet scale: disk full"});
  // The slider already shows the value that was not stored, so the labels are set again from the
  // settings.
  EXPECT_EQ(q.relabels, 1);

  q.refuse.reset();
  q.queue.submit(0.7);
  q.runtime.run_all();
  EXPECT_EQ(q.applied, (std::vector<double>{0.5, 0.7}));
  EXPECT_EQ(q.relabels, 1) << "a stored value relabels through the settings change";
}

} // namespace
} // namespace zorlan::app::tray
