// The update service as the pages reach it: the feed check keeping a found update under a
// resource id of the calling window, its release, and the installation command bound in the
// real command table with its progress channel.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/json.h"
#include "support/app_fixture.h"
#include "support/dispatch_reply.h"
#include "support/loopback_http.h"
#include "support/temp_dir.h"
#include "updates/test_archives.h"
#include "updates/test_signing.h"
#include "updates/update_bundle.h"
#include "updates/update_commands.h"
#include "updates/update_service.h"

#include <atomic>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mutex>

namespace zorlan::updates {
namespace {
namespace fs = std::filesystem;
using app::commands::Reply;

constexpr std::string_view kIdentifier = "com.corvelle.tovrin";
constexpr std::string_view kPayloadPath = "/corvelle-3.1.2-linux-x86_64.tar.gz";

// Unwraps a reply that is a JSON string, as the refusals are; any other reply comes back as its
// raw JSON, so a failed check still has something to print.
std::string text_of(const Reply& reply) {
  auto parsed = core::json::parse(reply.json);
  return parsed && parsed->is_string() ? parsed->as_string() : reply.json;
}

struct ChannelRecord {
  std::uint64_t index;
  std::optional<std::string> message; // nothing: the end marker
  bool operator==(const ChannelRecord&) const = default;
};

// An installed 3.1.1 folder and a loopback server that is the feed (offering what `offer`
// holds) and serves the signed 3.1.2 payload.
struct Service : ::testing::Test {
  test::TempDir root;
  fs::path installed = root / "lib/corvelle";
  test::TestSigningKey key = test::TestSigningKey::generate();
  std::string payload = test::make_tar_gz(test::app_folder_entries("corvelle", "3.1.2"));
  std::mutex mutex;
  std::optional<std::string> offer; // the feed's 200 body; nothing answers 204
  // Atomic because the server's handler reads it without taking the mutex.
  std::atomic<bool> stall_feed{false};
  // Comes after the members its handler reads, so they exist before the first request and outlive
  // the server.
  test::LoopbackHttpServer server{
      [this](const test::RecordedRequest& request) -> std::optional<std::string> {
        // Tested before the stall and the offer, so the payload is served whatever state the feed
        // is in.
        if (request.target == kPayloadPath) {
          return fmt::format("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: {}\r\n"
                             "ETag: \"r1\"\r\n\r\n{}",
                             payload.size(), payload);
        }
        if (stall_feed) {
          // Gives no answer at all, which leaves the check waiting until its own timeout ends it.
          return std::nullopt;
        }
        std::lock_guard lock(mutex);
        return offer ? test::raw_response(200, "OK", *offer)
                     : test::raw_response(204, "No Content", "", "");
      }};
  std::vector<ChannelRecord> channel;
  std::vector<std::pair<std::string, std::string>> opened; // window, channel id

  Service() {
    fs::create_directories(installed);
    test::write_text(installed / "app.json",
                     write_bundle_manifest({std::string(kIdentifier), "3.1.1", "corvelle"}));
    test::write_text(installed / "corvelle", "old");
    fs::permissions(installed / "corvelle", fs::perms(0755));
  }

  // Builds a fresh configuration for each call, so a test can alter its copy before constructing
  // the service. The public key belongs to the pair that signs the payload, and cache and
  // installation both lie under the temporary root.
  UpdateServiceConfig config() {
    UpdateServiceConfig c;
    c.feed_url = server.url("/api/app/update/linux/x86_64/3.1.1");
    c.target = "linux";
    c.public_key = key.public_key_text();
    c.identifier = kIdentifier;
    c.running_version = "3.1.1";
    c.cache_dir = root / "cache";
    c.allow_loopback_http = true;
    c.install_target.executable = installed / "corvelle";
    return c;
  }

  // Signs the very bytes the server hands out, so the offer survives verification. It carries
  // notes but no date, which the answer to the page must show as null.
  void offer_next() {
    std::lock_guard lock(mutex);
    offer = fmt::format(R"({{"version":"3.1.2","url":"{}","signature":"{}","notes":"Fixes"}})",
                        server.url(kPayloadPath), key.signature_text(payload));
  }

  // Runs a check and returns the resource id from its JSON. It uses EXPECT because ASSERT cannot
  // be used in a function that returns a value; on failure it returns 0, which is never a valid id
  // here since they start at 1.
  std::uint32_t checked_rid(UpdateService& service, std::string_view window) {
    auto found = service.check(window, std::nullopt);
    EXPECT_TRUE(found.ok()) << (found ? "" : found.error());
    auto parsed = core::json::parse(found ? *found : "null");
    EXPECT_TRUE(parsed && parsed->is_object());
    const core::json::Value* rid = parsed && parsed->is_object() ? parsed->find("rid") : nullptr;
    return rid != nullptr ? static_cast<std::uint32_t>(rid->as_uint()) : 0;
  }
};

TEST_F(Service, CheckAnswersTheOfferAndKeepsItForTheCallingWindowOnly) {
  UpdateService service(config());
  // The feed has no offer yet and answers 204, which the page sees as the JSON value null, not as
  // an error.
  auto none = service.check("main", std::nullopt);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(*none, "null");

  offer_next();
  auto found = service.check("main", std::nullopt);
  ASSERT_TRUE(found.ok()) << found.error();
  std::string expected_raw;
  {
    // Copied under the lock, since the handler reads `offer` under the same one.
    std::lock_guard lock(mutex);
    expected_raw = *offer;
  }
  // The feed's `notes` become `body`, the missing date becomes null, and the feed's text is
  // embedded as an object, byte for byte, not as a quoted string.
  EXPECT_EQ(*found, fmt::format(R"({{"rid":1,"version":"3.1.2","currentVersion":"3.1.1",)"
                                R"("date":null,"body":"Fixes","rawJson":{}}})",
                                expected_raw));
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests.back().head.find("User-Agent: Corvelle-Updater/3.1.1"), std::string::npos);

  // Another window neither sees nor releases it; the owner releases it once.
  EXPECT_FALSE(service.pending().find("ask", 1));
  // A foreign window gets the same text as for an id that does not exist, and its attempt must not
  // release the entry, as the lookup for "main" shows next.
  EXPECT_EQ(service.close("ask", 1).error(), "The resource id 1 is invalid.");
  const auto kept = service.pending().find("main", 1);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->target, "linux");
  EXPECT_EQ(kept->url, server.url(kPayloadPath));
  EXPECT_TRUE(kept->headers.empty());
  EXPECT_FALSE(kept->proxy);
  EXPECT_TRUE(service.close("main", 1).ok());
  // The second release fails because the first removed the entry.
  EXPECT_EQ(service.close("main", 1).error(), "The resource id 1 is invalid.");
  // Ids are not reused.
  EXPECT_EQ(checked_rid(service, "main"), 2U);
}

// A page that goes (reloaded, or its window closed) takes its found updates with it; other
// windows keep theirs.
TEST_F(Service, FoundUpdatesGoWithTheirWindowsPage) {
  UpdateService service(config());
  offer_next();
  const std::uint32_t mains = checked_rid(service, "main");
  const std::uint32_t reports = checked_rid(service, "report");
  // Drops what "report" holds and nothing else. The windows share one counter: main has 1 and
  // report 2, so after the drop the next check gives 3.
  service.pending().drop_window("report");
  EXPECT_FALSE(service.pending().find("report", reports));
  EXPECT_TRUE(service.pending().find("main", mains));
  service.pending().drop_window("report"); // nothing left is no failure
  EXPECT_EQ(checked_rid(service, "report"), reports + 1) << "ids are still never reused";
}

TEST_F(Service, CheckHonoursThePagesTimeout) {
  stall_feed = true;
  UpdateService service(config());
  // The page's 300 milliseconds must end the wait, because the stalled feed sends nothing that
  // could.
  auto found = service.check("main", std::chrono::milliseconds(300));
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), "Operation timed out");
  stall_feed = false;
}

// The command through the real table and dispatcher: "Channel" read from the page's record,
// every message and the end marker sent before the answer, the update installed.
struct BoundCommand : Service {
  test::AppFixture fixture;
  core::ManualExecutor runtime;
  // Needs the fixture and the executor, so it is declared after both.
  app::commands::Dispatcher dispatcher{fixture.app(), runtime, app::commands::command_table()};
  std::vector<std::string> log; // channel traffic and the answer, in the order they came

  // Binds the command with a channel opener that records window and id, and returns a sender. The
  // sender writes to both `channel` and `log`; the answer goes to `log` as well, which makes their
  // order comparable.
  void bind(UpdateService& service) {
    auto bound = bind_update_commands(
        dispatcher, service, [this](const std::string& window, const std::string& id) {
          opened.emplace_back(window, id);
          return [this](std::uint64_t index, std::optional<std::string> message) {
            channel.push_back({index, message});
            log.push_back(message ? "message" : "end");
          };
        });
    ASSERT_TRUE(bound.ok()) << bound.error();
  }

  // Dispatches the command and then runs the queued work until none is left, so the reply is in
  // before the function returns and the callback's reference to the local stays valid. Should no
  // reply come, the caller gets a failed one instead of an empty optional.
  Reply install(std::string window, std::string body) {
    std::optional<Reply> reply;
    dispatcher.dispatch({"install_cached_update", std::move(window), std::move(body)},
                        [&](Reply r) {
                          log.push_back("answer");
                          reply = std::move(r);
                        });
    runtime.run_all();
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(Reply{false, "no reply"});
  }
};

TEST_F(BoundCommand, InstallsWithItsMessagesOnTheChannelBeforeTheAnswer) {
  UpdateService service(config());
  bind(service);
  offer_next();
  const std::uint32_t rid = checked_rid(service, "main");
  const Reply reply =
      install("main", fmt::format(R"({{"rid":{},"onEvent":{{"channelId":"c-1"}}}})", rid));
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json, "null");
  EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{"main", "c-1"}}));
  // At least four messages and the end marker.
  ASSERT_GE(channel.size(), 5U);
  for (std::size_t i = 0; i + 1 < channel.size(); ++i) {
    EXPECT_EQ(channel[i].index, i);
  }
  // The end marker repeats the last message's index and does not take the next one: with five
  // records the messages have 0 to 3 and the marker has 3 again.
  EXPECT_EQ(channel.back(), (ChannelRecord{channel.size() - 2, std::nullopt}));
  EXPECT_EQ(channel[channel.size() - 2].message, R"({"phase":"replacing"})");
  EXPECT_EQ(log.back(), "answer");
  // The marker directly precedes the answer, so a page that has its answer has already been sent
  // the whole channel.
  EXPECT_EQ(log[log.size() - 2], "end");
  EXPECT_EQ(read_bundle_manifest(installed)->version, "3.1.2");
  // The pending update outlives the command; the page releases it.
  EXPECT_TRUE(service.close("main", rid).ok());
}

TEST_F(BoundCommand, RefusesOtherWindowsIdsAndMalformedChannels) {
  UpdateService service(config());
  bind(service);
  offer_next();
  const std::uint32_t main_rid = checked_rid(service, "main");
  struct Case {
    std::string name;
    std::string window;
    std::string body;
    std::string expected; // the beginning of the refusal
  };
  // The malformed rows use id 1, which is the one the check above gave to "main", so the channel
  // alone is at fault. The "pet" row has a valid id and channel and is refused for its window.
  const std::vector<Case> cases{
      {"another window", "pet",
       fmt::format(R"({{"rid":{},"onEvent":{{"channelId":"c"}}}})", main_rid),
       "Updater requires main window"},
      {"an id never given", "main", R"({"rid":7,"onEvent":{"channelId":"c"}})",
       "The resource id 7 is invalid."},
      {"a channel without its id", "main", R"({"rid":1,"onEvent":{}})",
       "invalid args `onEvent` for command `install_cached_update`"},
      {"a channel id that is a number", "main", R"({"rid":1,"onEvent":{"channelId":4}})",
       "invalid args `onEvent` for command `install_cached_update`"},
      {"a channel that is text", "main", R"({"rid":1,"onEvent":"c"})",
       "invalid args `onEvent` for command `install_cached_update`"},
  };
  for (const Case& c : cases) {
    const Reply reply = install(c.window, c.body);
    EXPECT_FALSE(reply.ok) << c.name;
    // Compares only the beginning, as the text for bad arguments may go on with details.
    EXPECT_TRUE(text_of(reply).starts_with(c.expected)) << c.name << ": " << text_of(reply);
  }
  EXPECT_EQ(read_bundle_manifest(installed)->version, "3.1.1");
  // The payload comes from the same server, so a single request proves that each refusal came
  // before a download began.
  EXPECT_TRUE(server.requests().size() == 1) << "only the check reached the server";
}

TEST_F(BoundCommand, AMissingCacheFolderIsNamedAfterTheIdIsFound) {
  UpdateServiceConfig c = config();
  // Models a system where no cache folder could be determined. The service can still be built and
  // can still check the feed; the stored reason appears only when an installation needs the
  // folder.
  c.cache_dir.clear();
  c.cache_dir_error = "HOME is not set";
  UpdateService service(std::move(c));
  bind(service);
  // With both faults present the unknown id is the one reported, so the id is looked up before the
  // cache folder is considered.
  EXPECT_EQ(text_of(install("main", R"({"rid":9,"onEvent":{"channelId":"c"}})")),
            "The resource id 9 is invalid.");
  offer_next();
  const std::uint32_t rid = checked_rid(service, "main");
  // Now the id is valid, and the configured reason reaches the page word for word.
  EXPECT_EQ(
      text_of(install("main", fmt::format(R"({{"rid":{},"onEvent":{{"channelId":"c"}}}})", rid))),
      "HOME is not set");
}

} // namespace
} // namespace zorlan::updates
