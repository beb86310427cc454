/*
 * Exercises the two report commands through the real dispatcher, with the calling window's label
 * as part of each call. Opening stores the report first and then either builds the window or
 * brings the existing one forward and sends it an event; the report page fetches the stored report
 * with the other command. The fixture's builder records each spec and puts a fake window on the
 * desktop, or fails on demand. Focus events sent to that window drive the checks of its level.
 */
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "ask/ask_window_state.h"
#include "ask/report_commands.h"
#include "ask/report_window.h"
#include "core/json_writer.h"
#include "support/app_fixture.h"
#include "support/dispatch_reply.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::ask {
namespace {

using app::commands::Reply;

// A refusal as the bridge carries it: the text as a JSON string.
Reply refused(std::string_view text) {
  // Reply carries a success flag and JSON text, so comparing with a refusal checks both at once.
  Reply reply{false, {}};
  core::json::append_string(reply.json, text);
  return reply;
}

// Compact, with the five keys in the order the reply uses, so a test can compare what is read back
// with this text byte for byte.
const std::string kReport =
    R"({"title":"Q1","fileName":"q1.html","html":"<p>one</p>","sourcePath":"/s","accountId":"u1"})";

class ReportWindowTest : public ::testing::Test {
protected:
  // Registers the window builder before binding the commands. The check at the end is an EXPECT
  // because the ASSERT macros return from the function, which a constructor does not allow.
  ReportWindowTest() : dispatcher_(f_.app(), runtime_, app::commands::command_table()) {
    f_.manage(app::Settings{});
    reports_.register_state([this](const ReportWindowSpec& spec) -> core::Status {
      // Recorded before the failure check, so the size of specs_ counts attempts to build, failed
      // ones included.
      specs_.push_back(spec);
      if (fail_build_) {
        return core::err(*fail_build_);
      }
      test::FakeWindow window;
      window.size = spec.inner_size;
      window.min_size = spec.minimum_inner_size;
      window.title = spec.title;
      window.visible = true;
      window.focused = true;
      f_.desktop_.add_window(spec.label, window);
      return {};
    });
    EXPECT_TRUE(bind_report_commands(dispatcher_, reports_, ask_).ok());
  }

  // Dispatches the command as if `window` had sent it, then runs the main thread's pending work so
  // that window changes posted there are visible to the test.
  Reply call(std::string name, std::string body, std::string window) {
    Reply reply = test::dispatch_and_run(dispatcher_, runtime_,
                                         {std::move(name), std::move(window), std::move(body)});
    f_.desktop_.manual_main_thread().run_pending();
    return reply;
  }
  Reply open(const std::string& payload) {
    return call("open_report_window", R"({"payload":)" + payload + "}", "ask");
  }
  Reply take() { return call("take_report_payload", "{}", "report"); }
  std::vector<std::string> report_events() const {
    std::vector<std::string> events;
    for (const auto& event : f_.emitter_.events()) {
      events.push_back(event.label + " " + event.event + " " + event.payload);
    }
    return events;
  }
  void focus(bool focused) {
    f_.desktop_.send_event({"report", platform::WindowFocusChanged{focused}});
    f_.desktop_.manual_main_thread().run_pending();
  }
  platform::WindowLevel level() { return f_.desktop_.window("report").level; }

  test::AppFixture f_;
  // Members are initialised in declaration order, and the dispatcher is constructed from both f_
  // and this executor, so they have to stand before it.
  core::ManualExecutor runtime_;
  app::commands::Dispatcher dispatcher_;
  AskWindowState ask_;
  ReportWindows reports_;
  std::vector<ReportWindowSpec> specs_;
  // While set, the builder fails with this text and adds no window; reset it to let the next call
  // succeed.
  std::optional<std::string> fail_build_;
};

TEST_F(ReportWindowTest, ThePayloadIsReadStrictlyAndWrittenWithAllFiveKeys) {
  const Reply missing = open(R"({"title":"t","html":"<p>x</p>"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.json.find("payload"), std::string::npos) << missing.json;
  EXPECT_NE(missing.json.find("missing field `fileName`"), std::string::npos) << missing.json;

  // A repeated key is refused; neither value wins silently.
  const Reply twice = open(R"({"title":"a","title":"b","fileName":"f","html":"x"})");
  EXPECT_FALSE(twice.ok);
  EXPECT_NE(twice.json.find("title"), std::string::npos) << twice.json;

  EXPECT_EQ(open(R"({"title":"t","fileName":"f","html":""})"), refused("Report is empty"));
  EXPECT_EQ(take(), (Reply{true, "null"})) << "nothing is stored for an empty report";
  EXPECT_TRUE(specs_.empty());

  // A single space counts as content, since the check is for an empty string and not a blank one.
  // The unknown key is ignored, and a null sourcePath and an absent accountId both come back as
  // null.
  ASSERT_TRUE(open(R"({"title":"t","fileName":"f","html":" ","extra":[1],"sourcePath":null})").ok);
  const Reply expected{
      true, R"({"title":"t","fileName":"f","html":" ","sourcePath":null,"accountId":null})"};
  EXPECT_EQ(take(), expected);
  EXPECT_EQ(take(), expected) << "the report stays for a reloaded page";
}

TEST_F(ReportWindowTest, TheFirstReportBuildsTheWindowAndTheNextBringsItForward) {
  ASSERT_TRUE(open(kReport).ok);
  ASSERT_EQ(specs_.size(), 1U);
  EXPECT_EQ(specs_[0].label, "report");
  EXPECT_EQ(specs_[0].page_query, "report");
  EXPECT_EQ(specs_[0].title, "Q1");
  EXPECT_EQ(specs_[0].inner_size, (platform::LogicalSize{1180, 840}));
  EXPECT_EQ(specs_[0].minimum_inner_size, (platform::LogicalSize{720, 480}));
  EXPECT_TRUE(report_events().empty()) << "a fresh page reads the report itself";

  test::FakeWindow& window = f_.desktop_.window("report");
  // Puts the window into the opposite of all three expected states, so the checks below prove that
  // opening changed each one.
  window.minimized = true;
  window.visible = false;
  window.focused = false;
  const std::string second =
      R"({"title":"Q2","fileName":"q2.html","html":"<p>two</p>","sourcePath":null,"accountId":null})";
  ASSERT_TRUE(open(second).ok);
  EXPECT_EQ(specs_.size(), 1U) << "the window is reused";
  EXPECT_EQ(window.title, "Q2");
  EXPECT_TRUE(window.visible);
  EXPECT_FALSE(window.minimized);
  EXPECT_TRUE(window.focused);
  EXPECT_EQ(report_events(), std::vector<std::string>{"report report://open null"});
  EXPECT_EQ(take(), (Reply{true, second}));

  f_.emitter_.fail_emits_to_windows("page gone");
  // The report is stored before the page is notified, so a failed emit refuses the call but the
  // new report can still be read.
  EXPECT_EQ(open(kReport), refused("Failed to notify report window: page gone"));
  EXPECT_EQ(take(), (Reply{true, kReport})) << "the page can still read it on reload";
}

TEST_F(ReportWindowTest, AFailedBuildKeepsTheReportAndTheNextCallBuildsAgain) {
  fail_build_ = "no display";
  EXPECT_EQ(open(kReport), refused("Failed to open report window: no display"));
  // The report was stored before the build was tried, so it outlives the failure.
  EXPECT_EQ(take(), (Reply{true, kReport}));
  fail_build_.reset();
  ASSERT_TRUE(open(kReport).ok);
  // One failed attempt and one successful one.
  EXPECT_EQ(specs_.size(), 2U);
  EXPECT_TRUE(f_.desktop_.has_window("report"));

  // A closed window is gone; the next report builds a new one (with its own handler).
  f_.desktop_.remove_window("report");
  ASSERT_TRUE(open(kReport).ok);
  EXPECT_EQ(specs_.size(), 3U);
  // A new window starts on top, so dropping to normal on losing focus shows that the rebuilt
  // window has a handler too.
  focus(false);
  EXPECT_EQ(level(), platform::WindowLevel::normal);
}

TEST_F(ReportWindowTest, TheLevelFollowsTheFocusAndTheAskPanelsExpansion) {
  // The level is worked out when the report's focus changes: normal without focus, on top with it,
  // and raised on top with focus while the Ask panel has a restore rectangle, meaning it is
  // expanded.
  ASSERT_TRUE(open(kReport).ok);
  EXPECT_EQ(level(), platform::WindowLevel::on_top) << "raised when opened";

  **ask_.expand_restore.lock() = AskExpandRestore{{10, 10}, {400, 600}};
  EXPECT_EQ(level(), platform::WindowLevel::on_top) << "expansion alone changes nothing";
  focus(true);
  EXPECT_EQ(level(), platform::WindowLevel::raised_on_top);
  focus(false);
  EXPECT_EQ(level(), platform::WindowLevel::normal);
  **ask_.expand_restore.lock() = std::nullopt;
  focus(true);
  EXPECT_EQ(level(), platform::WindowLevel::on_top);
  // Another window's focus is not the report's.
  f_.desktop_.send_event({"ask", platform::WindowFocusChanged{false}});
  f_.desktop_.manual_main_thread().run_pending();
  EXPECT_EQ(level(), platform::WindowLevel::on_top);
  // The level changes in place: the window is never hidden and shown again for it.
  for (const std::string& change : f_.desktop_.changes()) {
    // With a start position of 0, rfind matches at the beginning of the text alone, so this fails
    // just for changes that start with "hide".
    EXPECT_NE(change.rfind("hide", 0), 0U) << change;
  }
}

TEST_F(ReportWindowTest, OnlyTheAskWindowOpensReportsAndOnlyTheReportWindowReadsThem) {
  for (const char* window : {"main", "pet", "report"}) {
    EXPECT_EQ(call("open_report_window", R"({"payload":)" + kReport + "}", window),
              refused("Reports can only be opened by the Ask window"))
        << window;
  }
  // With a report stored, the refusals below come from the caller's label and not from having
  // nothing to read.
  ASSERT_TRUE(open(kReport).ok);
  for (const char* window : {"main", "pet", "ask"}) {
    EXPECT_EQ(call("take_report_payload", "{}", window),
              refused("The report can only be read by the report window"))
        << window;
  }
}

} // namespace
} // namespace zorlan::ask
