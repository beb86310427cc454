/*
 * Drives the Ask window from its creation in the start-up hook to the events it handles later,
 * against a fake desktop. AskSteps runs the real create and set-up steps and leaves the other
 * start-up steps empty, recording the spec and keeping the handler that set-up returns.
 * CloseRequests starts from a fixture that already has the window and sends it events. What the
 * handler emits is looked at after the manual main thread has run its pending work, and dropping
 * the handler ends its reactions.
 */
#include "app/startup/setup_hook.h"
#include "ask/ask_window.h"
#include "ask_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace zorlan::ask {
namespace {

// The start-up steps with only the Ask window's own: the window is built on the fake desktop.
class AskSteps final : public app::StartupSteps {
public:
  AskSteps(app::App& app, test::FakeDesktop& desktop, AskWindowState& ask)
      : app_(app), desktop_(desktop), ask_(ask) {}

  // Copied into the fake window when it is built, so a test has to set it before it runs the setup
  // hook. With false, create_ask_window fails although the window exists.
  bool desktop_prevents_activation = true;
  // Empty until the builder has been called, which tells a step that did not run from one that
  // built a default spec.
  std::optional<AskWindowSpec> built;
  // Owns the handler: it stays null until the set-up step has run and found the window.
  std::unique_ptr<AskWindowEvents> close_handler;

  core::Status create_ask_window() override {
    // The ask:: prefix is needed, since the plain name would find this override instead of the
    // free function.
    return ask::create_ask_window(app_, app_.state(), [this](const AskWindowSpec& spec) {
      built = spec;
      test::FakeWindow window;
      window.size = spec.inner_size;
      window.title = spec.title;
      window.visible = spec.visible_when_created;
      window.prevents_activation = desktop_prevents_activation;
      // The window has to be on the desktop before success is returned: create_ask_window looks it
      // up afterwards and fails with "Ask panel not found" if it is missing.
      desktop_.add_window(spec.label, window);
      return core::Status{};
    });
  }
  void setup_ask_window() override { close_handler = ask::setup_ask_window(app_, ask_); }

  // The remaining steps succeed without doing anything, so a failed start-up points at the Ask
  // window's own step.
  void initialize_reminders() override {}
  void initialize_app_heartbeat() override {}
  void initialize_launch_at_startup(bool, bool) override {}
  void setup_main_window() override {}
  core::Status present_main_window() override { return {}; }
  core::Status create_screensaver_window() override { return {}; }
  core::Status create_pet_window() override { return {}; }
  void register_assistant_tutorial_runtime() override {}
  void register_report_window_state() override {}
  void register_window_events() override {}
  void register_network_events() override {}
  core::Status setup_tray() override { return {}; }

private:
  // Borrowed references: tests declare the fixture and the state before the steps, so
  // close_handler is destroyed while both still exist.
  app::App& app_;
  test::FakeDesktop& desktop_;
  AskWindowState& ask_;
};

TEST(AskWindow, StartUpLeavesItHiddenWithThePanelsOptions) {
  test::AppFixture f;
  AskWindowState ask;
  AskSteps steps(f.app(), f.desktop_, ask);
  ASSERT_TRUE(app::run_setup_hook(f.app(), steps, false).ok());

  // Asserted rather than expected, because the next line dereferences the optional.
  ASSERT_TRUE(steps.built.has_value());
  const AskWindowSpec& spec = *steps.built;
  EXPECT_EQ(spec.label, "ask");
  EXPECT_EQ(spec.page_query, "ask");
  EXPECT_EQ(spec.title, "Ask");
  EXPECT_EQ(spec.inner_size, (platform::LogicalSize{440, 699}));
  EXPECT_EQ(spec.minimum_inner_size, (platform::LogicalSize{390, 233}));
  EXPECT_FALSE(spec.decorations);
  EXPECT_TRUE(spec.always_on_top);
  EXPECT_FALSE(spec.focused_when_created);
  EXPECT_TRUE(spec.focusable);
  EXPECT_TRUE(spec.resizable);
  EXPECT_TRUE(spec.transparent);

  // The builder copied size, title, visibility and activation prevention and nothing else, so the
  // level, workspaces, background and close refusal read here are no echo of the spec.
  test::FakeWindow& window = f.desktop_.window("ask");
  EXPECT_FALSE(window.visible);
  EXPECT_FALSE(window.focused);
  EXPECT_EQ(window.level, platform::WindowLevel::on_top);
  EXPECT_TRUE(window.all_workspaces);
  EXPECT_EQ(window.background, (platform::Color{0, 0, 0, 0}));
  EXPECT_TRUE(window.close_refused);
  EXPECT_NE(steps.close_handler, nullptr);
}

TEST(AskWindow, IsTitledInTheNativeLocale) {
  // Spanish stands for a locale without a title of its own, which falls back to "Ask".
  for (const auto& [locale, title] :
       {std::pair{"ja", "質問"}, std::pair{"ko", "질문하기"}, std::pair{"es", "Ask"}}) {
    SCOPED_TRACE(locale);
    test::AppFixture f;
    app::Settings settings;
    settings.locale = locale;
    EXPECT_EQ(ask_window_spec(f.manage(settings)).title, title);
  }
}

TEST(AskWindow, FailuresOfTheBuildOrThePanelEndTheStartUp) {
  const struct Case {
    const char* name;
    const char* builder_error; // the builder fails with it
    // Read when builder_error is null. False then means a builder that reports success but leaves
    // no window behind.
    bool builds_window;
    bool prevents_activation;
    const char* error;
  } cases[] = {
      {"build fails", "the engine is gone", false, true, "the engine is gone"},
      {"no window came of it", nullptr, false, true, "Ask panel not found"},
      {"activation cannot be prevented", nullptr, true, false,
       "Ask panel activation synchronization is unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::AppFixture f;
    f.manage(app::Settings{});
    auto created = create_ask_window(f.app(), f.app().state(), [&](const AskWindowSpec& spec) {
      if (c.builder_error != nullptr) {
        return core::Status(core::err(c.builder_error));
      }
      if (c.builds_window) {
        test::FakeWindow window;
        window.prevents_activation = c.prevents_activation;
        f.desktop_.add_window(spec.label, window);
      }
      return core::Status{};
    });
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error(), c.error);
  }

  // Through the setup hook: the start-up fails with the panel's text and nothing after it runs.
  test::AppFixture f;
  AskWindowState ask;
  AskSteps steps(f.app(), f.desktop_, ask);
  steps.desktop_prevents_activation = false;
  auto setup = app::run_setup_hook(f.app(), steps, false);
  ASSERT_FALSE(setup.ok());
  EXPECT_EQ(setup.error(), "Ask panel activation synchronization is unavailable");
  // The window was built here, so a null handler cannot come from a missing window: the set-up
  // step was not reached.
  EXPECT_EQ(steps.close_handler, nullptr);
}

TEST(AskWindow, WithoutTheWindowSetUpInstallsNothing) {
  test::AppFixture f;
  f.manage(app::Settings{});
  AskWindowState ask;
  // With no "ask" window on the desktop the result is a null handler and not an error, so a caller
  // has to expect null.
  EXPECT_EQ(setup_ask_window(f.app(), ask), nullptr);
}

// An Ask window with its handler installed, plus helpers that send close requests and pick the
// resulting events out of the emitter.
struct CloseRequests {
  CloseRequests() : handler(setup_ask_window(f.app(), f.ask)) {
    // Shown at the start, so the later visibility checks would notice a close request that hid the
    // window.
    f.desktop().window("ask").visible = true;
  }
  void request_close(const char* label = "ask") {
    f.desktop().send_event({label, platform::WindowCloseRequested{}});
    // Work the handler posts to the main thread waits until it is run here. Without this call a
    // test would look at the emitter too early.
    f.desktop().manual_main_thread().run_pending();
  }
  std::vector<test::EmittedEvent> sent(std::string_view name) const {
    std::vector<test::EmittedEvent> found;
    for (const auto& event : f.emitter().events()) {
      if (event.event == name) {
        found.push_back(event);
      }
    }
    return found;
  }
  std::vector<test::EmittedEvent> close_requests() const { return sent("ask://close-requested"); }

  // Declared before the handler, which is built from it and must be destroyed first. It is mutable
  // so that the const sent() can use the fixture's accessors.
  mutable test::AskFixture f;
  std::unique_ptr<AskWindowEvents> handler;
};

TEST(AskWindow, ACloseRequestBecomesTheHandshakeOnceAskWasPresented) {
  CloseRequests r;
  ASSERT_NE(r.handler, nullptr);
  EXPECT_TRUE(r.f.desktop().window("ask").close_refused);

  // No presentation id is set yet, so there is no page to shake hands with and the request sends
  // nothing.
  r.request_close();
  EXPECT_TRUE(r.close_requests().empty());

  r.f.ask.presentation_id = 7;
  r.request_close("main"); // another window's close is not Ask's
  r.request_close();
  const auto sent = r.close_requests();
  // Three requests so far: one before the id was set, one for "main" and one for "ask" with id 7.
  // The last alone produces an event.
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].label, "ask");
  EXPECT_EQ(sent[0].payload, R"({"presentationId":7,"version":1})");
  EXPECT_TRUE(r.f.desktop().window("ask").visible);

  r.handler.reset();
  r.request_close();
  // The emitter keeps its history, so the count stays at the one event from before the reset.
  EXPECT_EQ(r.close_requests().size(), 1U);
}

// The main window relays the Ask page's turn streams: each time that page goes (a reload, a
// renderer that ended) it hears so, before a new page can ask for streams of its own.
TEST(AskWindow, TheMainWindowHearsEachTimeTheAskPageGoes) {
  CloseRequests r;
  r.f.desktop().send_event({"ask", platform::WindowPageLoadStarted{}});
  r.f.desktop().send_event({"ask", platform::WindowRendererEnded{}});
  r.f.desktop().send_event({"main", platform::WindowPageLoadStarted{}});
  r.f.desktop().send_event({"pet", platform::WindowRendererEnded{}});
  r.f.desktop().send_event({"ask", platform::WindowFocusChanged{true}});
  r.f.desktop().manual_main_thread().run_pending();
  const auto gone = r.sent(kAskPageGoneEvent);
  // Of the five events sent, the page load and the ended renderer of "ask" count. The same kinds
  // of event on "main" and "pet" do not, and neither does a focus change.
  ASSERT_EQ(gone.size(), 2U);
  for (const auto& event : gone) {
    EXPECT_EQ(event.label, "main");
    EXPECT_EQ(event.payload, "null");
  }
  EXPECT_TRUE(r.close_requests().empty());
  r.handler.reset();
  r.f.desktop().send_event({"ask", platform::WindowPageLoadStarted{}});
  r.f.desktop().manual_main_thread().run_pending();
  EXPECT_EQ(r.sent(kAskPageGoneEvent).size(), 2U);
}

TEST(AskWindow, AFailedCloseRequestIsLoggedAndTheWindowStaysOpen) {
  CloseRequests r;
  // Without an id the request would end before the emit, and the failure set up below would not be
  // reached.
  r.f.ask.presentation_id = 3;
  r.f.emitter().fail_emits_to_windows("the page is gone");
  test::LogCapture log;
  r.request_close();
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[ask-window] failed to request close: the page is gone"});
  EXPECT_TRUE(r.f.desktop().window("ask").visible);
}

} // namespace
} // namespace zorlan::ask
