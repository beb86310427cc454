/*
 * Checks how Ask goes from bar to panel mode, either through the first sent message or by setting
 * the conversation flag directly. Both commands store ask_conversation_present, but only
 * mark_ask_message_sent goes on to the window, raising its minimum and growing the visible frame
 * or the one saved by an expansion. The write comes first: if it fails, mode and window stay as
 * they were, and if the window fails afterwards, the new mode stands.
 */
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "ask/ask_frame.h"
#include "ask/ask_panel_mode.h"
#include "ask_panel_fixture.h"
#include "support/blocked_settings.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace zorlan::ask {
namespace {

using platform::LogicalSize;
using platform::PhysicalPosition;
using test::AskPanelFixture;

// The value in memory; file_present reads the one on disk, so a test can tell whether both were
// updated.
bool stored_present(AskPanelFixture& f) {
  return app::current_settings(f.state_)->ask_conversation_present;
}

// The parse result is dereferenced unchecked, so this is for tests that expect a written file.
bool file_present(AskPanelFixture& f) {
  return app::parse_settings(test::read_text(f.settings_file()))->ask_conversation_present;
}

// At 2x the bar is 780 x 466 pixels and the panel 880 x 1398. Keeping the corner at (2000, 1200)
// gives a top-left of (1120, -198), and the work area's top then moves it down to y 50.
TEST(MarkAskMessageSent, GrowsTheVisibleBarUpAndLeftIntoTheWorkArea) {
  AskPanelFixture f(true);
  f.desktop_.set_monitors({test::monitor("s", {0, 0, 2560, 1440}, {0, 50, 2560, 1390}, 2)});
  f.ask_window().visible = true;
  f.ask_window().size = {390, 233};
  f.ask_window().position = {1220, 734}; // bottom-right corner at (2000, 1200)
  f.check_no_lock_across_window_calls();
  EXPECT_EQ(*mark_ask_message_sent(f.context(), "ask"), AskPanelMode::panel);
  EXPECT_EQ(*f.desktop_.outer_size("ask"), (platform::PhysicalSize{880, 1398}));
  EXPECT_EQ(f.ask_window().position, (PhysicalPosition{1120, 50}));
  EXPECT_EQ(f.ask_window().min_size, (LogicalSize{390, 609}));
  EXPECT_TRUE(stored_present(f));
  EXPECT_TRUE(file_present(f));
  // The setting is stored without the settings-changed event being sent.
  EXPECT_TRUE(f.sent(app::kSettingsChangedEvent).empty());
}

// The single entry in the change log rules out a move or a resize. A hidden window gets its size
// when it is presented.
TEST(MarkAskMessageSent, AHiddenWindowOnlyGetsTheSettingAndTheMinimum) {
  AskPanelFixture f;
  EXPECT_EQ(*mark_ask_message_sent(f.context(), "ask"), AskPanelMode::panel);
  EXPECT_TRUE(file_present(f));
  EXPECT_EQ(f.desktop_.changes(), std::vector<std::string>{"set_min_size ask 390x609"});
}

// set_panel_mode changes memory only, so a settings file could come only from the command. The 100
// x 100 window is below the panel's minimum, so any growth would show as well.
TEST(MarkAskMessageSent, InPanelModeNothingHappens) {
  AskPanelFixture f;
  f.set_panel_mode(true);
  f.ask_window().visible = true;
  f.ask_window().size = {100, 100};
  EXPECT_EQ(*mark_ask_message_sent(f.context(), "ask"), AskPanelMode::panel);
  EXPECT_FALSE(std::filesystem::exists(f.settings_file()));
  EXPECT_TRUE(f.desktop_.changes().empty());
  EXPECT_EQ(mark_ask_message_sent(f.context(), "main").error(), kSentMessageCallerRefusal);
}

TEST(MarkAskMessageSent, AnExpandedWindowOnlyGrowsItsSavedFrame) {
  AskPanelFixture f;
  f.ask_window().visible = true;
  f.ask_window().position = {0, 0};
  f.ask_window().size = {1920, 1080};
  **f.ask_.expand_restore.lock() = AskExpandRestore{{1000, 700}, {390, 233}};
  EXPECT_EQ(*mark_ask_message_sent(f.context(), "ask"), AskPanelMode::panel);
  EXPECT_EQ(f.ask_window().size, (LogicalSize{1920, 1080}));
  const auto saved = f.saved_frame();
  ASSERT_TRUE(saved.has_value());
  // Grown to 440 x 699 with the corner at (1390, 933), then into the 1920 x 1040 area.
  EXPECT_EQ(saved->position, (PhysicalPosition{950, 234}));
  EXPECT_EQ(saved->size, (platform::PhysicalSize{440, 699}));
  // Collapsing applies the grown frame, so the window returns at panel size and not as the 390 x
  // 233 bar it was before.
  ASSERT_TRUE(set_ask_window_expanded(f.context(), "ask", false).ok());
  EXPECT_EQ(f.ask_window().size, (LogicalSize{440, 699}));
}

// The setting is already on disk when the resize fails, so the command answers panel and leaves
// the error to the log.
TEST(MarkAskMessageSent, AWindowFailureAfterTheWriteIsLoggedAndTheModeStays) {
  AskPanelFixture f;
  f.ask_window().visible = true;
  f.ask_window().size = {390, 233};
  f.ask_window().resize_error = "cannot resize";
  test::LogCapture log;
  EXPECT_EQ(*mark_ask_message_sent(f.context(), "ask"), AskPanelMode::panel);
  EXPECT_TRUE(stored_present(f));
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[ask-window] failed to apply Panel mode after first send: "
                                     "cannot resize"});
}

// The file's presence serves as the sign of a write: the fixture starts without one, and deleting
// it midway would reveal a rewrite of the same value.
TEST(SetAskConversationPresent, WritesOnlyAChangeAndLeavesTheWindowAlone) {
  AskPanelFixture f;
  EXPECT_EQ(*set_ask_conversation_present(f.context(), "ask", false), AskPanelMode::bar);
  EXPECT_FALSE(std::filesystem::exists(f.settings_file())) << "already stored";
  EXPECT_EQ(*set_ask_conversation_present(f.context(), "ask", true), AskPanelMode::panel);
  EXPECT_TRUE(file_present(f));
  std::filesystem::remove(f.settings_file());
  EXPECT_EQ(*set_ask_conversation_present(f.context(), "ask", true), AskPanelMode::panel);
  EXPECT_FALSE(std::filesystem::exists(f.settings_file())) << "the same value is not rewritten";
  EXPECT_EQ(*set_ask_conversation_present(f.context(), "ask", false), AskPanelMode::bar);
  EXPECT_FALSE(file_present(f));
  // The mode changed twice, yet not even the minimum size was touched.
  EXPECT_TRUE(f.desktop_.changes().empty());
  EXPECT_TRUE(f.sent(app::kSettingsChangedEvent).empty());
  EXPECT_EQ(set_ask_conversation_present(f.context(), "main", true).error(),
            kConversationCallerRefusal);
}

TEST(AskPanelModeWrites, ABlockedWriteAnswersItsTextAndKeepsTheOldMode) {
  using Command = std::function<core::Result<AskPanelMode>(const AskContext&)>;
  const std::pair<const char*, Command> commands[] = {
      {"mark_ask_message_sent",
       [](const AskContext& c) { return mark_ask_message_sent(c, "ask"); }},
      {"set_ask_conversation_present",
       [](const AskContext& c) { return set_ask_conversation_present(c, "ask", true); }},
  };
  for (const auto& [name, command] : commands) {
    SCOPED_TRACE(name);
    AskPanelFixture f;
    // A visible window would get at least a new minimum if mark_ask_message_sent carried on after
    // the failed write.
    f.ask_window().visible = true;
    test::block_settings_writes(f);
    auto answered = command(f.context());
    ASSERT_FALSE(answered.ok());
    EXPECT_NE(answered.error().find("(os error"), std::string::npos) << answered.error();
    EXPECT_EQ(ask_panel_mode(f.state_), AskPanelMode::bar);
    EXPECT_TRUE(f.desktop_.changes().empty()) << "neither the minimum nor the size";
  }
}

} // namespace
} // namespace zorlan::ask
