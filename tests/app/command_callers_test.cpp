// The windows allowed to call each command, written down apart from the command table: from the
// owners' own refusals, and for the tools that reach files, scripts, programs and the account,
// from the pages that really call them. The table must say exactly this.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "support/app_fixture.h"
#include "support/dispatch_reply.h"

#include <any>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zorlan::app::commands {
namespace {

using Labels = std::set<std::string>;

// Commands not listed here may be called from any window.
const std::map<std::string, Labels>& restricted_callers() {
  static const Labels main{"main"};
  static const Labels pet{"pet"};
  static const Labels ask{"ask"};
  static const Labels reminder{"reminder"};
  static const std::map<std::string, Labels> callers{
      // Pet and main window management: the owners' refusals.
      {"begin_pet_video_handoff_transition", pet},
      {"capture_pet_window_surface_bounds", pet},
      {"finish_pet_geometry_transition", pet},
      {"finish_pet_video_handoff_transition", pet},
      {"get_main_window_presentation_id", main},
      {"get_pet_move_in_target", {"main", "pet"}},
      {"get_pet_stage_surface_evidence", pet},
      {"get_pet_video_handoff_surface_evidence", pet},
      {"get_windows_pet_composition", pet},
      {"is_pet_snapshot_lease_active", pet},
      {"probe_pet_surface_geometry", pet},
      {"set_pet_hint_input_regions", pet},
      {"return_pet_window_to", pet},
      {"set_pet_input_ready", pet},
      {"set_pet_move_in_target", main},
      {"set_pet_renderer_ready", pet},
      // Pets.
      {"prepare_pet_bootstrap_recovery", main},
      {"recover_pet_bootstrap", main},
      // The account's pets change only from the window that signs in; the windows whose page
      // draws the account's pet load and drop the session's cache themselves.
      {"clear_active_user_pet_cache", {"main", "pet", "screensaver"}},
      {"delete_user_pet_local", main},
      {"get_user_pet_cache", {"main", "pet", "screensaver"}},
      {"save_user_pet_override", main},
      {"set_user_pets", main},
      {"switch_active_user_pet", main},
      // So do the local profiles it saves and the photos and videos it imports.
      {"import_pet_photo_data", main},
      {"import_pet_photos", main},
      {"import_pet_video_path", main},
      {"save_pet_profile", main},
      // Ask and report windows.
      {"begin_ask_edge_resize", ask},
      {"complete_ask_close", {"main", "ask"}},
      {"get_ask_native_state", main},
      {"get_ask_panel_mode", {"main", "ask"}},
      {"get_ask_shortcut_permission", main},
      {"get_ask_window_expanded", ask},
      {"get_ask_window_frame", ask},
      {"get_ask_window_presentation_id", {"main", "ask"}},
      {"is_ask_window_visible", main},
      {"mark_ask_message_sent", ask},
      {"open_report_window", ask},
      {"request_ask_close", main},
      {"set_ask_conversation_present", ask},
      {"set_ask_shortcut_available", main},
      {"set_ask_window_expanded", ask},
      {"set_ask_window_frame", ask},
      {"take_report_payload", {"report"}},
      // Device tools: the main window's device socket calls every one of them; the report page
      // also writes its share link and error details to the clipboard.
      {"device_battery_get", main},
      {"device_browser_close", main},
      {"device_browser_eval", main},
      {"device_browser_open", main},
      {"device_browser_read", main},
      {"device_browser_screenshot", main},
      {"device_browser_tabs", main},
      {"device_clipboard_read", main},
      {"device_clipboard_write", {"main", "report"}},
      {"device_fs_copy", main},
      {"device_fs_find", main},
      {"device_fs_grep", main},
      {"device_fs_list", main},
      {"device_fs_mkdir", main},
      {"device_fs_move", main},
      {"device_fs_ocr", main},
      {"device_fs_patch", main},
      {"device_fs_read", main},
      {"device_fs_stat", main},
      {"device_fs_tags", main},
      {"device_fs_trash", main},
      {"device_fs_upload", main},
      {"device_fs_write", main},
      {"device_fs_xattr", main},
      {"device_location_geocode", main},
      {"device_location_get", main},
      {"device_pim", main},
      {"device_script_jxa", main},
      {"device_script_shell", main},
      {"device_sdef_get", main},
      // The settings' switch for the assistant's scripts, in the main window.
      {"set_device_script_enabled", main},
      // The switch behind "location.get", in the main window's settings.
      {"set_device_location_tool_enabled", main},
      // The Ask chat, once the user approved the turn's location request.
      {"get_assistant_location", ask},
      // The folder grants: only the main window's settings show and change them.
      {"add_device_granted_folder", main},
      {"get_device_access", main},
      {"remove_device_granted_folder", main},
      // The Ask chat and the report page save assistant files.
      {"save_assistant_download", {"ask", "report"}},
      // Reminders.
      {"acknowledge_reminder_tutorial", reminder},
      {"activate_reminder_account", main},
      {"apply_reminder_sync_response", main},
      {"begin_reminder_tutorial", main},
      {"commit_reminder_delivery_action", reminder},
      {"commit_reminder_operation", {"main", "reminder"}},
      {"finish_assistant_tutorial_reminder_exit", reminder},
      {"get_reminder_account_state", main},
      {"get_reminder_delivery_presentation", {"main", "reminder"}},
      {"get_reminder_timing_state", {"main", "pet"}},
      {"mark_reminder_pet_artwork_ready", reminder},
      {"mark_reminder_tutorial_opened", main},
      {"open_reminder_entry", {"main", "pet"}},
      {"refresh_reminder_delivery_presentation", reminder},
      {"resize_reminder_window", reminder},
      {"set_reminder_daily_pet", pet},
      {"set_reminder_pet_presence", reminder},
      {"submit_reminder_tutorial_prompt", pet},
      // Skills and tutorials.
      {"acknowledge_pet_skill_tutorial_presentation", pet},
      {"assistant_tutorial_action", {"assistant-tutorial", "reminder", "main"}},
      {"begin_pet_skill_away", pet},
      {"cancel_pet_skill_away", pet},
      {"cancel_pet_skill_tutorial_presentation", main},
      {"cancel_windows_pet_skill_menu_layout", pet},
      {"confirm_windows_pet_skill_menu_layout", pet},
      {"finish_pet_skill_menu_resize_transition", pet},
      {"finish_skill_tutorial_handoff", main},
      {"get_assistant_tutorial", {"assistant-tutorial", "reminder", "main"}},
      {"has_shown_assistant_tutorial", main},
      {"mark_assistant_tutorial_shown", main},
      {"prepare_windows_pet_skill_menu_layout", pet},
      {"present_skill_tutorial", main},
      {"restore_pet_after_skill_away", pet},
      {"set_pet_skill_cursor", pet},
      {"set_pet_skill_menu_open", pet},
      {"set_pet_skill_tutorial_open", pet},
      {"start_assistant_tutorial", main},
      // Sign-in: the main window holds the session and signs in.
      {"cancel_other_oauth_polls", main},
      {"purge_account_local_data", main},
      {"start_apple_oauth", main},
      {"start_facebook_oauth", main},
      {"start_google_oauth", main},
      // Heartbeat and updates.
      {"acknowledge_app_heartbeat_batch", main},
      {"prepare_app_heartbeat_batches", main},
      {"read_app_heartbeat_samples", main},
      {"install_cached_update", main},
  };
  return callers;
}

const std::vector<std::string> kLabels{
    "main", "pet", "ask", "reminder", "report", "screensaver", "assistant-tutorial"};

TEST(CommandCallers, TheTableAllowsExactlyTheWindowsThatCallEachCommand) {
  std::set<std::string> seen;
  for (const CommandSpec& spec : command_table()) {
    const std::string name(spec.name);
    seen.insert(name);
    Labels allowed;
    for (const std::string& label : kLabels) {
      if (spec.callers == kAnyWindow || (spec.callers & window_bit(label)) != 0) {
        allowed.insert(label);
      }
    }
    const auto listed = restricted_callers().find(name);
    const Labels expected = listed == restricted_callers().end()
                                ? Labels(kLabels.begin(), kLabels.end())
                                : listed->second;
    EXPECT_EQ(allowed, expected) << name;
  }
  for (const auto& [name, labels] : restricted_callers()) {
    EXPECT_TRUE(seen.contains(name)) << name << " is not in the table";
  }
}

// The caller check as a page meets it, with stand-in tools bound to the real table.
class CallerCheck : public testing::Test {
protected:
  CallerCheck() : dispatcher_(fixture_.app(), runtime_, command_table()) {
    fixture_.manage(Settings{});
    for (const char* record : {"ClipboardWriteArgs", "FsWriteArgs"}) {
      dispatcher_.add_record_reader(record, [](const core::json::Value&) { return std::any{}; });
    }
    for (const char* name : {"device_clipboard_write", "device_fs_write"}) {
      EXPECT_TRUE(dispatcher_.bind(name, [](Call&) { return resolve("\"ran\""); }).ok());
    }
  }

  Reply call(const std::string& name, const std::string& window, const std::string& body) {
    return test::dispatch_and_run(dispatcher_, runtime_, {name, window, body});
  }

  test::AppFixture fixture_;
  core::ManualExecutor runtime_;
  Dispatcher dispatcher_;
};

TEST_F(CallerCheck, TheReportPageWritesTheClipboardButNoFiles) {
  const std::string clipboard = R"({"args":{"text":"https://example.test/share"}})";
  const std::string write = R"({"args":{"path":"Documents/a.txt"},"grantedRoots":["Documents"]})";

  for (const char* window : {"main", "report"}) {
    const Reply reply = call("device_clipboard_write", window, clipboard);
    EXPECT_TRUE(reply.ok) << window << ": " << reply.json;
  }
  for (const char* window : {"ask", "pet"}) {
    EXPECT_FALSE(call("device_clipboard_write", window, clipboard).ok) << window;
  }

  EXPECT_TRUE(call("device_fs_write", "main", write).ok);
  const Reply refused = call("device_fs_write", "report", write);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(
      refused.json,
      R"x("Command device_fs_write is only available to the main window (called from report)")x");
}

} // namespace
} // namespace zorlan::app::commands
