// Every writer of the application's state killed at random moments, 200 times each: after the
// next start's sweep no temporary is left anywhere, and every file is whole.

#include "app/pet_media_paths.h"
#include "app/pet_photo_data_import.h"
#include "app/pet_video_selection.h"
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "app/startup/startup_sweep.h"
#include "core/base64.h"
#include "core/state_file_writer.h"
#include "diagnostics/app_heartbeat.h"
#include "diagnostics/heartbeat_file.h"
#include "pet_assets/leftover_sweep.h"
#include "pets/pet_folder_record.h"
#include "pets/user_pet_cache_file.h"
#include "reminders/reminder_json_read.h"
#include "reminders/reminder_json_write.h"
#include "reminders/reminder_routines.h"
#include "support/app_fixture.h"
#include "support/killed_writer.h"
#include "support/listed_pet.h"
#include "support/media_sample.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Five writers take this many kills each, 1000 in all, and every kill is followed by a sweep and a
// full check.
constexpr int kKillsPerWriter = 200;
// Each kill comes after a random delay from 0 up to this limit, so that some hit the first write
// and others a later one.
constexpr auto kLongestDelay = std::chrono::microseconds(20000);
// A loaded machine syncs slowly: while too few kills come after a completed write, the delays
// grow, up to this.
constexpr auto kLongestSlowDelay = std::chrono::microseconds(320000);
// Counted from the making of the fixture, so all five writers share it.
constexpr auto kTimeLimit = std::chrono::seconds(180);

// Photo and video differ in fill letter and length, so a cut or mixed file equals neither.
const std::string kPhoto = test::media_sample("jpg", std::string(30000, 'p'));
const std::string kVideo = test::media_sample("mp4", std::string(60000, 'v'));

// Names a writer leaves only while it works.
bool is_temporary(const fs::path& path) {
  // Names are judged by a looser rule than the sweep's: anything with ".tmp-" counts, whatever
  // follows it. A temporary that the sweep fails to recognise is therefore still found here.
  const std::string name = path.filename().string();
  // A file in the incoming folder carries no mark in its name; being there is enough.
  return name.find(".tmp-") != std::string::npos || copy_temporary_target(name).has_value() ||
         path.parent_path().filename() == kIncomingPhotosFolder;
}

std::vector<std::string> temporaries_under(const core::AppFolders& folders) {
  std::vector<std::string> found;
  for (const fs::path& root : {folders.config, folders.data, folders.cache}) {
    // A folder that does not exist yet sets the error code and is passed over, so a writer killed
    // before its first write is no failure.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      if (is_temporary(it->path())) {
        found.push_back(it->path().string());
      }
    }
  }
  return found;
}

// For files that no setup step wrote: a kill may come before the first write is complete, and then
// a missing file is a correct outcome.
std::string file_or_empty(const fs::path& path) {
  return fs::exists(path) ? test::read_text(path) : std::string();
}

// Keeps one set of folders through all the kills, so each writer starts from what the killed one
// before it left, as an application started again would.
class StateWritersCrash : public testing::Test {
protected:
  // Puts pet p1 of account uid-1 both on disk and in the running state, since the imports need a
  // known pet. The in-memory copy is the one that the write returned, so the two agree at the
  // start.
  void SetUp() override {
    state_ = &f.manage({});
    pets::UserPetCache cache{{test::listed_pet("p1", "ready")}, {}, "p1"};
    auto written = pets::persist_user_pet_cache_to_disk(f.app().folders(), "uid-1", cache);
    ASSERT_TRUE(written.ok()) << written.error();
    **state_->user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", *written};
    // The source of the video imports lies outside the application's folders, where neither the
    // sweep nor the search for temporaries looks.
    test::write_text(picked_video(), kVideo);
  }

  fs::path picked_video() const { return f.dir_.path() / "picked" / "walk.mp4"; }
  fs::path pet() const { return f.folders().data / "pets" / "p1"; }

  // Kills `write`'s children; after each, runs the sweep of the next start and checks that
  // nothing temporary is left and `whole` holds.
  void kill_repeatedly(const char* writer, const std::function<void(int)>& write,
                       const std::function<void()>& whole) {
    SCOPED_TRACE(writer);
    // The seed is random for each run and appears in the trace of a failure, so the same delays
    // can be drawn again.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int total = 0;
    core::RemovalTally swept;
    long longest_us = kLongestDelay.count();
    for (int kill = 1; kill <= kKillsPerWriter; ++kill) {
      SCOPED_TRACE("kill " + std::to_string(kill));
      // An ASSERT leaves this helper, not the test that called it; the next writer would still be
      // started and stop at the same check.
      ASSERT_LT(Clock::now() - started_, kTimeLimit);
      // Every 20 kills the yield is looked at: fewer than one completed write for four kills
      // doubles the longest delay. At kill 40, for example, 9 completed writes are too few and 10
      // are enough. From 20000 the limit is reached after four doublings.
      if (kill % 20 == 0 && total < kill / 4 && longest_us < kLongestSlowDelay.count()) {
        longest_us *= 2;
      }
      // The writes happen in a process that gets killed, so nothing they change in memory comes
      // back here; only the files and the number of completed writes do.
      const int completed = test::write_until_killed(
          [&](int n) {
            write(n);
            return true;
          },
          std::chrono::microseconds(std::uniform_int_distribution<long>(0, longest_us)(random)));
      ASSERT_GE(completed, 0);
      total += completed;
      // The next start's sweep, as start_startup_sweep runs it.
      swept += sweep_state_leftovers(f.folders());
      // The two sweeps cover different leftovers, and their tallies are added up for the check
      // after the loop.
      swept += pet_assets::sweep_asset_leftovers(f.folders().data);
      ASSERT_EQ(temporaries_under(f.folders()), std::vector<std::string>{});
      // An ASSERT inside `whole` returns from that function alone. This wrapper carries the
      // failure on and ends the loop.
      ASSERT_NO_FATAL_FAILURE(whole());
    }
    // Without a completed write the checks of whole files would have passed on empty folders.
    EXPECT_GT(total, 0) << "the kills must land among writes";
    // Likewise, if no kill ever left a temporary, the empty lists above would prove nothing about
    // the sweep.
    EXPECT_GT(swept.removed, 0U) << "and some inside a write, leaving a temporary";
    std::cout << "[crash] " << writer << ": " << kKillsPerWriter << " kills, " << swept.removed
              << " leftovers swept, " << total << " completed writes\n";
  }

  test::AppFixture f;
  AppState* state_ = nullptr;
  const Clock::time_point started_ = Clock::now();
};

TEST_F(StateWritersCrash, NoTemporaryIsLeftAndNoFileTornAfterTheNextStart) {
  // Settings of different sizes, so a mix of two reads as neither.
  kill_repeatedly(
      "settings",
      [&](int n) {
        // From 0 to 3 pets with names of 100, 200 and 300 letters, so successive files differ in
        // length and a short text over a longer one would leave a tail.
        Settings settings;
        settings.pets.resize(static_cast<std::size_t>(n % 4));
        for (std::size_t i = 0; i < settings.pets.size(); ++i) {
          settings.pets[i].id = "local-" + std::to_string(i);
          settings.pets[i].name = std::string(100 * (i + 1), 'n');
        }
        (void)persist_settings(f.app(), settings);
      },
      [&] {
        // A missing file passes, as no settings were written before the first kill. A file that
        // cannot be read as settings does not.
        const SettingsFileRead read = read_settings_file(f.app());
        ASSERT_NE(read.outcome, SettingsFileOutcome::Damaged) << read.damage;
      });

  kill_repeatedly(
      "pet cache",
      [&](int n) {
        pets::UserPetCache cache;
        // Gives 1 to 3 pets: n = 0 makes p1 alone, n = 2 makes p1 to p3.
        for (int i = 0; i <= n % 3; ++i) {
          cache.user_pets.push_back(test::listed_pet("p" + std::to_string(i + 1), "ready"));
        }
        (void)pets::persist_user_pet_cache_to_disk(f.app().folders(), "uid-1", cache);
      },
      [&] {
        const fs::path folder = f.folders().config / "user_pets";
        // Read without allowing for a missing file, because SetUp already wrote one and a replaced
        // file must never be absent in between.
        ASSERT_TRUE(pets::read_user_pet_cache_text(test::read_text(folder / "uid-1.json")).ok());
        // The same call also keeps a folder record beside the cache. Each of the two files must be
        // whole, whichever of them the kill came at.
        ASSERT_TRUE(pets::read_pet_folder_record(f.app().folders(), "uid-1").ok());
      });

  const fs::path reminders_file = *reminders::state_path(f.app().folders());
  kill_repeatedly(
      "reminders",
      [&](int n) {
        reminders::ReminderStateFile file;
        for (int i = 0; i <= n % 3; ++i) {
          file.accounts["uid-" + std::to_string(i)] = {};
        }
        (void)f.app()
            .state_files()
            .writer(reminders_file)
            .queue(reminders::state_file_text(file))
            .wait();
      },
      [&] {
        const std::string text = file_or_empty(reminders_file);
        ASSERT_TRUE(text.empty() || reminders::read_state_file_text(text).ok()) << text;
      });

  const fs::path heartbeat_file = f.folders().data / diagnostics::kAppHeartbeatFileName;
  kill_repeatedly(
      "heartbeat",
      [&](int n) {
        diagnostics::AppHeartbeatRecorder recorder;
        // Ids of 1, 41 and 81 letters change the length of the file from one write to the next.
        recorder.user_id = std::string(static_cast<std::size_t>(1 + 40 * (n % 3)), 'u');
        (void)diagnostics::persist_app_heartbeat(f.app(), recorder);
      },
      [&] {
        const std::string text = file_or_empty(heartbeat_file);
        ASSERT_TRUE(text.empty() || diagnostics::read_app_heartbeat_file_text(text).ok()) << text;
      });

  // A photo the page holds as bytes (through the incoming folder) and a picked video, in turn.
  const std::string photo_data = core::encode_base64(kPhoto);
  kill_repeatedly(
      "imports",
      [&](int n) {
        // Even writes import the photo and odd ones the video, so a child killed before its second
        // write has tried the photo alone.
        if (n % 2 == 0) {
          (void)import_pet_photo_data(f.app(), *state_, "p1", "photo.jpg", photo_data);
        } else {
          (void)import_pet_video_path(f.app(), *state_, {}, picked_video().string());
        }
      },
      [&] {
        // If the pet's folder does not exist yet, the error code ends the loop before it starts.
        // The two checks after the last kill make sure that it was not empty all along.
        std::error_code ec;
        for (fs::recursive_directory_iterator it(pet(), ec), end; !ec && it != end;
             it.increment(ec)) {
          if (it->is_regular_file()) {
            const std::string name = it->path().filename().string();
            // Whole contents are compared, so a file cut at any byte fails. Anything not named
            // .mp4 is taken for the photo; a writer that puts another kind of file in this folder
            // would need its own case.
            ASSERT_EQ(test::read_text(it->path()), name.ends_with(".mp4") ? kVideo : kPhoto)
                << it->path();
          }
        }
        ASSERT_TRUE(pets::read_user_pet_cache_text(
                        test::read_text(f.folders().config / "user_pets" / "uid-1.json"))
                        .ok());
      });
  EXPECT_TRUE(fs::exists(pet() / "current-pet.mp4")) << "the video imports must have run";
  EXPECT_FALSE(fs::is_empty(pet() / "source-photos")) << "so must the photo imports";
}

} // namespace
} // namespace zorlan::app
