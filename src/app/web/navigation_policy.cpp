/*
 * Sorts a navigation into loading here, handing to the system or refusing, from the URL's text,
 * the kind and the frame. decide_navigation looks at the frame first: a sub-frame is tested only
 * against the report frame's path, while the top frame is tested for the application's origin and
 * then, for clicked links alone, for an external scheme. The functions share no state, and what
 * matches no rule is refused.
 */
#include "app/web/navigation_policy.h"

#include "app/web/content_security_policy.h"
#include "core/text.h"

namespace zorlan::app::web {
namespace {

// `lower` must already be lowercase: only `text` is folded, so a capital in `lower` could never
// match.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && core::ascii_lowercase(text) == lower;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && equals_ignoring_case(text.substr(0, lower.size()), lower);
}

} // namespace

bool is_app_origin_url(std::string_view url) {
  constexpr std::string_view kPrefix = "zorlan://";
  if (!starts_with_ignoring_case(url, kPrefix)) {
    return false;
  }
  const std::string_view rest = url.substr(kPrefix.size());
  // The authority ends at the path, the query or the fragment; a backslash is no end here, so
  // "localhost\@host" stays one (foreign) authority.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  return equals_ignoring_case(authority, "localhost");
}

bool is_external_link(std::string_view url) {
  return starts_with_ignoring_case(url, "https://") || starts_with_ignoring_case(url, "http://") ||
         starts_with_ignoring_case(url, "mailto:");
}

bool is_report_frame_url(std::string_view url) {
  if (!is_app_origin_url(url)) {
    return false;
  }
  const std::string_view rest = url.substr(url.find("//") + 2);
  const std::size_t path_start = rest.find_first_of("/?#");
  if (path_start == std::string_view::npos || rest[path_start] != '/') {
    return false;
  }
  // The path is compared exactly, with no case folding and no percent-decoding.
  const std::string_view path_and_more = rest.substr(path_start);
  return path_and_more.substr(0, path_and_more.find_first_of("?#")) == kReportFramePath;
}

NavigationDecision decide_navigation(std::string_view url, NavigationKind kind, bool main_frame) {
  if (!main_frame) {
    return is_report_frame_url(url) ? NavigationDecision::Allow : NavigationDecision::Refuse;
  }
  if (is_app_origin_url(url)) {
    return NavigationDecision::Allow;
  }
  if (kind == NavigationKind::LinkClicked && is_external_link(url)) {
    return NavigationDecision::OpenExternally;
  }
  return NavigationDecision::Refuse;
}

} // namespace zorlan::app::web
