/*
 * Follows the settings record from start-up through changes under locks to the file and the
 * broadcast. Loading has to return a usable record whatever it finds, and content it cannot use is
 * kept under a settings.json.corrupt- name. A change goes into memory first and then to the file;
 * a failed write takes it out again unless a later change has replaced it. Tray and broadcast
 * follow a successful update. The fixture supplies the clock and the system language, which makes
 * file names and locales predictable.
 */
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "core/state_file_limits.h"
#include "support/app_fixture.h"
#include "support/blocked_settings.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <map>

namespace zorlan::app {
namespace {
namespace fs = std::filesystem;

using test::AppFixture;
using test::block_settings_writes;

// Directory iteration has no specified order, so callers count the results or put them into a map
// before comparing.
std::vector<fs::path> corrupt_copies(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("settings.json.corrupt-")) {
      out.push_back(entry.path());
    }
  }
  return out;
}

TEST(LoadSettings, FirstRunOnAJapaneseSystemWritesTheFileAtOnce) {
  AppFixture f;
  f.languages_.language = "ja-JP";
  const LoadedSettings loaded = load_settings(f.app());

  EXPECT_TRUE(loaded.fresh_install);
  EXPECT_FALSE(loaded.launch_at_startup_migration_pending);
  auto on_disk = parse_settings(test::read_text(f.settings_file()));
  ASSERT_TRUE(on_disk.ok());
  // The same checks run on the returned record and on the one read back from disk, because a first
  // start must save its choices at once.
  for (const Settings* s : std::initializer_list<const Settings*>{&loaded.settings, &*on_disk}) {
    EXPECT_EQ(s->locale, "ja");
    EXPECT_TRUE(s->locale_initialized);
    EXPECT_TRUE(s->onboarding_eligible);
    EXPECT_EQ(s->active_pet_id, "");
  }
}

TEST(LoadSettings, FirstLocaleRules) {
  struct Case {
    const char* file; // nullptr: no file
    std::optional<std::string> system;
    const char* locale;
  };
  // The system language decides while localeInitialized is unset and the stored locale is absent
  // or English. A stored "ja" beats "en-US" even without the flag, and with the flag even "en"
  // stays on a Japanese system. Spanish, German and unknown system languages give "en".
  const Case cases[] = {
      {nullptr, "ko-KR", "ko"},
      {nullptr, "es-ES", "en"},
      {nullptr, "de-DE", "en"},
      {nullptr, std::nullopt, "en"},
      {R"({"locale": "ja"})", "en-US", "ja"}, // saved before the flag: kept
      {R"({"locale": "en"})", "ja-JP", "ja"}, // English stored, Japanese system
      {R"({"locale": "ja", "localeInitialized": true})", "ko-KR", "ja"},
      {R"({"locale": "en", "localeInitialized": true})", "ja-JP", "en"}, // not asked again
  };
  for (const Case& c : cases) {
    AppFixture f;
    f.languages_.language = c.system;
    if (c.file != nullptr) {
      test::write_text(f.settings_file(), c.file);
    }
    EXPECT_EQ(load_settings(f.app()).settings.locale, c.locale)
        << (c.file ? c.file : "no file") << " on " << c.system.value_or("nothing");
  }
}

TEST(LoadSettings, EmptyObjectLeavesTheLaunchMigrationPending) {
  AppFixture f;
  // An empty object is a valid record, so this counts as an existing installation and not as a
  // first run. It names no migration version, which leaves the migration still to be done.
  test::write_text(f.settings_file(), "{}");
  const LoadedSettings loaded = load_settings(f.app());
  EXPECT_FALSE(loaded.fresh_install);
  EXPECT_TRUE(loaded.launch_at_startup_migration_pending);
  EXPECT_FALSE(loaded.settings.onboarding_eligible);
}

TEST(LoadSettings, PetIsShownAtEveryLaunchButTheFileKeepsItsValue) {
  AppFixture f;
  const std::string stored = R"({"petEnabled": false, "localeInitialized": true,
    "launchAtStartupMigrationVersion": 1})";
  test::write_text(f.settings_file(), stored);
  const LoadedSettings loaded = load_settings(f.app());
  // Start-up turns the pet on in memory alone; the comparison of the file's text below shows that
  // the stored false survives.
  EXPECT_TRUE(loaded.settings.pet_enabled);
  EXPECT_FALSE(loaded.launch_at_startup_migration_pending);
  EXPECT_EQ(test::read_text(f.settings_file()), stored) << "nothing written at start-up";
}

TEST(LoadSettings, DamagedFilesGiveDefaultsAndAreCopiedAside) {
  // One bad part costs the whole record: a syntax error, an empty file, bytes that are not UTF-8,
  // a wrong type, a key given twice, an alias beside its field, or text after a complete object.
  const std::string cases[] = {
      "{\"petEnabled\": tru}",
      "",
      "{\"locale\": \"\xff\xfe\"}",
      "{\"durationSeconds\": -5}",
      "{\"pets\": null}",
      "{\"locale\": \"ja\", \"locale\": \"ko\"}",
      "{\"mainWindowGeometry\": {\"x\": 1}, \"mainWindowPosition\": {\"x\": 1}}",
      "{} trailing",
  };
  for (const std::string& bytes : cases) {
    AppFixture f;
    f.languages_.language = "ja-JP";
    test::write_text(f.settings_file(), bytes);
    test::LogCapture log;

    // The two calls together may leave one copy and one log line, so asking for the outcome must
    // not add a second of either.
    const SettingsFileRead read = read_settings_file(f.app());
    EXPECT_EQ(read.outcome, SettingsFileOutcome::Damaged) << bytes;
    const LoadedSettings loaded = load_settings(f.app());

    EXPECT_FALSE(loaded.fresh_install) << bytes;
    // Damage is not a first run. The defaults carry migration version 1 and no onboarding, so
    // neither step starts again for someone who already had settings.
    EXPECT_FALSE(loaded.launch_at_startup_migration_pending) << bytes;
    EXPECT_EQ(loaded.settings.locale, "en") << "the system language is not consulted";
    EXPECT_FALSE(loaded.settings.onboarding_eligible);
    EXPECT_EQ(loaded.settings.launch_at_startup_migration_version, 1U);
    EXPECT_EQ(test::read_text(f.settings_file()), bytes) << "left as it was";

    const auto copies = corrupt_copies(f.folders().config);
    ASSERT_EQ(copies.size(), 1U) << bytes;
    EXPECT_EQ(copies[0].filename().string(),
              "settings.json.corrupt-" + std::to_string(f.clock_.wall_ms()));
    EXPECT_EQ(test::read_text(copies[0]), bytes);
    ASSERT_EQ(log.lines().size(), 1U) << bytes;
    EXPECT_TRUE(log.lines()[0].starts_with("[startup] settings file could not be read; kept it as "
                                           "settings.json.corrupt-"))
        << log.lines()[0];
  }
}

TEST(LoadSettings, CopiesKeptInTheSameMillisecondNeverReplaceEachOther) {
  AppFixture f;
  const std::string versions[] = {"{first", "{second", "{third"};
  // The first copy takes the plain name with the clock's milliseconds; the next two find it taken
  // and get -1 and -2.
  for (const std::string& bytes : versions) {
    test::write_text(f.settings_file(), bytes);
    load_settings(f.app()); // the clock stands still between the starts
  }
  // A link planted at the next free name is neither replaced nor followed.
  const fs::path outside = f.folders().config.parent_path() / "outside.json";
  test::write_text(outside, "outside");
  const std::string base = "settings.json.corrupt-" + std::to_string(f.clock_.wall_ms());
  fs::create_symlink(outside, f.folders().config / (base + "-3"));
  test::write_text(f.settings_file(), "{fourth");
  load_settings(f.app());

  std::map<std::string, std::string> kept;
  for (const fs::path& copy : corrupt_copies(f.folders().config)) {
    // The planted link has the same prefix, and reading it would put the outside file's text into
    // the map.
    if (!fs::is_symlink(copy)) {
      kept[copy.filename().string()] = test::read_text(copy);
    }
  }
  // There is no -3: the link holds that name, so the fourth copy goes on to -4.
  const std::map<std::string, std::string> expected = {{base, "{first"},
                                                       {base + "-1", "{second"},
                                                       {base + "-2", "{third"},
                                                       {base + "-4", "{fourth"}};
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(test::read_text(outside), "outside");
}

TEST(LoadSettings, WhatIsNotAShortRegularFileIsMovedAsideUnreadAndDefaultsWritten) {
  for (const test::HostileCase& c : test::hostile_cases()) {
    SCOPED_TRACE(c.name);
    AppFixture f;
    f.languages_.language = "ja-JP";
    const fs::path outside = f.folders().config.parent_path() / "outside.json";
    test::plant(c.kind, f.settings_file(), core::kSettingsFileLimit, outside);
    test::LogCapture log;

    const LoadedSettings loaded = load_settings(f.app());

    EXPECT_FALSE(loaded.fresh_install);
    EXPECT_EQ(loaded.settings.locale, "en") << "the system language is not consulted";
    EXPECT_EQ(loaded.settings.launch_at_startup_migration_version, 1U);
    const auto copies = corrupt_copies(f.folders().config);
    ASSERT_EQ(copies.size(), 1U);
    // What was planted must now be found under the new name, which shows that it was moved and not
    // read into an ordinary copy.
    EXPECT_TRUE(test::still_planted(c.kind, copies[0], core::kSettingsFileLimit));
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_TRUE(log.lines()[0].starts_with("[startup] settings file could not be read; kept it as "
                                           "settings.json.corrupt-"))
        << log.lines()[0];
    // Written in its place, so the next start is not taken for a first run.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.settings_file())));
    // The move leaves the path free, so defaults are written there, unlike a damaged regular file,
    // which stays in place and is copied.
    auto on_disk = parse_settings(test::read_text(f.settings_file()));
    ASSERT_TRUE(on_disk.ok());
    EXPECT_EQ(on_disk->launch_at_startup_migration_version, 1U);
    if (c.kind == test::Hostile::LinkOutside) {
      EXPECT_EQ(test::read_text(outside), "outside");
    }
  }
}

TEST(LoadSettings, AFailedFirstWriteIsLoggedAndStartUpGoesOn) {
  AppFixture f;
  fs::create_directories(f.folders().config.parent_path());
  // With a plain file where the folder should be, the folder cannot be made and the first write
  // must fail. The record is still returned as a first run's.
  test::write_text(f.folders().config, "a file where the folder belongs");
  test::LogCapture log;
  const LoadedSettings loaded = load_settings(f.app());
  EXPECT_TRUE(loaded.settings.onboarding_eligible);
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_TRUE(log.lines()[0].starts_with("[startup] failed to persist initialized settings: "))
      << log.lines()[0];
}

TEST(PersistSettings, CreatesTheFolderAndLeavesNoTemporaryFile) {
  AppFixture f;
  ASSERT_TRUE(persist_settings(f.app(), Settings{}).ok());
  EXPECT_EQ(test::read_text(f.settings_file()), serialize_settings_file(Settings{}));
  EXPECT_TRUE(test::entries_starting_with(f.folders().config, "settings.json.tmp").empty());
}

TEST(PersistSettings, ALinkPlantedAtTheOldTemporaryNameIsNotWrittenThrough) {
  AppFixture f;
  const fs::path outside = f.folders().config.parent_path() / "outside.json";
  // A writer that opened this fixed name would follow the link and overwrite outside.json.
  test::plant(test::Hostile::LinkOutside, f.folders().config / "settings.json.tmp", 0, outside);
  ASSERT_TRUE(persist_settings(f.app(), Settings{}).ok());
  EXPECT_EQ(test::read_text(f.settings_file()), serialize_settings_file(Settings{}));
  EXPECT_EQ(test::read_text(outside), "outside");
}

TEST(PersistSettings, AFailedRenameLeavesNoTemporaryFile) {
  AppFixture f;
  block_settings_writes(f);
  auto persisted = persist_settings(f.app(), Settings{});
  ASSERT_FALSE(persisted.ok());
  EXPECT_NE(persisted.error().find("(os error"), std::string::npos) << persisted.error();
  // The failure path has to remove its temporary file as well, or repeated failures would pile
  // them up beside the settings.
  EXPECT_TRUE(test::entries_starting_with(f.folders().config, "settings.json.tmp").empty());
}

TEST(UpdateSettings, StoresWritesRelabelsAndBroadcastsInOrder) {
  AppFixture f;
  AppState& state = f.manage(Settings{});
  // 9 lies above the highest scale, 1.8. Validation comes before storing, so memory, file and
  // event all carry 1.8.
  ASSERT_TRUE(update_settings(f.app(), state, [](Settings& s) { s.pet_scale = 9; }).ok());
  EXPECT_EQ(current_settings(state)->pet_scale, 1.8) << "validated before it is stored";
  EXPECT_EQ(parse_settings(test::read_text(f.settings_file()))->pet_scale, 1.8);
  EXPECT_EQ(f.tray_.calls, 1);
  const auto events = f.emitter_.events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].event, "settings://changed");
  EXPECT_EQ(events[0].label, "");
  EXPECT_NE(events[0].payload.find("\"petScale\":1.8"), std::string::npos);
}

TEST(UpdateSettings, AFailedWriteKeepsThePreviousRecordAndSaysNothing) {
  AppFixture f;
  AppState& state = f.manage(Settings{});
  block_settings_writes(f);
  auto changed = update_settings(f.app(), state, [](Settings& s) { s.pet_scale = 0.5; });
  ASSERT_FALSE(changed.ok());
  // Keeping 0.5 would leave memory with a value that the next start could not find in the file.
  EXPECT_EQ(current_settings(state)->pet_scale, 1.0);
  EXPECT_EQ(f.tray_.calls, 0);
  EXPECT_TRUE(f.emitter_.events().empty());
}

// Stores `scale` as the state's record the way every settings change does, under both locks.
SettingsChange store_scale(AppFixture& f, AppState& state, double scale) {
  // Writer lock first, then settings lock: code that takes both needs one order, or two changes
  // could wait for each other. Both guards end with this function, so the caller can read the
  // state and finish the change without holding them.
  auto writer = state.state_writer.lock();
  auto settings = state.settings.lock();
  Settings next = **settings;
  next.pet_scale = scale;
  // The record behind the guard is replaced at once, while the result of the file write is learned
  // later through the returned change.
  return SettingsChange::store(f.app(), **settings, next);
}

TEST(SettingsChange, AFailedWriteIsUndoneWhetherAwaitedOrLeftBehind) {
  // finish waits and hands the error to its caller; finish_behind reports the failure in the log
  // under the given tag. Either way the failed write must put the scale back from 0.5 to 1.0.
  for (bool awaited : {true, false}) {
    AppFixture f;
    AppState& state = f.manage(Settings{});
    block_settings_writes(f);
    test::LogCapture log;
    const SettingsChange change = store_scale(f, state, 0.5);
    ASSERT_TRUE(change.stored());
    EXPECT_EQ(current_settings(state)->pet_scale, 0.5) << "stored before the write";
    if (awaited) {
      auto finished = change.finish(state);
      ASSERT_FALSE(finished.ok());
      EXPECT_FALSE(finished.error().empty());
      EXPECT_TRUE(log.lines().empty()) << "answered, not logged";
    } else {
      change.finish_behind(state, "pet-position", "failed to persist the position");
      // The lane has ended the write (and so its failure) once nothing stays queued.
      (void)f.app().flush_state_files();
      ASSERT_EQ(log.lines().size(), 1U);
      EXPECT_TRUE(log.lines()[0].starts_with("[pet-position] failed to persist the position: "))
          << log.lines()[0];
    }
    EXPECT_EQ(current_settings(state)->pet_scale, 1.0) << "awaited " << awaited;
    EXPECT_FALSE(fs::is_regular_file(f.settings_file()));
  }
}

TEST(SettingsChange, AFailedWriteLeavesALaterChangeInPlace) {
  AppFixture f;
  AppState& state = f.manage(Settings{});
  block_settings_writes(f);
  const SettingsChange first = store_scale(f, state, 0.5);
  // Stored before the first change is finished, so the first one's undo finds 0.7 in memory and
  // not its own 0.5. Putting back the 1.0 that it replaced would lose this later change.
  [[maybe_unused]] const SettingsChange later = store_scale(f, state, 0.7);
  ASSERT_FALSE(first.finish(state).ok());
  EXPECT_EQ(current_settings(state)->pet_scale, 0.7) << "the later change's write carries the file";
}

TEST(SettingsChange, AWrittenChangeStaysAndNoChangeWaitsForNothing) {
  AppFixture f;
  AppState& state = f.manage(Settings{});
  // A default-constructed change has no write behind it, so finish succeeds and no file appears.
  const SettingsChange none;
  EXPECT_FALSE(none.stored());
  EXPECT_TRUE(none.finish(state).ok());
  EXPECT_FALSE(fs::exists(f.settings_file()));

  const SettingsChange change = store_scale(f, state, 0.5);
  ASSERT_TRUE(change.finish(state).ok());
  EXPECT_EQ(change.record().pet_scale, 0.5);
  EXPECT_EQ(current_settings(state)->pet_scale, 0.5);
  EXPECT_EQ(parse_settings(test::read_text(f.settings_file()))->pet_scale, 0.5);
}

TEST(UpdateSettings, PoisonedLocksAreRefused) {
  // Poisons the writer lock in one round and the settings lock in the other. An update needs both,
  // so either one refuses it before a file is written.
  for (bool poison_writer : {true, false}) {
    AppFixture f;
    AppState& state = f.manage(Settings{});
    try {
      if (poison_writer) {
        auto guard = state.state_writer.lock();
        throw std::runtime_error("failed inside");
      }
      auto guard = state.settings.lock();
      throw std::runtime_error("failed inside");
    } catch (const std::runtime_error&) {
    }
    auto changed = update_settings(f.app(), state, [](Settings&) {});
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error(), "poisoned lock: another task failed inside");
    EXPECT_FALSE(fs::exists(f.settings_file()));
  }
}

TEST(EmitSettings, VoidsPendingRecoveriesAndCarriesTheAccountCache) {
  AppFixture f;
  AppState& state = f.manage(Settings{});
  // Taken before the broadcast, which must raise it by exactly one; a recovery begun under the old
  // number can then be told apart as out of date.
  const auto generation = (*state.pet_bootstrap_recovery.lock())->generation();
  pets::UserPetCacheRuntime runtime;
  runtime.account_uid = "uid-1";
  runtime.cache.active_pet_id = "p1";
  **state.user_pet_cache.lock() = runtime;

  emit_settings(f.app(), state);

  EXPECT_EQ((*state.pet_bootstrap_recovery.lock())->generation(), generation + 1);
  const auto events = f.emitter_.events();
  ASSERT_EQ(events.size(), 1U);
  // Start and end together fix the order of the parts: account id, settings, then the cache, whose
  // lists are written even when empty.
  EXPECT_TRUE(events[0].payload.starts_with(R"({"accountUid":"uid-1","settings":{"activePetId")"))
      << events[0].payload;
  EXPECT_TRUE(events[0].payload.ends_with(
      R"("userPetCache":{"userPets":[],"userPetOverrides":{},"activePetId":"p1"}})"))
      << events[0].payload;
}

TEST(EmitSettings, APoisonedSettingsLockDropsTheBroadcast) {
  AppFixture f;
  AppState& state = f.manage(Settings{});
  try {
    auto guard = state.settings.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  // Without a readable record there is nothing to send, so the call must return without throwing
  // and without an event.
  emit_settings(f.app(), state);
  EXPECT_TRUE(f.emitter_.events().empty());
}

} // namespace
} // namespace zorlan::app
