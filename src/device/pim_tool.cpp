/*
 * Runs one mail, calendar or reminders action through an automation script and turns the script's
 * output into an answer. device_pim checks the action's prefix, then the script switch, and only
 * then starts the program; pim_error_code is handed on to sort the script's own errors into codes.
 */
#include "device/pim_tool.h"

#include "core/json_writer.h"
#include "device/program_run.h"
#include "device/script_answer.h"
#include "device/script_tools.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace zorlan::device {
namespace {

// Matched by whole name: an action missing from this list runs without the switch.
constexpr std::array<std::string_view, 7> kSwitchedActions{
    "mail.send",           "mail.reply",         "mail.forward",
    "mail.messages.move",  "mail.messages.delete", "calendar.events.delete",
    "reminders.delete"};

} // namespace

// The number decides before the text, and earlier phrases before later ones: with no number,
// "calendar not found, name is required" gives not found, not invalid arguments.
std::string_view pim_error_code(std::string_view text, std::optional<std::int64_t> number) {
  if (number == -1743) {
    return codes::kPermissionRequired;
  }
  if (number == -1728) {
    return codes::kNotFound;
  }
  if (number == -609 || number == -600) {
    return codes::kUnsupported;
  }
  if (text_contains(text, "not found") || text_contains(text, "no such")) {
    return codes::kNotFound;
  }
  if (text_contains(text, "is required") || text_contains(text, "bad date") ||
      text_contains(text, "bad message ref")) {
    return codes::kInvalidArgs;
  }
  if (text_contains(text, "not authorized") || text_contains(text, "Not authorized")) {
    return codes::kPermissionRequired;
  }
  return codes::kInternal;
}

bool pim_action_needs_switch(std::string_view action) {
  return std::find(kSwitchedActions.begin(), kSwitchedActions.end(), action) !=
         kSwitchedActions.end();
}

std::uint64_t pim_timeout_secs(std::string_view action) {
  const bool listing = action.size() >= 5 && action.ends_with(".list");
  // calendar.events.list and names that begin with mail.messages.find get 120 s, mail.send gets
  // 60.
  return action.starts_with("mail.messages.find") || listing ? 120 : 60;
}

FsResult<std::string> device_pim(const PimArgs& args, bool scripts_enabled,
                                 const ProgramTable& programs) {
  const std::string_view action = args.action;
  if (!action.starts_with("mail.") && !action.starts_with("calendar.") &&
      !action.starts_with("reminders.")) {
    return core::err_with(
        DeviceFsError{codes::kInvalidArgs, fmt::format("unknown action {}", action)});
  }
  if (pim_action_needs_switch(action) && !scripts_enabled) {
    return core::err_with(scripts_disabled());
  }
  std::string params;
  core::json::Writer(params, core::json::Style::Compact).value(args.params);
  // Action and parameters travel as arguments of their own, so quotes in them need no escaping and
  // they are not pasted into the script's source.
  auto output = run_fixed({programs.osascript, "-l", "JavaScript", "-e", std::string(kPimScript),
                           args.action, params},
                          pim_timeout_secs(action), kJsonStdoutCap);
  if (!output) {
    return core::err_with(std::move(output.error()));
  }
  return script_answer(output->text, "pim", pim_error_code);
}

} // namespace zorlan::device
