// The process-wide lock check that every test runs under: what it must catch, and what it must
// let pass.

#include "core/fifo_mutex.h"
#include "core/files.h"
#include "core/guarded.h"
#include "core/lock_check.h"
#include "support/gui_thread.h"
#include "support/lock_check_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace zorlan::core {
namespace {

using lock_check::Hazard;

struct Record {
  std::map<std::string, int> entries;
};

std::vector<Hazard> hazards(std::vector<lock_check::Violation> violations) {
  std::vector<Hazard> out;
  for (const auto& violation : violations) {
    out.push_back(violation.hazard);
  }
  return out;
}

TEST(LockCheck, AnyLockHeldAcrossAHopToTheMainThreadIsCaught) {
  test::GuiThread gui;
  Guarded<Record> record;
  FifoMutex folder;
  test::LockCheckCapture capture;

  gui.call([] {}); // nothing held: fine
  EXPECT_TRUE(capture.take().empty());
  {
    auto guard = record.lock();
    gui.call([] {});
  }
  auto held = capture.take();
  ASSERT_EQ(hazards(held), std::vector<Hazard>{Hazard::MainThreadHop});
  ASSERT_EQ(held[0].held.size(), 1U);
  EXPECT_NE(held[0].held[0].find("Record"), std::string::npos) << held[0].held[0];
  {
    const FifoMutex::Lock lock = folder.lock();
    gui.call([] {});
  }
  EXPECT_EQ(hazards(capture.take()), std::vector<Hazard>{Hazard::MainThreadHop});

  // A lock taken and released on the main thread itself is no hop's business.
  gui.call([&] { (void)record.lock(); });
  EXPECT_TRUE(capture.take().empty());
}

TEST(LockCheck, FileIoUnderALockTheMainThreadMayTakeIsCaught) {
  test::TempDir dir;
  Guarded<Record> settings;
  Guarded<NoData> commit;
  commit.keep_across_io();
  test::LockCheckCapture capture;
  {
    auto guard = settings.lock();
    ASSERT_TRUE(atomic_write(dir / "a.json", "{}").ok());
  }
  EXPECT_EQ(hazards(capture.take()), std::vector<Hazard>{Hazard::FileIo});
  {
    auto guard = settings.lock();
    (void)read_state_file(dir / "a.json", 100);
  }
  EXPECT_EQ(hazards(capture.take()), std::vector<Hazard>{Hazard::FileIo});

  // A lock kept across I/O by design may be, and so may a folder's FIFO lock...
  {
    auto serial = commit.lock();
    FifoMutex folder;
    const FifoMutex::Lock lock = folder.lock();
    ASSERT_TRUE(atomic_write(dir / "b.json", "{}").ok());
  }
  EXPECT_TRUE(capture.take().empty());

  // ...but then the main thread must never take it, nor do the I/O itself.
  test::GuiThread gui;
  gui.call([&] { (void)commit.lock(); });
  EXPECT_EQ(hazards(capture.take()), std::vector<Hazard>{Hazard::MainThreadWait});
  gui.call([&] { (void)atomic_write(dir / "c.json", "{}"); });
  EXPECT_EQ(hazards(capture.take()), std::vector<Hazard>{Hazard::MainThreadIo});
}

} // namespace
} // namespace zorlan::core
