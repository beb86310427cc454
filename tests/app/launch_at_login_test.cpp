/*
 * Checks that three records of launch at login stay in step: the setting in memory, the settings
 * file and the desktop's own registration. Start-up goes through load_settings and
 * initialize_launch_at_startup, which applies the default once and afterwards follows the desktop;
 * the user's switch goes through set_launch_at_startup, which changes the desktop first and then
 * records what it reports. Tests built on Home use real files and the Linux autostart service,
 * while those built on AppFixture alone use a fake desktop whose calls and failures can be
 * arranged. Failures are produced by obstacles on disk, by that fake or by poisoned locks, and
 * each test then checks what was kept and what was left unsaid.
 */
#include "app/launch_at_login.h"
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "core/files.h"
#include "platform/xdg_autostart.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"

#include <cerrno>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace zorlan::app {
namespace {
namespace fs = std::filesystem;

using test::read_text;
using test::write_text;

// What launch at login records: "launchAtStartup" and "launchAtStartupMigrationVersion".
using Recorded = std::pair<bool, std::uint32_t>;

// Picks the two fields under test, so that a mismatch in any other setting does not disturb the
// comparison.
Recorded recorded(const Settings& s) {
  return {s.launch_at_startup, s.launch_at_startup_migration_version};
}

// Leaves the lock as a failed task would: the exception is thrown while the guard is alive, so the
// guard is released by unwinding and marks the lock. Later users are then refused with "poisoned
// lock: another task failed inside". The catch keeps the exception from ending the test.
template <class T> void poison(core::Guarded<T>& lock) {
  try {
    auto guard = lock.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
}

// An autostart folder so deep that the entry's path just fits the system's limit and any longer
// name beside it does not: the entry can be read, but no new file can be made beside it, which
// stops every rewrite of it, for root too.
fs::path folder_without_room(const fs::path& base) {
  // On Linux PATH_MAX is 4096 and includes the closing NUL, so a path may have 4095 bytes. An
  // entry of 4088 leaves seven, too few for a temporary name with a longer suffix.
  constexpr std::size_t kEntryLength = PATH_MAX - 8;
  // Below the usual limit of 255 bytes for a single name, so it is the length of the whole path
  // that runs out and not that of a part.
  constexpr std::size_t kPart = 200;
  const std::size_t file = std::string_view("/corvelle.desktop").size();
  fs::path folder = base / "autostart";
  // Adds parts of 200 letters and a slash while one more still leaves the entry short of its
  // length. With a base of "/tmp/x" the folder starts at 16 bytes and stops after 20 parts at
  // 4036.
  while (folder.native().size() + 1 + kPart + file < kEntryLength) {
    folder /= std::string(kPart, 'd');
  }
  // What is left for one last part after its slash and the file name: 4088 - 17 - 4036 - 1 = 34 in
  // that example, which brings the entry to exactly 4088. The loop's condition keeps this between
  // 0 and 200, so the unsigned subtraction does not wrap.
  const std::size_t rest = kEntryLength - file - folder.native().size() - 1;
  // With nothing left no part is added, and the entry is one byte shorter than planned because the
  // slash is not needed either.
  if (rest > 0) {
    folder /= std::string(rest, 'e');
  }
  fs::create_directories(folder);
  return folder;
}

// A temporary home with real files: the settings file, and the autostart entry written by the
// Linux service for an executable that is never started.
struct Home {
  Home() = default;
  explicit Home(bool no_room_beside_entry)
      : folder(no_room_beside_entry ? folder_without_room(dir.path()) : dir / "autostart") {}
  explicit Home(platform::XdgAutostart::Copy copy) : autostart{folder, exe, "Corvelle", copy} {}

  // The order matters: each default below reads members above it. A folder chosen by a constructor
  // therefore reaches `entry` and `autostart` without further work, and the fixture comes last
  // because it is given the address of `autostart`.
  test::TempDir dir;
  fs::path folder = dir / "autostart";
  fs::path entry = folder / "corvelle.desktop";
  fs::path exe = dir / "opt" / "corvelle";
  platform::XdgAutostart autostart{folder, exe, "Corvelle"};
  test::AppFixture f{&autostart};

  // The whole file as the service is expected to write it; tests compare it byte for byte.
  std::string current_entry() const {
    return "[Desktop Entry]\nType=Application\nName=Corvelle\nExec=" + exe.string() +
           " --autostart\nX-GNOME-Autostart-enabled=true\n";
  }
  // As versions before the background argument wrote it.
  std::string legacy_entry() const {
    return "[Desktop Entry]\nType=Application\nName=Corvelle\nExec=" + exe.string() + "\n";
  }
  // Migration version 1 says that the default has been applied already, so a start after this
  // follows the desktop instead of switching launch at login on.
  void write_settings(bool launch_at_startup) const {
    write_text(f.settings_file(),
               std::string(R"({"launchAtStartup":)") + (launch_at_startup ? "true" : "false") +
                   R"(,"launchAtStartupMigrationVersion":1,"localeInitialized":true})");
  }

  // One start of the application: the settings from the file, then launch at login.
  std::unique_ptr<AppState> start() {
    // Every start builds a new AppState from the file, so whatever a second start knows has come
    // through the disk and not through memory.
    LoadedSettings loaded = load_settings(f.app());
    auto state = std::make_unique<AppState>(loaded.settings);
    // Both flags come from loading: whether this is a first start, and whether the default has
    // still to be applied to settings that already exist.
    initialize_launch_at_startup(f.app(), *state, loaded.fresh_install,
                                 loaded.launch_at_startup_migration_pending);
    return state;
  }
  // Reads the file through the application's own parser, independently of any state in memory.
  Recorded in_file() const { return recorded(*parse_settings(read_text(f.settings_file()))); }
};

Recorded in_memory(AppState& state) {
  return recorded(*current_settings(state));
}

std::string os_error(int error) {
  return core::os_error_text(error);
}

TEST(LaunchAtLogin, TheFirstStartRegistersAndRecordsTheDefault) {
  test::LogCapture logs;
  Home h;
  auto state = h.start();
  // The default is to launch at login: with no settings file and no entry, the first start writes
  // both and records version 1.
  EXPECT_EQ(read_text(h.entry), h.current_entry());
  EXPECT_EQ(in_memory(*state), Recorded(true, 1));
  EXPECT_EQ(h.in_file(), Recorded(true, 1));

  // Later starts follow the registration, which already agrees: nothing is written.
  const std::string settings_text = read_text(h.f.settings_file());
  auto later = h.start();
  EXPECT_EQ(in_memory(*later), Recorded(true, 1));
  // The text is compared, not just the values, so even a rewrite with a different layout would be
  // noticed.
  EXPECT_EQ(read_text(h.f.settings_file()), settings_text);
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_EQ(h.f.tray_.calls, 0) << "start-up neither relabels the tray";
  EXPECT_TRUE(h.f.emitter_.events().empty()) << "nor broadcasts";
}

TEST(LaunchAtLogin, AFailedFirstEnablingIsTriedAgainAtTheNextStart) {
  test::LogCapture logs;
  Home h;
  // A regular file in the folder's place makes any path below it fail with ENOTDIR, whichever user
  // runs the test.
  write_text(h.folder, "a file where the autostart folder belongs");
  auto state = h.start();
  EXPECT_EQ(logs.lines(), std::vector<std::string>{
                              "[startup] failed to enable default autostart: failed to write " +
                              h.entry.string() + ": " + os_error(ENOTDIR)});
  // The version stays at 0 along with the setting. That is what lets the next start see the
  // default as pending; recording 1 here would make it follow the absent entry and stay off.
  EXPECT_EQ(in_memory(*state), Recorded(false, 0));
  EXPECT_EQ(h.in_file(), Recorded(false, 0)) << "the settings are saved, the default still pending";

  fs::remove(h.folder);
  auto next = h.start();
  EXPECT_EQ(read_text(h.entry), h.current_entry());
  EXPECT_EQ(in_memory(*next), Recorded(true, 1));
  EXPECT_EQ(h.in_file(), Recorded(true, 1));
  // The same capture covers both starts, so one line means that the second added none.
  EXPECT_EQ(logs.lines().size(), 1U);
}

// Settings written before the default existed, with launch at login off: the start switches it
// on, repairing an entry it finds on the way.
TEST(LaunchAtLogin, SettingsFromBeforeTheDefaultSwitchItOn) {
  struct Case {
    const char* settings;
    bool entry_before; // an entry without the background argument is there already
  };
  // A missing version and a version of 0 mean the same: the default is still to be applied. The
  // stored false is therefore overruled here, whereas with version 1 a start would keep it.
  const Case cases[] = {
      {R"({"launchAtStartup":false,"localeInitialized":true})", false},
      {R"({"launchAtStartup":false,"launchAtStartupMigrationVersion":0,"localeInitialized":true})",
       false},
      {R"({"launchAtStartup":false,"localeInitialized":true})", true},
  };
  for (const Case& c : cases) {
    test::LogCapture logs;
    Home h;
    write_text(h.f.settings_file(), c.settings);
    // The older entry already counts as registered, so this case shows that it is also brought up
    // to date and not simply accepted.
    if (c.entry_before) {
      write_text(h.entry, h.legacy_entry());
    }
    auto state = h.start();
    EXPECT_EQ(read_text(h.entry), h.current_entry()) << c.settings;
    EXPECT_EQ(in_memory(*state), Recorded(true, 1)) << c.settings;
    EXPECT_EQ(h.in_file(), Recorded(true, 1)) << c.settings;
    EXPECT_TRUE(logs.lines().empty()) << c.settings;
  }
}

// Once the default is applied, the registration as the desktop sees it is the truth at start.
TEST(LaunchAtLogin, LaterStartsFollowTheRegistration) {
  struct Case {
    const char* what;
    bool stored;
    const char* entry; // nullptr: no entry; "{exe}" stands for the executable's path
    bool expected;
  };
  // The stored value and the desktop disagree in the first four rows, and the desktop wins each
  // time. A file that exists may still mean off: Hidden=true and X-GNOME-Autostart-enabled=false
  // both switch the entry off without removing it.
  const Case cases[] = {
      {"removed outside the application", true, nullptr, false},
      {"added outside the application", false, "[Desktop Entry]\nExec={exe} --autostart\n", true},
      {"hidden in the session settings", true,
       "[Desktop Entry]\nExec={exe} --autostart\nHidden=true\n", false},
      {"switched off in the session settings", true,
       "[Desktop Entry]\nExec={exe} --autostart\nX-GNOME-Autostart-enabled=false\n", false},
      {"still registered", true, "[Desktop Entry]\nExec={exe} --autostart\n", true},
      {"still absent", false, nullptr, false},
  };
  for (const Case& c : cases) {
    test::LogCapture logs;
    Home h;
    h.write_settings(c.stored);
    std::string entry_text;
    if (c.entry != nullptr) {
      entry_text = c.entry;
      // The path lies in a temporary folder and is known only now. 5 is the length of "{exe}";
      // each entry in the table has it once.
      entry_text.replace(entry_text.find("{exe}"), 5, h.exe.string());
      write_text(h.entry, entry_text);
    }
    const std::string settings_text = read_text(h.f.settings_file());

    auto state = h.start();
    EXPECT_EQ(in_memory(*state), Recorded(c.expected, 1)) << c.what;
    EXPECT_EQ(h.in_file(), Recorded(c.expected, 1)) << c.what;
    // When both agreed beforehand the start has nothing to record, so the file must keep its very
    // bytes.
    if (c.stored == c.expected) {
      EXPECT_EQ(read_text(h.f.settings_file()), settings_text) << c.what << ": nothing to write";
    }
    if (c.entry != nullptr) {
      // An entry that is switched off is left so: start-up neither turns it on again nor tidies it
      // away.
      EXPECT_EQ(read_text(h.entry), entry_text) << c.what << ": the entry is the user's choice";
    } else {
      EXPECT_FALSE(fs::exists(h.entry)) << c.what;
    }
    EXPECT_TRUE(logs.lines().empty()) << c.what;
  }
}

TEST(LaunchAtLogin, AnOlderEntryWithoutTheArgumentIsRewrittenAtStart) {
  // Either way the old entry counts as registered, so the setting stays on; a failed rewrite costs
  // one line in the log and leaves the old text whole.
  for (const bool rewrite_fails : {false, true}) {
    test::LogCapture logs;
    // The new entry is written beside the old one first; no room for that name stops it.
    Home h(rewrite_fails);
    h.write_settings(true);
    // Even in the cramped folder this write succeeds, since the entry's own name just fits; the
    // later ENAMETOOLONG comes from the longer name beside it.
    write_text(h.entry, h.legacy_entry());
    auto state = h.start();
    EXPECT_EQ(in_memory(*state), Recorded(true, 1)) << rewrite_fails;
    EXPECT_EQ(h.in_file(), Recorded(true, 1)) << rewrite_fails;
    if (rewrite_fails) {
      EXPECT_EQ(read_text(h.entry), h.legacy_entry());
      EXPECT_EQ(logs.lines(), std::vector<std::string>{
                                  "[startup] failed to migrate enabled autostart entry: failed to "
                                  "write " +
                                  h.entry.string() + ": " + os_error(ENAMETOOLONG)});
    } else {
      EXPECT_EQ(read_text(h.entry), h.current_entry());
      EXPECT_TRUE(logs.lines().empty());
    }
  }
}

// An entry of our name that cannot be read, or that starts another program, counts as enabled;
// neither start-up nor the command touches it.
TEST(LaunchAtLogin, EntriesThatAreNotOursToReadAreLeftAloneAndCountAsEnabled) {
  struct Case {
    const char* what;
    std::optional<std::string> entry; // nullopt: a folder in the entry's place
    std::function<std::string(const Home&)> reason;
  };
  // Each reason is a function because it contains paths that exist only once its Home has been
  // made. Start-up and the command below put different words in front of the same reason.
  const Case cases[] = {
      {"unreadable", std::nullopt,
       [](const Home& h) {
         return "failed to read " + h.entry.string() + ": " + os_error(EISDIR);
       }},
      {"without a command", "[Desktop Entry]\nName=Corvelle\n",
       [](const Home& h) {
         return "invalid desktop entry " + h.entry.string() + ": missing field `Exec`";
       }},
      {"another program's", "[Desktop Entry]\nExec=other-program --autostart\n",
       [](const Home& h) {
         return h.entry.string() + " starts other-program, not " + h.exe.string();
       }},
  };
  for (const Case& c : cases) {
    test::LogCapture logs;
    Home h;
    // The stored value is off, so the on that is expected after the start can only have come from
    // the entry found.
    h.write_settings(false);
    if (c.entry) {
      write_text(h.entry, *c.entry);
    } else {
      // A folder can be created under the entry's name but not read as a file, which gives EISDIR.
      fs::create_directories(h.entry);
    }
    auto state = h.start();
    EXPECT_EQ(logs.lines(),
              std::vector<std::string>{"[startup] failed to inspect enabled autostart entry: " +
                                       c.reason(h)})
        << c.what;
    EXPECT_EQ(in_memory(*state), Recorded(true, 1)) << c.what;
    EXPECT_EQ(h.in_file(), Recorded(true, 1)) << c.what;

    // The refusal must change nothing: the setting stays on, the entry keeps its content, and no
    // change is broadcast.
    auto turned_off = set_launch_at_startup(h.f.app(), *state, false);
    ASSERT_FALSE(turned_off.ok()) << c.what;
    EXPECT_EQ(turned_off.error(), "left the autostart entry as it is: " + c.reason(h)) << c.what;
    EXPECT_EQ(in_memory(*state), Recorded(true, 1)) << c.what;
    if (c.entry) {
      EXPECT_EQ(read_text(h.entry), *c.entry) << c.what;
    } else {
      EXPECT_TRUE(fs::is_directory(h.entry)) << c.what;
    }
    EXPECT_TRUE(h.f.emitter_.events().empty()) << c.what;
  }
}

// The entry of another copy of the application (a build run in place): the installed copy takes
// it over at start; a copy run in place leaves it to that copy. Neither has anything to say.
TEST(LaunchAtLogin, TheInstalledCopyTakesOverTheEntryOfAnotherCopy) {
  using Copy = platform::XdgAutostart::Copy;
  for (const Copy copy : {Copy::installed, Copy::run_in_place}) {
    const bool installed = copy == Copy::installed;
    SCOPED_TRACE(installed ? "installed" : "run in place");
    test::LogCapture logs;
    Home h(copy);
    h.write_settings(false);
    // The command names the same program, corvelle, in another folder. That sets it apart from the
    // other-program entry of the test before, which no start replaces.
    const std::string theirs = "[Desktop Entry]\nType=Application\nName=Corvelle\nExec=" +
                               (h.dir / "build" / "bin" / "corvelle").string() +
                               " --autostart\nX-GNOME-Autostart-enabled=true\n";
    write_text(h.entry, theirs);
    auto state = h.start();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(logs.lines().empty()) << logs.lines().front();
    EXPECT_EQ(in_memory(*state), Recorded(true, 1));
    EXPECT_EQ(h.in_file(), Recorded(true, 1));
    // The copy run in place still records launch at login as on, though the entry would start the
    // other copy.
    EXPECT_EQ(read_text(h.entry), installed ? h.current_entry() : theirs);
  }
}

TEST(SetLaunchAtStartup, SwitchingOffRemovesTheEntryAndLaterStartsKeepItOff) {
  test::LogCapture logs;
  Home h;
  auto state = h.start();
  // Makes sure that there is an entry to remove; otherwise its absence below would prove nothing.
  ASSERT_TRUE(fs::exists(h.entry));

  auto result = set_launch_at_startup(h.f.app(), *state, false);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->settings.launch_at_startup);
  EXPECT_FALSE(fs::exists(h.entry));
  EXPECT_EQ(in_memory(*state), Recorded(false, 1));
  EXPECT_EQ(h.in_file(), Recorded(false, 1));
  // The start itself neither relabels nor broadcasts, so this one call and the one event belong to
  // the switch.
  EXPECT_EQ(h.f.tray_.calls, 1);
  ASSERT_EQ(h.f.emitter_.events().size(), 1U);
  EXPECT_EQ(h.f.emitter_.events()[0].event, "settings://changed");
  // The event carries the same JSON as the command's own result, so the windows that listen and
  // the one that asked see the same settings.
  EXPECT_EQ(h.f.emitter_.events()[0].payload, to_json(*result));

  // Version 1 is already recorded, so the missing entry is taken as the user's choice and the
  // default is not applied again.
  auto later = h.start();
  EXPECT_EQ(in_memory(*later), Recorded(false, 1));
  EXPECT_FALSE(fs::exists(h.entry));
  EXPECT_TRUE(logs.lines().empty());
}

TEST(SetLaunchAtStartup, TheDesktopIsWrittenBeforeTheSettingAndWithoutALockHeld) {
  test::AppFixture f;
  AppState& state = f.manage(Settings{});
  std::vector<std::string> seen;
  // The hook runs inside the fake's write and notes how things stand at that moment: the setting,
  // the file, and whether the writer lock can be taken. The call below expects all three
  // untouched, so a slow desktop does not keep others from the lock.
  f.launch_at_login_.on_write = [&] {
    seen.push_back(current_settings(state)->launch_at_startup ? "setting on" : "setting off");
    seen.push_back(fs::exists(f.settings_file()) ? "file written" : "no file");
    seen.push_back(state.state_writer.try_lock() ? "writer free" : "writer held");
  };
  auto result = set_launch_at_startup(f.app(), state, true);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(seen, (std::vector<std::string>{"setting off", "no file", "writer free"}));
  // The first reading decides whether a write is needed, and the second, made after the write, is
  // the value that gets recorded.
  EXPECT_EQ(f.launch_at_login_.calls,
            (std::vector<std::string>{"is_enabled", "enable", "is_enabled"}));
  EXPECT_EQ(in_memory(state), Recorded(true, 1));
}

// The setting records what the desktop reports after the call, and every call persists,
// relabels and broadcasts, even when nothing changed.
TEST(SetLaunchAtStartup, RecordsWhatTheDesktopReports) {
  struct Case {
    const char* what;
    bool registered;
    bool enabled;
    bool takes_effect;
    std::vector<std::string> calls;
    bool recorded;
  };
  // If the desktop already agrees, one reading is enough and nothing is written to it. In the last
  // row enabling reports success without taking effect; the second reading finds it off, so off is
  // recorded although on was asked for, and the call still succeeds.
  const Case cases[] = {
      {"on", false, true, true, {"is_enabled", "enable", "is_enabled"}, true},
      {"off", true, false, true, {"is_enabled", "disable", "is_enabled"}, false},
      {"already on", true, true, true, {"is_enabled"}, true},
      {"already off", false, false, true, {"is_enabled"}, false},
      {"on, but the desktop keeps it off",
       false,
       true,
       false,
       {"is_enabled", "enable", "is_enabled"},
       false},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    AppState& state = f.manage(Settings{});
    f.launch_at_login_.registered = c.registered;
    f.launch_at_login_.enable_takes_effect = c.takes_effect;

    auto result = set_launch_at_startup(f.app(), state, c.enabled);
    ASSERT_TRUE(result.ok()) << c.what << ": " << result.error();
    EXPECT_EQ(result->settings.launch_at_startup, c.recorded) << c.what;
    EXPECT_EQ(f.launch_at_login_.calls, c.calls) << c.what;
    EXPECT_EQ(in_memory(state), Recorded(c.recorded, 1)) << c.what;
    EXPECT_EQ(recorded(*parse_settings(read_text(f.settings_file()))), Recorded(c.recorded, 1))
        << c.what;
    // Holds for the two "already" rows as well: the tray and the windows are told even when the
    // value stayed the same.
    EXPECT_EQ(f.tray_.calls, 1) << c.what;
    EXPECT_EQ(f.emitter_.events().size(), 1U) << c.what;
  }
}

TEST(SetLaunchAtStartup, AFailedDesktopWriteLeavesTheSettingAlone) {
  struct Case {
    const char* what;
    bool registered;
    bool enabled;
    std::function<void(test::FakeLaunchAtLogin&)> fail;
  };
  // The failures cover the three desktop calls in turn. The disabling row starts registered,
  // because an entry that is already off would not reach the call that fails.
  const Case cases[] = {
      {"reading", false, true, [](auto& s) { s.fail_is_enabled = "desktop unavailable"; }},
      {"enabling", false, true, [](auto& s) { s.fail_enable = "desktop unavailable"; }},
      {"disabling", true, false, [](auto& s) { s.fail_disable = "desktop unavailable"; }},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    Settings start;
    // Setting and desktop start out in agreement, so the later comparison with `start` shows that
    // the request alone caused no change.
    start.launch_at_startup = c.registered;
    AppState& state = f.manage(start);
    f.launch_at_login_.registered = c.registered;
    c.fail(f.launch_at_login_);

    auto result = set_launch_at_startup(f.app(), state, c.enabled);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error(), "desktop unavailable") << c.what;
    EXPECT_EQ(*current_settings(state), start) << c.what;
    // The settings file did not exist before, so its absence means that nothing was saved on the
    // way to the error.
    EXPECT_FALSE(fs::exists(f.settings_file())) << c.what;
    EXPECT_EQ(f.tray_.calls, 0) << c.what;
    EXPECT_TRUE(f.emitter_.events().empty()) << c.what;
  }

  // The same with the real entry: a file where the autostart folder belongs.
  Home h;
  h.write_settings(false);
  // Reading the registration still works, since an entry below a plain file counts as absent. The
  // error therefore comes from the write.
  write_text(h.folder, "");
  // Built straight from the file and not through start(), so that start-up does not try the same
  // write first and add its own effects.
  AppState state(*parse_settings(read_text(h.f.settings_file())));
  const std::string settings_text = read_text(h.f.settings_file());
  auto result = set_launch_at_startup(h.f.app(), state, true);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "failed to write " + h.entry.string() + ": " + os_error(ENOTDIR));
  EXPECT_EQ(in_memory(state), Recorded(false, 1));
  EXPECT_EQ(read_text(h.f.settings_file()), settings_text);
}

TEST(SetLaunchAtStartup, AFailedSettingsWriteKeepsTheNewRegistration) {
  test::AppFixture f;
  AppState& state = f.manage(Settings{});
  // A folder with something in it stands where the settings file belongs, and a file cannot take
  // its place: the save fails with EISDIR.
  fs::create_directories(f.settings_file() / "in-the-way");
  auto result = set_launch_at_startup(f.app(), state, true);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), os_error(EISDIR));
  // The desktop was changed before the save and is not put back. Memory keeps the old value, so
  // the two differ until a later start follows the desktop again.
  EXPECT_TRUE(f.launch_at_login_.registered);
  EXPECT_EQ(*current_settings(state), Settings{});
  EXPECT_EQ(f.tray_.calls, 0);
  EXPECT_TRUE(f.emitter_.events().empty());
}

TEST(SetLaunchAtStartup, APoisonedLockIsRefusedWithTheCommonText) {
  // Either lock is enough to refuse the switch, with the same text, and neither case saves or
  // broadcasts anything.
  for (const bool writer : {true, false}) {
    test::AppFixture f;
    AppState& state = f.manage(Settings{});
    writer ? poison(state.state_writer) : poison(state.settings);
    auto result = set_launch_at_startup(f.app(), state, true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "poisoned lock: another task failed inside");
    EXPECT_FALSE(fs::exists(f.settings_file()));
    EXPECT_TRUE(f.emitter_.events().empty());
  }
}

// Start-up never stops for launch at login: each failure is one line, and the settings keep
// their values (or, after a failed write, the new values in memory only).
TEST(LaunchAtLogin, StartUpReportsEachFailureOnOneLine) {
  // `fresh_install` picks the path: true applies the default as on a first start, the "initial"
  // lines, and false follows the desktop, the "autostart sync" lines. `arrange` sets up the
  // obstacle once the state exists, since some obstacles are locks inside that state.
  struct Case {
    const char* what;
    bool fresh_install;
    std::function<void(test::AppFixture&, AppState&)> arrange;
    std::string line;
    std::optional<Recorded> after; // in memory; nullopt where the settings lock is poisoned
    bool saved;                    // the settings file holds `after`
  };
  const std::string poisoned = "poisoned lock: another task failed inside";
  // What survives depends on how far the start gets. A poisoned lock stops it before the setting
  // changes, so (false, 1) remains; a failed save comes after the change, so memory has (true, 1)
  // and the file nothing. A failed inspection or rewrite of the entry stops neither: the desktop
  // still counts as on, and that is saved.
  const Case cases[] = {
      {"reading the desktop", false,
       [](auto& f, auto&) { f.launch_at_login_.fail_is_enabled = "desktop unavailable"; },
       "[startup] failed to read system autostart setting: desktop unavailable", Recorded(false, 1),
       false},
      {"rewriting an older entry", false,
       [](auto& f, auto&) {
         f.launch_at_login_.registered = true;
         // A command line without the background argument is what marks the entry as an older one,
         // so the start tries to rewrite it and meets the failure set on the next line.
         f.launch_at_login_.arguments = {"corvelle"};
         f.launch_at_login_.fail_enable = "desktop unavailable";
       },
       "[startup] failed to migrate enabled autostart entry: desktop unavailable",
       Recorded(true, 1), true},
      {"inspecting the entry", true,
       [](auto& f, auto&) {
         f.launch_at_login_.registered = true;
         f.launch_at_login_.fail_arguments = "unreadable";
       },
       "[startup] failed to inspect enabled autostart entry: unreadable", Recorded(true, 1), true},
      {"initial: writer lock", true, [](auto&, auto& state) { poison(state.state_writer); },
       "[startup] failed to lock settings writer for initial autostart: " + poisoned,
       Recorded(false, 1), false},
      {"initial: settings lock", true, [](auto&, auto& state) { poison(state.settings); },
       "[startup] failed to lock settings for initial autostart: " + poisoned, std::nullopt, false},
      {"sync: writer lock", false,
       [](auto& f, auto& state) {
         f.launch_at_login_.registered = true;
         poison(state.state_writer);
       },
       "[startup] failed to lock settings writer for autostart sync: " + poisoned,
       Recorded(false, 1), false},
      {"sync: settings lock", false, [](auto&, auto& state) { poison(state.settings); },
       "[startup] failed to lock settings for autostart sync: " + poisoned, std::nullopt, false},
      {"initial: saving", true,
       [](auto& f, auto&) { fs::create_directories(f.settings_file() / "in-the-way"); },
       "[startup] failed to persist initial autostart setting: " + os_error(EISDIR),
       Recorded(true, 1), false},
      {"sync: saving", false,
       [](auto& f, auto&) {
         // Makes the desktop differ from the stored off. If they agreed there would be nothing to
         // save, and the folder in the way would not matter.
         f.launch_at_login_.registered = true;
         fs::create_directories(f.settings_file() / "in-the-way");
       },
       "[startup] failed to persist autostart setting: " + os_error(EISDIR), Recorded(true, 1),
       false},
  };
  for (const Case& c : cases) {
    test::LogCapture logs;
    test::AppFixture f;
    Settings start;
    // Version 1 together with false for the pending default below leaves `fresh_install` as the
    // one thing that can ask for the default.
    start.launch_at_startup_migration_version = 1;
    AppState& state = f.manage(start);
    c.arrange(f, state);
    initialize_launch_at_startup(f.app(), state, c.fresh_install, false);
    // The whole log is compared, so a failure that was reported twice, or that led to a second
    // complaint, would fail here.
    EXPECT_EQ(logs.lines(), std::vector<std::string>{c.line}) << c.what;
    if (c.after) {
      EXPECT_EQ(in_memory(state), *c.after) << c.what;
    }
    if (c.saved) {
      EXPECT_EQ(recorded(*parse_settings(read_text(f.settings_file()))), *c.after) << c.what;
    } else {
      // Asks for a regular file and not for mere existence, because the two saving cases put a
      // folder at this path themselves.
      EXPECT_FALSE(fs::is_regular_file(f.settings_file())) << c.what;
    }
  }
}

} // namespace
} // namespace zorlan::app
