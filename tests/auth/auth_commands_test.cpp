/*
 * Sends the sign-in, cancel and purge commands through a dispatcher the way a window would: a
 * name, a window label and a JSON body go in, and a Reply comes back. The fixture runs commands on
 * a manual executor, so `call` has its reply when it returns. The fake browser's hook plays the
 * user by requesting the loopback port found in the start address, using that address's state.
 * Derived fixtures change the build settings alone. The last test uses real thread pools instead,
 * because it is about which threads a waiting sign-in occupies.
 */
#include "app/app_state.h"
#include "app/commands/command_pools.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "auth/auth_commands.h"
#include "core/json.h"
#include "sign_in_test_support.h"
#include "support/app_fixture.h"
#include "support/fake_browser.h"
#include "support/log_capture.h"
#include "support/loopback_http.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace zorlan::auth {
namespace {
using app::commands::Dispatcher;
using app::commands::Reply;

constexpr const char* kSignInCommands[] = {"start_google_oauth", "start_apple_oauth",
                                           "start_facebook_oauth"};

// The real command table and dispatcher over an application whose browser is a fake.
class AuthCommands : public testing::Test {
protected:
  // With the last setting true, a plain http back end is accepted. The token address is not
  // contacted by the tests that keep these defaults, since none of them brings a Google sign-in as
  // far as a code.
  explicit AuthCommands(AuthBuildSettings settings = {"https://accounts.example/auth",
                                                      "http://127.0.0.1:9/token", true})
      : app_(app::AppServices{core::AppFolders::under(dir_.path()), &clock_, &emitter_, &languages_,
                              &browser_}),
        dispatcher_(app_, runtime_, app::commands::command_table()) {
    // Binding waits for the constructor body because the callback captures `this` and counts in
    // main_window_forwards_, which is declared last and so does not exist yet while dispatcher_ is
    // being built.
    auto bound =
        bind_auth_commands(dispatcher_, std::move(settings), [this] { ++main_window_forwards_; });
    EXPECT_TRUE(bound.ok()) << bound.error();
  }

  // Dispatches from `window`; asynchronous commands run here, on the test's thread.
  Reply call(std::string name, std::string body, std::string window = "main") {
    // The reply callback writes to this local by reference, so the command has to finish before
    // the function returns.
    std::optional<Reply> reply;
    dispatcher_.dispatch({std::move(name), std::move(window), std::move(body)},
                         [&](Reply r) { reply = std::move(r); });
    // Runs the queued work to its end. A sign-in blocks in here until the browser hook's request
    // reaches its listener or its wait is cancelled, so a hook that does neither would hang the
    // test.
    runtime_.run_all();
    EXPECT_TRUE(reply.has_value());
    // The fallback keeps a missing reply an ordinary test failure, where reading the empty
    // optional would be undefined behaviour.
    return reply.value_or(Reply{false, "none"});
  }

  // A reply holds JSON text. A JSON string is unwrapped so that tests can compare the bare
  // message, and anything else, such as an error record or null, comes back as the raw JSON.
  static std::string text_of(const Reply& reply) {
    auto parsed = core::json::parse(reply.json);
    return parsed && parsed->is_string() ? parsed->as_string() : reply.json;
  }

  // The order of these members matters. app_ takes the folder's path and the addresses of the four
  // fakes, and dispatcher_ takes app_ and runtime_, so each must be declared before its user,
  // which also makes it outlive that user.
  test::TempDir dir_;
  core::ManualClock clock_;
  test::RecordingEmitter emitter_;
  test::FixedLanguages languages_;
  test::FakeBrowser browser_;
  app::App app_;
  core::ManualExecutor runtime_;
  Dispatcher dispatcher_;
  std::atomic<int> main_window_forwards_{0};
};

TEST_F(AuthCommands, AllFiveAreBound) {
  for (const char* name : {"cancel_other_oauth_polls", "purge_account_local_data",
                           "start_google_oauth", "start_apple_oauth", "start_facebook_oauth"}) {
    EXPECT_TRUE(dispatcher_.is_bound(name)) << name;
  }
}

// Errors found while reading arguments answer a plain string, unlike a failed sign-in, which
// answers an object. The rows cover an absent argument, a missing field, a repeated field, and a
// number or null where a string belongs.
TEST_F(AuthCommands, ArgumentErrorsComeFromTheReaders) {
  struct Case {
    const char* name;
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"start_google_oauth", "{}",
       "invalid args `config` for command `start_google_oauth`: command start_google_oauth "
       "missing required key config"},
      {"start_google_oauth", R"({"config":{"clientId":"a"}})",
       "invalid args `config` for command `start_google_oauth`: missing field `clientSecret`"},
      {"start_google_oauth", R"({"config":{"clientId":"a","clientId":"b","clientSecret":"c"}})",
       "invalid args `config` for command `start_google_oauth`: duplicate field `clientId`"},
      {"start_google_oauth", R"({"config":{"clientId":1,"clientSecret":"c"}})",
       "invalid args `config` for command `start_google_oauth`: invalid type: integer `1`, "
       "expected a string"},
      {"start_apple_oauth", R"({"config":{"other":"x"}})",
       "invalid args `config` for command `start_apple_oauth`: missing field `serverBaseUrl`"},
      {"start_facebook_oauth", R"({"config":{"serverBaseUrl":null}})",
       "invalid args `config` for command `start_facebook_oauth`: invalid type: null, expected a "
       "string"},
      {"cancel_other_oauth_polls", "{}",
       "invalid args `provider` for command `cancel_other_oauth_polls`: command "
       "cancel_other_oauth_polls missing required key provider"},
      {"purge_account_local_data", R"({"uid":5})",
       "invalid args `uid` for command `purge_account_local_data`: invalid type: integer `5`, "
       "expected a string"},
  };
  for (const Case& c : cases) {
    const Reply reply = call(c.name, c.body);
    EXPECT_FALSE(reply.ok) << c.body;
    EXPECT_EQ(text_of(reply), c.error);
  }
  // A command whose arguments cannot be read must stop before it sends the user anywhere.
  EXPECT_TRUE(browser_.opened().empty());
}

// These bodies are all well formed, so the window label is left as the one reason for the refusal.
TEST_F(AuthCommands, OnlyTheMainWindowMayCallThem) {
  const std::pair<const char*, const char*> calls[] = {
      {"start_google_oauth", R"({"config":{"clientId":"a","clientSecret":"b"}})"},
      {"start_apple_oauth", R"({"config":{"serverBaseUrl":"https://x.example"}})"},
      {"start_facebook_oauth", R"({"config":{"serverBaseUrl":"https://x.example"}})"},
      {"cancel_other_oauth_polls", R"({"provider":"google"})"},
      {"purge_account_local_data", R"({"uid":"uid-1"})"},
  };
  for (const auto& [name, body] : calls) {
    const Reply reply = call(name, body, "pet");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(
        text_of(reply),
        fmt::format("Command {} is only available to the main window (called from pet)", name));
  }
  EXPECT_TRUE(browser_.opened().empty());
}

// Once the arguments are read, a failure answers a record of message, callbackReceived and
// outcome. The comparison is on exact text, so the order of the members counts too. A client id of
// one space and a base URL of a lone slash are both treated as not configured.
TEST_F(AuthCommands, SignInFailuresAnswerTheErrorRecord) {
  EXPECT_EQ(call("start_google_oauth", R"({"config":{"clientId":" ","clientSecret":"s"}})"),
            (Reply{false, R"({"message":"Google OAuth is not configured. Missing )"
                          R"(VITE_GOOGLE_OAUTH_CLIENT_ID.","callbackReceived":false,)"
                          R"("outcome":"failed"})"}));
  EXPECT_EQ(call("start_apple_oauth", R"({"config":{"serverBaseUrl":"/"}})"),
            (Reply{false, R"({"message":"The Apple sign-in service URL is not configured.",)"
                          R"("callbackReceived":false,"outcome":"failed"})"}));
}

TEST_F(AuthCommands, CancelAndPurgeAnswerNullOrTheirText) {
  EXPECT_EQ(call("cancel_other_oauth_polls", R"({"provider":"google"})"), (Reply{true, "null"}));
  EXPECT_EQ(text_of(call("cancel_other_oauth_polls", R"({"provider":" "})")),
            "OAuth provider is empty.");
  // The file has to exist first, or the check after the purge would pass with nothing deleted. Its
  // name is the uid that the purge is given.
  test::write_text(dir_.path() / "config" / core::kBundleIdentifier / "user_pets" / "uid-1.json",
                   R"({"userPets":[]})");
  EXPECT_EQ(call("purge_account_local_data", R"({"uid":"uid-1"})"), (Reply{true, "null"}));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "config" / core::kBundleIdentifier /
                                       "user_pets" / "uid-1.json"));
  EXPECT_EQ(text_of(call("purge_account_local_data", R"({"uid":""})")), "uid cannot be empty.");
}

TEST_F(AuthCommands, FacebookAndAppleAnswerTheirCredentials) {
  // The sign-in takes its language from the managed state, so the state must be in place before
  // the first call. The locale set here is expected in both the callback page and the start
  // address.
  app_.manage(std::make_unique<app::AppState>(app::Settings{}));
  (*app_.state().settings.lock())->locale = "ja";
  // Filled by the browser hook, so it may be read only after browser_.join().
  test::HttpReply page;
  browser_.on_open([&](const std::string& url) {
    // One hook serves both providers. It sends an id token and an access token each time, and each
    // command answers with the one it uses. The value a%22b decodes to a"b, which the reply must
    // escape again as a\"b.
    const std::string path =
        url.find("/apple/") != std::string::npos ? "/apple_callback" : "/facebook_callback";
    page = test::http_get(test::callback_port(url),
                          fmt::format("{}?state={}&id_token=i&access_token=a%22b", path,
                                      test::url_query_value(url, "state")));
  });
  EXPECT_EQ(call("start_facebook_oauth", R"({"config":{"serverBaseUrl":"http://127.0.0.1:8080"}})"),
            (Reply{true, R"({"accessToken":"a\"b"})"}));
  browser_.join();
  EXPECT_NE(page.body.find("<html lang=\"ja\">"), std::string::npos)
      << "the page follows the locale";
  EXPECT_EQ(test::url_query_value(browser_.opened().at(0), "language"), "ja");

  // Apple's reply is parsed and not compared as text, because the nonce cannot be known
  // beforehand.
  const Reply apple =
      call("start_apple_oauth", R"({"config":{"serverBaseUrl":"https://api.example.com"}})");
  browser_.join();
  ASSERT_TRUE(apple.ok) << apple.json;
  auto parsed = core::json::parse(apple.json);
  ASSERT_TRUE(parsed.ok());
  const auto& members = parsed->as_object();
  ASSERT_EQ(members.size(), 3U);
  EXPECT_EQ(members[0].key, "idToken");
  EXPECT_EQ(members[0].value, core::json::Value("i"));
  EXPECT_EQ(members[1].key, "rawNonce");
  // 43 characters is the length of 32 bytes in unpadded base64url: 256 bits at 6 bits a character,
  // rounded up.
  EXPECT_EQ(members[1].value.as_string().size(), 43U);
  EXPECT_EQ(members[2].key, "user");
  // The callback carried no user, and the member is still present as null.
  EXPECT_TRUE(members[2].value.is_null());
}

// Any callback with the right state brings the window forward, whether it grants or refuses the
// sign-in. A request with a wrong state, or a cancelled wait, does not.
TEST_F(AuthCommands, TheMainWindowComesForwardWhenTheBrowserReturnsWithACallback) {
  struct Case {
    const char* what;
    // What the browser does with the start address; the wait's state is its `state`.
    std::function<void(const std::string& url)> visit;
    Reply answer;
    int forwards;
  };
  // Builds a genuine callback: the state is copied from the start address, and `query` supplies
  // the outcome.
  const auto callback = [](const std::string& url, std::string_view query) {
    return test::http_get(
        test::callback_port(url),
        fmt::format("/facebook_callback?state={}&{}", test::url_query_value(url, "state"), query));
  };
  const Case cases[] = {
      {"with a credential", [&](const std::string& url) { callback(url, "access_token=t"); },
       Reply{true, R"({"accessToken":"t"})"}, 1},
      {"with the user's refusal",
       [&](const std::string& url) { callback(url, "error=access_denied"); },
       Reply{false, R"({"message":"Facebook refused sign-in: access_denied",)"
                    R"("callbackReceived":true,"outcome":"cancelled"})"},
       1},
      // A request without the wait's state is not the browser the user was sent to.
      {"not at all, and the app cancels",
       [](const std::string& url) {
         // The wrong state must leave the wait running even though a token comes with it. If it
         // were accepted, the answer would hold that token and the window would come forward once.
         test::http_get(test::callback_port(url), "/facebook_callback?state=other&access_token=t");
         // No wait is registered as "none", so the Facebook wait counts as another provider and
         // ends. A cancelled wait answers a successful null, not an error.
         EXPECT_TRUE(oauth_cancel_registry::cancel_other_oauth_polls("none").ok());
       },
       Reply{true, "null"}, 0},
  };
  for (const Case& c : cases) {
    // The fixture is shared by all the cases, so the count has to start again for each.
    main_window_forwards_ = 0;
    browser_.on_open(c.visit);
    EXPECT_EQ(
        call("start_facebook_oauth", R"({"config":{"serverBaseUrl":"http://127.0.0.1:8080"}})"),
        c.answer)
        << c.what;
    // The hook must have returned before the next round replaces it.
    browser_.join();
    EXPECT_EQ(main_window_forwards_, c.forwards) << c.what;
  }
}

// The same fixture with the last setting false, as in a release build.
class AuthCommandsInARelease : public AuthCommands {
protected:
  AuthCommandsInARelease()
      : AuthCommands({"https://accounts.example/auth", "https://oauth.example/token", false}) {}
};

// With the setting true, this same address signs in. Here it is refused while the start address is
// being made, so no callback is reported and no page opens.
TEST_F(AuthCommandsInARelease, APlainHttpBackEndIsRefused) {
  EXPECT_EQ(call("start_facebook_oauth", R"({"config":{"serverBaseUrl":"http://127.0.0.1:8080"}})"),
            (Reply{false, R"({"message":"facebook start endpoint must be a valid URL",)"
                          R"("callbackReceived":false,"outcome":"failed"})"}));
  EXPECT_TRUE(browser_.opened().empty());
}

// Google through the dispatcher, against a token endpoint of the test's own. The endpoint is a
// base so that it exists before the dispatcher is given its address.
struct TokenEndpoint {
  // The answer is wrapped in an optional because a handler may also return nothing, which leaves
  // the request unanswered.
  test::LoopbackHttpServer token_endpoint_{[](const test::RecordedRequest&) {
    return std::optional(test::raw_response(200, "OK", R"({"id_token":"google-id-token"})"));
  }};
};

// Bases are constructed in the order written here, not in the order of the initializer list.
// Swapping them would ask for the address of a server that is not yet constructed.
class AuthCommandsWithTokenEndpoint : protected TokenEndpoint, public AuthCommands {
protected:
  AuthCommandsWithTokenEndpoint()
      : AuthCommands({"https://accounts.example/auth", token_endpoint_.url("/token"), true}) {}
};

TEST_F(AuthCommandsWithTokenEndpoint, GoogleAnswersTheCredentialAndLogsNothingOfIt) {
  // Capturing starts before the command runs, so that the lines written during the sign-in are
  // among those searched.
  test::LogCapture log;
  browser_.on_open([](const std::string& url) {
    test::http_get(test::callback_port(url),
                   fmt::format("/oauth/google/callback?state={}&code=the-code",
                               test::url_query_value(url, "state")));
  });
  // The token endpoint sends no access token, and the reply still names it, as null.
  EXPECT_EQ(call("start_google_oauth",
                 R"({"config":{"clientId":"the-client","clientSecret":"the-secret"}})"),
            (Reply{true, R"({"idToken":"google-id-token","accessToken":null})"}));
  browser_.join();
  ASSERT_EQ(token_endpoint_.requests().size(), 1U);
  // The listener's port varies, so just the part before it is compared.
  EXPECT_TRUE(test::url_query_value(browser_.opened().at(0), "redirect_uri")
                  .starts_with("http://127.0.0.1:"));
  EXPECT_TRUE(browser_.opened().at(0).starts_with("https://accounts.example/auth?client_id="));
  for (const std::string& line : log.lines()) {
    for (const char* secret : {"the-secret", "the-code", "google-id-token"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// Replies that arrive on pool threads, waited for by the test.
class ReplyBox {
public:
  // The callback keeps a pointer to this box, so the box must outlive every command it was handed
  // to. Replies are stored in order of arrival, which need not be the order of dispatch.
  app::commands::ReplyFn collect() {
    return [this](Reply reply) {
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(reply));
      arrived_.notify_all();
    };
  }
  // The replies once `count` have arrived, or those that arrived within `limit`.
  std::vector<Reply> wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate covers replies that came before the wait began as well as spurious wake-ups.
    // With a limit of zero this is a plain look at what has arrived so far.
    arrived_.wait_for(lock, limit, [&] { return replies_.size() >= count; });
    // Copied under the lock. After a timeout the copy is shorter than `count`, so callers check
    // its size.
    return replies_;
  }

private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Reply> replies_;
};

// Three sign-ins wait for callbacks that never come, and then as many calls as the runtime pool
// has threads must all meet. If even one sign-in held a runtime thread, the meeting would be one
// short and the calls would be rejected.
TEST(SignInPools, WaitingSignInsLeaveEveryRuntimeThreadToOtherCommands) {
  using Pools = app::commands::CommandPools;
  test::TempDir dir;
  core::ManualClock clock;
  test::RecordingEmitter emitter;
  test::FixedLanguages languages;
  test::FakeBrowser browser; // opens nothing: each sign-in waits for a callback
  app::App app(app::AppServices{core::AppFolders::under(dir.path()), &clock, &emitter, &languages,
                                &browser});
  ReplyBox sign_in_replies;
  ReplyBox other_replies;
  // A command that answers only when as many of its calls run at once as the runtime pool has
  // threads: it needs the whole pool.
  std::mutex gathering;
  std::condition_variable arrived;
  std::size_t running = 0;

  // Declared after the reply boxes and the gathering variables, so the pool threads are joined
  // before anything their commands use is destroyed.
  Pools pools;
  Dispatcher dispatcher(app, pools.runtime, app::commands::command_table(), &pools.short_work);
  pools.attach(dispatcher);
  const test::CancelAllWaitsOnExit cancel_on_exit; // before the pools join their threads
  ASSERT_TRUE(bind_auth_commands(
                  dispatcher, {"https://accounts.example/auth", "http://127.0.0.1:9/token", true})
                  .ok());
  ASSERT_TRUE(dispatcher
                  .bind("get_desktop_runtime_environment",
                        [&](app::commands::Call&) {
                          std::unique_lock lock(gathering);
                          // The count never goes down, so once the last call arrives the condition
                          // stays true for each thread that wakes later.
                          ++running;
                          arrived.notify_all();
                          // Waiting gives up the mutex, which lets the other calls in to be
                          // counted. The time limit turns a missing thread into a rejection
                          // instead of a hang.
                          const bool together =
                              arrived.wait_for(lock, std::chrono::seconds(2),
                                               [&] { return running >= Pools::kRuntimeThreads; });
                          return together ? app::commands::resolve_null()
                                          : app::commands::reject("the pool was not free");
                        })
                  .ok());

  const std::pair<const char*, const char*> sign_ins[] = {
      {"start_google_oauth", R"({"config":{"clientId":"a","clientSecret":"b"}})"},
      {"start_apple_oauth", R"({"config":{"serverBaseUrl":"https://api.example.com"}})"},
      {"start_facebook_oauth", R"({"config":{"serverBaseUrl":"https://api.example.com"}})"},
  };
  for (const auto& [name, body] : sign_ins) {
    dispatcher.dispatch({name, "main", body}, sign_in_replies.collect());
  }
  // Measuring earlier could succeed merely because a sign-in had not yet started to occupy a
  // thread.
  ASSERT_TRUE(browser.wait_for_opened(3)) << "every sign-in reached its wait";

  const auto started = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < Pools::kRuntimeThreads; ++i) {
    dispatcher.dispatch({"get_desktop_runtime_environment", "main", "{}"}, other_replies.collect());
  }
  // The limit is well above the two seconds of the meeting, so a failed meeting still delivers its
  // rejections to be shown.
  const std::vector<Reply> others =
      other_replies.wait_for(Pools::kRuntimeThreads, std::chrono::seconds(10));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(others.size(), Pools::kRuntimeThreads);
  for (const Reply& reply : others) {
    EXPECT_EQ(reply, (Reply{true, "null"}));
  }
  // A meeting that had to run into its time limit takes two seconds, so this bound tells a free
  // pool from a blocked one.
  EXPECT_LT(took, std::chrono::milliseconds(100));

  EXPECT_TRUE(sign_in_replies.wait_for(1, std::chrono::milliseconds(0)).empty())
      << "the sign-ins were still waiting";
  // "-" matches no registered provider, so this one call ends all three waits.
  ASSERT_TRUE(oauth_cancel_registry::cancel_other_oauth_polls("-").ok());
  const std::vector<Reply> cancelled = sign_in_replies.wait_for(3, std::chrono::seconds(10));
  EXPECT_EQ(cancelled, std::vector<Reply>(3, Reply{true, "null"}));
}

} // namespace
} // namespace zorlan::auth
