#pragma once

// The switches the application gives the web engine's own command line.

#include <optional>
#include <string>
#include <string_view>

namespace zorlan::shell {

// All our pages are one site; one renderer process serves them all.
inline constexpr std::string_view kProcessPerSiteFlag = "--process-per-site";

// The value for QTWEBENGINE_CHROMIUM_FLAGS given the user's own (none when unset): theirs with
// --process-per-site appended, unless they already chose how renderers are shared out
// (--process-per-site, --single-process or --renderer-process-limit), which is then kept as is.
std::string engine_flags_with_process_per_site(const std::optional<std::string>& user_flags);

} // namespace zorlan::shell
