#include "shell/app_page.h"

#include "app/external_links.h"
#include "app/web/navigation_policy.h"
#include "core/log.h"
#include "shell/bridge_scripts.h"
#include "shell/webrtc_off_script.h"
#include "shell/shell_context.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <fmt/format.h>

namespace zorlan::shell {
namespace {

namespace web = app::web;

std::string encoded(const QUrl& url) {
  return url.toString(QUrl::FullyEncoded).toStdString();
}

web::NavigationKind navigation_kind(QWebEnginePage::NavigationType type) {
  switch (type) {
  case QWebEnginePage::NavigationTypeLinkClicked:
    return web::NavigationKind::LinkClicked;
  case QWebEnginePage::NavigationTypeTyped:
    return web::NavigationKind::Typed;
  case QWebEnginePage::NavigationTypeFormSubmitted:
    return web::NavigationKind::FormSubmitted;
  case QWebEnginePage::NavigationTypeBackForward:
    return web::NavigationKind::BackForward;
  case QWebEnginePage::NavigationTypeReload:
    return web::NavigationKind::Reload;
  case QWebEnginePage::NavigationTypeRedirect:
    return web::NavigationKind::Redirect;
  default:
    return web::NavigationKind::Other;
  }
}

// Only the scheme and host go into the log: the rest of an address may carry tokens.
std::string origin_for_log(const QUrl& url) {
  return url.scheme().toStdString() + "://" + url.host().toStdString();
}

} // namespace

AppPage::AppPage(QString label, QWebEngineProfile& profile, ShellContext& context, QObject* parent)
    : QWebEnginePage(&profile, parent), label_(std::move(label)), context_(context) {
  // Windows are the native side's: a page's own window.open needs the user's gesture, and even
  // then it only reaches on_new_window_requested.
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  // Each page carries the scripts itself: the engine sends a page's scripts to every new frame
  // of it, while the profile's scripts never reach a renderer started again after a crash.
  scripts().insert(webrtc_off_script());
  scripts().insert(bridge_relay_script(label_));
  scripts().insert(bridge_page_script());
  connect(this, &QWebEnginePage::newWindowRequested, this, &AppPage::on_new_window_requested);
}

bool AppPage::shows_app_origin() const {
  return web::is_app_origin_url(encoded(url()));
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  switch (web::decide_navigation(encoded(url), navigation_kind(type), is_main_frame)) {
  case web::NavigationDecision::Allow:
    return true;
  case web::NavigationDecision::OpenExternally:
    open_externally(url);
    return false;
  case web::NavigationDecision::Refuse:
    break;
  }
  core::log_line("navigation",
                 fmt::format("refused leaving the application's page window={} target={}",
                             label_.toStdString(), origin_for_log(url)));
  return false;
}

// No page opens windows of its own: a web or mail link the user asked for goes to the system,
// anything else is dropped (the request is never accepted, so no window appears).
void AppPage::on_new_window_requested(QWebEngineNewWindowRequest& request) {
  const QUrl url = request.requestedUrl();
  if (request.isUserInitiated() && web::is_external_link(encoded(url))) {
    open_externally(url);
    return;
  }
  core::log_line("navigation", fmt::format("refused a new window window={} target={}",
                                           label_.toStdString(), origin_for_log(url)));
}

void AppPage::open_externally(const QUrl& url) {
  if (auto opened = app::open_external_url(context_.app(), encoded(url)); !opened) {
    core::log_error("navigation", "failed to open a link outside the application", opened.error());
  }
}

} // namespace zorlan::shell
