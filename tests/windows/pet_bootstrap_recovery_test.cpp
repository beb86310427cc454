// The pet page reload that the main window may ask for when the pet's page never came up: the
// context it is granted for, and the two commands through the dispatcher.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "core/executor.h"
#include "pet_window_fixture.h"
#include "state_helpers.h"
#include "windows/pet_bootstrap_recovery.h"
#include "windows/window_commands.h"

#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace zorlan::windows {
namespace {

using app::commands::Reply;
using namespace std::chrono_literals;

// This matches the fixture's signed-out state: the key for nobody signed in, and the local pet
// that is active there.
constexpr const char* kMochi =
    R"({"accountKey":"anonymous","petId":"mochi","assetStateId":"0123abcd"})";
// A new gate numbers its tickets from 1, so this reply also shows that no ticket was issued before
// it.
const Reply kReady1{true, R"({"status":"ready","ticket":1})"};
// Not being able to recover is a normal answer, not an error: the call succeeds and the status
// says no. The same holds for the plain false of a refused recover.
const Reply kUnavailable{true, R"({"status":"unavailable"})"};
const Reply kTrue{true, "true"};
const Reply kFalse{true, "false"};

// Doubled braces are how fmt writes a literal brace. The texts go in unescaped, so they must not
// contain quotes or backslashes.
std::string recover_body(std::uint64_t ticket, const char* account_key = "anonymous",
                         const char* pet_id = "mochi", const char* asset_state_id = "0123abcd") {
  return fmt::format(R"({{"ticket":{},"accountKey":"{}","petId":"{}","assetStateId":"{}"}})",
                     ticket, account_key, pet_id, asset_state_id);
}

// The uid decides which account key is accepted: "u1" goes with "account:u1". The active id must
// name a pet in the list, so both are "srv1".
pets::UserPetCacheRuntime signed_in(std::string uid) {
  pets::CachedServerPet pet;
  pet.server_id = "srv1";
  pets::UserPetCache cache;
  cache.user_pets.push_back(pet);
  cache.active_pet_id = "srv1";
  return {std::move(uid), std::move(cache)};
}

// The local pet "mochi" on a pet window whose page has reported nothing yet, and a dispatcher
// with the window commands bound.
// An application with a local pet and the window commands bound, called as the main window.
class RecoveryDesk : public test::PetWindowFixture {
public:
  // The state has to be managed before the window commands are bound and called. A failed binding
  // is only an EXPECT because gtest's ASSERT macros return from the function, which a constructor
  // does not allow.
  RecoveryDesk() : state_(manage_with_local_pet()) {
    EXPECT_TRUE(bind_window_commands(dispatcher_, hooks_).ok());
  }

  // Runs one command to its end. Work that the command hands to the main thread waits in a queue,
  // so the queue is run before the reply is read. A missing reply fails the test under the
  // command's name and yields a failed reply, so that the caller can go on.
  Reply call(const char* name, const std::string& body, const char* window = "main") {
    std::optional<Reply> reply;
    dispatcher_.dispatch({name, window, body}, [&](Reply r) { reply = std::move(r); });
    desktop_.manual_main_thread().run_pending();
    EXPECT_TRUE(reply.has_value()) << name;
    return reply.value_or(Reply{false, "no reply"});
  }
  Reply prepare(const std::string& body = kMochi) {
    return call("prepare_pet_bootstrap_recovery", body);
  }
  Reply recover(std::uint64_t ticket) {
    return call("recover_pet_bootstrap", recover_body(ticket));
  }
  // Tells the gate directly that the pet page loaded, at the manual clock's current time, as no
  // real page exists to do it.
  void page_load() { (*state_.pet_bootstrap_recovery.lock())->note_page_load(clock_.monotonic()); }
  int reloads() { return desktop_.window("pet").reloads; }

  app::AppState& state_;
  core::ManualExecutor runtime_;
  // Members are initialized in the order they are declared, so the executor passed here must stay
  // above the dispatcher.
  app::commands::Dispatcher dispatcher_{app(), runtime_, app::commands::command_table()};
};

// The desk is kept apart from testing::Test so that a test looping over cases can create a fresh
// one, with an unspent gate, for each case.
class PetBootstrapRecovery : public RecoveryDesk, public testing::Test {};

TEST_F(PetBootstrapRecovery, OnlyTheMainWindowMayAskAndOtherWindowsLeaveTheGateAlone) {
  const Reply refused = app::commands::reject(kOnlyMainRecoversPet);
  for (const char* window : {"pet", "ask"}) {
    SCOPED_TRACE(window);
    EXPECT_EQ(call("prepare_pet_bootstrap_recovery", kMochi, window), refused);
    EXPECT_EQ(call("recover_pet_bootstrap", recover_body(1), window), refused);
    // The bodies refuse on their own too, whoever binds them.
    auto prepared =
        prepare_pet_bootstrap_recovery(app(), state_, window, "anonymous", "mochi", "0123abcd");
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(prepared.error(), kOnlyMainRecoversPet);
    auto recovered =
        recover_pet_bootstrap(app(), state_, window, 1, "anonymous", "mochi", "0123abcd");
    ASSERT_FALSE(recovered.ok());
    EXPECT_EQ(recovered.error(), kOnlyMainRecoversPet);
  }
  // Still ticket 1: none of the refused calls above took a number or spent the gate.
  EXPECT_EQ(prepare(), kReady1);
  EXPECT_EQ(reloads(), 0);
}

// Each case starts from the fixture's state and changes one thing before the main window asks.
TEST(PetBootstrapContext, RecoveryAppliesOnlyToAPetThatShouldShowAndHasNotReported) {
  using Arrange = std::function<void(test::PetWindowFixture&, app::AppState&)>;
  const Arrange nothing = [](test::PetWindowFixture&, app::AppState&) {};
  // A poisoned lock must come out as an error. Answering "unavailable" would hide a broken state
  // behind a normal reply.
  const Reply poisoned = app::commands::reject(core::kPoisonedLock);
  struct Case {
    const char* name;
    Arrange arrange;
    const char* body;
    Reply expected;
  };
  // Three outcomes are told apart. A malformed id or a poisoned lock is rejected, a well-formed
  // request that does not fit the state is "unavailable", and the rest get a ticket. The account
  // key must be "anonymous" when signed out and "account:" plus the uid when signed in. The pet id
  // is compared with the active one after trimming, so "  mochi " passes.
  const Case cases[] = {
      {"signed out, anonymous", nothing, kMochi, kReady1},
      {"signed out, an account key", nothing,
       R"({"accountKey":"account:x","petId":"mochi","assetStateId":"0123abcd"})", kUnavailable},
      {"signed in, its own key",
       [](auto&, app::AppState& s) { **s.user_pet_cache.lock() = signed_in("u1"); },
       R"({"accountKey":"account:u1","petId":"srv1","assetStateId":"0123abcd"})", kReady1},
      {"signed in, anonymous",
       [](auto&, app::AppState& s) { **s.user_pet_cache.lock() = signed_in("u1"); },
       R"({"accountKey":"anonymous","petId":"srv1","assetStateId":"0123abcd"})", kUnavailable},
      {"signed in, another account",
       [](auto&, app::AppState& s) { **s.user_pet_cache.lock() = signed_in("u1"); },
       R"({"accountKey":"account:u2","petId":"srv1","assetStateId":"0123abcd"})", kUnavailable},
      {"a pet id with spaces around it", nothing,
       R"({"accountKey":"anonymous","petId":"  mochi ","assetStateId":"0123abcd"})", kReady1},
      {"another pet than the active one", nothing,
       R"({"accountKey":"anonymous","petId":"kiki","assetStateId":"0123abcd"})", kUnavailable},
      {"the page is ready for input", [](auto&, app::AppState& s) { s.pet_input_ready = true; },
       kMochi, kUnavailable},
      {"the page announced a render of another pet",
       [](auto&, app::AppState& s) {
         (*s.pet_renderer_readiness.lock())->target = app::PetRendererMark{{"kiki", "ffffffff"}, 1};
       },
       kMochi, kUnavailable},
      {"the pet is away on a skill",
       [](auto&, app::AppState& s) { **s.skill_away_request.lock() = "away-1"; }, kMochi,
       kUnavailable},
      {"the pet is moving in",
       [](auto&, app::AppState& s) {
         **s.pet_move_in_target.lock() = app::PetMoveInPresentationTarget{"mochi", 1};
       },
       kMochi, kUnavailable},
      {"the Ask panel owns the desktop",
       [](auto&, app::AppState& s) {
         s.desktop_overlays.report(app::desktop_overlays::OverlayKind::AskVisible, true);
       },
       kMochi, kUnavailable},
      {"the assistant tutorial hides the pet",
       [](auto&, app::AppState& s) { s.assistant_tutorial_active = true; }, kMochi, kUnavailable},
      {"the pet is switched off",
       [](auto&, app::AppState& s) { (*s.settings.lock())->pet_enabled = false; }, kMochi,
       kUnavailable},
      {"the screensaver hides the pet",
       [](auto&, app::AppState& s) { (*s.screensaver.lock())->screensaver_presented = true; },
       kMochi, kUnavailable},
      {"the displays are being recovered",
       [](auto&, app::AppState& s) { (*s.display_recovery.lock())->active = true; }, kMochi,
       kUnavailable},
      {"no pet window", [](test::PetWindowFixture& f, auto&) { f.desktop_.remove_window("pet"); },
       kMochi, kUnavailable},
      {"a bad asset state id", nothing,
       R"({"accountKey":"anonymous","petId":"mochi","assetStateId":"0123ABCD"})",
       app::commands::reject(
           "pet renderer assetStateId must be an 8-character lowercase hex token")},
      {"a blank pet id", nothing,
       R"({"accountKey":"anonymous","petId":"  ","assetStateId":"0123abcd"})",
       app::commands::reject("pet renderer petId cannot be empty")},
      {"a poisoned readiness record",
       [](auto&, app::AppState& s) { test::poison(s.pet_renderer_readiness); }, kMochi, poisoned},
      {"a poisoned pet cache", [](auto&, app::AppState& s) { test::poison(s.user_pet_cache); },
       kMochi, poisoned},
      {"a poisoned gate", [](auto&, app::AppState& s) { test::poison(s.pet_bootstrap_recovery); },
       kMochi, poisoned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::PetWindowFixture f;
    // Each case needs its own application, since the arranged states, above all the poisoned
    // locks, would carry over into the next one.
    app::AppState& state = f.manage_with_local_pet();
    core::ManualExecutor runtime;
    app::commands::Dispatcher dispatcher(f.app(), runtime, app::commands::command_table());
    ASSERT_TRUE(bind_window_commands(dispatcher, f.hooks_).ok());
    c.arrange(f, state);
    std::optional<Reply> reply;
    dispatcher.dispatch({"prepare_pet_bootstrap_recovery", "main", c.body},
                        [&](Reply r) { reply = std::move(r); });
    // Nothing here runs the main thread's queue, so prepare has to reply before dispatch returns.
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, c.expected);
  }
}

// The context is the text a ticket is tied to: recovering is granted only if it is still the same.
// It therefore holds everything whose change should cancel the ticket: the three ids, the settings
// and the pet cache.
TEST(PetBootstrapContext, IsTheCompactArrayOfTheTextsAsGivenTheSettingsViewAndTheCache) {
  test::PetWindowFixture f;
  app::AppState& state = f.manage_with_local_pet();
  const std::string settings = app::settings_view_json(*app::current_settings(state));

  auto anonymous = pet_bootstrap_context(f.app(), state, "anonymous", " mochi ", "0123abcd");
  ASSERT_TRUE(anonymous.ok()) << anonymous.error();
  // The spaces around the id stay in the context although the check against the active pet ignores
  // them. With nobody signed in, the cache's place holds null.
  EXPECT_EQ(*anonymous, R"(["anonymous"," mochi ","0123abcd",)" + settings + ",null]");

  **state.user_pet_cache.lock() = signed_in("u1");
  std::string cache;
  core::json::Writer w(cache, core::json::Style::Compact);
  // The expected text comes from the same compact writer, so the test fixes the cache's place in
  // the array and not the cache's own format.
  pets::write_user_pet_cache(w, signed_in("u1").cache);
  auto account = pet_bootstrap_context(f.app(), state, "account:u1", "srv1", "0123abcd");
  ASSERT_TRUE(account.ok()) << account.error();
  EXPECT_EQ(*account, R"(["account:u1","srv1","0123abcd",)" + settings + "," + cache + "]");
}

TEST_F(PetBootstrapRecovery, AGrantedRecoveryReloadsThePetPageOnceAndSpendsTheGate) {
  ASSERT_EQ(prepare(), kReady1);
  EXPECT_EQ(recover(1), kTrue);
  EXPECT_EQ(reloads(), 1);

  EXPECT_EQ(prepare(), kUnavailable);
  // The reload's own page load and its cool-down bring no second chance.
  page_load();
  // Fifteen seconds end the wait after a page load, so the "unavailable" below can only come from
  // the spent gate; otherwise the reply would be "deferred" or a new ticket.
  clock_.advance(15s);
  EXPECT_EQ(prepare(), kUnavailable);
  EXPECT_EQ(recover(1), kFalse);
  // The number after the spent one is refused as well, so a caller cannot get a second reload by
  // counting up.
  EXPECT_EQ(recover(2), kFalse);
  EXPECT_EQ(reloads(), 1);
}

// The wait is measured from the page load and the reply gives what is left of it: after 3 s, 15000
// - 3000 = 12000 ms. At exactly 15 s the ticket is granted, and it is number 1 because deferred
// replies use up no number.
TEST_F(PetBootstrapRecovery, APageLoadDefersTheNextTicketForFifteenSeconds) {
  page_load();
  EXPECT_EQ(prepare(), (Reply{true, R"({"status":"deferred","retryAfterMs":15000})"}));
  clock_.advance(3s);
  EXPECT_EQ(prepare(), (Reply{true, R"({"status":"deferred","retryAfterMs":12000})"}));
  clock_.advance(12s);
  EXPECT_EQ(prepare(), kReady1);
}

TEST(PetBootstrapRecoveryCommands, AnythingThatChangesBetweenPrepareAndRecoverRefusesIt) {
  struct Case {
    const char* name;
    std::function<void(test::PetWindowFixture&, app::AppState&)> between;
    std::string recover;
    Reply expected;
  };
  // A ticket lives for five seconds inclusive: 5000 ms still pass and 5001 ms do not. A settings
  // broadcast cancels it even with the settings unchanged, and a changed setting cancels it
  // without a broadcast, because the settings are part of the context. The ids must be repeated
  // exactly as they were given to prepare, so " mochi " fails here although prepare would accept
  // it.
  const Case cases[] = {
      {"nothing", [](auto&, auto&) {}, recover_body(1), kTrue},
      {"five seconds pass", [](auto& f, auto&) { f.clock_.advance(5s); }, recover_body(1), kTrue},
      {"five seconds and a millisecond pass", [](auto& f, auto&) { f.clock_.advance(5001ms); },
       recover_body(1), kFalse},
      {"a settings broadcast", [](auto& f, app::AppState& s) { app::emit_settings(f.app(), s); },
       recover_body(1), kFalse},
      {"a settings change without a broadcast",
       [](auto&, app::AppState& s) { (*s.settings.lock())->pet_scale = 0.75; }, recover_body(1),
       kFalse},
      {"a pet page load",
       [](auto& f, app::AppState& s) {
         (*s.pet_bootstrap_recovery.lock())->note_page_load(f.clock_.monotonic());
       },
       recover_body(1), kFalse},
      {"the page reports a render",
       [](auto&, app::AppState& s) {
         (*s.pet_renderer_readiness.lock())->target =
             app::PetRendererMark{{"mochi", "0123abcd"}, 1};
       },
       recover_body(1), kFalse},
      {"another asset state", [](auto&, auto&) {},
       recover_body(1, "anonymous", "mochi", "0123abce"), kFalse},
      {"the pet id trimmed", [](auto&, auto&) {}, recover_body(1, "anonymous", " mochi "), kFalse},
      {"another ticket", [](auto&, auto&) {}, recover_body(2), kFalse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecoveryDesk f;
    app::AppState& state = f.state_;
    const auto call = [&](const char* name, const std::string& body) { return f.call(name, body); };
    ASSERT_EQ(call("prepare_pet_bootstrap_recovery", kMochi), kReady1);
    c.between(f, state);
    EXPECT_EQ(call("recover_pet_bootstrap", c.recover), c.expected);
    // The reload count is checked with every reply, so a refusal that still reloaded the page
    // would be caught.
    EXPECT_EQ(f.desktop_.window("pet").reloads, c.expected == kTrue ? 1 : 0);
  }
}

// Only a matching call may use up the ticket. If a wrong number, a malformed body or another
// account cleared it, the correct call at the end would be refused too.
TEST_F(PetBootstrapRecovery, ARefusedRecoverKeepsTheTicketForTheRightCall) {
  ASSERT_EQ(prepare(), kReady1);
  EXPECT_EQ(recover(7), kFalse);
  // Argument errors, before the body runs.
  EXPECT_FALSE(call("recover_pet_bootstrap", R"({"ticket":"1","accountKey":"anonymous",)"
                                             R"("petId":"mochi","assetStateId":"0123abcd"})")
                   .ok);
  EXPECT_FALSE(
      call("recover_pet_bootstrap", R"({"ticket":1,"petId":"mochi","assetStateId":"0123abcd"})")
          .ok);
  EXPECT_EQ(call("recover_pet_bootstrap", recover_body(1, "account:x")), kFalse);
  EXPECT_EQ(recover(1), kTrue);
  EXPECT_EQ(reloads(), 1);
}

TEST_F(PetBootstrapRecovery, APetWindowGoneAfterTheGrantFailsTheCallAndSpendsTheGate) {
  struct Case {
    const char* name;
    const char* gone_at; // the window system call during which the pet window closes
    Reply expected;
  };
  // The two rows differ in who notices the loss. Before the lookup, the command finds no window
  // and gives its own message; during the reload, the window system's error is passed on.
  const Case cases[] = {
      {"closed before the lookup", "has_window pet", app::commands::reject(kPetWindowMissing)},
      {"closed as the reload is asked", "reload pet",
       app::commands::reject("window not found: pet")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecoveryDesk f;
    app::AppState& state = f.state_;
    const auto call = [&](const char* name, const std::string& body) { return f.call(name, body); };
    ASSERT_EQ(call("prepare_pet_bootstrap_recovery", kMochi), kReady1);
    // The context sees the window; it closes only once the ticket has been redeemed.
    f.desktop_.on_call = [&](std::string_view entry) {
      // The lookup also happens while the context is being checked, when the ticket is still
      // pending. Testing pending() lets that one pass and removes the window only after the grant.
      if (entry == c.gone_at && !(*state.pet_bootstrap_recovery.lock())->pending()) {
        f.desktop_.remove_window("pet");
      }
    };
    EXPECT_EQ(call("recover_pet_bootstrap", recover_body(1)), c.expected);
    // The gate is no longer pending, so a hook left in place would remove the new pet window at
    // its next lookup.
    f.desktop_.on_call = nullptr;

    // With a pet window back in place, the "unavailable" below comes from the spent gate and not
    // from a missing window.
    f.add_pet(500, 300, 292, 380, 1);
    EXPECT_EQ(call("prepare_pet_bootstrap_recovery", kMochi), kUnavailable);
    EXPECT_EQ(f.desktop_.window("pet").reloads, 0);
  }
}

} // namespace
} // namespace zorlan::windows
