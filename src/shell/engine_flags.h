#pragma once

// The switches the application gives the web engine's own command line.

#include <optional>
#include <string>

namespace zorlan::shell {

// The value for QTWEBENGINE_CHROMIUM_FLAGS given the user's own (none when unset): theirs, kept
// byte for byte, followed by ours, each left out where theirs already decide the same thing:
// - --process-per-site: all our pages are one site, so one renderer process serves them all
//   (left out when they chose --process-per-site, --single-process or --renderer-process-limit);
// - --no-unsandboxed-zygote: the engine's second zygote only forks a few kinds of helper process
//   (audio output, for one) that our pages seldom need, yet holds about 8 MiB of its own all day;
//   with the switch such a helper is started directly when it is needed;
// - --js-flags=--lite-mode: our scripts are small and mostly run once, so the script engine
//   interprets them instead of compiling machine code, which keeps about 6 MiB less in the
//   renderer at the cost of a few tens of milliseconds at start-up.
std::string engine_flags_for(const std::optional<std::string>& user_flags);

} // namespace zorlan::shell
