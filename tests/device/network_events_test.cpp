#include "device/network_events.h"
#include "platform/network_watch.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <sys/wait.h>

namespace zorlan::device::network_events {
namespace {

TEST(NetworkEvents, RegistersOnceAndEmitsOneNullEventPerBatch) {
  int registrations = 0;
  std::function<void()> trigger;
  NetworkEvents events([&](std::function<void()> callback) {
    ++registrations;
    trigger = std::move(callback);
    return true;
  });
  test::RecordingEmitter emitter;
  trigger = nullptr;
  events.register_emitter(emitter);
  events.register_emitter(emitter);
  EXPECT_EQ(registrations, 1);
  ASSERT_TRUE(trigger);
  trigger();
  trigger();
  const auto sent = emitter.events();
  ASSERT_EQ(sent.size(), 2U);
  for (const auto& e : sent) {
    EXPECT_EQ(e.label, "");
    EXPECT_EQ(e.event, "desktop-network-changed");
    EXPECT_EQ(e.payload, "null");
  }
  events.release();
  trigger();
  EXPECT_EQ(emitter.events().size(), 2U);
}

TEST(NetworkEvents, AWatcherThatCannotStartIsLoggedAndStartUpGoesOn) {
  test::LogCapture log;
  NetworkEvents events([](std::function<void()>) { return false; });
  test::RecordingEmitter emitter;
  events.register_emitter(emitter);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[network] native change listener registration failed"});
}

// Counts callbacks and lets the test wait for the next one, with a real-time bound: the
// watcher's thread is a real one.
struct Batches {
  std::mutex mutex;
  std::condition_variable cv;
  int count = 0;
  void add() {
    std::lock_guard lock(mutex);
    ++count;
    cv.notify_all();
  }
  bool wait_for(int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
  }
};

TEST(NetworkWatch, AResolverFileReplacedIsOneChange) {
  test::TempDir dir;
  const auto resolver = dir.path() / "resolv.conf";
  test::write_text(resolver, "nameserver 127.0.0.53\n");
  Batches batches;
  platform::NetworkWatch watch(resolver);
  ASSERT_TRUE(watch.start([&] { batches.add(); }));
  // Resolvers write a new file and move it into place.
  test::write_text(dir.path() / "resolv.conf.new", "nameserver 10.0.0.1\n");
  std::filesystem::rename(dir.path() / "resolv.conf.new", resolver);
  ASSERT_TRUE(batches.wait_for(1));
  // A write in place is a change too.
  test::write_text(resolver, "nameserver 10.0.0.2\n");
  ASSERT_TRUE(batches.wait_for(2));
}

// A real link change, in a network namespace of its own so no other program sees it.
TEST(NetworkWatch, ALinkAddedInTheNamespaceIsAChange) {
  if (std::system("unshare -rn true >/dev/null 2>&1") != 0 ||
      std::system("unshare -rn ip link add probe0 type dummy >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "this machine allows no network namespace with a dummy link";
  }
  // The watcher runs in a child that enters a fresh namespace and adds the link itself.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      ::_exit(3);
    }
    Batches batches;
    platform::NetworkWatch watch("/nonexistent/resolv.conf");
    if (!watch.start([&] { batches.add(); })) {
      ::_exit(4);
    }
    if (std::system("ip link add probe0 type dummy") != 0) {
      ::_exit(5);
    }
    ::_exit(batches.wait_for(1) ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace zorlan::device::network_events
