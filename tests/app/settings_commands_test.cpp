/*
 * Drives the settings commands against a fixture application whose state holds one managed record.
 * A successful change must show in the answer, in memory, in the settings file, on tray and
 * titles, and in one broadcast event. When the write is blocked, memory must keep the old values.
 * A lock poisoned beforehand has to come back as an error text, not as an exception.
 */
#include "app/settings_commands.h"
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "support/app_fixture.h"
#include "support/blocked_settings.h"

#include <gtest/gtest.h>

namespace zorlan::app {
namespace {
namespace fs = std::filesystem;

using test::AppFixture;
using test::block_settings_writes;

// Throws while the guard is still alive, so the guard is destroyed during stack unwinding and the
// lock counts as poisoned from then on. The exception ends here; the poisoned lock is what the
// caller wants.
template <class T> void poison(core::Guarded<T>& lock) {
  try {
    auto guard = lock.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
}

// Gives the application's own fields values that differ from those the first test passes in, so a
// field wrongly taken from the argument shows up.
Settings stored_record() {
  Settings s;
  s.active_pet_id = "";
  s.launch_at_startup_migration_version = 1;
  s.locale_initialized = true;
  s.superpowers_discovery_eligible = true;
  s.ask_conversation_present = true;
  s.ask_panel_size = AskPanelSize{400, 500};
  s.pets = {pets::PetProfile{}};
  s.pets[0].id = "kept-pet";
  return s;
}

TEST(SaveSettings, KeepsTheFieldsOnlyTheApplicationChanges) {
  AppFixture f;
  AppState& state = f.manage(stored_record());
  // The argument as the dispatcher reads it: missing keys take their defaults.
  Settings given = *parse_settings(R"({"locale": "ko", "askPanelSize": [1, 1],
      "localeInitialized": false, "superpowersDiscoveryEligible": false,
      "askConversationPresent": false, "launchAtStartupMigrationVersion": 0})");

  auto saved = save_settings(f.app(), state, given);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->locale, "ko");
  EXPECT_TRUE(saved->pets.empty()) << "a missing key takes its default, not the stored value";
  EXPECT_EQ(saved->ask_panel_size, (AskPanelSize{400, 500}));
  EXPECT_TRUE(saved->locale_initialized);
  EXPECT_TRUE(saved->superpowers_discovery_eligible);
  EXPECT_TRUE(saved->ask_conversation_present);
  EXPECT_EQ(saved->launch_at_startup_migration_version, 1U);

  // Memory and file are both compared with the answer, so the three cannot drift apart unnoticed.
  EXPECT_EQ(*get_settings(state), *saved);
  EXPECT_EQ(*parse_settings(test::read_text(f.settings_file())), *saved);
  EXPECT_EQ(f.tray_.calls, 1);
  EXPECT_EQ(f.titles_.calls, 1);
  ASSERT_EQ(f.emitter_.events().size(), 1U);
}

TEST(SaveSettings, AFailedWriteChangesNothing) {
  AppFixture f;
  AppState& state = f.manage(stored_record());
  block_settings_writes(f);
  Settings given = stored_record();
  // The stored scale is the default 1.0, so finding 1.0 after the failed save proves that this 0.5
  // was not kept.
  given.pet_scale = 0.5;

  auto saved = save_settings(f.app(), state, given);
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find("(os error"), std::string::npos) << saved.error();
  EXPECT_EQ(get_settings(state)->pet_scale, 1.0) << "memory only follows a written file";
  EXPECT_EQ(f.tray_.calls, 0);
  EXPECT_EQ(f.titles_.calls, 0);
  EXPECT_TRUE(f.emitter_.events().empty());
}

TEST(SetLocale, StoresTheDisplayableLocaleAndTellsEveryone) {
  struct Case {
    const char* argument;
    const char* stored;
  };
  // "es" ends as "en" here, although validation on its own keeps it. "ja_JP" and " KO-kr" lose
  // region, outer space and upper case, and an empty argument gives "en".
  for (const Case& c : {Case{"es", "en"}, Case{"ja_JP", "ja"}, Case{" KO-kr", "ko"}, Case{"", "en"},
                        Case{"en", "en"}}) {
    AppFixture f;
    Settings start;
    start.locale = "en";
    AppState& state = f.manage(start);

    auto result = set_locale(f.app(), state, c.argument);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->settings.locale, c.stored) << c.argument;
    EXPECT_TRUE(current_settings(state)->locale_initialized);
    EXPECT_EQ(parse_settings(test::read_text(f.settings_file()))->locale, c.stored);
    EXPECT_EQ(f.tray_.calls, 1) << "the same locale still relabels";
    EXPECT_EQ(f.titles_.calls, 1);
    ASSERT_EQ(f.emitter_.events().size(), 1U);
    // The payload is compact JSON, so the text searched for has no space after the colon.
    EXPECT_NE(f.emitter_.events()[0].payload.find(std::string("\"locale\":\"") + c.stored + "\""),
              std::string::npos);
  }
}

TEST(SetLocale, AFailedWriteKeepsThePreviousLocale) {
  AppFixture f;
  Settings start;
  start.locale = "ko";
  AppState& state = f.manage(start);
  block_settings_writes(f);
  auto result = set_locale(f.app(), state, "ja");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(locale_config::native_locale(state), "ko");
  EXPECT_EQ(f.titles_.calls, 0);
  EXPECT_TRUE(f.emitter_.events().empty());
}

TEST(CompleteOnboarding, ClearsTheFlagAndBroadcastsBeforeAnswering) {
  AppFixture f;
  Settings start;
  start.onboarding_eligible = true;
  AppState& state = f.manage(start);
  auto result = complete_onboarding(f.app(), state);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->settings.onboarding_eligible);
  ASSERT_EQ(f.emitter_.events().size(), 1U);
  // The event carries the same JSON as the answer, so listeners and the caller see one state.
  EXPECT_EQ(f.emitter_.events()[0].payload, to_json(*result));
}

TEST(CompleteOnboarding, AFailedWriteKeepsTheFlag) {
  AppFixture f;
  Settings start;
  start.onboarding_eligible = true;
  AppState& state = f.manage(start);
  block_settings_writes(f);
  EXPECT_FALSE(complete_onboarding(f.app(), state).ok());
  EXPECT_TRUE(current_settings(state)->onboarding_eligible);
}

TEST(SettingsCommands, APoisonedSettingsLockIsRefusedWithTheCommonText) {
  AppFixture f;
  AppState& state = f.manage(Settings{});
  // One poisoning serves all the calls below, because a refusal does not clear it.
  poison(state.settings);
  const std::string text = "poisoned lock: another task failed inside";
  EXPECT_EQ(get_settings(state).error(), text);
  EXPECT_EQ(save_settings(f.app(), state, Settings{}).error(), text);
  EXPECT_EQ(set_locale(f.app(), state, "ja").error(), text);
  EXPECT_EQ(complete_onboarding(f.app(), state).error(), text);
  // native_locale returns a plain locale and no error, so a poisoned lock has to end in a usable
  // "en".
  EXPECT_EQ(locale_config::native_locale(state), "en");
  EXPECT_TRUE(f.emitter_.events().empty());
}

TEST(SettingsCommands, APoisonedWriterLockIsRefusedToo) {
  AppFixture f;
  AppState& state = f.manage(Settings{});
  poison(state.state_writer);
  // Saving needs the writer lock as well as the settings lock, so poisoning either one stops it.
  EXPECT_EQ(save_settings(f.app(), state, Settings{}).error(),
            "poisoned lock: another task failed inside");
  EXPECT_TRUE(get_settings(state).ok()) << "reading needs only the settings lock";
}

} // namespace
} // namespace zorlan::app
