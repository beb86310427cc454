/*
 * Opens links through the application's opener after a shared check that trims the text, refuses
 * empty or unsupported addresses and then runs the caller's `admit` step. Links from the engine
 * are admitted at once, while page requests must pass the external open gate. A separate function
 * logs the outcome of a fusion bubble.
 */
#include "app/external_links.h"

#include "app/app.h"
#include "app/web/navigation_policy.h"
#include "core/log.h"
#include "core/text.h"

#include <fmt/format.h>
#include <functional>

namespace zorlan::app {

namespace {

core::Status open_checked(const App& app, std::string_view url,
                          const std::function<core::Status()>& admit) {
  const std::string_view trimmed = core::trim_white_space(url);
  if (trimmed.empty()) {
    return core::err("URL is empty");
  }
  if (!web::is_external_link(trimmed)) {
    return core::err(fmt::format("Unsupported URL scheme: {}", trimmed));
  }
  // Runs after the address checks because the gate records an opening as soon as it agrees: a
  // refused address does not use up the window's turn, but a failure in open_url does.
  if (auto admitted = admit(); !admitted) {
    return admitted; // not logged: a page calling in a loop would fill the log
  }
  if (auto opened = app.opener().open_url(trimmed); !opened) {
    return core::err(fmt::format("Failed to open URL: {}", opened.error()));
  }
  return {};
}

} // namespace

core::Status open_external_url(const App& app, std::string_view url) {
  return open_checked(app, url, [] { return core::Status{}; });
}

core::Status open_external_url_for_page(const App& app, std::string_view window,
                                        std::string_view url) {
  return open_checked(app, url, [&] {
    return app.external_open_gate().admit(window, app.clock().monotonic(), true);
  });
}

core::Status log_fusion_bubble_resolution(std::string_view resolution) {
  // The exact match keeps arbitrary page text out of the log line.
  if (resolution != "join" && resolution != "timeout") {
    return core::err(fmt::format("invalid fusion bubble resolution: {}", resolution));
  }
  // The page logs the stages before and after this one with the same prefix.
  core::log_raw(fmt::format("[Corvel][Fusion] stage=native-resolution resolution={}", resolution));
  return {};
}

} // namespace zorlan::app
