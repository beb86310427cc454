/*
 * Runs install_cached_update from start to end against a loopback server and a temporary folder.
 * Each test gets a fresh Command fixture: an installed folder, a signed release, a server that
 * either answers or stalls, and the list of messages sent. A test takes a request from the
 * fixture, changes what it needs and checks things such as the result, the messages, the cache
 * folder and how many requests reached the server. The signature is made over the same bytes the
 * server sends, so the download verifies.
 */
#include "updates/install_cached_update.h"

#include "support/loopback_http.h"
#include "support/temp_dir.h"
#include "updates/cache_key.h"
#include "updates/test_archives.h"
#include "updates/test_signing.h"
#include "updates/update_bundle.h"

#include <atomic>
#include <cstdlib>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace zorlan::updates {
namespace {
namespace fs = std::filesystem;
using test::write_text;

constexpr std::string_view kIdentifier = "com.corvelle.tovrin";

std::string full(std::string_view body) {
  return fmt::format("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: {}\r\n"
                     "ETag: \"r1\"\r\n\r\n{}",
                     body.size(), body);
}

// An installed 3.1.1 folder, a signed 3.1.2 release served on loopback, and a request for it
// whose channel messages are kept.
struct Command : ::testing::Test {
  test::TempDir root;
  fs::path installed = root / "lib/corvelle";
  test::TestSigningKey key = test::TestSigningKey::generate();
  std::string payload = test::make_tar_gz(test::app_folder_entries("corvelle", "3.1.2"));
  // Atomic because the test changes it while the server's own thread may read it.
  std::atomic<bool> hold_answers{false};
  // Declared after payload, which the handler reads, so the server is gone before payload is
  // destroyed. An empty answer leaves the client waiting until its timeout ends the call.
  test::LoopbackHttpServer server{[this](const test::RecordedRequest&) -> std::optional<std::string> {
    if (hold_answers) {
      return std::nullopt;
    }
    return full(payload);
  }};
  std::mutex mutex;
  std::vector<std::string> messages;

  Command() {
    fs::create_directories(installed);
    write_text(installed / "app.json",
               write_bundle_manifest({std::string(kIdentifier), "3.1.1", "corvelle"}));
    write_text(installed / "corvelle", "old");
    fs::permissions(installed / "corvelle", fs::perms(0755));
  }

  PendingUpdate pending(std::string version = "3.1.2") const {
    return {std::move(version), "linux", server.url("/corvelle-3.1.2-linux-x86_64.tar.gz"),
            key.signature_text(payload), {}, std::nullopt, false};
  }

  InstallRequest request(PendingUpdate update) {
    InstallRequest r;
    r.window = "main";
    r.rid = 3;
    // Holds its own copy of the update and answers only for id 3, the one in r.rid; any other id
    // counts as released.
    r.find_pending = [update = std::move(update)](std::uint32_t rid) -> std::optional<PendingUpdate> {
      if (rid != 3) {
        return std::nullopt;
      }
      return update;
    };
    r.public_key = key.public_key_text();
    r.cache_dir = root / "cache";
    r.identifier = kIdentifier;
    r.running_version = "3.1.1";
    r.transfer.allow_loopback_http = true;
    r.transfer.total_timeout = std::chrono::seconds(20);
    r.target.executable = installed / "corvelle";
    // Captures the fixture, so the request must not be used after it. The lock matters when calls
    // run on several threads, as in the queueing test.
    r.send = [this](std::string message) {
      std::lock_guard lock(mutex);
      messages.push_back(std::move(message));
    };
    return r;
  }
  InstallRequest request() { return request(pending()); }

  fs::path cache_root() const { return root / "cache" / kCacheRootName; }
  std::string installed_version() const { return read_bundle_manifest(installed)->version; }
};

TEST_F(Command, InstallsAndReportsEachPhaseInOrder) {
  ASSERT_TRUE(install_cached_update(request()));
  EXPECT_EQ(installed_version(), "3.1.2");
  // Two opening messages, the final download count and three phases make six; further progress
  // messages may come between.
  ASSERT_GE(messages.size(), 6U);
  EXPECT_EQ(messages[0], R"({"phase":"downloading","downloaded":0,"total":null})");
  EXPECT_EQ(messages[1],
            fmt::format(R"({{"phase":"downloading","downloaded":0,"total":{}}})", payload.size()));
  EXPECT_EQ(messages[messages.size() - 4],
            fmt::format(R"({{"phase":"downloading","downloaded":{0},"total":{0}}})",
                        payload.size()));
  EXPECT_EQ(std::vector(messages.end() - 3, messages.end()),
            (std::vector<std::string>{R"({"phase":"verifying"})", R"({"phase":"extracting"})",
                                      R"({"phase":"replacing"})"}));
  // The entry goes once installed; the root stays for the next update.
  EXPECT_TRUE(fs::is_empty(cache_root()));
}

TEST_F(Command, RefusesBeforeDoingAnything) {
  struct Case {
    std::string name;
    std::function<void(InstallRequest&)> change;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"another window", [](InstallRequest& r) { r.window = "pet"; },
       "Updater requires main window"},
      {"a released id", [](InstallRequest& r) { r.rid = 7; }, "The resource id 7 is invalid."},
      {"no public key", [](InstallRequest& r) { r.public_key.reset(); },
       "Missing updater public key"},
      {"the running version", [](InstallRequest& r) { r.running_version = "3.1.2"; },
       "Invalid update bundle: version 3.1.2 is not newer than 3.1.2"},
      {"an older version", [](InstallRequest& r) { r.running_version = "3.10.0"; },
       "Invalid update bundle: version 3.1.2 is not newer than 3.10.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new request for each case keeps one change from leaking into the next.
    auto r = request();
    c.change(r);
    const auto result = install_cached_update(r);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
    EXPECT_FALSE(fs::exists(cache_root()));
    EXPECT_TRUE(messages.empty());
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(installed_version(), "3.1.1");
}

TEST_F(Command, AFailedInstallationKeepsTheVerifiedPayloadForTheNextCall) {
  // Not an installed folder yet: the payload is downloaded and verified, the install fails.
  fs::rename(installed / "app.json", root / "app.json.aside");
  EXPECT_EQ(install_cached_update(request()).error(), kRequiresInstalledBundle);
  fs::rename(root / "app.json.aside", installed / "app.json");
  // Without this, front() would still be the first call's downloading message.
  messages.clear();
  ASSERT_TRUE(install_cached_update(request()));
  EXPECT_EQ(messages.front(), R"({"phase":"verifying"})");
  // Still the one request from the first call, so the second took the payload from the cache.
  EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(Command, ANewUpdateRemovesEveryOtherEntry) {
  const fs::path stale = cache_root() / cache_key("3.1.1", "linux", "old", "key");
  fs::create_directories(stale);
  write_text(stale / "payload.part", "half");
  // The stalled answer makes the call fail after it has made its own entry; a finished install
  // would have removed that entry too.
  hold_answers = true;
  auto r = request();
  r.transfer.total_timeout = std::chrono::seconds(1);
  EXPECT_EQ(install_cached_update(r).error(), "Operation timed out");
  EXPECT_FALSE(fs::exists(stale));
  // Relies on signing the same payload twice giving the same text, as pending() signs anew at each
  // call.
  EXPECT_TRUE(fs::exists(cache_root() /
                         cache_key("3.1.2", "linux", pending().signature, key.public_key_text())));
}

TEST_F(Command, CallsWaitTheirTurnButOtherWindowsAreRefusedAtOnce) {
  hold_answers = true;
  std::mutex order_mutex;
  std::vector<std::string> order;
  const auto note = [&](std::string what) {
    std::lock_guard lock(order_mutex);
    order.push_back(std::move(what));
  };
  // The first call holds the lock while its payload request stalls.
  auto slow = request();
  slow.transfer.total_timeout = std::chrono::seconds(2);
  // Copied before the member is replaced; calling slow.find_pending from the new function would
  // call itself without end.
  const auto slow_lookup = slow.find_pending;
  slow.find_pending = [&](std::uint32_t rid) {
    note("first looked up");
    return slow_lookup(rid);
  };
  std::thread first([&] { (void)install_cached_update(slow); });
  // The request reaches the server only after the lookup, so from here the first call is known to
  // be in the middle of its work.
  while (server.requests().empty()) {
    std::this_thread::yield();
  }
  auto queued = request();
  // Finding nothing ends the second call right after its lookup, and the note shows when its turn
  // came.
  queued.find_pending = [&](std::uint32_t) -> std::optional<PendingUpdate> {
    note("second looked up");
    return std::nullopt;
  };
  std::thread second([&] { (void)install_cached_update(queued); });
  // If this call had to queue as well, it could not return before the first one timed out, and its
  // note would not be sure to come second.
  auto from_pet = request();
  from_pet.window = "pet";
  EXPECT_EQ(install_cached_update(from_pet).error(), kRequiresMainWindow);
  note("pet refused");
  first.join();
  second.join();
  EXPECT_EQ(order,
            (std::vector<std::string>{"first looked up", "pet refused", "second looked up"}));
}

TEST_F(Command, TheNoProxyFlagBypassesTheEnvironmentsProxy) {
  // A proxy nobody listens on: a request through it cannot connect.
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  // The two variables unset above could have exempted the loopback address from the proxy.
  auto through_proxy = request();
  EXPECT_EQ(install_cached_update(through_proxy).error(), "Network request failed");
  // http_proxy is still set here, so the flag is what explains the success.
  auto direct = pending();
  direct.no_proxy = true;
  // Not an ASSERT, since a return here would leave http_proxy set for later tests in the process.
  EXPECT_TRUE(install_cached_update(request(direct)));
  ::unsetenv("http_proxy");
}

} // namespace
} // namespace zorlan::updates
