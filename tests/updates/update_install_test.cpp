/*
 * Installs archives built in memory over an application folder in a temporary directory, then
 * looks at which version stands at the installed path and what is left beside it. Installed sets
 * up the old 3.1.1 folder, records progress events and passes payloads to the installer. Failures
 * are provoked through bad archives, through a replaced `swap_entries` in the target, and by
 * killing a child process in the middle of its work. The last tests cover the sweep that clears
 * what a killed installation leaves behind.
 */
#include "support/temp_dir.h"
#include "updates/test_archives.h"
#include "updates/update_bundle.h"
#include "updates/update_extract.h"
#include "updates/update_install_linux.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorlan::updates {
namespace {
namespace fs = std::filesystem;
using test::ArchiveEntry;
using test::read_text;
using test::write_text;
using Kind = ArchiveEntry::Kind;

constexpr std::string_view kIdentifier = "com.corvelle.tovrin";

// An installed application folder "{root}/lib/corvelle" at 3.1.1.
struct Installed {
  test::TempDir root;
  // Members initialise in the order declared: `folder` needs `root`, and `target` needs `folder`.
  fs::path folder = root / "lib/corvelle";
  InstallTarget target{folder / "corvelle"};
  std::vector<UpdateProgressEvent> events;
  // Captures `this`, so an Installed must stay where it was built; a copy would still report into
  // the first one's events.
  UpdateProgress progress = [this](const UpdateProgressEvent& e) { events.push_back(e); };

  Installed() {
    fs::create_directories(folder);
    write_text(folder / "app.json",
               write_bundle_manifest({std::string(kIdentifier), "3.1.1", "corvelle"}));
    write_text(folder / "corvelle", "old executable");
    fs::permissions(folder / "corvelle", fs::perms(0755));
  }

  // Dereferences the manifest unchecked, so call it only while the installed app.json is readable.
  std::string version() const { return read_bundle_manifest(folder)->version; }

  // Lists the update folders next to the installed one, those kept after a failed rollback
  // included, since their names begin with the same prefix.
  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder.parent_path())) {
      if (entry.path().filename().string().starts_with(kUpdateFolderPrefix)) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  core::Status install(const std::string& payload, std::string_view version = "3.1.2") {
    // Qualified because the member of the same name hides the namespace's function.
    return updates::install(target, payload, kIdentifier, version, progress);
  }
};

// Takes the list by value, so a shared base such as `good` stays unchanged from one row to the
// next.
std::vector<ArchiveEntry> with(std::vector<ArchiveEntry> entries, ArchiveEntry extra) {
  entries.push_back(std::move(extra));
  return entries;
}

TEST(UpdateInstall, ReplacesTheFolderAndLeavesNothingBehind) {
  Installed app;
  // Another top-level name is allowed: the new folder takes the installed one's path.
  auto entries = with(test::app_folder_entries("corvelle-3.1.2", "3.1.2"),
                      {"corvelle-3.1.2/resources/current", Kind::Symlink, 0777, "data.txt"});
  // Mode 04755 must arrive as 0755: the execute bits stay and the setuid bit goes.
  entries.push_back({"corvelle-3.1.2/tool", Kind::File, 04755, "setuid dropped"});
  // Links through links that stay inside, and one to a name the bundle lacks, are fine.
  entries.push_back({"corvelle-3.1.2/res", Kind::Symlink, 0777, "resources"});
  // `res` leads to resources, ".." returns to the top folder, `res` enters resources again and
  // `current` ends at data.txt, so the path never rises above the bundle.
  entries.push_back({"corvelle-3.1.2/data", Kind::Symlink, 0777, "res/../res/current"});
  // Read from resources, the target goes up to the top folder, into a missing name, back out and
  // on to `x`. It dangles but stays inside, which is enough.
  entries.push_back({"corvelle-3.1.2/resources/later", Kind::Symlink, 0777, "../missing/../x"});
  ASSERT_TRUE(app.install(test::make_tar_gz(entries)));
  EXPECT_EQ(app.version(), "3.1.2");
  EXPECT_EQ(read_text(app.folder / "corvelle"), "#!/bin/sh\necho 3.1.2\n");
  EXPECT_EQ(read_text(app.folder / "resources/current"), "data of 3.1.2");
  EXPECT_EQ(read_text(app.folder / "data"), "data of 3.1.2");
  EXPECT_EQ(fs::status(app.folder / "tool").permissions(), fs::perms(0755));
  EXPECT_TRUE(app.leftovers().empty());
  using Phase = UpdateProgressEvent::Phase;
  // Exactly two events in this order: a direct installation neither downloads nor verifies, so it
  // reports neither phase.
  EXPECT_EQ(app.events, (std::vector{UpdateProgressEvent::of(Phase::Extracting),
                                     UpdateProgressEvent::of(Phase::Replacing)}));
}

TEST(UpdateInstall, RefusesBadArchivesAndKeepsTheInstalledFolder) {
  // Some rows below pick entries from this list by index, so a change in the order
  // test::app_folder_entries returns would change what they test.
  const auto good = test::app_folder_entries("corvelle", "3.1.2");
  struct Case {
    std::string name;
    std::vector<ArchiveEntry> entries;
    std::string_view expected;
  };
  // Bad paths, links and entry kinds give kInvalidUpdateBundlePath; a tree that unpacks but is not
  // the expected application gives kInvalidUpdateBundle. In the chain, `a` is the top folder
  // itself, so `b` (a/..) is already its parent and `c` (b/..) lies one higher, although a/.. and
  // b/.. look harmless as text. Likewise resources/up is the top folder, so resources/up/.. is
  // outside it. The reversed chain shows that the order of entries must not matter.
  std::vector<Case> cases{
      {"entries starting with ./",
       {{"./corvelle/app.json", Kind::File, 0644, "{}"}},
       kInvalidUpdateBundlePath},
      {"two top-level folders", with(good, {"other/file", Kind::File, 0644, "x"}),
       kInvalidUpdateBundlePath},
      {"a loose top-level file", with(good, {"README", Kind::File, 0644, "x"}),
       kInvalidUpdateBundlePath},
      {"a parent reference", with(good, {"corvelle/../escape", Kind::File, 0644, "x"}),
       kInvalidUpdateBundlePath},
      {"an absolute path",
       {{"/tmp/corvelle-escape", Kind::File, 0644, "x"}},
       kInvalidUpdateBundlePath},
      {"a link leaving the folder",
       with(good, {"corvelle/resources/out", Kind::Symlink, 0777, "../../etc"}),
       kInvalidUpdateBundlePath},
      {"an absolute link", with(good, {"corvelle/abs", Kind::Symlink, 0777, "/etc/passwd"}),
       kInvalidUpdateBundlePath},
      // Each target alone stays inside; read through the links before it, it climbs out.
      {"a chain of links that climbs out",
       with(with(with(good, {"corvelle/a", Kind::Symlink, 0777, "."}),
                 {"corvelle/b", Kind::Symlink, 0777, "a/.."}),
            {"corvelle/c", Kind::Symlink, 0777, "b/.."}),
       kInvalidUpdateBundlePath},
      {"the same chain written last link first",
       with(with(with(good, {"corvelle/c", Kind::Symlink, 0777, "b/.."}),
                 {"corvelle/b", Kind::Symlink, 0777, "a/.."}),
            {"corvelle/a", Kind::Symlink, 0777, "."}),
       kInvalidUpdateBundlePath},
      {"a link to a sibling link that points up from deeper down",
       with(with(good, {"corvelle/resources/up", Kind::Symlink, 0777, ".."}),
            {"corvelle/out", Kind::Symlink, 0777, "resources/up/.."}),
       kInvalidUpdateBundlePath},
      {"links that go round in a loop",
       with(with(good, {"corvelle/x", Kind::Symlink, 0777, "y"}),
            {"corvelle/y", Kind::Symlink, 0777, "x"}),
       kInvalidUpdateBundlePath},
      {"a hard link", with(good, {"corvelle/hard", Kind::HardLink, 0644, "corvelle/app.json"}),
       kInvalidUpdateBundlePath},
      {"a FIFO", with(good, {"corvelle/pipe", Kind::Fifo, 0644, ""}), kInvalidUpdateBundlePath},
      {"an empty archive", {}, kEmptyUpdateArchive},
      {"another version", test::app_folder_entries("corvelle", "3.1.3"), kInvalidUpdateBundle},
      {"another identifier", test::app_folder_entries("corvelle", "3.1.2", "com.other.app"),
       kInvalidUpdateBundle},
      {"a two-component executable",
       {{"corvelle/app.json", Kind::File, 0644,
         R"({"identifier":"com.corvelle.tovrin","version":"3.1.2","executable":"bin/corvelle"})"},
        {"corvelle/bin/corvelle", Kind::File, 0755, "x"}},
       kInvalidUpdateBundle},
      {"an executable without execute bits",
       {good[1], {"corvelle/corvelle", Kind::File, 0644, "x"}},
       kInvalidUpdateBundle},
      {"an executable that is a folder",
       {good[1], {"corvelle/corvelle/", Kind::Folder, 0755, ""}},
       kInvalidUpdateBundle},
      {"no app.json", {good[2]}, kInvalidUpdateBundle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh installation for each row, so that damage done by one cannot be blamed on the next.
    Installed app;
    const auto result = app.install(test::make_tar_gz(c.entries));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_EQ(app.version(), "3.1.1");
    EXPECT_EQ(read_text(app.folder / "corvelle"), "old executable");
    EXPECT_TRUE(app.leftovers().empty());
    // Looks in the real /tmp, because that is where the absolute entry would land if its path were
    // used as written.
    EXPECT_FALSE(fs::exists("/tmp/corvelle-escape"));
  }
}

// Here the payload is good and the installed side is wrong. No event may be sent, which shows that
// the installed folder is judged before extraction is announced.
TEST(UpdateInstall, RefusesToReplaceWhatIsNotAnInstalledFolder) {
  const std::string payload = test::make_tar_gz(test::app_folder_entries("corvelle", "3.1.2"));
  {
    SCOPED_TRACE("a build run in place has no app.json");
    Installed app;
    fs::remove(app.folder / "app.json");
    EXPECT_EQ(app.install(payload).error(), kRequiresInstalledBundle);
    EXPECT_TRUE(app.events.empty());
  }
  {
    SCOPED_TRACE("another application's folder");
    Installed app;
    write_text(app.folder / "app.json",
               R"({"identifier":"com.other.app","version":"3.1.1","executable":"corvelle"})");
    EXPECT_EQ(app.install(payload).error(), kInvalidUpdateBundle);
    EXPECT_TRUE(app.leftovers().empty());
    EXPECT_TRUE(app.events.empty());
  }
}

TEST(UpdateInstall, ExchangeFailuresKeepOneWholeFolderInstalled) {
  const std::string payload = test::make_tar_gz(test::app_folder_entries("corvelle", "3.1.2"));
  {
    SCOPED_TRACE("the first swap fails");
    Installed app;
    // Stands in for the exchange of the two folders. Its error text must reach the caller
    // unchanged, and the unpacked new folder must be cleared away.
    app.target.swap_entries = [](const fs::path&, const fs::path&) -> core::Status {
      return core::err("Invalid cross-device link (os error 18)");
    };
    EXPECT_EQ(app.install(payload).error(), "Invalid cross-device link (os error 18)");
    EXPECT_EQ(app.version(), "3.1.1");
    EXPECT_TRUE(app.leftovers().empty());
  }
  // The new folder turns invalid once in place (its manifest damaged after the swap).
  const auto swap_then_damage = [](const fs::path& a, const fs::path& b) {
    // Swap first, damage second: `a` is the installed path, so the write hits the new folder while
    // the old one already sits whole at `b`.
    auto swapped = swap(a, b);
    write_text(a / "app.json", "damaged");
    return swapped;
  };
  {
    SCOPED_TRACE("invalid in place, rolled back");
    Installed app;
    int calls = 0;
    app.target.swap_entries = [&](const fs::path& a, const fs::path& b) {
      // The first call puts the new folder in place and damages it; the second is the rollback, a
      // plain swap that brings the old folder back.
      return ++calls == 1 ? swap_then_damage(a, b) : swap(a, b);
    };
    EXPECT_EQ(app.install(payload).error(), kInvalidUpdateBundle);
    EXPECT_EQ(app.version(), "3.1.1");
    EXPECT_TRUE(app.leftovers().empty());
  }
  {
    SCOPED_TRACE("invalid in place, the rollback fails");
    Installed app;
    int calls = 0;
    app.target.swap_entries = [&](const fs::path& a, const fs::path& b) -> core::Status {
      if (++calls == 1) {
        return swap_then_damage(a, b);
      }
      return core::err("Operation not permitted (os error 1)");
    };
    // The caller gets kRollbackFailed instead of the second swap's own text. The damaged new
    // folder is still at the installed path, so the only whole copy is the one kept beside it.
    EXPECT_EQ(app.install(payload).error(), kRollbackFailed);
    const auto kept = app.leftovers();
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_TRUE(kept[0].filename().string().starts_with(kKeptFolderPrefix)) << kept[0];
    // The old application sits one level down, in a folder named as the installed one was.
    EXPECT_EQ(read_bundle_manifest(kept[0] / "corvelle")->version, "3.1.1");
    // The kept folder shares the update prefix, so the sweep has to tell it from the remains of a
    // killed installation.
    EXPECT_EQ(sweep_update_leftovers(app.folder).removed, 0U)
        << "the old folder the message promises stays for the user";
    EXPECT_TRUE(fs::exists(kept[0]));
  }
}

TEST(UpdateInstall, SwapReportsTheSystemsText) {
  test::TempDir dir;
  fs::create_directories(dir / "a");
  // An exchange needs both names to exist. The failed call must leave `a` as it was, since the
  // next swap uses it as the folder.
  EXPECT_FALSE(swap(dir / "a", dir / "missing"));
  write_text(dir / "b", "b");
  // The two entries trade places whatever their kinds: the file ends up at `a` and the folder at
  // `b`.
  ASSERT_TRUE(swap(dir / "a", dir / "b"));
  EXPECT_TRUE(fs::is_regular_file(dir / "a"));
  EXPECT_TRUE(fs::is_directory(dir / "b"));
}

// A child installs two versions in turn and is killed at random moments: whatever the moment,
// the installed path holds one whole valid folder, old or new.
TEST(UpdateInstall, AKilledInstallationNeverLeavesAHalfFolder) {
  Installed app;
  // Two versions take turns, so after the first success each installation still replaces one
  // version with a different one, and a mixture of the two would show.
  const std::array<std::string, 2> versions{"3.1.2", "3.1.3"};
  const std::array<std::string, 2> payloads{
      test::make_tar_gz(test::app_folder_entries("corvelle", versions[0])),
      test::make_tar_gz(test::app_folder_entries("corvelle", versions[1]))};
  // The fixed seed repeats the same delays on every run; where in the installation a kill lands
  // still depends on scheduling.
  std::mt19937 random(64);
  for (int round = 0; round < 200; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Loops without end, so the child never returns into the test framework; only the SIGKILL
      // stops it.
      for (unsigned i = 0;; ++i) {
        (void)install(app.target, payloads[i % 2], kIdentifier, versions[i % 2],
                      [](const UpdateProgressEvent&) {});
      }
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 15'000)(random));
    ::kill(child, SIGKILL);
    // Waiting until the child is gone comes before the checks, so nothing changes the folder while
    // it is being read.
    int status = 0;
    ::waitpid(child, &status, 0);
    SCOPED_TRACE(round);
    // No version is asked for, because the kill may have come before or after the swap.
    ASSERT_TRUE(bundle(app.folder, kIdentifier, std::nullopt));
    const std::string version = app.version();
    const std::string executable = read_text(app.folder / "corvelle");
    // The executable must match the version in the manifest beside it, which a half replaced
    // folder would fail. 3.1.1 stays possible until a first installation has got through.
    ASSERT_EQ(executable,
              version == "3.1.1" ? "old executable" : "#!/bin/sh\necho " + version + "\n");
    // The 3.1.1 folder was built without resources, so only the new versions have this file to
    // compare.
    if (version != "3.1.1") {
      ASSERT_EQ(read_text(app.folder / "resources/data.txt"), "data of " + version);
    }
    // The next start sweeps what the kill left: nothing of the installation stays beside it.
    (void)sweep_update_leftovers(app.folder);
    ASSERT_EQ(app.leftovers(), std::vector<fs::path>{});
  }
}

// The sweep goes by name and place: the update prefix followed by the six characters mkdtemp fills
// in, directly beside the installed folder. "AbC12" is one short, the "kept-" name is reserved for
// failed rollbacks, and the folder inside other-program lies a level too deep.
TEST(UpdateLeftovers, OnlyKilledInstallationsFoldersBesideAnInstalledApplicationGo) {
  Installed app;
  const fs::path beside = app.folder.parent_path();
  test::write_text(beside / ".corvel-update-AbC123" / "corvelle" / "app.json", "half");
  test::write_text(beside / ".corvel-update-AbC12" / "x", "not mkdtemp's");
  test::write_text(beside / ".corvel-update-kept-AbC123" / "x", "kept by a failed rollback");
  test::write_text(beside / "other-program" / ".corvel-update-AbC123", "not ours");
  test::write_text(app.root / "elsewhere" / "x", "outside");
  fs::create_directory_symlink(app.root / "elsewhere", beside / ".corvel-update-Link12");

  const core::RemovalTally swept = sweep_update_leftovers(app.folder);
  EXPECT_FALSE(fs::exists(beside / ".corvel-update-AbC123"));
  // symlink_status looks at the link itself; fs::exists on the bare path would follow it, and
  // could not tell a removed link from a dangling one.
  EXPECT_FALSE(fs::exists(fs::symlink_status(beside / ".corvel-update-Link12")));
  EXPECT_TRUE(fs::exists(app.root / "elsewhere" / "x")) << "a link is removed, never followed";
  for (const char* stays :
       {".corvel-update-AbC12", ".corvel-update-kept-AbC123", "other-program"}) {
    EXPECT_TRUE(fs::exists(beside / stays)) << stays;
  }
  // Entries passed over are not failures; only a removal that was tried and did not succeed should
  // count.
  EXPECT_EQ(swept.failed, 0U);
  EXPECT_EQ(app.version(), "3.1.1");

  // A folder that is no installed application (a build folder) has no place beside it to sweep.
  test::write_text(beside / ".corvel-update-XyZ789" / "x", "left");
  // Without app.json the folder no longer counts as an installed application, so even a neighbour
  // with a fully matching name stays.
  fs::remove(app.folder / "app.json");
  EXPECT_EQ(sweep_update_leftovers(app.folder).removed, 0U);
  EXPECT_TRUE(fs::exists(beside / ".corvel-update-XyZ789"));
}

} // namespace
} // namespace zorlan::updates
