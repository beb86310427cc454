// Pages may not send under the names the native side sends, so a receiver can trust a
// "settings://changed" to come from the application; the events pages send each other pass.

#include "app/native_events.h"
#include "app/settings_store.h"
#include "app/startup/quit_sequence.h"
#include "ask/ask_frame.h"
#include "ask/ask_window.h"
#include "pet_assets/cache_events.h"
#include "windows/display_recovery.h"
#include "windows/main_window_presentation.h"
#include "windows/pet_geometry_release.h"
#include "windows/pet_move_in.h"
#include "windows/window_events.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace zorlan::app {
namespace {

// Exact, case-sensitive comparison against the whole name; a shared prefix is not a match.
bool is_native(std::string_view name) {
  for (const NativeEvent& event : native_events()) {
    if (event.name == name) {
      return true;
    }
  }
  return false;
}

// The check runs one way: each name below must be in native_events(), but an extra entry there
// goes unnoticed. A new native event is covered only once it is added to this list by hand.
TEST(NativeEvents, EveryNameTheNativeSideSendsIsListed) {
  // The elements of a braced list in a range-for must share one type, hence the explicit
  // string_view conversions beside constants that need none.
  for (std::string_view name : {
           std::string_view(kSettingsChangedEvent), std::string_view(kQuitRequestedEvent),
           pet_assets::kCacheChangeEvent, pet_assets::kCacheProgressEvent,
           pet_assets::kCacheUpdatedEvent, std::string_view(windows::kRecoveryCompletedEvent),
           std::string_view(windows::kMainWindowPresentedEvent),
           std::string_view(windows::kReadyReminderDismissedEvent),
           std::string_view(windows::kGeometrySnapshotReleaseEvent),
           std::string_view(windows::kMoveInEvent), std::string_view(windows::kPlaybackPowerEvent),
           std::string_view(ask::kExpansionEndedEvent), std::string_view(ask::kAskPageGoneEvent),
           std::string_view("ask://shortcut-requested"), // the tray's
       }) {
    EXPECT_TRUE(is_native(name)) << name;
  }
}

TEST(NativeEvents, PagesCannotSendUnderANativeName) {
  struct Case {
    std::string_view event;
    std::string_view sender;
  };
  const Case forged[] = {
      {"settings://changed", "pet"},
      {"settings://changed", "main"},
      {"app://quit-requested", "ask"},
      {"app://main-window-presented", "pet"},
      {"pet-window://geometry-snapshot-release", "main"},
      {"pet-assets://cache-updated", "pet"},
      {"ask://presented", "main"},
      {"report://open", "ask"},
      {"ask://expansion-ended", "ask"},
      {"assistant-stream://ask-page-gone", "ask"},
      {"assistant-stream://ask-page-gone", "main"},
      {"desktop-network-changed", "pet"},
      {"reminder://delivery-changed", "main"},
      {"assistant-tutorial://state", "reminder"},
      {"screensaver://state", "pet"},
      {"wellness://system-state-changed", "screensaver"},
      {"app://heartbeat-samples-ready", "pet"},
      // Shared names, from a window that does not send them.
      {"ask://shortcut-requested", "ask"},
      {"skills://tutorial", "pet"},
      {"superpower://analytics", "main"},
      {"superpower://analytics", "report"},
      // A label the bridge would never give still gets nothing.
      {"settings://changed", ""},
  };
  for (const Case& c : forged) {
    const core::Status allowed = check_page_emit(c.event, c.sender);
    // error() is read next and only makes sense for a refusal, so this is an ASSERT. It ends the
    // whole test at the first event let through, leaving later cases unchecked.
    ASSERT_FALSE(allowed.ok()) << c.event << " from " << c.sender;
    // The full message is compared, so rewording it in check_page_emit breaks this test. An empty
    // sender must appear as "unknown", giving "emitted from the unknown window".
    EXPECT_EQ(allowed.error(),
              fmt::format("Event {} refused: only the application sends it (emitted from the {} "
                          "window)",
                          c.event, c.sender.empty() ? "unknown" : c.sender))
        << c.event;
  }
}

TEST(NativeEvents, TheEventsPagesSendEachOtherPass) {
  struct Case {
    std::string_view event;
    std::string_view sender;
  };
  const Case page_events[] = {
      {"ask://shortcut-requested", "pet"},
      {"skills://tutorial", "main"},
      {"superpower://analytics", "pet"},
      {"superpower://analytics", "ask"},
      {"superpower://analytics", "reminder"},
      {"superpower://analytics", "screensaver"},
      {"superpower://analytics", "assistant-tutorial"},
      {"renderer-lifecycle://diagnostic", "screensaver"},
      {"renderer-lifecycle://ack", "main"},
      {"auth://session-request", "ask"},
      {"auth://session-changed", "main"},
      {"auth://token-request", "pet"},
      {"auth://token-response/42", "main"},
      {"auth://sign-out-request", "ask"},
      {"auth://sign-out-response/42", "main"},
      {"playback://diagnostic-hello", "pet"},
      {"playback://diagnostic-ready", "main"},
      {"pet-display://analytics-hello", "pet"},
      {"pet-display://retry-request", "main"},
      {"invite://analytics", "pet"},
      {"resources://active-config-request", "pet"},
      {"resources://active-config-changed", "main"},
      {"ask://gate-snapshot-request", "ask"},
      {"assistant-stream://request", "ask"},
      {"assistant-stream://response", "main"},
      {"assistant-chat-bubble://visibility-request", "pet"},
      {"assistant-analytics://connector", "ask"},
      {"reminder://sync-requested", "reminder"},
      {"reminder://action-recorded", "reminder"},
      {"skills://snapshot-request", "pet"},
      {"skills://tutorial-presented", "pet"},
      {"wellness://analytics", "pet"},
      {"desktop-skill-invocation-request-v1", "pet"},
      {"desktop-skill-execution-terminal-v1", "main"},
      {"app-update:state", "main"},
      {"app-update:request", "pet"},
  };
  for (const Case& c : page_events) {
    const core::Status allowed = check_page_emit(c.event, c.sender);
    // EXPECT rather than ASSERT lets the loop continue, so one run reports every pair that is
    // wrongly refused, each with the reason given.
    EXPECT_TRUE(allowed.ok()) << c.event << " from " << c.sender << ": "
                              << (allowed.ok() ? "" : allowed.error());
  }
}

} // namespace
} // namespace zorlan::app
