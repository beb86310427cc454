#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "app/app.h"
#include "app/app_state.h"
#include "core/guarded.h"
#include "device/device_access.h"
#include "device/location_commands.h"
#include "platform/location_provider.h"
#include "device/upload_commands.h"
#include "device_fixture.h"
#include "support/app_fixture.h"
#include "support/loopback_http.h"

#include <gtest/gtest.h>

namespace zorlan::device {
namespace {

using app::commands::Reply;

// Answers each request at once with the report it holds, as a desktop with a fix at hand.
class ReportingProvider final : public platform::LocationProvider {
public:
  void zorlan_request_location(Completion completion) override {
    // The completion runs inside this call, so the count goes up first and the answer is ready
    // before the request returns.
    ++requests;
    completion(report);
  }
  // The fields are status, latitude, longitude, accuracy in metres and capture time in seconds.
  // Status 0 carries a fix; the tests below use 1 for denied and 2 for unavailable, with the other
  // fields zero.
  platform::LocationReport report{0, 52.51637, 13.405, 35, 1'700'000'000};
  int requests = 0;
};

// The location, geocoding and upload commands as the pages call them: through the table, on
// the blocking lane.
class LocationCommandsTest : public test::DeviceFixture {
protected:
  // The server's handler reads answer_ at each request, so a test changes the service's reply by
  // assigning answer_ before its call.
  LocationCommandsTest()
      : server_([this](const test::RecordedRequest&) { return std::optional(answer_); }),
        dispatcher_(fixture_.app(), runtime_, app::commands::command_table(), &blocking_) {
    fixture_.manage(app::Settings{});
    // The bindings hold pointers to provider_ and spacing_, so both members are declared before
    // dispatcher_ and are destroyed after it.
    EXPECT_TRUE(bind_location_commands(dispatcher_, {&provider_, server_.url("/geo"), &spacing_}).ok());
    EXPECT_TRUE(bind_upload_commands(dispatcher_, {server_.url("/store"), {}}).ok());
  }

  // Drains the lanes once and returns what the callback stored. It suits commands that answer
  // during that drain: the callback writes to a local of this call, so commands that wait on a
  // timer are dispatched directly by their tests.
  Reply call(std::string name, std::string body, std::string window = "main") {
    std::optional<Reply> reply;
    dispatcher_.dispatch({std::move(name), std::move(window), std::move(body)},
                         [&](Reply r) { reply = std::move(r); });
    // run_all gives the number of tasks it ran, so zero here shows the command was queued on the
    // blocking lane.
    EXPECT_EQ(runtime_.run_all(), 0U) << "ran on the runtime lane";
    blocking_.run_all();
    return reply.value_or(Reply{false, "no reply"});
  }

  std::string answer_ = test::raw_response(200, "OK", R"({"downloadTokens":"tk"})");
  test::LoopbackHttpServer server_;
  ReportingProvider provider_;
  test::AppFixture fixture_;
  // Reads the fixture's clock, so fixture_ must be declared above it.
  GeocodeSpacing spacing_{fixture_.clock_};
  core::ManualExecutor runtime_;
  core::ManualExecutor blocking_;
  app::commands::Dispatcher dispatcher_;
};

TEST_F(LocationCommandsTest, TheAssistantsLocationToolFollowsTheSettingsSwitch) {
  const Reply off = call("device_location_get", "{}");
  EXPECT_EQ(off, (Reply{false, R"({"code":"permission_required","message":"location access denied; enable it for Corvel in System Settings → Privacy & Security → Location Services"})"}));
  EXPECT_EQ(provider_.requests, 0) << "the desktop was asked with the switch off";

  // The reply is the whole access record after the change, and the file check below shows the
  // switch was also saved to disk.
  EXPECT_EQ(call("set_device_location_tool_enabled", R"({"enabled":true})"),
            (Reply{true, R"({"grantedFolders":[],"suspendedFolders":[],"scriptsEnabled":false,"locationToolEnabled":true})"}));
  EXPECT_NE(test::read_text(fixture_.folders().config / "device-access.json")
                .find("\"locationToolEnabled\": true"),
            std::string::npos);
  // The fix is coarsened on the way out: 52.51637 becomes 52.52, 13.405 becomes 13.41, and an
  // accuracy of 35 m is reported as 1500 m.
  EXPECT_EQ(call("device_location_get", "{}"),
            (Reply{true, R"({"accuracyMeters":1500.0,"capturedAt":"2023-11-14T22:13:20Z","latitude":52.52,"longitude":13.41,"source":"system","status":"available"})"}));
  provider_.report = {2, 0, 0, 0, 0};
  const Reply unavailable = call("device_location_get", "{}");
  EXPECT_FALSE(unavailable.ok);
  EXPECT_NE(unavailable.json.find(R"("code":"unsupported")"), std::string::npos);

  EXPECT_FALSE(call("set_device_location_tool_enabled", R"({"enabled":true})", "ask").ok);
}

// This command answers although the test never turns the location tool on. A denial is a
// successful reply with a status here, where device_location_get returns an error.
TEST_F(LocationCommandsTest, TheAskWindowGetsTheRecordInItsOwnKeyOrder) {
  EXPECT_EQ(call("get_assistant_location", "{}", "ask"),
            (Reply{true, R"({"status":"available","source":"system","latitude":52.52,"longitude":13.41,"accuracyMeters":1500.0,"capturedAt":"2023-11-14T22:13:20Z"})"}));
  provider_.report = {1, 0, 0, 0, 0};
  EXPECT_EQ(call("get_assistant_location", "{}", "ask"), (Reply{true, R"({"status":"denied"})"}));
  // The count is taken before the refused calls, so an unchanged value shows that a wrong window
  // is turned away before the desktop is asked.
  const int asked = provider_.requests;
  for (const char* window : {"main", "pet", "report"}) {
    EXPECT_FALSE(call("get_assistant_location", "{}", window).ok) << window;
  }
  EXPECT_EQ(provider_.requests, asked);
}

TEST_F(LocationCommandsTest, GeocodingAndUploadsGoThroughTheTable) {
  // The service sends coordinates as strings; the reply has them as numbers, with display_name as
  // name and type as kind.
  answer_ = test::raw_response(200, "OK", R"([{"lat":"48.85","lon":"2.35","display_name":"Paris","type":"city"}])");
  EXPECT_EQ(call("device_location_geocode", R"({"args":{"query":"Paris","limit":5}})"),
            (Reply{true, R"({"provider":"nominatim","places":[{"name":"Paris","latitude":48.85,"longitude":2.35,"kind":"city"}]})"}));
  EXPECT_EQ(server_.requests().back().target, "/geo/search?q=Paris&format=jsonv2&limit=5");
  const Reply wrong = call("device_location_geocode", R"({"args":{"latitude":"north"}})");
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.json.find("invalid_args"), std::string::npos) << "an argument error, not a tool error";

  // The stored grants are the permission; the page's list is ignored.
  write(docs() / "a.txt", "hello");
  answer_ = test::raw_response(200, "OK", R"({"downloadTokens":"tk"})");
  const std::string upload =
      R"({"args":{"path":"~/Documents/a.txt"},"grantedRoots":["~/Documents"],"bucket":"b","uid":"u1","idToken":"t"})";
  // The request body lists ~/Documents as granted, yet nothing is stored, so this must be refused.
  const Reply refused = call("device_fs_upload", upload);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.json.find("permission_required"), std::string::npos) << refused.json;
  ASSERT_TRUE(save_device_access(fixture_.folders().config, {{docs()}, false, false}).ok());
  {
    // The record was loaded (empty) by the call above: read the file again.
    auto guard = fixture_.app().state().device_access.lock();
    // The block ends the lock before the next command is dispatched.
    ASSERT_TRUE(guard.has_value());
    (**guard).reset();
  }
  const Reply sent = call("device_fs_upload", upload);
  EXPECT_TRUE(sent.ok) << sent.json;
  // rfind with position 0 tests for a prefix. The slashes of the object name must arrive as %2F,
  // so that it stays one query value.
  EXPECT_EQ(server_.requests().back().target.rfind("/store/v0/b/b/o?uploadType=media&name=users%2Fu1%2Fagent-inbox%2F", 0), 0U);
  EXPECT_FALSE(call("device_fs_upload", upload, "ask").ok);
}

// Answers only when the test says so, as a desktop still looking for a fix.
class PendingProvider final : public platform::LocationProvider {
public:
  void zorlan_request_location(Completion completion) override {
    // Keeping the completion lets the request return at once; the test answers later by calling
    // the stored entry.
    waiting.push_back(std::move(completion));
  }
  std::vector<Completion> waiting;
};

TEST_F(LocationCommandsTest, LocationRequestsHoldNoThreadWhileTheDesktopLooks) {
  PendingProvider pending;
  // A second dispatcher is needed because the fixture's own is bound to the provider that answers
  // at once.
  app::commands::Dispatcher dispatcher(fixture_.app(), runtime_, app::commands::command_table(),
                                       &blocking_);
  ASSERT_TRUE(bind_location_commands(dispatcher, {&pending, server_.url("/geo"), &spacing_}).ok());
  ASSERT_TRUE(bind_upload_commands(dispatcher, {server_.url("/store"), {}}).ok());
  std::vector<Reply> answers;
  for (int i = 0; i < 8; ++i) {
    dispatcher.dispatch({"get_assistant_location", "ask", "{}"},
                        [&](Reply r) { answers.push_back(std::move(r)); });
  }
  blocking_.run_all();
  EXPECT_EQ(pending.waiting.size(), 8U);
  EXPECT_EQ(blocking_.pending() + runtime_.pending(), 0U) << "a lane holds a waiting request";
  EXPECT_TRUE(answers.empty());

  // The desktop answers one; the 22-second limit answers the others.
  pending.waiting[0](platform::LocationReport{1, 0, 0, 0, 0});
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0], (Reply{true, R"({"status":"denied"})"}));
  // Seven requests are still open, and one step of 22 seconds must end them all without a lane
  // being drained.
  fixture_.timers_.advance(std::chrono::seconds(22));
  ASSERT_EQ(answers.size(), 8U);
  EXPECT_EQ(answers[7], (Reply{true, R"({"status":"unavailable"})"}));
}

// The service allows one request a second: the next waits for its slot on a timer, not on a
// sleeping thread.
TEST_F(LocationCommandsTest, GeocodingWaitsItsTurnOnATimer) {
  answer_ = test::raw_response(200, "OK", R"([])");
  std::vector<Reply> answers;
  for (int i = 0; i < 2; ++i) {
    // Both requests are queued at the same clock time, so the second finds the slot taken.
    dispatcher_.dispatch({"device_location_geocode", "main", R"({"args":{"query":"Rome"}})"},
                         [&](Reply r) { answers.push_back(std::move(r)); });
  }
  blocking_.run_all();
  ASSERT_EQ(answers.size(), 1U) << "the first goes at once";
  EXPECT_EQ(server_.requests().size(), 1U);
  EXPECT_EQ(blocking_.pending(), 0U) << "nothing waits on a lane for the slot";
  fixture_.timers_.advance(std::chrono::milliseconds(999));
  EXPECT_EQ(server_.requests().size(), 1U);
  // 999 ms plus 1 ms completes the second. The request and its answer both happen within this
  // advance, as no lane is run afterwards.
  fixture_.timers_.advance(std::chrono::milliseconds(1));
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(server_.requests().size(), 2U);
  EXPECT_EQ(answers[1], (Reply{true, R"({"provider":"nominatim","places":[]})"}));
}

} // namespace
} // namespace zorlan::device
