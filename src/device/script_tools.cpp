/*
 * Runs a script through bash or osascript and returns what it printed. The switch is checked
 * first, then the working folder is settled, then the request is filled in and run; a failure at
 * one step returns before the next begins. Both output texts go through scrub_home before they are
 * handed back.
 */
#include "device/script_tools.h"

#include "core/log.h"
#include "device/display_path.h"

#include <algorithm>
#include <fmt/format.h>

namespace zorlan::device {

DeviceFsError scripts_disabled() {
  return {codes::kCapabilityNotAllowed, std::string(kScriptsDisabled)};
}

std::uint64_t script_timeout_secs(std::uint64_t requested) {
  return std::clamp<std::uint64_t>(requested, 1, kLongestScriptSecs);
}

FsResult<RunOutput> device_script_run(ScriptKind kind, const ScriptArgs& args, bool enabled,
                                      const Confinement& confinement,
                                      const ProgramTable& programs) {
  if (!enabled) {
    return core::err_with(scripts_disabled());
  }
  RunRequest request;
  // Absent, empty and exactly "~" mean the home folder; other values go through the grants.
  if (!args.cwd || args.cwd->empty() || *args.cwd == "~") {
    auto home = home_folder();
    if (!home) {
      return core::err_with(DeviceFsError::internal("home directory unavailable"));
    }
    request.working_folder = std::move(*home);
  } else {
    auto resolved = confinement.resolve(*args.cwd);
    if (!resolved) {
      return core::err_with(std::move(resolved.error()));
    }
    // The resolved path, not the text as given, so the script starts in the folder that was
    // checked.
    request.working_folder = resolved->path;
  }
  request.timeout_secs = script_timeout_secs(args.timeout_secs);
  request.standard_input = args.stdin_text;
  if (kind == ScriptKind::shell) {
    // A login shell, so the user's profile is read before the script.
    request.program = programs.bash;
    request.arguments = {"-lc", args.script};
  } else {
    request.program = programs.osascript;
    // Without "-l JavaScript" osascript would read the script as AppleScript.
    request.arguments = {"-l", "JavaScript", "-e", args.script};
  }
  auto output = run_capture(request);
  if (!output) {
    return output;
  }
  // Never the script, its input or its output: they may hold anything of the user's.
  core::log_line("device", fmt::format("script finished program={} exitCode={} durationMs={}",
                                       request.program, output->exit_code, output->duration_ms));
  scrub_home(output->stdout_text);
  scrub_home(output->stderr_text);
  return output;
}

} // namespace zorlan::device
