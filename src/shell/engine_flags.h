#pragma once

// The switches the application gives the web engine's own command line.

#include <optional>
#include <string>
#include <string_view>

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
//   renderer at the cost of a few tens of milliseconds at start-up;
// - --force-webrtc-ip-handling-policy=disable_non_proxied_udp, always and last (so the user's
//   own value gives way): no page uses WebRTC, whose traffic no content-security policy covers;
//   with this the engine sends no UDP for it (no STUN, no TURN over UDP, no direct peers). The
//   page script of webrtc_off_script.h takes away the connections themselves.
std::string engine_flags_for(const std::optional<std::string>& user_flags);

// The switch above, for tests and the log.
inline constexpr std::string_view kWebRtcOffSwitch =
    "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";

} // namespace zorlan::shell
