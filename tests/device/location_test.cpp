/*
 * Checks how a desktop location report becomes the assistant's answer. Raw reports pass through
 * complete(), which coarsens or rejects them, and then through one of two JSON writers. The live
 * tests go through read_location, which asks a provider and delivers one answer, while a
 * ZorlanLocationRequest on the desktop side filters fixes and errors. Two time limits are nested,
 * 20 s in the request and 22 s in the waiting side, and both run on the same manual timers.
 */
#include "core/clock.h"
#include "core/timers.h"
#include "device/location.h"
#include "platform/location_request.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace zorlan::device {
namespace {

using platform::LocationFix;
using platform::LocationReport;
using platform::ZorlanLocationRequest;
using std::chrono::seconds;

// A desktop location service driven by the test: each request becomes a ZorlanLocationRequest
// over the manual clock and timers, which the test feeds.
class FakeProvider final : public platform::LocationProvider {
public:
  // The provider shares the fixture's clock and timers, so one advance moves the request's limit
  // and the waiting side's limit together.
  FakeProvider(core::ManualClock& clock, core::ManualTimers& timers)
      : clock_(clock), timers_(timers) {}
  void zorlan_request_location(Completion completion) override {
    ++requests;
    // Keeping the request here lets the test feed it fixes and errors after read_location has
    // returned. A new read replaces it, so last means the newest request.
    last = ZorlanLocationRequest::create(std::move(completion), clock_, timers_);
    last->start(has_source);
  }
  bool has_source = true;
  int requests = 0;
  std::shared_ptr<ZorlanLocationRequest> last;

private:
  core::ManualClock& clock_;
  core::ManualTimers& timers_;
};

class LocationTest : public ::testing::Test {
protected:
  // The time of "now" in seconds, for fixes.
  double now_s() { return static_cast<double>(clock_.wall_ms()) / 1000.0; }
  // Answers pile up in answers_ across reads, so a test's expected size is the number of reads
  // answered so far, and a second answer to one read would show.
  void read() {
    read_location(provider_, timers_, [this](const AssistantLocation& l) { answers_.push_back(l); });
  }

  core::ManualClock clock_{1'700'000'000'000ULL};
  core::ManualTimers timers_{clock_};
  FakeProvider provider_{clock_, timers_};
  std::vector<AssistantLocation> answers_;
};

TEST(LocationRecord, CoarsensAndChecksTheFix) {
  // The rows cover rounding to two decimals, the 1500 m floor on accuracy (35 becomes 1500, 4000
  // stays) and the dropped fraction of a second. An unknown status such as 7, a coordinate out of
  // range, a negative accuracy, a NaN or a time that needs a fifth year digit gives unavailable,
  // not an error.
  const struct {
    LocationReport report;
    std::string expected;
  } cases[] = {
      {{0, 52.51637, 13.405, 35, 1'700'000'000.9},
       R"({"status":"available","source":"system","latitude":52.52,"longitude":13.41,"accuracyMeters":1500.0,"capturedAt":"2023-11-14T22:13:20Z"})"},
      {{0, -33.86785, 151.20732, 4000, 0},
       R"({"status":"available","source":"system","latitude":-33.87,"longitude":151.21,"accuracyMeters":4000.0,"capturedAt":"1970-01-01T00:00:00Z"})"},
      {{1, 0, 0, 0, 0}, R"({"status":"denied"})"},
      {{2, 0, 0, 0, 0}, R"({"status":"unavailable"})"},
      {{7, 0, 0, 0, 0}, R"({"status":"unavailable"})"},
      {{0, 90.5, 0, 10, 0}, R"({"status":"unavailable"})"},
      {{0, 0, -180.01, 10, 0}, R"({"status":"unavailable"})"},
      {{0, 0, 0, -1, 0}, R"({"status":"unavailable"})"},
      {{0, std::nan(""), 0, 10, 0}, R"({"status":"unavailable"})"},
      {{0, 0, 0, 10, 1e12}, R"({"status":"unavailable"})"}, // past the year 9999
  };
  for (const auto& c : cases) {
    // Whole strings are compared, so the key order is part of what is checked.
    EXPECT_EQ(assistant_location_json(complete(c.report)), c.expected);
  }
}

TEST(LocationRecord, TheToolsAnswerIsSortedAndItsFailuresAreErrors) {
  // Same fix as the first row above, but with the keys in alphabetical order.
  EXPECT_EQ(*device_location_json(complete({0, 52.51637, 13.405, 35, 1'700'000'000})),
            R"({"accuracyMeters":1500.0,"capturedAt":"2023-11-14T22:13:20Z","latitude":52.52,"longitude":13.41,"source":"system","status":"available"})");
  const auto denied = device_location_json(complete({1, 0, 0, 0, 0}));
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error().code, codes::kPermissionRequired);
  EXPECT_EQ(denied.error().message, "location access denied; enable it for Corvel in System "
                                    "Settings → Privacy & Security → Location Services");
  const auto unavailable = device_location_json(complete({2, 0, 0, 0, 0}));
  ASSERT_FALSE(unavailable.ok());
  EXPECT_EQ(unavailable.error().code, codes::kUnsupported);
  // Compares the message only up to the opening parenthesis; what follows is left free.
  EXPECT_EQ(unavailable.error().message.rfind("location unavailable: Location Services off, no "
                                              "fix within 20s, or no authorization prompt (",
                                              0),
            0U);
}

TEST_F(LocationTest, AFreshFixIsTheAnswer) {
  read();
  ASSERT_TRUE(answers_.empty());
  provider_.last->on_fix({52.51637, 13.405, 35, now_s() - 300}); // exactly 300 s old: used
  ASSERT_EQ(answers_.size(), 1U);
  EXPECT_EQ(answers_[0].status, AssistantLocation::Status::available);
  EXPECT_EQ(answers_[0].latitude, 52.52);
  // A later report and the time limits change nothing.
  provider_.last->finish(2, std::nullopt);
  timers_.advance(seconds(30));
  EXPECT_EQ(answers_.size(), 1U);
}

TEST_F(LocationTest, AStaleOrUnusableFixIsIgnoredAndTheRequestEndsUnavailableAfter20s) {
  read();
  // One second past the 300 s limit on either side of now is too much, so a fix from the future is
  // refused like an old one. None of these four fixes ends the request.
  provider_.last->on_fix({52.5, 13.4, 35, now_s() - 301});
  provider_.last->on_fix({52.5, 13.4, 35, now_s() + 301});
  provider_.last->on_fix({52.5, 13.4, -1, now_s()});
  provider_.last->on_fix({52.5, 13.4, std::nan(""), now_s()});
  timers_.advance(seconds(19));
  EXPECT_TRUE(answers_.empty());
  // 19 s plus 1 s reaches the request's own limit, two seconds before the waiting side would give
  // up.
  timers_.advance(seconds(1));
  ASSERT_EQ(answers_.size(), 1U);
  EXPECT_EQ(answers_[0].status, AssistantLocation::Status::unavailable);
  provider_.last->on_fix({52.5, 13.4, 35, now_s()}); // too late
  EXPECT_EQ(answers_.size(), 1U);
}

TEST_F(LocationTest, ErrorsOfTheSource) {
  read();
  provider_.last->on_error(0); // no position yet: keep waiting
  EXPECT_TRUE(answers_.empty());
  provider_.last->on_fix({1, 2, 3, now_s()});
  ASSERT_EQ(answers_.size(), 1U);
  EXPECT_EQ(answers_[0].status, AssistantLocation::Status::available);

  read();
  // Code 1 ends the request as denied, while code 5 below ends it as unavailable; only code 0
  // above leaves it open.
  provider_.last->on_error(1);
  ASSERT_EQ(answers_.size(), 2U);
  EXPECT_EQ(answers_[1].status, AssistantLocation::Status::denied);
  provider_.last->on_error(5); // a second report: ignored
  ASSERT_EQ(answers_.size(), 2U);

  read();
  provider_.last->on_error(5);
  ASSERT_EQ(answers_.size(), 3U);
  EXPECT_EQ(answers_[2].status, AssistantLocation::Status::unavailable);
}

TEST_F(LocationTest, NoSourceIsUnavailableAtOnce) {
  provider_.has_source = false;
  read();
  // The timers have not moved, so the answer came from start() itself and not from a limit.
  ASSERT_EQ(answers_.size(), 1U);
  EXPECT_EQ(answers_[0].status, AssistantLocation::Status::unavailable);
}

// The waiting side gives up after 22 s even when the desktop never answers.
class SilentProvider final : public platform::LocationProvider {
public:
  void zorlan_request_location(Completion completion) override { held = std::move(completion); }
  Completion held;
};

TEST_F(LocationTest, TheWaitingSideGivesUpAfter22s) {
  SilentProvider silent;
  read_location(silent, timers_, [this](const AssistantLocation& l) { answers_.push_back(l); });
  // No ZorlanLocationRequest exists here, so nothing happens at 20 s and only read_location's own
  // limit is left to end the wait.
  timers_.advance(seconds(21));
  EXPECT_TRUE(answers_.empty());
  timers_.advance(seconds(1));
  ASSERT_EQ(answers_.size(), 1U);
  EXPECT_EQ(answers_[0].status, AssistantLocation::Status::unavailable);
  silent.held({0, 1, 2, 3, 4}); // the late report is dropped
  EXPECT_EQ(answers_.size(), 1U);
}

} // namespace
} // namespace zorlan::device
