#pragma once

// Which addresses an application window may show, and who may reach the native side: only the
// application's own page, "zorlan://localhost", in the top frame of a window.

#include <string_view>

namespace zorlan::app::web {

// True when `url` is on the application's origin: the scheme "zorlan" and the host "localhost"
// (letters in any case), with no user info and no port. Anything else, including look-alikes
// such as "zorlan://localhost.example/" or "zorlan://user@localhost/", is another origin.
bool is_app_origin_url(std::string_view url);

// True for the links a user may follow out of the application: http, https and mailto, the
// schemes `open_external_url` opens.
bool is_external_link(std::string_view url);

enum class NavigationKind {
  LinkClicked,
  Typed,
  FormSubmitted,
  BackForward,
  Reload,
  Redirect,
  Other
};

enum class NavigationDecision {
  Allow,          // load it in the window
  OpenExternally, // refuse it here and hand it to the system's default application
  Refuse,
};

// The top frame stays on the application's origin; a link the user clicks to a web or mail
// address goes to the system instead. The one frame inside our pages holds a report: a
// sub-frame may load only the report frame's own file, never our page (whose scripts would run
// there, bridge or not) nor anything else, whoever starts the navigation.
NavigationDecision decide_navigation(std::string_view url, NavigationKind kind, bool main_frame);

// True for the report frame's file on the application's origin (any query or fragment).
bool is_report_frame_url(std::string_view url);

} // namespace zorlan::app::web
