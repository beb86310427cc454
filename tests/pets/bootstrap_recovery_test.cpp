/*
 * Tests a gate that permits one recovery in its lifetime. prepare answers with a wait, a numbered
 * ticket or a refusal, and redeem accepts the newest ticket if its context matches and it is still
 * fresh. A page load starts a fifteen-second wait and voids the pending ticket, while invalidation
 * just voids it. The tests pass every time in as an argument, so no case has to sleep.
 */
#include "pets/bootstrap_recovery.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace zorlan::pets::pet_bootstrap_recovery {
namespace {

using namespace std::chrono_literals;

// A fixed origin on the monotonic clock; every case reads times relative to it.
const core::MonotonicTime kStart{std::chrono::hours(1)};

// Negative offsets are used as well; the one-hour origin leaves room for them.
core::MonotonicTime at(std::chrono::nanoseconds offset) {
  return kStart + offset;
}

const std::string kContext = R"(["anonymous","mochi","0123abcd",{},null])";

TEST(BootstrapRecoveryGate, DefersForFifteenSecondsAfterAPageLoadWithoutIssuingTickets) {
  Recovery gate;
  gate.note_page_load(at(0s));
  struct Step {
    std::chrono::nanoseconds now;
    Preparation expected;
  };
  // The remaining time is rounded up to whole milliseconds, so a deferral does not report 0: at
  // 15s - 1ns a single nanosecond is left and the answer is 1. The first ticket after seven
  // deferrals is number 1, which shows that waiting uses up no numbers.
  const Step steps[] = {
      {-2s, Deferred{15000}}, // a clock reading before the load counts as no time elapsed
      {0s, Deferred{15000}},     {3s, Deferred{12000}},
      {14500ms, Deferred{500}},  {14999ms + 1ns, Deferred{1}},
      {14999500us, Deferred{1}}, {15s - 1ns, Deferred{1}},
      {15s, Ready{1}},           {15s, Ready{2}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.now.count());
    EXPECT_EQ(gate.prepare(kContext, at(step.now)), step.expected);
  }
}

TEST(BootstrapRecoveryGate, BeforeAnyPageLoadTheFirstTicketIsOneAndALaterOneReplacesIt) {
  Recovery gate;
  EXPECT_EQ(gate.prepare(kContext, at(0s)), Preparation{Ready{1}});
  EXPECT_EQ(gate.prepare(kContext, at(1s)), Preparation{Ready{2}});
  // Ticket 1 is refused although it is fresh, because preparing again replaced it with ticket 2.
  EXPECT_FALSE(gate.redeem(1, kContext, at(1s)));
  EXPECT_FALSE(gate.redeem(0, kContext, at(1s)));
  EXPECT_TRUE(gate.redeem(2, kContext, at(1s)));
  EXPECT_FALSE(gate.redeem(2, kContext, at(1s)));
}

TEST(BootstrapRecoveryGate, ATicketLivesFiveSecondsInclusive) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds redeemed_after;
    bool accepted;
  };
  // The ticket is granted at 10s, so 15s is the last instant it is accepted. A reading from before
  // the grant counts as no time passed.
  const Case cases[] = {
      {"at once", 0s, true},
      {"exactly five seconds", 5s, true},
      {"one nanosecond late", 5s + 1ns, false},
      {"a clock reading before the grant", -1s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recovery gate;
    ASSERT_EQ(gate.prepare(kContext, at(10s)), Preparation{Ready{1}});
    EXPECT_EQ(gate.redeem(1, kContext, at(10s + c.redeemed_after)), c.accepted);
  }
}

TEST(BootstrapRecoveryGate, ARefusedRedeemLeavesThePendingTicketRedeemable) {
  Recovery gate;
  ASSERT_EQ(gate.prepare(kContext, at(0s)), Preparation{Ready{1}});
  struct Attempt {
    const char* name;
    std::uint64_t ticket;
    std::string context;
    std::chrono::nanoseconds now;
  };
  // The contexts are compared in full, so one character more or less is enough for a refusal.
  const Attempt refused[] = {
      {"ticket zero", 0, kContext, 1s},
      {"a ticket never issued", 2, kContext, 1s},
      {"another context", 1, R"(["anonymous","kiki","0123abcd",{},null])", 1s},
      {"a longer context", 1, kContext + " ", 1s},
      {"a shorter context", 1, kContext.substr(0, kContext.size() - 1), 1s},
      {"expired", 1, kContext, 6s},
  };
  for (const Attempt& a : refused) {
    SCOPED_TRACE(a.name);
    EXPECT_FALSE(gate.redeem(a.ticket, a.context, at(a.now)));
    ASSERT_TRUE(gate.pending().has_value());
    EXPECT_EQ(gate.pending()->ticket, 1U);
  }
  // The expired attempt at 6s did not discard the ticket. Age is judged from the time passed to
  // each call, so an earlier reading of 5s still succeeds.
  EXPECT_TRUE(gate.redeem(1, kContext, at(5s)));
  EXPECT_FALSE(gate.pending().has_value());
}

TEST(BootstrapRecoveryGate, InvalidationAndPageLoadsVoidThePendingTicket) {
  {
    Recovery gate;
    ASSERT_EQ(gate.prepare(kContext, at(0s)), Preparation{Ready{1}});
    gate.invalidate();
    EXPECT_FALSE(gate.redeem(1, kContext, at(1s)));
    // The next grant is not held up: invalidation starts no cool-down.
    ASSERT_EQ(gate.prepare(kContext, at(1s)), Preparation{Ready{2}});
    EXPECT_TRUE(gate.redeem(2, kContext, at(1s)));
  }
  {
    Recovery gate;
    ASSERT_EQ(gate.prepare(kContext, at(0s)), Preparation{Ready{1}});
    gate.note_page_load(at(1s));
    EXPECT_FALSE(gate.redeem(1, kContext, at(1s)));
    // The load at 1s moves the end of the wait to 16s, which leaves 14000 ms at 2s.
    EXPECT_EQ(gate.prepare(kContext, at(2s)), Preparation{Deferred{14000}});
    // Numbering goes on after a voided ticket, so an old number cannot match a later grant.
    ASSERT_EQ(gate.prepare(kContext, at(16s)), Preparation{Ready{2}});
    EXPECT_TRUE(gate.redeem(2, kContext, at(16s)));
  }
}

TEST(BootstrapRecoveryGate, OneRedeemSpendsTheGateForGood) {
  Recovery gate;
  ASSERT_EQ(gate.prepare(kContext, at(0s)), Preparation{Ready{1}});
  ASSERT_TRUE(gate.redeem(1, kContext, at(1s)));

  EXPECT_EQ(gate.prepare(kContext, at(2s)), Preparation{Unavailable{}});
  // The reload the redeem asked for, and its cool-down, bring nothing back.
  gate.note_page_load(at(3s));
  // Being spent is decided before the cool-down; otherwise the load at this same instant would
  // give a 15000 ms deferral.
  EXPECT_EQ(gate.prepare(kContext, at(3s)), Preparation{Unavailable{}});
  EXPECT_EQ(gate.prepare(kContext, at(3s + 15s)), Preparation{Unavailable{}});
  gate.invalidate();
  EXPECT_EQ(gate.prepare(kContext, at(60s)), Preparation{Unavailable{}});
  for (const std::uint64_t ticket : {0ULL, 1ULL, 2ULL}) {
    EXPECT_FALSE(gate.redeem(ticket, kContext, at(60s))) << ticket;
  }
  EXPECT_FALSE(gate.pending().has_value());
}

TEST(BootstrapRecoveryGate, AnswersInItsCompactJsonForms) {
  EXPECT_EQ(to_json(Ready{1}), R"({"status":"ready","ticket":1})");
  // This is 2^53 - 1, the largest integer up to which a JavaScript number is exact, and it must be
  // written digit for digit.
  EXPECT_EQ(to_json(Ready{9007199254740991ULL}), R"({"status":"ready","ticket":9007199254740991})");
  EXPECT_EQ(to_json(Deferred{12000}), R"({"status":"deferred","retryAfterMs":12000})");
  EXPECT_EQ(to_json(Unavailable{}), R"({"status":"unavailable"})");
}

} // namespace
} // namespace zorlan::pets::pet_bootstrap_recovery
