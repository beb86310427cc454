// The start-up sweep takes what killed writers left in the application's folders, and only that.

#include "app/startup/startup_sweep.h"
#include "core/digest.h"
#include "core/files.h"
#include "core/temporary_claims.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;

// Gives each test its own application folders through AppFixture. The sweep is handed these
// folders and nothing else, so a test sets up its whole case by putting files in them.
class StartupSweep : public testing::Test {
protected:
  // Creates missing parent folders first, so a test can name a path at any depth. The path comes
  // back for later checks. The default text is 8 bytes long, so a test that counts bytes passes
  // its own.
  fs::path plant(const fs::path& file, std::string_view text = "leftover") {
    fs::create_directories(file.parent_path());
    test::write_text(file, text);
    return file;
  }
  const core::AppFolders& folders() const { return f.folders(); }

  test::AppFixture f;
};

TEST_F(StartupSweep, TakesTheWritersLeftoversAndNothingElse) {
  const fs::path config = folders().config;
  const fs::path data = folders().data;
  const fs::path cache = folders().cache;
  // The progress file is named by the hash of the uid, so its leftover has to be known by the
  // shape of its name: the sweep is given folders, not accounts.
  const std::string progress = core::sha256_hex("uid-1") + ".json";
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // Two shapes of temporary appear here: the target's name, ".tmp-" and twelve lowercase letters
  // or digits, or a dot, the target's name, a dot and six letters or digits of either case. In
  // incoming-photos even a whole file goes if its name is a uuid.
  const fs::path leftovers[] = {
      config / "settings.json.tmp-abcdefghij12",
      config / "device-access.json.tmp-abcdefghij12",
      config / "user_pets" / "uid-1.json.tmp-abcdefghij12",
      config / "user_pets" / "uid-1.pet-folders.json.tmp-0123456789ab",
      data / "reminders-state.json.tmp-abcdefghij12",
      data / "app-heartbeat.json.tmp-zzzzzzzzzzzz",
      data / "assistant-tutorial" / (progress + ".tmp-abcdefghij12"),
      data / "pets" / "p1" / ".current-pet.mp4.AbC123",
      data / "pets" / "p1" / "source-photos" / ".source-photo-17-2.jpg.x1Y2z3",
      cache / "incoming-photos" / (uuid + ".jpg"),
      cache / "incoming-photos" / (uuid + ".png.tmp-abcdefghij12"),
  };
  // Each of these misses by one detail: the suffix's length or case, an unknown target, an
  // impossible id, the wrong folder, or no suffix at all. The damaged copy set aside as
  // ".corrupt-" also stays.
  const fs::path kept[] = {
      config / "settings.json",
      config / "settings.json.corrupt-1700000000000",
      config / "settings.json.tmp-short",
      config / "settings.json.tmp-ABCDEFGHIJ12", // not the writer's letters
      config / "other.json.tmp-abcdefghij12",
      config / "user_pets" / "uid.1.json.tmp-abcdefghij12", // no uid has a dot
      config / "user_pets" / "uid-1.json",
      data / "reminders-state.json",
      data / "notes.txt.tmp-abcdefghij12",
      data / "pets" / "p1" / "current-pet.mp4",
      data / "pets" / "p1" / ".current-pet.mp4.AbC12", // five letters: not mkostemp's
      data / "pets" / "p1" / ".hidden-note.AbC123",
      data / "pets" / "p1" / "source-photos" / "source-photo-17-2.jpg",
      data / "pets" / "p.1" / ".current-pet.mp4.AbC123", // no pet has that id
      cache / "incoming-photos" / "notes.jpg",
      cache / "other" / (uuid + ".jpg"),
  };
  for (const fs::path& file : leftovers) {
    plant(file, "12345");
  }
  for (const fs::path& file : kept) {
    plant(file);
  }

  const core::RemovalTally swept = sweep_state_leftovers(folders());
  for (const fs::path& file : leftovers) {
    EXPECT_FALSE(fs::exists(file)) << file;
  }
  for (const fs::path& file : kept) {
    EXPECT_TRUE(fs::exists(file)) << file;
  }
  // Near misses are checked one by one above; the count also shows that no leftover was tallied
  // twice.
  EXPECT_EQ(swept.removed, std::size(leftovers));
  // Each leftover was planted with the 5 bytes "12345", so the 11 files give 55.
  EXPECT_EQ(swept.bytes_freed, 5U * std::size(leftovers));
  EXPECT_EQ(swept.failed, 0U);
}

TEST_F(StartupSweep, LinksGoAsLinksAndLinkedFoldersAreNeverEntered) {
  // This folder lies outside the three application folders, and its files bear names that the
  // sweep would take inside them.
  const fs::path outside = f.dir_.path() / "outside";
  plant(outside / "settings.json.tmp-abcdefghij12", "another program's");
  plant(outside / ".current-pet.mp4.AbC123", "another program's");
  // A link under a leftover's name, and a pet folder that is a link to another program's.
  fs::create_directories(folders().config);
  // Removing a link must not reach its target, which belongs to someone else.
  fs::create_symlink(outside / "settings.json.tmp-abcdefghij12",
                     folders().config / "settings.json.tmp-abcdefghij12");
  fs::create_directories(folders().data / "pets");
  fs::create_directory_symlink(outside, folders().data / "pets" / "p1");

  const core::RemovalTally swept = sweep_state_leftovers(folders());
  // The settings link is the one removal. The file behind the "p1" link has a matching name but is
  // not counted, because the sweep does not go through that link.
  EXPECT_EQ(swept.removed, 1U);
  // The link's target has content, but none of it was freed, so its size must not be added.
  EXPECT_EQ(swept.bytes_freed, 0U);
  // symlink_status looks at the link itself, so the answer does not depend on the target, which
  // still exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folders().config / "settings.json.tmp-abcdefghij12")));
  EXPECT_TRUE(fs::exists(outside / "settings.json.tmp-abcdefghij12"));
  EXPECT_TRUE(fs::exists(outside / ".current-pet.mp4.AbC123"));
}

// The sweep runs while this run's writers already work: what they are writing stays.
TEST_F(StartupSweep, AClaimedTargetKeepsItsTemporaries) {
  // The claim is made on the final file, not on the temporary, whose random suffix differs from
  // write to write.
  const fs::path settings = folders().config / "settings.json";
  const fs::path temporary = plant(settings.string() + ".tmp-abcdefghij12");
  const fs::path incoming =
      folders().cache / "incoming-photos" / "0f8fad5b-d9cb-469f-a165-70867728950e.jpg";
  plant(incoming);
  {
    // Both claims last until the end of this block. For an incoming photo the claimed path is the
    // very file that the sweep would take.
    const core::TemporaryClaim writing(settings);
    const core::TemporaryClaim importing(incoming);
    EXPECT_EQ(sweep_state_leftovers(folders()).removed, 0U);
    EXPECT_TRUE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(incoming));
  }
  // With the claims gone the same two files are ordinary leftovers, so a claim delays their
  // removal and leaves no lasting mark.
  EXPECT_EQ(sweep_state_leftovers(folders()).removed, 2U);
}

TEST_F(StartupSweep, RunsOnceOnTheBlockingPoolWithTheInstallationsLast) {
  f.manage({});
  plant(folders().data / "reminders-state.json.tmp-abcdefghij12", "123");
  std::vector<std::string> order;
  // Holding the pool keeps the sweep queued, so the test can see that start_startup_sweep returns
  // before any of it has run.
  f.blocking_.hold();
  test::LogCapture log;
  start_startup_sweep(f.app(), [&] {
    // The callback notes whether the state leftover is still there when its turn comes, which
    // turns the order of the two sweeps into a value to compare.
    order.push_back(fs::exists(folders().data / "reminders-state.json.tmp-abcdefghij12")
                        ? "installation before state"
                        : "installation");
    // The tally of the installation sweep is made up: 2 files and 40 bytes, none failed.
    return core::RemovalTally{2, 40, 0};
  });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(f.blocking_.release(), 1U);
  EXPECT_EQ(order, std::vector<std::string>{"installation"});
  // The log adds both tallies: 1 state file and 2 from the callback make 3, and 3 bytes and 40
  // make 43.
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "[startup] start-up sweep removed 3 leftover files, 43 bytes freed"});
}

} // namespace
} // namespace zorlan::app
