// The answer of the pet commands: its JSON form and the account-bound variant.

#include "app/app_state.h"
#include "app/pet_mutation_result.h"
#include "app/settings_json.h"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorlan::app {
namespace {

// Throws while the guard is alive, so the guard is destroyed during unwinding, and that is what
// marks the lock as poisoned. The exception is swallowed here because only the state of the lock
// matters to the caller.
template <class T> void poison(core::Guarded<T>& lock) {
  try {
    auto guard = lock.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
}

// Builds the same contents on each call for a given uid, so a test can compare an answer with a
// fresh copy and needn't keep the one it stored.
pets::UserPetCacheRuntime runtime_of(std::string uid) {
  pets::UserPetCacheRuntime runtime;
  runtime.account_uid = std::move(uid);
  pets::CachedServerPet pet;
  pet.server_id = "s1";
  pet.name = "Miso";
  runtime.cache.user_pets.push_back(pet);
  runtime.cache.active_pet_id = "s1";
  return runtime;
}

// Turns text into a value so that comparisons ignore spacing. Text that doesn't parse is reported
// as a failure and gives an empty value, so the caller's own checks fail in turn without reading a
// missing result.
core::json::Value parsed(const std::string& text) {
  auto value = core::json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? std::move(value).value() : core::json::Value{};
}

// Uses the cache's own writer, so the expected text follows the cache format without repeating it
// here.
std::string cache_json(const pets::UserPetCache& cache) {
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  pets::write_user_pet_cache(w, cache);
  return out;
}

// The signed-out case must still have all three keys, with null for the account and the cache. A
// reader can then rely on the keys being present.
TEST(PetMutationResultJson, KeysInOrderWithTheirViews) {
  Settings settings;
  settings.active_pet_id = "s1";
  const auto runtime = runtime_of("uid-1");
  const struct {
    const char* name;
    PetMutationResult result;
  } cases[] = {
      {"signed in", {runtime.account_uid, settings, runtime.cache}},
      {"signed out", {std::nullopt, settings, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = to_json(c.result);
    const auto value = parsed(text);
    ASSERT_TRUE(value.is_object()) << text;
    const auto& members = value.as_object();
    std::vector<std::string> keys;
    for (const auto& m : members) {
      keys.push_back(m.key);
    }
    // Has to stop the case on a mismatch, because the members are read by position below.
    ASSERT_EQ(keys, (std::vector<std::string>{"accountUid", "settings", "userPetCache"}));

    // The settings must appear in the form settings_view_json gives them, whether or not an
    // account is loaded.
    EXPECT_EQ(members[1].value, parsed(settings_view_json(c.result.settings)));
    if (c.result.account_uid) {
      EXPECT_EQ(members[0].value, core::json::Value(*c.result.account_uid));
      EXPECT_EQ(members[2].value, parsed(cache_json(*c.result.user_pet_cache)));
    } else {
      EXPECT_TRUE(members[0].value.is_null());
      EXPECT_TRUE(members[2].value.is_null());
    }
  }
}

// The uids must match exactly: case and trailing spaces count, and nothing is trimmed. The
// presence must match too, so asking for no account while one is loaded fails just like asking for
// one while none is.
TEST(PetMutationResultForAccount, AnswersOnlyForTheLoadedAccount) {
  const std::string changed = "Pet cache account changed before the operation completed.";
  const struct {
    const char* name;
    std::optional<std::string> loaded; // uid of the runtime, nullopt: none loaded
    std::optional<std::string> asked;
    bool ok;
  } cases[] = {
      {"none loaded, none asked", std::nullopt, std::nullopt, true},
      {"none loaded, one asked", std::nullopt, "uid-1", false},
      {"loaded, none asked", "uid-1", std::nullopt, false},
      {"loaded, same asked", "uid-1", "uid-1", true},
      {"loaded, another asked", "uid-1", "uid-2", false},
      {"loaded, differs in case", "uid-1", "UID-1", false},
      {"loaded, asked with a trailing space", "uid-1", "uid-1 ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    // The settings' active pet is distinct from the cache's "s1", so the answer can't pass by
    // mixing the two up.
    settings.active_pet_id = "local-7";
    AppState state(settings);
    if (c.loaded) {
      **state.user_pet_cache.lock() = runtime_of(*c.loaded);
    }
    auto result = current_pet_mutation_result_for_account(state, c.asked);
    if (!c.ok) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), changed);
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->settings.active_pet_id, "local-7");
    // Without a loaded account this compares two empty optionals: the answer is still valid and
    // carries the settings alone.
    EXPECT_EQ(result->account_uid, c.loaded);
    if (c.loaded) {
      ASSERT_TRUE(result->user_pet_cache.has_value());
      EXPECT_EQ(*result->user_pet_cache, runtime_of(*c.loaded).cache);
    } else {
      EXPECT_FALSE(result->user_pet_cache.has_value());
    }
  }
}

// The uid matches the loaded one, so only the poisoned lock can make the call fail. Both locks are
// tried because the answer needs the settings and the cache.
TEST(PetMutationResultForAccount, APoisonedLockFailsTheAnswer) {
  const std::string poisoned = "poisoned lock: another task failed inside";
  for (bool settings_lock : {true, false}) {
    SCOPED_TRACE(settings_lock ? "settings lock" : "cache lock");
    // Each round needs a new state, or the lock poisoned in the first round would also decide the
    // second. The cache is filled before the poisoning, while its lock still works.
    AppState state(Settings{});
    **state.user_pet_cache.lock() = runtime_of("uid-1");
    settings_lock ? poison(state.settings) : poison(state.user_pet_cache);
    auto result = current_pet_mutation_result_for_account(state, "uid-1");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), poisoned);
  }
}

} // namespace
} // namespace zorlan::app
