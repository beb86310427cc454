/*
 * Exercises XdgAutostart on real files in a temporary home: enabling writes a desktop entry,
 * disabling removes it, and reading it tells whether and with which arguments the application
 * starts. Home supplies the paths and the object under test, and fill() puts those paths into the
 * texts of the case tables. Ownership runs through the tests: an entry that does not start this
 * executable makes enable() and disable() fail and stays on disk, though the installed copy may
 * overwrite another copy's entry.
 */
#include "core/files.h"
#include "platform/xdg_autostart.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <map>

namespace zorlan::platform {
namespace {
namespace fs = std::filesystem;

using test::read_text;
using test::write_text;

// An autostart folder and an executable path in a temporary home; the executable itself is
// never started, so it need not exist.
struct Home {
  // Declared first because members are initialised in declaration order and the paths below are
  // built from it.
  test::TempDir dir;
  fs::path folder = dir / "config" / "autostart";
  fs::path entry = folder / "corvelle.desktop";
  fs::path exe = dir / "opt" / "corvelle";

  // Reads exe at the moment of the call, so a test that changes it must do so first. The default
  // copy kind gives a copy run in place.
  XdgAutostart autostart() const { return XdgAutostart(folder, exe, "Corvelle"); }
  // The exact text enable() must write. The path goes in unquoted, so this holds only for paths
  // without reserved characters; the quoting test compares the Exec line alone.
  std::string current_entry() const {
    return "[Desktop Entry]\nType=Application\nName=Corvelle\nExec=" + exe.string() +
           " --autostart\nX-GNOME-Autostart-enabled=true\n";
  }
};

// "{exe}", "{dir}" and "{entry}" replaced by the home's paths.
std::string fill(std::string text, const Home& h) {
  const std::pair<std::string, std::string> marks[] = {
      {"{exe}", h.exe.string()}, {"{dir}", h.dir.path().string()}, {"{entry}", h.entry.string()}};
  for (const auto& [mark, value] : marks) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), value);
      // Continues behind the inserted value, so a value that held its own mark could not loop
      // forever.
      at += value.size();
    }
  }
  return text;
}

std::string read_error(const fs::path& path, int error) {
  return "failed to read " + path.string() + ": " + core::os_error_text(error);
}

TEST(XdgAutostart, EnableWritesOneEntryThatStartsTheExecutableInTheBackground) {
  Home h;
  XdgAutostart autostart = h.autostart();
  // Neither the entry nor its folder has been written yet: absence is a plain false, not an error,
  // and enable() has to create the folder.
  EXPECT_EQ(*autostart.is_enabled(), false);
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_EQ(read_text(h.entry), h.current_entry());
  EXPECT_EQ(*autostart.is_enabled(), true);
  EXPECT_EQ(*autostart.registered_arguments(),
            (std::vector<std::string>{h.exe.string(), "--autostart"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(h.folder), fs::directory_iterator()), 1)
      << "no temporary file is left beside the entry";

  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(fs::exists(h.entry));
  EXPECT_EQ(*autostart.is_enabled(), false);
  EXPECT_TRUE(autostart.disable().ok()) << "nothing to remove is no failure";
}

// Paths with characters that desktop entries reserve are quoted and escaped, and read back as
// the same path.
TEST(XdgAutostart, QuotesTheExecutablePathAsDesktopEntriesRequire) {
  struct Case {
    const char* name;
    const char* exec_line;
  };
  // Two escapings stack up. Inside quotes a double quote, backtick, dollar or backslash gets a
  // backslash, then the backslashes of the whole value are doubled: one backslash in the path
  // becomes two, then four. A percent sign is doubled but needs no quotes by itself, while a
  // space, an apostrophe or a line break does. The raw strings show the file's own bytes.
  const Case cases[] = {
      {"corvelle", R"(Exec={dir}/corvelle --autostart)"},
      {"my apps/corvelle", R"(Exec="{dir}/my apps/corvelle" --autostart)"},
      {"say \"hi\"", R"(Exec="{dir}/say \\"hi\\"" --autostart)"},
      {"cost$", R"(Exec="{dir}/cost\\$" --autostart)"},
      {"back\\slash", R"(Exec="{dir}/back\\\\slash" --autostart)"},
      {"tick`", R"(Exec="{dir}/tick\\`" --autostart)"},
      {"100%", R"(Exec={dir}/100%% --autostart)"},
      {"50% off", R"(Exec="{dir}/50%% off" --autostart)"},
      {"line\nbreak", R"(Exec="{dir}/line\nbreak" --autostart)"},
      {"it's", R"(Exec="{dir}/it's" --autostart)"},
  };
  for (const Case& c : cases) {
    // A new home for each case, since an entry left by the previous case would name another
    // executable and enable() would refuse to replace it.
    Home h;
    h.exe = h.dir / c.name;
    XdgAutostart autostart = h.autostart();
    ASSERT_TRUE(autostart.enable().ok()) << c.name;
    const std::string text = read_text(h.entry);
    const std::size_t exec = text.find("Exec=");
    // Cuts from Exec= to the next real newline. In the line-break case the path's newline must be
    // stored as a backslash and an n, or the line would end early.
    EXPECT_EQ(text.substr(exec, text.find('\n', exec) - exec), fill(c.exec_line, h)) << c.name;
    auto arguments = autostart.registered_arguments();
    ASSERT_TRUE(arguments.ok()) << arguments.error();
    EXPECT_EQ(*arguments, (std::vector<std::string>{h.exe.string(), "--autostart"})) << c.name;
  }
}

// Entries written by hand or by earlier versions: what the entry starts, or why it cannot be
// told.
TEST(XdgAutostart, ReadsTheArgumentsOfTheEntryOnlyWhenItStartsThisExecutable) {
  struct Case {
    std::string text;
    std::vector<std::string> arguments; // empty when `error` is expected
    std::string error;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nExec={exe}\n", {"{exe}"}, ""},
      {"# made by hand\n\n[Desktop Entry]\r\nName=x\r\n  Exec =  {exe}   --autostart  \r\n",
       {"{exe}", "--autostart"},
       ""},
      {"[Desktop Entry]\nExec[de]={dir}/de\nExec=\"{exe}\" %u --autostart\n"
       "[Desktop Action quit]\nExec={dir}/other\n",
       {"{exe}", "%u", "--autostart"},
       ""},
      {"[Desktop Entry]\nExec=\"{exe}\" \"\" \"a b\"\n", {"{exe}", "", "a b"}, ""},
      {"[Desktop Entry]\nName=x\n", {}, "invalid desktop entry {entry}: missing field `Exec`"},
      {"[Desktop Entry]\nName=x\n[Desktop Action quit]\nExec={exe}\n",
       {},
       "invalid desktop entry {entry}: missing field `Exec`"},
      {"[Desktop Entry]\nExec=\"{exe} --autostart\n",
       {},
       "invalid desktop entry {entry}: unterminated quote in the Exec value"},
      {"[Desktop Entry]\nExec=  \n",
       {},
       "invalid desktop entry {entry}: the Exec value names no program"},
      {"[Other]\nExec={exe}\n",
       {},
       "invalid desktop entry {entry}: the first group is not [Desktop Entry]"},
      {"Exec={exe}\n",
       {},
       "invalid desktop entry {entry}: line 1: expected a group header or a key=value entry"},
      {"[Desktop Entry]\nExec={exe}\nnot an entry\n",
       {},
       "invalid desktop entry {entry}: line 3: expected a group header or a key=value entry"},
      {"[Desktop Entry\nExec={exe}\n",
       {},
       "invalid desktop entry {entry}: line 1: unterminated group header"},
      {"", {}, "invalid desktop entry {entry}: no [Desktop Entry] group"},
      {"[Desktop Entry]\nExec={dir}/other --autostart\n",
       {},
       "{entry} starts {dir}/other, not {exe}"},
      {"[Desktop Entry]\nExec=corvelle --autostart\n", {}, "{entry} starts corvelle, not {exe}"},
  };
  Home h;
  for (const Case& c : cases) {
    write_text(h.entry, fill(c.text, h));
    auto arguments = h.autostart().registered_arguments();
    if (c.error.empty()) {
      ASSERT_TRUE(arguments.ok()) << c.text << arguments.error();
      std::vector<std::string> expected;
      for (const std::string& argument : c.arguments) {
        expected.push_back(fill(argument, h));
      }
      EXPECT_EQ(*arguments, expected) << c.text;
    } else {
      ASSERT_FALSE(arguments.ok()) << c.text;
      EXPECT_EQ(arguments.error(), fill(c.error, h)) << c.text;
    }
  }
  // With a folder in the entry's place the failure comes from the read itself, as EISDIR, instead
  // of from parsing.
  fs::remove(h.entry);
  fs::create_directories(h.entry);
  EXPECT_EQ(h.autostart().registered_arguments().error(), read_error(h.entry, EISDIR));
}

// Ownership is decided by the file a path leads to, not by its spelling, yet the arguments come
// back as the entry spells them.
TEST(XdgAutostart, AnEntryThatLinksToTheExecutableIsOurs) {
  Home h;
  // Here the executable has to exist, or the link would lead nowhere and could not be matched to
  // it.
  write_text(h.exe, "");
  fs::create_symlink(h.exe, h.dir / "link");
  write_text(h.entry, "[Desktop Entry]\nExec=" + (h.dir / "link").string() + "\n");
  auto arguments = h.autostart().registered_arguments();
  ASSERT_TRUE(arguments.ok()) << arguments.error();
  EXPECT_EQ(*arguments, std::vector<std::string>{(h.dir / "link").string()});
}

// is_enabled() does not check whose entry it is: another program's file, an unparsable one or a
// folder still gives true. Hidden=true or X-GNOME-Autostart-enabled=false in the [Desktop Entry]
// group gives false, and the last line of a repeated key wins.
TEST(XdgAutostart, AnyEntryOfTheNameCountsAsEnabledUnlessItSaysOtherwise) {
  struct Case {
    const char* what;
    std::optional<std::string> text; // nullopt: a folder in the entry's place
    bool enabled;
  };
  const std::string ours = "[Desktop Entry]\nExec={exe} --autostart\n";
  // The byte and ELF are separate literals because E is a hexadecimal digit and would otherwise be
  // read as part of the escape.
  const Case cases[] = {
      {"ours", ours, true},
      {"hidden", ours + "Hidden=true\n", false},
      {"switched off in the session settings", ours + "X-GNOME-Autostart-enabled=false\n", false},
      {"switched back on", ours + "X-GNOME-Autostart-enabled=true\nHidden=false\n", true},
      {"hidden by a later line", ours + "Hidden=false\nHidden=true\n", false},
      {"hidden in another group only", ours + "[Desktop Action x]\nHidden=true\n", true},
      {"another program's", "[Desktop Entry]\nExec=other\n", true},
      {"not a desktop entry",
       "\x7f"
       "ELF",
       true},
      {"a folder", std::nullopt, true},
  };
  Home h;
  for (const Case& c : cases) {
    if (c.text) {
      write_text(h.entry, fill(*c.text, h));
    } else {
      fs::create_directories(h.entry);
    }
    auto enabled = h.autostart().is_enabled();
    ASSERT_TRUE(enabled.ok()) << c.what << ": " << enabled.error();
    EXPECT_EQ(*enabled, c.enabled) << c.what;
    // Clears files and folders alike, because the next case may need the other kind at the same
    // path.
    fs::remove_all(h.entry);
  }
}

TEST(XdgAutostart, EnableReplacesOnlyItsOwnEntry) {
  Home h;
  // Ours by its program alone, though the arguments differ from what enable() writes. The rewrite
  // replaces the whole text, so the Hidden line goes and the entry counts as enabled again.
  write_text(h.entry, "[Desktop Entry]\nExec=" + h.exe.string() + "\nHidden=true\n");
  XdgAutostart autostart = h.autostart();
  EXPECT_EQ(*autostart.is_enabled(), false);
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_EQ(read_text(h.entry), h.current_entry());
  EXPECT_EQ(*autostart.is_enabled(), true);
}

// Another program's entry, or one that cannot be read, is neither replaced nor removed.
TEST(XdgAutostart, LeavesEntriesThatAreNotItsOwnAsTheyAre) {
  struct Case {
    std::optional<std::string> text; // nullopt: a folder in the entry's place
    std::string reason;
  };
  Home h;
  const Case cases[] = {
      {"[Desktop Entry]\nExec={dir}/other --autostart\n", "{entry} starts {dir}/other, not {exe}"},
      {"[Desktop Entry]\nName=Corvelle\n", "invalid desktop entry {entry}: missing field `Exec`"},
      {std::nullopt, read_error(h.entry, EISDIR)},
  };
  for (const Case& c : cases) {
    if (c.text) {
      write_text(h.entry, fill(*c.text, h));
    } else {
      fs::create_directories(h.entry);
    }
    XdgAutostart autostart = h.autostart();
    // The braced list is evaluated from left to right before the loop body starts, so both
    // operations have already run on the same entry when the first status is checked.
    for (const auto& [operation, status] :
         {std::pair{"enable", autostart.enable()}, std::pair{"disable", autostart.disable()}}) {
      ASSERT_FALSE(status.ok()) << operation;
      EXPECT_EQ(status.error(), "left the autostart entry as it is: " + fill(c.reason, h))
          << operation;
    }
    if (c.text) {
      EXPECT_EQ(read_text(h.entry), fill(*c.text, h));
    } else {
      EXPECT_TRUE(fs::is_directory(h.entry));
    }
    fs::remove_all(h.entry);
  }
}

// An entry that starts another copy of the application, as a build run in place writes it: the
// installed copy takes it over; a copy run in place reads it as the application's registration
// and leaves it to its owner.
TEST(XdgAutostart, TheInstalledCopyTakesOverTheEntryOfAnotherCopy) {
  Home h;
  // Same file name as the home's executable but another folder; this is what separates another
  // copy from another program in the cases below.
  const std::string theirs =
      fill("[Desktop Entry]\nExec={dir}/build/bin/corvelle --autostart\n", h);
  write_text(h.entry, theirs);

  XdgAutostart in_place = h.autostart();
  // False although the entry starts another copy, because this object is not the installed one.
  EXPECT_FALSE(in_place.registration_belongs_to_another_copy());
  EXPECT_EQ(*in_place.registered_arguments(),
            (std::vector<std::string>{fill("{dir}/build/bin/corvelle", h), "--autostart"}));
  for (const auto& [operation, status] :
       {std::pair{"enable", in_place.enable()}, std::pair{"disable", in_place.disable()}}) {
    ASSERT_FALSE(status.ok()) << operation;
    EXPECT_EQ(status.error(),
              fill("left the autostart entry as it is: {entry} starts {dir}/build/bin/corvelle, "
                   "not {exe}",
                   h))
        << operation;
  }
  EXPECT_EQ(read_text(h.entry), theirs);

  XdgAutostart installed(h.folder, h.exe, "Corvelle", XdgAutostart::Copy::installed);
  EXPECT_TRUE(installed.registration_belongs_to_another_copy());
  ASSERT_TRUE(installed.enable().ok());
  EXPECT_EQ(read_text(h.entry), h.current_entry());
  EXPECT_FALSE(installed.registration_belongs_to_another_copy()) << "its own now";

  // Another program, or a bare name that depends on the search path, is nobody's copy.
  for (const char* other : {"[Desktop Entry]\nExec={dir}/build/bin/other --autostart\n",
                            "[Desktop Entry]\nExec=corvelle --autostart\n"}) {
    write_text(h.entry, fill(other, h));
    EXPECT_FALSE(installed.registration_belongs_to_another_copy()) << other;
    EXPECT_FALSE(installed.enable().ok()) << other;
    EXPECT_EQ(read_text(h.entry), fill(other, h));
  }
}

TEST(XdgAutostart, AnExecutableWithItsManifestBesideItIsTheInstalledCopy) {
  test::TempDir dir;
  const fs::path exe = dir / "lib" / "corvelle" / "corvelle";
  EXPECT_EQ(copy_of(exe), XdgAutostart::Copy::run_in_place);
  write_text(dir / "lib" / "corvelle" / "app.json", "{}");
  EXPECT_EQ(copy_of(exe), XdgAutostart::Copy::installed);
  // Without an executable path there is no folder to look in, and the answer is the kind that
  // takes nothing over.
  EXPECT_EQ(copy_of(core::err("no executable")), XdgAutostart::Copy::run_in_place);
}

TEST(XdgAutostart, ReportsWhyItCannotWork) {
  Home h;
  // A file where the autostart folder should be.
  write_text(h.folder, "");
  XdgAutostart blocked = h.autostart();
  // An entry cannot exist below a plain file, so this is false rather than an error; writing is
  // what fails.
  EXPECT_EQ(*blocked.is_enabled(), false);
  const auto written = blocked.enable();
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().starts_with("failed to write " + h.entry.string() + ": "))
      << written.error();

  XdgAutostart homeless(core::err("no home folder"), h.exe, "Corvelle");
  EXPECT_EQ(homeless.is_enabled().error(), "no home folder");
  EXPECT_EQ(homeless.enable().error(), "no home folder");
  EXPECT_EQ(homeless.disable().error(), "no home folder");
  EXPECT_EQ(homeless.registered_arguments().error(), "no home folder");

  fs::remove(h.folder);
  XdgAutostart lost(h.folder, core::err("no executable"), "Corvelle");
  EXPECT_EQ(lost.enable().error(), "no executable");
  EXPECT_FALSE(fs::exists(h.entry));
}

TEST(XdgAutostart, TheFolderIsAutostartInTheConfigurationHome) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::optional<std::string> folder;
  };
  // A relative XDG_CONFIG_HOME is ignored in favour of .config under HOME. With neither variable
  // set there is no folder, and the lookup's own error is passed on.
  const Case cases[] = {
      {{{"HOME", "/home/u"}}, "/home/u/.config/autostart"},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}}, "/cfg/autostart"},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative"}}, "/home/u/.config/autostart"},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The lookup function answers from the case's map, so the process environment plays no part;
    // nullopt means the variable is unset.
    auto folders = core::AppFolders::from_environment(
        [&](std::string_view name) -> std::optional<std::string> {
          auto found = c.env.find(std::string(name));
          return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
    auto folder = xdg_autostart_folder(folders);
    if (c.folder) {
      ASSERT_TRUE(folder.ok()) << folder.error();
      EXPECT_EQ(*folder, fs::path(*c.folder));
    } else {
      EXPECT_EQ(folder.error(), folders.error());
    }
  }
}

TEST(XdgAutostart, TheRunningExecutableIsCanonical) {
  auto executable = running_executable();
  ASSERT_TRUE(executable.ok()) << executable.error();
  // Ties the test to the name of the test binary, so renaming that target needs a change here.
  EXPECT_EQ(executable->filename(), "platform_tests");
  EXPECT_EQ(*executable, fs::canonical(*executable));
}

} // namespace
} // namespace zorlan::platform
