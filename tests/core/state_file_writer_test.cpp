/*
 * Checks how queued contents of a state file reach the disk, by way of the lane, a waiter or a
 * flush. Queueing gives a QueuedWrite that can be waited on, and write_behind hands the work to
 * the lane; whichever side writes first takes the latest content and so answers the earlier
 * changes too. The fixture uses a lane that runs when the test tells it to, which makes the moment
 * of each write exact. The last test uses real threads instead, to check that the order of
 * queueing decides the final content.
 */
#include "core/state_file_writer.h"

#include "core/executor.h"
#include "support/temp_dir.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorlan::core {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

class StateFileWriterTest : public ::testing::Test {
protected:
  // Counts the writes that reach the disk (each one runs the hook first).
  StateFileWriter& counted_writer(const fs::path& path) {
    // Because the hook runs ahead of each write, writes_ also tells a skipped write from a
    // repeated one, which the file's content alone could not show.
    return files_.writer(path, [this] {
      ++writes_;
      return Status{};
    });
  }

  TempDir dir_;
  ManualExecutor lane_;
  // Declared after lane_, since it is built from it and must be destroyed before it.
  StateFiles files_{lane_};
  std::atomic<int> writes_{0};
};

TEST_F(StateFileWriterTest, ABurstIsWrittenOnceAsItsLatest) {
  const fs::path path = dir_ / "settings.json";
  StateFileWriter& writer = counted_writer(path);
  QueuedWrite last;
  for (int i = 1; i <= 5; ++i) {
    last = writer.queue("version " + std::to_string(i));
    // Called five times, yet a drain that is already pending serves the later changes as well.
    writer.write_behind();
  }
  EXPECT_FALSE(fs::exists(path)) << "queueing touches no disk";
  EXPECT_EQ(lane_.pending(), 1U) << "one drain for the whole burst";
  lane_.run_all();
  EXPECT_EQ(read_text(path), "version 5");
  EXPECT_EQ(writes_.load(), 1);
  EXPECT_TRUE(last.wait().ok());
}

TEST_F(StateFileWriterTest, AWaiterWritesItselfWhenTheLaneHasNotRun) {
  const fs::path path = dir_ / "cache.json";
  StateFileWriter& writer = counted_writer(path);
  const QueuedWrite first = writer.queue("first");
  writer.write_behind();
  const QueuedWrite second = writer.queue("second");
  // The lane has not run, so this wait does the write on the test's own thread. It writes the
  // latest content, "second", which settles both changes at once.
  ASSERT_TRUE(first.wait().ok()) << "an earlier change is carried by the later write";
  EXPECT_EQ(read_text(path), "second");
  EXPECT_TRUE(second.wait().ok());
  // The drain asked for after "first" is still queued here and has to cope with the work being
  // done already.
  lane_.run_all();
  EXPECT_EQ(writes_.load(), 1) << "the lane found nothing left to write";
}

TEST_F(StateFileWriterTest, AFailedWriteIsAnsweredToItsWaitersAndHandlersOnly) {
  // A regular file in the place of the parent folder makes the write fail whatever rights the user
  // running the test has, which a permission bit would not do for root.
  write_text(dir_ / "blocked", "a file where a folder should be");
  StateFileWriter& writer = files_.writer(dir_ / "blocked" / "state.json");
  std::vector<std::string> failures;
  const QueuedWrite failed = writer.queue("lost");
  // Tied to the sequence of this change, so the handler hears about the failure of the write that
  // carries it. The lane never runs before the checks below: the write made by wait() calls the
  // handler too.
  writer.write_behind(failed.sequence, [&](const std::string& error) { failures.push_back(error); });
  const Status answered = failed.wait();
  ASSERT_FALSE(answered.ok());
  EXPECT_NE(answered.error().find("os error"), std::string::npos) << answered.error();
  ASSERT_EQ(failures.size(), 1U);
  EXPECT_EQ(failures[0], answered.error());

  // The folder appears: the next write succeeds, and an old failure is not answered again.
  fs::remove(dir_ / "blocked");
  const QueuedWrite next = writer.queue("kept");
  writer.write_behind(next.sequence, [&](const std::string& error) { failures.push_back(error); });
  lane_.run_all();
  EXPECT_TRUE(next.wait().ok());
  EXPECT_EQ(read_text(dir_ / "blocked" / "state.json"), "kept");
  // Still the one failure from before: the second handler stays silent on success, and the first
  // is not called twice.
  EXPECT_EQ(failures.size(), 1U);
}

TEST_F(StateFileWriterTest, ABeforeWriteFailureLeavesTheFileAsItWas) {
  const fs::path path = dir_ / "cache.json";
  write_text(path, "old");
  // An error from the hook stops the write before the file is touched and reaches the waiter word
  // for word.
  StateFileWriter& writer =
      files_.writer(path, [] { return Status(err("could not set the old file aside")); });
  const Status answered = writer.queue("new").wait();
  ASSERT_FALSE(answered.ok());
  EXPECT_EQ(answered.error(), "could not set the old file aside");
  EXPECT_EQ(read_text(path), "old");
}

TEST_F(StateFileWriterTest, OnePathHasOneWriterAndFlushWritesEveryFile) {
  StateFileWriter& settings = files_.writer(dir_ / "settings.json");
  // The "." segment must not lead to a second writer, because two writers on one file would not
  // share an order of changes.
  EXPECT_EQ(&files_.writer(dir_ / "." / "settings.json"), &settings);
  (void)settings.queue("settings");
  (void)files_.writer(dir_ / "reminders-state.json").queue("reminders");
  (void)files_.writer(dir_ / "app-heartbeat.json").queue("heartbeat");
  // These changes were queued without write_behind, so the flush has to write them itself.
  ASSERT_TRUE(files_.flush_all().ok());
  EXPECT_EQ(read_text(dir_ / "settings.json"), "settings");
  EXPECT_EQ(read_text(dir_ / "reminders-state.json"), "reminders");
  EXPECT_EQ(read_text(dir_ / "app-heartbeat.json"), "heartbeat");
  EXPECT_EQ(lane_.pending(), 0U) << "nothing was handed to the lane";
}

// Threads that each queue and wait: every waiter is answered, and the file ends with the last
// content queued, never an older one written after it.
TEST(StateFileWriterThreads, ConcurrentChangesEndWithTheLastQueued) {
  TempDir dir;
  // Held by pointer so that the test can end the lane before the writer. Left to scope, the
  // writer, declared later, would be destroyed first while a drain might still use it.
  auto lane = std::make_unique<ThreadPool>(2, "state-files");
  StateFileWriter writer(dir / "state.json", *lane);
  std::atomic<int> next{0};
  std::mutex order;
  std::string last_queued;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        QueuedWrite queued;
        {
          // One lock covers both taking the number and queueing. Without it a thread could set
          // last_queued and then queue after another thread, and the final comparison would fail
          // for a correct writer. The 200 changes end with "change 199".
          std::lock_guard lock(order);
          last_queued = "change " + std::to_string(next++);
          queued = writer.queue(last_queued);
        }
        if (i % 2 == 0) {
          writer.write_behind();
        } else {
          EXPECT_TRUE(queued.wait().ok());
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  ASSERT_TRUE(writer.flush().ok());
  lane.reset(); // its last drain may still be queued: it finishes before the writer goes
  EXPECT_EQ(read_text(dir / "state.json"), last_queued);
}

} // namespace
} // namespace zorlan::core
