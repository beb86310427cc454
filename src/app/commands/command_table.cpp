#include "app/commands/command_table.h"

#include "app/commands/args_limit.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace zorlan::app::commands {
namespace {

using enum ArgType;
using enum Mode;

// Injected values, combined once so that each table row stays on one or two lines.
constexpr std::uint8_t kNone = kInjectNone;
constexpr std::uint8_t kApp = kInjectApp;
constexpr std::uint8_t kWin = kInjectWindow;
constexpr std::uint8_t kState = kInjectState;
constexpr std::uint8_t kAppWin = kInjectApp | kInjectWindow;
constexpr std::uint8_t kAppState = kInjectApp | kInjectState;
constexpr std::uint8_t kWinState = kInjectWindow | kInjectState;
constexpr std::uint8_t kAppWinState = kInjectApp | kInjectWindow | kInjectState;

// Argument limits above the default, each sized for the largest real call with room to spare.
constexpr std::size_t k256KiB = 256 * kKiB; // one record of a pet, reminder or list of paths
constexpr std::size_t k1MiB = 1 * kMiB;     // settings, path lists, scripts, clipboard text
// A pet list: a pet with ten signed image addresses is about 20 KiB, so 100 pets fit twice.
constexpr std::size_t k4MiB = 4 * kMiB;
constexpr std::size_t k10MiB = 10 * kMiB; // a text file of up to 8 MiB, written or patched
constexpr std::size_t k12MiB = 12 * kMiB; // an 8 MiB photo as Base64
// A 20 MiB assistant download as Base64.
constexpr std::size_t k28MiB = 28 * kMiB;
// A report is an assistant file of up to 20 MiB, handed over as JSON text: every byte of it may
// be written as two (quotes, backslashes, line breaks), and the title and paths come with it.
constexpr std::size_t kReportArgsLimit = 2 * 20 * kMiB + 1 * kMiB;
// A sync snapshot: an account's history is never pruned and comes whole with every sync; 10,000
// reminders and 50,000 records are about 27 MB, so twice that fits.
constexpr std::size_t k64MiB = 64 * kMiB;

constexpr std::uint16_t kAny = kAnyWindow;
constexpr std::uint16_t kMainAsk = kMain | kAsk;
constexpr std::uint16_t kMainPet = kMain | kPet;
// The windows whose page follows the signed-in account's pet cache.
constexpr std::uint16_t kPetSurfaces = kMain | kPet | kScreensaver;
constexpr std::uint16_t kMainReminder = kMain | kReminder;
constexpr std::uint16_t kAskReport = kAsk | kReport;
constexpr std::uint16_t kMainReport = kMain | kReport;
constexpr std::uint16_t kTutorialWindows = kAssistantTutorial | kReminder | kMain;

// ---- Application shell, settings and command dispatch ----------------------------------------

constexpr ArgSpec kArgs_log_fusion_bubble_resolution[] = {{"resolution", Text}};
constexpr ArgSpec kArgs_open_external_url[] = {{"url", Text}};
constexpr ArgSpec kArgs_save_settings[] = {{"settings", Record, false, "Settings"}};
constexpr ArgSpec kArgs_set_launch_at_startup[] = {{"enabled", Bool}};
constexpr ArgSpec kArgs_set_locale[] = {{"locale", Text}};

// ---- Pet and main window management ----------------------------------------------------------

// Accepted and not used; the interface may leave it out.
constexpr ArgSpec kArgs_cancel_pet_window_drag[] = {{"admissionId", U64, true}};
constexpr ArgSpec kArgs_finish_pet_geometry_transition[] = {{"traceId", Text},
                                                            {"snapshotGeneration", U64}};
constexpr ArgSpec kArgs_finish_pet_video_handoff_transition[] = {{"generation", U64}};
constexpr ArgSpec kArgs_get_pet_display_state[] = {{"petId", Text}, {"assetStateId", Text}};
constexpr ArgSpec kArgs_get_pet_video_handoff_surface_evidence[] = {{"generation", U64}};
// The owner is one of three lease names; any other name is an argument error.
constexpr ArgSpec kArgs_is_pet_snapshot_lease_active[] = {
    {"owner", Record, false, "PetSnapshotLeaseOwner"}, {"generation", U64}};
constexpr ArgSpec kArgs_open_skill_learning_panel[] = {{"petId", Text}, {"skillId", Text}};
constexpr ArgSpec kArgs_open_skill_lesson_from_reminder[] = {
    {"petId", Text}, {"skillId", Text}, {"startOperationId", Text}};
// Read strictly: a missing, repeated or unknown key refuses the call.
constexpr ArgSpec kArgs_probe_pet_surface_geometry[] = {
    {"probe", Record, false, "PetSurfaceGeometryProbe"}};
// Null or absent clears the stored regions.
constexpr ArgSpec kArgs_set_pet_hint_input_regions[] = {
    {"regions", Record, true, "PetHintInputRectList"}};
constexpr ArgSpec kArgs_set_pet_input_ready[] = {{"ready", Bool}};
constexpr ArgSpec kArgs_set_pet_move_in_target[] = {{"petId", Text, true}, {"requestId", U64}};
// An unknown stage name is an argument error, hence its own reader.
constexpr ArgSpec kArgs_set_pet_renderer_ready[] = {{"petId", Text},
                                                    {"assetStateId", Text},
                                                    {"generation", U64},
                                                    {"ready", Bool},
                                                    {"stage", Record, true, "PetRendererStage"},
                                                    {"preservePresentedFrame", Bool}};
constexpr ArgSpec kArgs_set_pet_scale[] = {{"scale", F64}};
constexpr ArgSpec kArgs_return_pet_window_to[] = {{"x", F64}, {"y", F64}};

// ---- Pets and pet identity -------------------------------------------------------------------

constexpr ArgSpec kArgs_delete_pet[] = {{"petId", Text}};
constexpr ArgSpec kArgs_delete_user_pet_local[] = {{"serverId", Text}};
constexpr ArgSpec kArgs_get_user_pet_cache[] = {{"uid", Text}};
constexpr ArgSpec kArgs_import_pet_photos[] = {{"paths", TextList}, {"serverId", Text, true}};
constexpr ArgSpec kArgs_import_pet_photo_data[] = {
    {"serverId", Text}, {"name", Text}, {"dataBase64", Text}};
constexpr ArgSpec kArgs_import_pet_video_path[] = {{"path", Text}};
constexpr ArgSpec kArgs_prepare_pet_bootstrap_recovery[] = {
    {"accountKey", Text}, {"petId", Text}, {"assetStateId", Text}};
constexpr ArgSpec kArgs_recover_pet_bootstrap[] = {
    {"ticket", U64}, {"accountKey", Text}, {"petId", Text}, {"assetStateId", Text}};
constexpr ArgSpec kArgs_save_pet_profile[] = {{"profile", Record, false, "PetProfile"}};
constexpr ArgSpec kArgs_save_user_pet_override[] = {
    {"serverId", Text}, {"petOverride", Record, false, "UserPetOverride"}};
constexpr ArgSpec kArgs_set_user_pets[] = {{"uid", Text},
                                           {"pets", Record, false, "CachedServerPetList"}};
constexpr ArgSpec kArgs_switch_active_user_pet[] = {{"serverId", Text}};

// ---- Pet asset cache, video keying and portraits ---------------------------------------------

constexpr ArgSpec kArgs_analyze_certificate_portrait[] = {
    {"companionId", Text}, {"resourceDir", Text, true}, {"url", Text, true}};
constexpr ArgSpec kArgs_cache_companion_video[] = {
    {"companionId", Text}, {"slot", Text}, {"url", Text}};
constexpr ArgSpec kArgs_cache_remote_pet_asset[] = {
    {"accountUid", Text, true}, {"petId", Text}, {"url", Text},       {"kind", Text},
    {"operationId", Text},      {"slot", Text},  {"extension", Text}, {"version", I64}};
constexpr ArgSpec kArgs_get_pet_asset_readiness[] = {
    {"petId", Text}, {"requirements", Record, false, "AssetRequirementList"}};
constexpr ArgSpec kArgs_invalidate_cached_pet_asset[] = {
    {"petId", Text}, {"kind", Text}, {"slot", Text}, {"reason", Text}};
constexpr ArgSpec kArgs_open_asset_path[] = {{"path", Text}};
constexpr ArgSpec kArgs_reconcile_pet_asset_paths[] = {{"accountUid", Text, true},
                                                       {"petId", Text},
                                                       {"observedImagePaths", TextList},
                                                       {"observedVideoPaths", TextList}};

// ---- Ask assistant window and report window --------------------------------------------------

constexpr ArgSpec kArgs_begin_ask_edge_resize[] = {{"direction", Text}};
constexpr ArgSpec kArgs_complete_ask_close[] = {{"presentationId", U64}};
constexpr ArgSpec kArgs_get_ask_shortcut_permission[] = {{"prompt", Bool}};
constexpr ArgSpec kArgs_open_report_window[] = {{"payload", Record, false, "ReportPayload"}};
constexpr ArgSpec kArgs_set_ask_conversation_present[] = {{"present", Bool}};
constexpr ArgSpec kArgs_set_ask_shortcut_available[] = {{"available", Bool}};
constexpr ArgSpec kArgs_set_ask_window_expanded[] = {{"expanded", Bool}};
constexpr ArgSpec kArgs_set_ask_window_frame[] = {
    {"x", F64}, {"y", F64}, {"width", F64}, {"height", F64}};

// ---- Assistant device tools, location and network watch --------------------------------------

// Each tool's "args" object has a fixed reader: a missing required key or a wrong type is refused
// before the tool runs, with the bridge's argument error rather than a DeviceFsError.
constexpr ArgSpec kArgs_device_browser[] = {{"args", Record, false, "BrowserArgs"}};
constexpr ArgSpec kArgs_device_clipboard_read[] = {{"args", Record, false, "ClipboardReadArgs"}};
constexpr ArgSpec kArgs_device_clipboard_write[] = {{"args", Record, false, "ClipboardWriteArgs"}};
constexpr ArgSpec kArgs_device_fs_copy[] = {{"args", Record, false, "FsCopyArgs"},
                                            {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_find[] = {{"args", Record, false, "FsFindArgs"},
                                            {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_grep[] = {{"args", Record, false, "FsGrepArgs"},
                                            {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_list[] = {{"args", Record, false, "FsListArgs"},
                                            {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_mkdir[] = {{"args", Record, false, "FsMkdirArgs"},
                                             {"grantedRoots", TextList}};
// Copy and move take the same record.
constexpr ArgSpec kArgs_device_fs_move[] = {{"args", Record, false, "FsCopyArgs"},
                                            {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_ocr[] = {{"args", Record, false, "FsOcrArgs"},
                                           {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_patch[] = {{"args", Record, false, "FsPatchArgs"},
                                             {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_read[] = {{"args", Record, false, "FsReadArgs"},
                                            {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_stat[] = {{"args", Record, false, "FsStatArgs"},
                                            {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_tags[] = {{"args", Record, false, "FsTagsArgs"},
                                            {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_trash[] = {{"args", Record, false, "FsTrashArgs"},
                                             {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_upload[] = {{"args", Record, false, "FsUploadArgs"},
                                              {"grantedRoots", TextList},
                                              {"bucket", Text},
                                              {"uid", Text},
                                              {"idToken", Text}};
constexpr ArgSpec kArgs_device_fs_write[] = {{"args", Record, false, "FsWriteArgs"},
                                             {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_fs_xattr[] = {{"args", Record, false, "FsXattrArgs"},
                                             {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_location_geocode[] = {{"args", Record, false, "GeocodeArgs"}};
constexpr ArgSpec kArgs_device_pim[] = {{"args", Record, false, "PimArgs"}};
// Shell and automation scripts take the same record.
constexpr ArgSpec kArgs_device_script[] = {{"args", Record, false, "ScriptArgs"},
                                           {"grantedRoots", TextList}};
constexpr ArgSpec kArgs_device_sdef_get[] = {{"args", Record, false, "SdefArgs"}};
constexpr ArgSpec kArgs_save_assistant_download[] = {{"name", Text}, {"dataBase64", Text}};
constexpr ArgSpec kArgs_set_device_location_tool_enabled[] = {{"enabled", Bool}};
constexpr ArgSpec kArgs_set_device_script_enabled[] = {{"enabled", Bool}};
constexpr ArgSpec kArgs_remove_device_granted_folder[] = {{"path", Text}};

// ---- Reminders -------------------------------------------------------------------------------

constexpr ArgSpec kArgs_acknowledge_reminder_tutorial[] = {{"tutorialId", Text},
                                                           {"deferWindowRefresh", Bool}};
// A null account id signs the reminders out.
constexpr ArgSpec kArgs_activate_reminder_account[] = {{"accountId", Text, true},
                                                       {"accountEpoch", U64}};
// "result" is absent or null when no operation was sent; "snapshot" is required.
constexpr ArgSpec kArgs_apply_reminder_sync_response[] = {
    {"accountId", Text},
    {"accountEpoch", U64},
    {"result", Record, true, "ReminderOperationResult"},
    {"snapshot", Record, false, "ReminderSnapshotResponse"}};
constexpr ArgSpec kArgs_commit_reminder_delivery_action[] = {
    {"accountId", Text},
    {"accountEpoch", U64},
    {"operations", Record, false, "ReminderOperationList"},
    {"deferWindowRefresh", Bool}};
constexpr ArgSpec kArgs_commit_reminder_operation[] = {
    {"accountId", Text}, {"accountEpoch", U64}, {"operation", Record, false, "ReminderOperation"}};
constexpr ArgSpec kArgs_finish_assistant_tutorial_reminder_exit[] = {{"tutorialId", Text}};
constexpr ArgSpec kArgs_get_reminder_account_state[] = {{"accountId", Text}, {"accountEpoch", U64}};
constexpr ArgSpec kArgs_mark_reminder_pet_artwork_ready[] = {{"artworkKey", Text}};
constexpr ArgSpec kArgs_mark_reminder_tutorial_opened[] = {{"accountId", Text}, {"runId", Text}};
constexpr ArgSpec kArgs_resize_reminder_window[] = {{"height", F64}};
constexpr ArgSpec kArgs_set_reminder_daily_pet[] = {{"petId", Text}, {"daily", Bool}};
constexpr ArgSpec kArgs_set_reminder_pet_presence[] = {
    {"accountId", Text}, {"accountEpoch", U64}, {"visible", Bool}};
constexpr ArgSpec kArgs_submit_reminder_tutorial_prompt[] = {{"tutorialId", Text}};

// ---- Pet skills and tutorials ----------------------------------------------------------------

constexpr ArgSpec kArgs_acknowledge_pet_skill_tutorial_presentation[] = {{"correlationId", Text}};
// Step and action names outside their lists are argument errors.
constexpr ArgSpec kArgs_assistant_tutorial_action[] = {
    {"runId", Text},
    {"step", Record, false, "AssistantTutorialStep"},
    {"action", Record, false, "AssistantTutorialAction"}};
// The duration is range-checked by the body (1 to 86400 seconds), so any unsigned value reaches it.
constexpr ArgSpec kArgs_begin_pet_skill_away[] = {{"requestId", Text}, {"awayDurationSec", U64}};
constexpr ArgSpec kArgs_cancel_pet_skill_away[] = {{"requestId", Text}};
constexpr ArgSpec kArgs_cancel_pet_skill_tutorial_presentation[] = {{"correlationId", Text}};
constexpr ArgSpec kArgs_cancel_windows_pet_skill_menu_layout[] = {{"layoutGeneration", U64}};
constexpr ArgSpec kArgs_confirm_windows_pet_skill_menu_layout[] = {{"layoutGeneration", U64}};
constexpr ArgSpec kArgs_finish_pet_skill_menu_resize_transition[] = {
    {"traceId", Text}, {"open", Bool}, {"snapshotGeneration", U64}};
constexpr ArgSpec kArgs_finish_skill_tutorial_handoff[] = {{"correlationId", Text},
                                                           {"petId", Text}};
constexpr ArgSpec kArgs_get_pet_cached_skill_assets[] = {{"petId", Text}};
constexpr ArgSpec kArgs_has_shown_assistant_tutorial[] = {{"accountId", Text}};
constexpr ArgSpec kArgs_mark_assistant_tutorial_shown[] = {{"accountId", Text}};
constexpr ArgSpec kArgs_prepare_windows_pet_skill_menu_layout[] = {{"open", Bool},
                                                                   {"layoutGeneration", U64}};
// Without an anchor the tutorial is not tied to a button; a missing "showHint" means true.
constexpr ArgSpec kArgs_present_skill_tutorial[] = {
    {"petId", Text},
    {"skillId", Text},
    {"correlationId", Text},
    {"showHint", Bool, true},
    {"anchor", Record, true, "SkillTutorialAnchor"}};
constexpr ArgSpec kArgs_restore_pet_after_skill_away[] = {{"requestId", Text}};
// No kind restores the system cursor.
constexpr ArgSpec kArgs_set_pet_skill_cursor[] = {{"generation", U64}, {"kind", Text, true}};
constexpr ArgSpec kArgs_set_pet_skill_menu_open[] = {
    {"open", Bool}, {"layoutGeneration", U64, true}, {"traceId", Text, true}};
constexpr ArgSpec kArgs_set_pet_skill_tutorial_open[] = {{"open", Bool}, {"correlationId", Text}};
constexpr ArgSpec kArgs_start_assistant_tutorial[] = {
    {"target", Record, false, "AssistantTutorialTarget"}};

// ---- Wellness breaks and screensaver ---------------------------------------------------------

// Presentation generations saturate at 2^64 - 1.
constexpr ArgSpec kArgs_wellness_generation[] = {{"generation", U64}};
// Absent or null means the current break.
constexpr ArgSpec kArgs_restore_pet_after_wellness[] = {{"generation", U64, true}};
// The frequency is normalised by the settings validation, not refused.
constexpr ArgSpec kArgs_set_wellness_preferences[] = {{"enabled", Bool}, {"frequency", Text}};
constexpr ArgSpec kArgs_show_wellness[] = {{"eventId", Text},
                                           {"petId", Text},
                                           {"title", Text},
                                           {"description", Text},
                                           {"videoPaths", TextList}};

// ---- Account sign-in -------------------------------------------------------------------------

constexpr ArgSpec kArgs_cancel_other_oauth_polls[] = {{"provider", Text}};
constexpr ArgSpec kArgs_purge_account_local_data[] = {{"uid", Text}};
constexpr ArgSpec kArgs_start_apple_oauth[] = {{"config", Record, false, "AppleOAuthConfig"}};
constexpr ArgSpec kArgs_start_facebook_oauth[] = {{"config", Record, false, "FacebookOAuthConfig"}};
constexpr ArgSpec kArgs_start_google_oauth[] = {{"config", Record, false, "GoogleOAuthConfig"}};

// ---- Usage heartbeat and diagnostics ---------------------------------------------------------

constexpr ArgSpec kArgs_acknowledge_app_heartbeat_batch[] = {{"batchId", Text}};
constexpr ArgSpec kArgs_get_recent_desktop_crash_summary[] = {{"buildChannel", Text}};
constexpr ArgSpec kArgs_prepare_app_heartbeat_batches[] = {
    {"parts", Record, false, "DayPartList"}, {"today", Text}, {"flushCurrent", Bool}};
constexpr ArgSpec kArgs_read_app_heartbeat_samples[] = {{"settle", Bool}};
// A missing key counts as null: no user.
constexpr ArgSpec kArgs_set_app_heartbeat_user_id[] = {{"userId", Text, true}};

// ---- Application updates ---------------------------------------------------------------------

// "onEvent" is the progress channel the page creates for this call.
constexpr ArgSpec kArgs_install_cached_update[] = {{"rid", U32},
                                                   {"onEvent", Record, false, "Channel"}};

constexpr std::span<const ArgSpec> kNoArgs{};

// clang-format off
constexpr CommandSpec kCommands[] = {
    // Application shell, settings and command dispatch
    {"complete_onboarding", 1, Sync, kNoArgs, kApp, kAny, {}},
    {"dev_reset_locale", 1, Sync, kNoArgs, kApp, kAny, {}},
    {"get_settings", 1, Sync, kNoArgs, kState, kAny, {}},
    {"log_fusion_bubble_resolution", 1, Sync, kArgs_log_fusion_bubble_resolution, kNone, kAny, {}},
    {"open_external_url", 1, Sync, kArgs_open_external_url, kApp, kAny, {}},
    {"save_settings", 1, Sync, kArgs_save_settings, kAppState, kAny, {}, k1MiB},
    {"set_launch_at_startup", 1, Sync, kArgs_set_launch_at_startup, kApp, kAny, {}},
    {"set_locale", 1, Sync, kArgs_set_locale, kApp, kAny, {}},

    // Pet and main window management
    {"begin_pet_video_handoff_transition", 3, Sync, kNoArgs, kWinState, kPet,
     "pet video handoff can only be started by the pet window"},
    {"begin_pet_window_drag", 3, Sync, kNoArgs, kAppState, kAny, {}},
    {"cancel_pet_window_drag", 3, Sync, kArgs_cancel_pet_window_drag, kState, kAny, {}},
    {"capture_pet_window_surface_bounds", 3, Sync, kNoArgs, kWin, kPet,
     "pet surface capture can only be requested by the pet window"},
    {"finish_pet_geometry_transition", 3, Sync, kArgs_finish_pet_geometry_transition, kWin, kPet,
     "pet geometry transition can only be finished by the pet window"},
    {"finish_pet_video_handoff_transition", 3, Sync, kArgs_finish_pet_video_handoff_transition,
     kAppWin, kPet, "pet video handoff can only be finished by the pet window"},
    {"get_double_click_interval_ms", 3, Sync, kNoArgs, kNone, kAny, {}},
    // Ours, beside the interface contract: the pet page tells a click from a drag with it.
    {"get_drag_start_distance", 3, Sync, kNoArgs, kNone, kAny, {}},
    {"get_global_primary_mouse_pressed", 3, Sync, kNoArgs, kNone, kAny, {}},
    {"get_main_window_presentation_id", 3, Sync, kNoArgs, kWin, kMain,
     "main presentation can only be queried by the main window"},
    {"get_native_playback_policy_diagnostic", 3, Sync, kNoArgs, kWin, kAny, {}},
    {"get_pet_display_state", 3, Sync, kArgs_get_pet_display_state, kApp, kAny, {}},
    {"get_pet_move_in_target", 3, Sync, kNoArgs, kWinState, kMainPet,
     "move-in presentation state can only be read by the main or pet window"},
    {"get_pet_stage_surface_evidence", 3, Sync, kNoArgs, kWinState, kPet,
     "pet stage evidence can only be read by the pet window"},
    {"get_pet_video_handoff_surface_evidence", 3, Sync,
     kArgs_get_pet_video_handoff_surface_evidence, kWinState, kPet,
     "pet video handoff evidence can only be read by the pet window"},
    {"get_windows_pet_composition", 3, Sync, kNoArgs, kWin, kPet,
     "composition diagnostics require pet window"},
    {"hide_pet", 3, Sync, kNoArgs, kApp, kAny, {}},
    {"is_pet_snapshot_lease_active", 3, Sync, kArgs_is_pet_snapshot_lease_active, kWin, kPet,
     "pet snapshot leases can only be queried by the pet window"},
    {"open_skill_learning_panel", 3, Sync, kArgs_open_skill_learning_panel, kApp, kAny, {}},
    {"open_skill_lesson_from_reminder", 3, Sync, kArgs_open_skill_lesson_from_reminder, kApp, kAny,
     {}},
    // The probe refuses other windows with its one validation message.
    {"probe_pet_surface_geometry", 3, Async, kArgs_probe_pet_surface_geometry, kAppWin, kPet,
     "invalid pet surface geometry probe"},
    {"reassert_pet_window", 3, Sync, kNoArgs, kApp, kAny, {}},
    // Ours: the pet page puts the pet back where a wellness break found it.
    {"return_pet_window_to", 3, Sync, kArgs_return_pet_window_to, kAppState, kPet,
     "the pet's return place can only be set by the pet window"},
    {"set_pet_hint_input_regions", 3, Sync, kArgs_set_pet_hint_input_regions, kWin, kPet,
     "hint input regions require the pet window", k256KiB},
    {"set_pet_input_ready", 3, Sync, kArgs_set_pet_input_ready, kAppWin, kPet,
     "pet input readiness can only be reported by the pet window"},
    {"set_pet_move_in_target", 3, Sync, kArgs_set_pet_move_in_target, kAppWin, kMain,
     "move-in presentation state can only be set by the main window"},
    {"set_pet_renderer_ready", 3, Sync, kArgs_set_pet_renderer_ready, kAppWin, kPet,
     "pet renderer readiness can only be reported by the pet window"},
    {"set_pet_scale", 3, Sync, kArgs_set_pet_scale, kApp, kAny, {}},
    {"show_pet", 3, Sync, kNoArgs, kApp, kAny, {}},
    {"toggle_pet", 3, Sync, kNoArgs, kApp, kAny, {}},

    // Pets and pet identity. The account's pets are loaded, changed and dropped from the main
    // window only; so are the local profiles it saves and the photos and videos it imports.
    {"clear_active_user_pet_cache", 4, Sync, kNoArgs, kApp, kPetSurfaces, {}},
    {"delete_pet", 4, Sync, kArgs_delete_pet, kApp, kAny, {}},
    {"delete_user_pet_local", 4, Sync, kArgs_delete_user_pet_local, kApp, kMain, {}},
    {"get_user_pet_cache", 4, Sync, kArgs_get_user_pet_cache, kApp, kPetSurfaces, {}},
    // Ours, beside the interface contract: the move-in registration keeps the photos it picked,
    // which the page holds only as bytes. It writes files, so it answers from the blocking lane.
    {"import_pet_photo_data", 4, Async, kArgs_import_pet_photo_data, kApp, kMain, {}, k12MiB},
    {"import_pet_photos", 4, Sync, kArgs_import_pet_photos, kApp, kMain, {}, k256KiB},
    {"import_pet_video_path", 4, Sync, kArgs_import_pet_video_path, kApp, kMain, {}},
    {"prepare_pet_bootstrap_recovery", 4, Sync, kArgs_prepare_pet_bootstrap_recovery, kAppWin,
     kMain, "Only Main can recover Pet bootstrap"},
    {"recover_pet_bootstrap", 4, Sync, kArgs_recover_pet_bootstrap, kAppWin, kMain,
     "Only Main can recover Pet bootstrap"},
    {"save_pet_profile", 4, Sync, kArgs_save_pet_profile, kApp, kMain, {}, k256KiB},
    {"save_user_pet_override", 4, Sync, kArgs_save_user_pet_override, kApp, kMain, {}, k256KiB},
    {"set_user_pets", 4, Sync, kArgs_set_user_pets, kApp, kMain, {}, k4MiB},
    {"switch_active_user_pet", 4, Sync, kArgs_switch_active_user_pet, kApp, kMain, {}},
    {"use_default_pet_video", 4, Sync, kNoArgs, kApp, kAny, {}},

    // Pet asset cache, video keying and portraits
    {"analyze_certificate_portrait", 5, Async, kArgs_analyze_certificate_portrait, kApp, kAny, {}},
    {"cache_companion_video", 5, Async, kArgs_cache_companion_video, kApp, kAny, {}},
    {"cache_remote_pet_asset", 5, Async, kArgs_cache_remote_pet_asset, kApp, kAny, {}},
    {"get_pet_asset_cache_revisions", 5, Sync, kNoArgs, kState, kAny, {}},
    {"get_pet_asset_readiness", 5, Sync, kArgs_get_pet_asset_readiness, kApp, kAny, {}, k256KiB},
    {"invalidate_cached_pet_asset", 5, Async, kArgs_invalidate_cached_pet_asset, kApp, kAny, {}},
    {"open_asset_path", 5, Async, kArgs_open_asset_path, kApp, kAny, {}},
    {"reconcile_pet_asset_paths", 5, Async, kArgs_reconcile_pet_asset_paths, kApp, kAny, {},
     k1MiB},

    // Ask assistant window and report window
    // Answers when the drag ends; the drag itself runs on the main thread meanwhile.
    {"begin_ask_edge_resize", 6, Async, kArgs_begin_ask_edge_resize, kAppWin, kAsk,
     "Ask edge resize is only available to the Ask window"},
    {"complete_ask_close", 6, Sync, kArgs_complete_ask_close, kAppWin, kMainAsk,
     "Ask close is unavailable to this window"},
    {"get_ask_native_state", 6, Sync, kNoArgs, kAppWin, kMain,
     "Ask native state can only be read by Main"},
    {"get_ask_panel_mode", 6, Sync, kNoArgs, kAppWin, kMainAsk,
     "Ask panel mode is unavailable to this window"},
    {"get_ask_shortcut_permission", 6, Sync, kArgs_get_ask_shortcut_permission, kWin, kMain,
     "Ask shortcut permission can only be requested by Main"},
    // Ours: a page loaded while the panel is expanded shows its toggle as it is.
    {"get_ask_window_expanded", 6, Sync, kNoArgs, kWin, kAsk,
     "Ask expand is only available to the Ask window"},
    {"get_ask_window_frame", 6, Sync, kNoArgs, kWin, kAsk,
     "Ask frame is only available to the Ask window"},
    {"get_ask_window_presentation_id", 6, Sync, kNoArgs, kWin, kMainAsk,
     "Ask presentation is unavailable to this window"},
    {"is_ask_window_visible", 6, Sync, kNoArgs, kAppWin, kMain,
     "Ask visibility can only be read by Main"},
    // Writes the settings file, so it runs off the main thread.
    {"mark_ask_message_sent", 6, Async, kNoArgs, kAppWinState, kAsk,
     "Only the Ask window reports sent messages"},
    // Only the Ask window hands over reports, and only the report page reads them. A report is
    // read and written off the main thread, which only builds or raises the window.
    {"open_report_window", 6, Async, kArgs_open_report_window, kApp, kAsk,
     "Reports can only be opened by the Ask window", kReportArgsLimit},
    // Every window reaches the command, which refuses in its own order: a running assistant
    // tutorial is named first, whoever calls.
    {"present_ask_window", 6, Sync, kNoArgs, kAppWin, kAny, {}},
    {"request_ask_close", 6, Sync, kNoArgs, kAppWin, kMain,
     "Ask close can only be requested by Main"},
    {"set_ask_conversation_present", 6, Async, kArgs_set_ask_conversation_present, kAppWinState,
     kAsk, "Only the Ask window reports its conversation cache"},
    {"set_ask_shortcut_available", 6, Sync, kArgs_set_ask_shortcut_available, kAppWin, kMain,
     "Ask availability can only be set by Main"},
    {"set_ask_window_expanded", 6, Sync, kArgs_set_ask_window_expanded, kWin, kAsk,
     "Ask expand is only available to the Ask window"},
    {"set_ask_window_frame", 6, Sync, kArgs_set_ask_window_frame, kWin, kAsk,
     "Ask frame is only available to the Ask window"},
    {"take_report_payload", 6, Async, kNoArgs, kNone, kReport,
     "The report can only be read by the report window", 0, kReportArgsLimit},

    // Assistant device tools, location and network watch. The tools act on the user's files and
    // apps for the assistant, so only the window that runs the device socket may call them; the
    // report page also puts its share link and error details on the clipboard.
    // The user's folder grants, shown and changed from the main window's settings.
    {"add_device_granted_folder", 7, Async, kNoArgs, kNone, kMain, {}},
    {"device_battery_get", 7, Async, kNoArgs, kNone, kMain, {}},
    {"device_browser_close", 7, Async, kArgs_device_browser, kNone, kMain, {}},
    {"device_browser_eval", 7, Async, kArgs_device_browser, kNone, kMain, {}, k1MiB},
    {"device_browser_open", 7, Async, kArgs_device_browser, kNone, kMain, {}},
    {"device_browser_read", 7, Async, kArgs_device_browser, kNone, kMain, {}},
    {"device_browser_screenshot", 7, Async, kArgs_device_browser, kNone, kMain, {}},
    {"device_browser_tabs", 7, Async, kArgs_device_browser, kNone, kMain, {}},
    {"device_clipboard_read", 7, Async, kArgs_device_clipboard_read, kNone, kMain, {}},
    {"device_clipboard_write", 7, Async, kArgs_device_clipboard_write, kNone, kMainReport, {},
     k1MiB},
    {"device_fs_copy", 7, Async, kArgs_device_fs_copy, kNone, kMain, {}},
    {"device_fs_find", 7, Async, kArgs_device_fs_find, kNone, kMain, {}},
    {"device_fs_grep", 7, Async, kArgs_device_fs_grep, kNone, kMain, {}},
    {"device_fs_list", 7, Async, kArgs_device_fs_list, kNone, kMain, {}},
    {"device_fs_mkdir", 7, Async, kArgs_device_fs_mkdir, kNone, kMain, {}},
    {"device_fs_move", 7, Async, kArgs_device_fs_move, kNone, kMain, {}},
    {"device_fs_ocr", 7, Async, kArgs_device_fs_ocr, kNone, kMain, {}},
    {"device_fs_patch", 7, Async, kArgs_device_fs_patch, kNone, kMain, {}, k10MiB},
    {"device_fs_read", 7, Async, kArgs_device_fs_read, kNone, kMain, {}},
    {"device_fs_stat", 7, Async, kArgs_device_fs_stat, kNone, kMain, {}},
    {"device_fs_tags", 7, Async, kArgs_device_fs_tags, kNone, kMain, {}},
    {"device_fs_trash", 7, Async, kArgs_device_fs_trash, kNone, kMain, {}},
    {"device_fs_upload", 7, Async, kArgs_device_fs_upload, kNone, kMain, {}},
    {"device_fs_write", 7, Async, kArgs_device_fs_write, kNone, kMain, {}, k10MiB},
    {"device_fs_xattr", 7, Async, kArgs_device_fs_xattr, kNone, kMain, {}},
    {"device_location_geocode", 7, Async, kArgs_device_location_geocode, kNone, kMain, {}},
    {"device_location_get", 7, Async, kNoArgs, kApp, kMain, {}},
    {"device_pim", 7, Async, kArgs_device_pim, kNone, kMain, {}},
    {"device_script_jxa", 7, Async, kArgs_device_script, kNone, kMain, {}, k1MiB},
    {"device_script_shell", 7, Async, kArgs_device_script, kNone, kMain, {}, k1MiB},
    {"device_sdef_get", 7, Async, kArgs_device_sdef_get, kNone, kMain, {}},
    // The Ask window asks the user for each turn before it calls it.
    {"get_assistant_location", 7, Async, kNoArgs, kApp, kAsk, {}},
    {"get_device_access", 7, Async, kNoArgs, kNone, kMain, {}},
    {"remove_device_granted_folder", 7, Async, kArgs_remove_device_granted_folder, kNone, kMain,
     {}},
    // Saves assistant files from the Ask chat and from the report page.
    {"save_assistant_download", 7, Async, kArgs_save_assistant_download, kApp, kAskReport, {},
     k28MiB},
    // The settings' switch behind the assistant's "location.get"; it writes the grants file.
    {"set_device_location_tool_enabled", 7, Async, kArgs_set_device_location_tool_enabled, kNone,
     kMain, {}},
    // The settings' switch for the assistant's scripts; it writes the grants file.
    {"set_device_script_enabled", 7, Async, kArgs_set_device_script_enabled, kNone, kMain, {}},

    // Reminders
    // The timer's, the card's and the tutorial's commands write the state file or wait for
    // windows: they run off the main thread. No one holds the reminders' lock across the file's
    // write (reminder_state_write.h), so the card's two presentation commands, which only read
    // it, stay on the main thread.
    {"acknowledge_reminder_tutorial", 8, Async, kArgs_acknowledge_reminder_tutorial, kAppWin,
     kReminder, "Reminder Tutorial can only be acknowledged from reminder"},
    // The four account commands read and write the state file: they run off the main thread.
    // Each command that answers an account's whole state may answer as much as a sync stores.
    {"activate_reminder_account", 8, Async, kArgs_activate_reminder_account, kAppWinState, kMain,
     "reminder account can only be activated by main", 0, k64MiB},
    {"apply_reminder_sync_response", 8, Async, kArgs_apply_reminder_sync_response, kAppWinState, kMain,
     "reminder sync can only be applied by main", k64MiB},
    {"begin_reminder_tutorial", 8, Async, kNoArgs, kAppWin, kMain,
     "Reminder Tutorial can only start from main"},
    {"commit_reminder_delivery_action", 8, Async, kArgs_commit_reminder_delivery_action, kAppWin,
     kReminder, "reminder delivery actions require the reminder window", k256KiB, k64MiB},
    {"commit_reminder_operation", 8, Async, kArgs_commit_reminder_operation, kAppWinState,
     kMainReminder, "reminder operations require main or reminder window", k256KiB, k64MiB},
    {"finish_assistant_tutorial_reminder_exit", 8, Async,
     kArgs_finish_assistant_tutorial_reminder_exit, kAppWin, kReminder,
     "Reminder exit requires reminder window"},
    // Only the main window's sync coordinator reads an account's reminders.
    {"get_reminder_account_state", 8, Async, kArgs_get_reminder_account_state, kState, kMain,
     "reminder account state can only be read by main", 0, k64MiB},
    {"get_reminder_delivery_presentation", 8, Sync, kNoArgs, kAppWinState, kMainReminder,
     "reminder delivery requires main or reminder window"},
    {"get_reminder_timing_state", 8, Async, kNoArgs, kWinState, kMainPet,
     "reminder timing requires main or pet window"},
    {"mark_reminder_pet_artwork_ready", 8, Async, kArgs_mark_reminder_pet_artwork_ready, kAppWin,
     kReminder, "reminder artwork readiness requires reminder window"},
    {"mark_reminder_tutorial_opened", 8, Async, kArgs_mark_reminder_tutorial_opened, kAppWin, kMain,
     "Reminder guide belongs to Main"},
    {"open_reminder_entry", 8, Async, kNoArgs, kAppWin, kMainPet,
     "Reminder can only be opened from main or pet"},
    {"refresh_reminder_delivery_presentation", 8, Sync, kNoArgs, kAppWinState, kReminder,
     "reminder presentation refresh requires reminder window"},
    {"resize_reminder_window", 8, Sync, kArgs_resize_reminder_window, kAppWin, kReminder,
     "reminder resize requires reminder window"},
    {"set_reminder_daily_pet", 8, Async, kArgs_set_reminder_daily_pet, kAppWin, kPet,
     "Daily pet state requires pet window"},
    {"set_reminder_pet_presence", 8, Async, kArgs_set_reminder_pet_presence, kAppWin, kReminder,
     "reminder pet presence requires reminder window"},
    {"submit_reminder_tutorial_prompt", 8, Async, kArgs_submit_reminder_tutorial_prompt, kAppWin,
     kPet, "Reminder Tutorial prompt can only submit from pet"},

    // Pet skills and tutorials
    {"acknowledge_pet_skill_tutorial_presentation", 9, Sync,
     kArgs_acknowledge_pet_skill_tutorial_presentation, kWinState, kPet,
     "pet tutorial presentation can only be acknowledged by the pet window"},
    // Which actions each of these windows may send is checked by the command itself.
    {"assistant_tutorial_action", 9, Sync, kArgs_assistant_tutorial_action, kAppWin,
     kTutorialWindows, "Tutorial action unavailable to this window"},
    {"begin_pet_skill_away", 9, Sync, kArgs_begin_pet_skill_away, kAppWin, kPet,
     "timed-away Skills can only hide the pet window"},
    {"cancel_pet_skill_away", 9, Sync, kArgs_cancel_pet_skill_away, kAppWin, kPet,
     "timed-away Skills can only release the pet window"},
    {"cancel_pet_skill_tutorial_presentation", 9, Sync,
     kArgs_cancel_pet_skill_tutorial_presentation, kAppWin, kMain,
     "pet tutorial presentation can only be cancelled by the main window"},
    {"cancel_windows_pet_skill_menu_layout", 9, Sync, kArgs_cancel_windows_pet_skill_menu_layout,
     kAppWin, kPet, "pet skill menu prelayout can only be cancelled by the pet window"},
    {"confirm_windows_pet_skill_menu_layout", 9, Sync,
     kArgs_confirm_windows_pet_skill_menu_layout, kWinState, kPet,
     "pet skill menu prelayout can only be confirmed by the pet window"},
    {"finish_pet_skill_menu_resize_transition", 9, Sync,
     kArgs_finish_pet_skill_menu_resize_transition, kWin, kPet,
     "pet skill menu transition can only be finished by the pet window"},
    {"finish_skill_tutorial_handoff", 9, Async, kArgs_finish_skill_tutorial_handoff, kAppWin,
     kMain, "skill tutorial handoff can only be finished by the main window"},
    {"get_assistant_tutorial", 9, Sync, kNoArgs, kAppWin, kTutorialWindows,
     "Tutorial snapshot unavailable"},
    {"get_pet_cached_skill_assets", 9, Sync, kArgs_get_pet_cached_skill_assets, kState, kAny, {}},
    // Both read or write a progress file: off the main thread.
    {"has_shown_assistant_tutorial", 9, Async, kArgs_has_shown_assistant_tutorial, kAppWin, kMain,
     "Tutorial progress unavailable"},
    {"mark_assistant_tutorial_shown", 9, Async, kArgs_mark_assistant_tutorial_shown, kAppWin,
     kMain, "Tutorial progress unavailable"},
    {"prepare_windows_pet_skill_menu_layout", 9, Sync,
     kArgs_prepare_windows_pet_skill_menu_layout, kAppWin, kPet,
     "pet skill menu prelayout can only be changed by the pet window"},
    {"present_skill_tutorial", 9, Async, kArgs_present_skill_tutorial, kAppWin, kMain,
     "skill tutorial can only be presented by the main window"},
    {"restore_pet_after_skill_away", 9, Sync, kArgs_restore_pet_after_skill_away, kAppWin, kPet,
     "timed-away Skills can only restore the pet window"},
    {"set_pet_skill_cursor", 9, Async, kArgs_set_pet_skill_cursor, kAppWin, kPet,
     "pet Skill cursor can only be controlled by the pet window"},
    {"set_pet_skill_menu_open", 9, Sync, kArgs_set_pet_skill_menu_open, kAppWin, kPet,
     "pet skill menu geometry can only be changed by the pet window"},
    {"set_pet_skill_tutorial_open", 9, Sync, kArgs_set_pet_skill_tutorial_open, kAppWin, kPet,
     "pet tutorial geometry can only be changed by the pet window"},
    {"start_assistant_tutorial", 9, Sync, kArgs_start_assistant_tutorial, kAppWin, kMain,
     "Tutorial starts from Main only"},

    // Wellness breaks and screensaver
    {"acknowledge_wellness_visible_frame", 10, Sync, kArgs_wellness_generation, kApp, kAny, {}},
    {"get_recent_input_activity", 10, Sync, kNoArgs, kNone, kAny, {}},
    {"get_screensaver_state", 10, Sync, kNoArgs, kState, kAny, {}},
    {"get_wellness_system_state", 10, Sync, kNoArgs, kState, kAny, {}},
    {"hide_screensaver", 10, Sync, kArgs_wellness_generation, kApp, kAny, {}},
    {"hide_wellness", 10, Sync, kArgs_wellness_generation, kApp, kAny, {}},
    {"prepare_pet_return_after_wellness", 10, Sync, kArgs_wellness_generation, kApp, kAny, {}},
    {"present_screensaver", 10, Sync, kArgs_wellness_generation, kApp, kAny, {}},
    {"present_wellness", 10, Sync, kArgs_wellness_generation, kApp, kAny, {}},
    {"preview_screensaver", 10, Sync, kNoArgs, kApp, kAny, {}},
    {"release_wellness_presentation", 10, Sync, kArgs_wellness_generation, kApp, kAny, {}},
    {"restore_pet_after_wellness", 10, Async, kArgs_restore_pet_after_wellness, kApp, kAny, {}},
    {"set_wellness_preferences", 10, Sync, kArgs_set_wellness_preferences, kApp, kAny, {}},
    {"show_wellness", 10, Sync, kArgs_show_wellness, kApp, kAny, {}},

    // Account sign-in: the main window holds the session and is the only one that signs in.
    {"cancel_other_oauth_polls", 11, Sync, kArgs_cancel_other_oauth_polls, kNone, kMain, {}},
    // Removes folders and rewrites other subsystems' files: on the blocking lane.
    {"purge_account_local_data", 11, Async, kArgs_purge_account_local_data, kApp, kMain, {}},
    {"start_apple_oauth", 11, Async, kArgs_start_apple_oauth, kApp, kMain, {}},
    {"start_facebook_oauth", 11, Async, kArgs_start_facebook_oauth, kApp, kMain, {}},
    {"start_google_oauth", 11, Async, kArgs_start_google_oauth, kApp, kMain, {}},

    // Usage heartbeat and diagnostics
    {"acknowledge_app_heartbeat_batch", 12, Sync, kArgs_acknowledge_app_heartbeat_batch,
     kAppWinState, kMain, "main window required"},
    {"get_desktop_runtime_environment", 12, Async, kNoArgs, kNone, kAny, {}},
    {"get_recent_desktop_crash_summary", 12, Async, kArgs_get_recent_desktop_crash_summary, kApp,
     kAny, {}},
    {"prepare_app_heartbeat_batches", 12, Sync, kArgs_prepare_app_heartbeat_batches,
     kAppWinState, kMain, "main window required", k256KiB},
    {"read_app_heartbeat_samples", 12, Sync, kArgs_read_app_heartbeat_samples, kAppWinState,
     kMain, "main window required"},
    {"set_app_heartbeat_user_id", 12, Sync, kArgs_set_app_heartbeat_user_id, kAppState, kAny, {}},

    // Application updates
    {"install_cached_update", 13, Async, kArgs_install_cached_update, kApp, kMain,
     "Updater requires main window"},
};
// clang-format on

constexpr std::size_t count_mode(Mode mode) {
  std::size_t n = 0;
  for (const CommandSpec& spec : kCommands) {
    n += spec.mode == mode ? 1 : 0;
  }
  return n;
}

constexpr std::size_t count_subsystem(std::uint8_t subsystem) {
  std::size_t n = 0;
  for (const CommandSpec& spec : kCommands) {
    n += spec.subsystem == subsystem ? 1 : 0;
  }
  return n;
}

// The dispatcher and its tests rely on this order: by subsystem, then by name, no repeats.
constexpr bool ordered() {
  for (std::size_t i = 1; i < std::size(kCommands); ++i) {
    const CommandSpec& a = kCommands[i - 1];
    const CommandSpec& b = kCommands[i];
    if (a.subsystem > b.subsystem || (a.subsystem == b.subsystem && !(a.name < b.name))) {
      return false;
    }
  }
  return true;
}

// A refusal text only makes sense for a command that turns some windows away, and every record
// argument must name the record whose reader the dispatcher looks up.
constexpr bool consistent() {
  for (const CommandSpec& spec : kCommands) {
    if (!spec.refusal.empty() && spec.callers == kAnyWindow) {
      return false;
    }
    if (spec.name.size() < 8 || spec.name.size() > 43) {
      return false;
    }
    for (const ArgSpec& arg : spec.args) {
      if ((arg.type == Record) == arg.record.empty()) {
        return false;
      }
    }
  }
  return true;
}

// Synchronous commands whose body touches the disk run on the short-work lane, not on the main
// thread: a copy, a sync or a folder scan there would freeze every window's bridge. The
// dispatcher still applies each window's synchronous commands in the order they were sent, and
// they answer as before (pages await every answer).
constexpr std::string_view kDiskCommands[] = {
    // They write the settings file.
    "complete_onboarding",
    "hide_pet",
    "save_settings",
    "set_launch_at_startup", // and the autostart entry
    "set_locale",
    "set_pet_scale",
    "set_wellness_preferences",
    "show_pet",
    "toggle_pet",
    // They read or write the account's pet cache file, or copy and delete pet media.
    "delete_pet",
    "delete_user_pet_local",
    "get_user_pet_cache",
    "import_pet_photos",
    "import_pet_video_path",
    "save_pet_profile",
    "save_user_pet_override",
    "set_user_pets",
    "switch_active_user_pet",
    "use_default_pet_video",
    // It reads asset folders and their manifests.
    "get_pet_asset_readiness",
    // They write the usage heartbeat's file.
    "acknowledge_app_heartbeat_batch",
    "prepare_app_heartbeat_batches",
    "read_app_heartbeat_samples",
    "set_app_heartbeat_user_id",
};

constexpr bool is_disk_command(std::string_view name) {
  for (std::string_view listed : kDiskCommands) {
    if (listed == name) {
      return true;
    }
  }
  return false;
}

constexpr bool disk_commands_are_synchronous_commands() {
  for (std::string_view listed : kDiskCommands) {
    bool found = false;
    for (const CommandSpec& spec : kCommands) {
      found = found || (spec.name == listed && spec.mode == Sync);
    }
    if (!found) {
      return false;
    }
  }
  return true;
}

constexpr std::array<CommandSpec, std::size(kCommands)> kTable = [] {
  std::array<CommandSpec, std::size(kCommands)> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = kCommands[i];
    table[i].on_lane = is_disk_command(table[i].name);
  }
  return table;
}();

// The contract's 171 and eight of our own.
static_assert(std::size(kCommands) == 179);
static_assert(count_mode(Sync) == 101);
static_assert(count_mode(Async) == 78);
static_assert(count_subsystem(1) == 8);
static_assert(count_subsystem(2) == 0);
static_assert(count_subsystem(3) == 30);
static_assert(count_subsystem(4) == 14);
static_assert(count_subsystem(5) == 8);
static_assert(count_subsystem(6) == 18);
static_assert(count_subsystem(7) == 37);
static_assert(count_subsystem(8) == 18);
static_assert(count_subsystem(9) == 20);
static_assert(count_subsystem(10) == 14);
static_assert(count_subsystem(11) == 5);
static_assert(count_subsystem(12) == 6);
static_assert(count_subsystem(13) == 1);
static_assert(ordered());
static_assert(consistent());
static_assert(disk_commands_are_synchronous_commands());

struct WindowLabel {
  std::string_view label;
  std::uint16_t bit;
};

constexpr std::array<WindowLabel, 7> kWindowLabels{{
    {"main", kMain},
    {"pet", kPet},
    {"ask", kAsk},
    {"reminder", kReminder},
    {"report", kReport},
    {"screensaver", kScreensaver},
    {"assistant-tutorial", kAssistantTutorial},
}};

} // namespace

std::uint16_t window_bit(std::string_view label) {
  for (const WindowLabel& window : kWindowLabels) {
    if (window.label == label) {
      return window.bit;
    }
  }
  return 0;
}

std::span<const CommandSpec> command_table() {
  return kTable;
}

} // namespace zorlan::app::commands
