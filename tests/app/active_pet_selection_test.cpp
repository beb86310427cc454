// Which pet is active: the account's cache first, the local settings as the fallback.

#include "app/active_pet_selection.h"
#include "app/app_state.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zorlan::app {
namespace {

// Throws while the guard is held, so the guard is destroyed during unwinding, which is what
// poisons the lock. The exception ends here, and the test goes on with a lock that reports an
// error.
template <class T> void poison(core::Guarded<T>& lock) {
  try {
    auto guard = lock.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
}

// An account cache with the given pets (by server id) and active pet.
pets::UserPetCacheRuntime account(std::vector<std::string> server_ids,
                                  std::optional<std::string> active) {
  pets::UserPetCacheRuntime runtime;
  runtime.account_uid = "uid-1";
  for (auto& id : server_ids) {
    pets::CachedServerPet pet;
    pet.server_id = std::move(id);
    pet.generation_status = "ready";
    runtime.cache.user_pets.push_back(std::move(pet));
  }
  // Not checked against server_ids, which lets a case name an active pet the account does not
  // have.
  runtime.cache.active_pet_id = std::move(active);
  return runtime;
}

// A runtime of nullopt stands for being signed out; an account without pets is a runtime with an
// empty list.
std::unique_ptr<AppState> state_with(std::string settings_id,
                                     std::optional<pets::UserPetCacheRuntime> runtime) {
  Settings settings;
  settings.active_pet_id = std::move(settings_id);
  auto state = std::make_unique<AppState>(std::move(settings));
  **state->user_pet_cache.lock() = std::move(runtime);
  return state;
}

// One row holds the two inputs and the expected answers. The effective id is expected as it was
// written, while classified holds an id only when it names one of the account's pets. The legacy
// answer has no field because it must equal settings_id.
struct Case {
  const char* name;
  std::string settings_id;
  std::optional<pets::UserPetCacheRuntime> runtime;
  std::string effective;
  std::optional<std::string> classified; // nullopt: "No account pet is currently selected."
};

// The rows also pin down how ids match. "S1" and " s1" stay effective as written, yet neither is
// classified as the pet "s1". The id "gone" shows that the account's choice stands even when it
// names no pet, although the settings name a real one.
std::vector<Case> cases() {
  return {
      {"signed out, local id", "local-1", std::nullopt, "local-1", std::nullopt},
      {"signed out, built-in id", "builtin-cat", std::nullopt, "builtin-cat", std::nullopt},
      {"signed out, empty", "", std::nullopt, "", std::nullopt},
      {"signed out, settings name a server id", "s1", std::nullopt, "s1", std::nullopt},
      {"account without active pet: settings id", "local-1", account({"s1"}, std::nullopt),
       "local-1", std::nullopt},
      {"account without active pet, settings name its pet", "s2",
       account({"s1", "s2"}, std::nullopt), "s2", "s2"},
      {"account active pet wins over settings", "s1", account({"s1", "s2"}, "s2"), "s2", "s2"},
      {"account active pet over an empty selection", "", account({"s1"}, "s1"), "s1", "s1"},
      {"account active id naming no pet", "s1", account({"s1"}, "gone"), "gone", std::nullopt},
      {"account with no pets", "s1", account({}, std::nullopt), "s1", std::nullopt},
      {"settings id differs in case", "S1", account({"s1"}, std::nullopt), "S1", std::nullopt},
      {"settings id with spaces", " s1", account({"s1"}, std::nullopt), " s1", std::nullopt},
  };
}

TEST(ActivePetSelection, EffectiveAndClassifiedActivePet) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    auto state = state_with(c.settings_id, c.runtime);

    auto effective = effective_active_pet_id(*state);
    // The streamed text is evaluated only when the assertion fails, so error() is read only from a
    // result that has one. The ASSERT_FALSE below relies on the same rule to print *classified.
    ASSERT_TRUE(effective.ok()) << effective.error();
    EXPECT_EQ(*effective, c.effective);

    auto classified = classify_active_pet(*state);
    if (c.classified) {
      ASSERT_TRUE(classified.ok()) << classified.error();
      EXPECT_EQ(*classified, *c.classified);
    } else {
      ASSERT_FALSE(classified.ok()) << *classified;
      EXPECT_EQ(classified.error(), "No account pet is currently selected.");
    }

    // This answer comes from the settings alone, so it stays settings_id even in rows where the
    // account's pet wins.
    auto legacy = legacy_selected_pet_id(*state);
    ASSERT_TRUE(legacy.ok()) << legacy.error();
    EXPECT_EQ(*legacy, c.settings_id);
  }
}

// Each block builds its own state, so a lock poisoned in one cannot affect the next.
TEST(ActivePetSelection, APoisonedLockFailsOnlyTheReadsThatNeedIt) {
  const std::string poisoned = "poisoned lock: another task failed inside";
  {
    SCOPED_TRACE("cache lock poisoned");
    auto state = state_with("s1", account({"s1"}, "s1"));
    poison(state->user_pet_cache);
    // The cache is consulted first, so its poison fails both of these reads although the settings
    // hold a usable id. The legacy read does not need the cache and still answers.
    EXPECT_EQ(effective_active_pet_id(*state).error(), poisoned);
    EXPECT_EQ(classify_active_pet(*state).error(), poisoned);
    EXPECT_EQ(*legacy_selected_pet_id(*state), "s1");
  }
  {
    SCOPED_TRACE("settings lock poisoned, account names its active pet");
    auto state = state_with("s1", account({"s1", "s2"}, "s2"));
    poison(state->settings);
    // The account names s2, which settles the answer before the settings are needed; only the
    // legacy read meets the poisoned lock.
    EXPECT_EQ(*effective_active_pet_id(*state), "s2");
    EXPECT_EQ(*classify_active_pet(*state), "s2");
    EXPECT_EQ(legacy_selected_pet_id(*state).error(), poisoned);
  }
  {
    SCOPED_TRACE("settings lock poisoned, the answer falls back to the settings");
    auto state = state_with("s1", account({"s1"}, std::nullopt));
    poison(state->settings);
    // Here the account has no active pet, so both reads have to go on to the settings and return
    // that lock's error.
    EXPECT_EQ(effective_active_pet_id(*state).error(), poisoned);
    EXPECT_EQ(classify_active_pet(*state).error(), poisoned);
  }
}

// The fallback to the settings must not wait for the settings lock while holding the cache
// lock: a settings writer that reads the cache would deadlock against it.
TEST(ActivePetSelection, TheCacheLockIsFreeWhileWaitingForTheSettings) {
  // Signed out, so the answer can come only from the settings and the task has to wait for their
  // lock.
  auto state = state_with("local-1", std::nullopt);
  // Declared outside the block so that get() runs after the settings guard is released. Waiting
  // inside would never end, because the task needs the lock held there.
  std::future<core::Result<std::string>> answer;
  {
    auto settings = state->settings.lock();
    answer = std::async(std::launch::async, [&] { return effective_active_pet_id(*state); });
    // Gives the task time to get past the cache and block on the settings lock held here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // With try_lock a cache lock that is still held fails the test at once, where a plain lock
    // would hang.
    EXPECT_TRUE(state->user_pet_cache.try_lock().has_value());
  }
  auto id = answer.get();
  ASSERT_TRUE(id.ok()) << id.error();
  EXPECT_EQ(*id, "local-1");
}

} // namespace
} // namespace zorlan::app
