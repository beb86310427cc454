/*
 * Hosts a web view in a top-level window and works to keep the application's page, with its
 * bridge, in it. The constructor installs a page but loads nothing; load_page() does that,
 * directly or when setVisible() first shows the window. Page signals then drive recovery: a
 * foreign address queues restore_page(), and a successful load leads to check_bridge(). Both can
 * end in restart_page(), which puts a new page around the same Bridge.
 */
#include "shell/web_window.h"

#include "app/app.h"
#include "app/web/navigation_policy.h"
#include "core/log.h"
#include "shell/app_page.h"
#include "shell/bridge.h"
#include "shell/bridge_scripts.h"
#include "shell/scheme_handlers.h"
#include "shell/shell_context.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWheelEvent>
#include <fmt/format.h>

namespace zorlan::shell {

QUrl WebWindow::page_url(const QString& query) {
  QUrl url(QStringLiteral("%1://localhost/index.html").arg(QLatin1String(kAppScheme)));
  // A query of "pet" ends the address in "?pet"; an empty one adds no question mark.
  if (!query.isEmpty()) {
    url.setQuery(query);
  }
  return url;
}

WebWindow::WebWindow(const WebWindowOptions& options, QWebEngineProfile& profile,
                     ShellContext& context)
    : label_(options.label), address_(page_url(options.page_query)), profile_(profile),
      context_(context), view_(new QWebEngineView(this)),
      bridge_(new Bridge(options.label, context, this)) {
  setWindowTitle(options.title);
  if (options.panel) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (!options.panel_takes_focus) {
      flags |= Qt::WindowDoesNotAcceptFocus;
    }
    if (options.no_shadow) {
      flags |= Qt::NoDropShadowWindowHint;
    }
    setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  // A default QSize is invalid, so an option left unset does not change the window.
  if (options.size.isValid()) {
    resize(options.size);
  }
  if (options.position) {
    move(*options.position);
  }
  if (options.minimum_size.isValid()) {
    setMinimumSize(options.minimum_size);
  }

  // A panel's window is translucent, which shows only if the page's own background is transparent
  // too.
  install_page(options.panel ? QColor(Qt::transparent) : QColor(Qt::white));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  // The pages never zoom on the zoom keys or Ctrl+wheel.
  view_->installEventFilter(this);
  // The engine's inner widget receives the input, so a filter on the view alone would miss it.
  if (QWidget* proxy = view_->focusProxy()) {
    proxy->installEventFilter(this);
  }
  connect(view_, &QWebEngineView::loadStarted, this, [this] {
    if (QWidget* proxy = view_->focusProxy()) {
      // The inner widget may have changed by the time a load starts. Installing the same filter
      // again does not make it run twice.
      proxy->installEventFilter(this);
    }
  });
}

void WebWindow::load_page() {
  load_on_first_show_ = false;
  // Later calls do nothing, so asking again does not reload a page in use.
  if (page_requested_) {
    return;
  }
  page_requested_ = true;
  view_->load(address_);
}

void WebWindow::load_page_on_first_show() {
  if (!page_requested_) {
    load_on_first_show_ = true;
  }
}

void WebWindow::setVisible(bool visible) {
  // show() also comes through here, so the load is requested before the window appears.
  if (visible && load_on_first_show_) {
    load_page();
  }
  QWidget::setVisible(visible);
}

void WebWindow::install_page(const QColor& background) {
  auto* page = new AppPage(label_, profile_, context_, view_);
  // The bridge belongs to the window and outlives each page, so it must be told about the new one.
  // The channel is the page's child and goes with it.
  bridge_->set_page(page);
  page->setBackgroundColor(background);
  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("bridge"), bridge_);
  page->setWebChannel(channel, kBridgeWorld);
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          &WebWindow::renderProcessTerminated);
  connect(page, &QWebEnginePage::urlChanged, this, [this, page](const QUrl& url) {
    // A replaced page can still send signals until it is deleted; comparing with the view's
    // current page ignores them.
    if (page == view_->page() && !url.isEmpty() &&
        !app::web::is_app_origin_url(url.toString(QUrl::FullyEncoded).toStdString())) {
      core::log_line("navigation",
                     fmt::format("the window left the application's page window={} shown={}",
                                 label_.toStdString(), url.scheme().toStdString()));
      // Not from inside the engine's own signal: the page is replaced.
      QMetaObject::invokeMethod(this, &WebWindow::restore_page, Qt::QueuedConnection);
    }
  });
  connect(page, &QWebEnginePage::loadStarted, this, [this] { ++loads_started_; });
  connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
    if (ok && page == view_->page() && page->shows_app_origin()) {
      check_bridge(page);
    }
  });
  view_->setPage(page);
}

void WebWindow::restore_page() {
  auto* page = qobject_cast<AppPage*>(view_->page());
  // This call was queued, so the page may have returned to the application's address meanwhile;
  // then nothing is replaced.
  if (!page_requested_ || (page != nullptr && page->shows_app_origin())) {
    return;
  }
  restart_page();
}

void WebWindow::check_bridge(AppPage* page) {
  QPointer<AppPage> guard(page);
  // The probes answer later, so the load count is remembered: if it was 3 and another load makes
  // it 4, the answer is dropped.
  const std::uint64_t load = loads_started_;
  auto still_shown = [this, guard, load] {
    return guard && guard == view_->page() && guard->shows_app_origin() && loads_started_ == load;
  };
  // No answer at all (scripts held by DevTools, say) says nothing of the bridge.
  auto says_missing = [](const QVariant& probe) { return probe.isValid() && !probe.toBool(); };
  auto check_page_world = [this, still_shown, says_missing](const QVariant& stand_in) {
    if (!still_shown()) {
      return;
    }
    if (says_missing(stand_in)) {
      on_bridge_missing();
    } else {
      // Reached on anything but a clear "false", even no answer, so the full number of restarts is
      // available again.
      bridge_restarts_ = 0;
    }
  };
  // The relay in the bridge's own script world is probed first, and the page's world only if that
  // did not report it missing.
  page->runJavaScript(
      bridge_relay_probe(), kBridgeWorld,
      [this, guard, still_shown, says_missing, check_page_world](const QVariant& relay) {
        if (!still_shown()) {
          return;
        }
        if (says_missing(relay)) {
          on_bridge_missing();
          return;
        }
        guard->runJavaScript(bridge_page_probe(), QWebEngineScript::MainWorld, check_page_world);
      });
}

// A renderer the page's scripts never reached: only a new page brings them. Bounded, so a page
// that drops its bridge itself cannot keep the window reloading.
void WebWindow::on_bridge_missing() {
  // With a limit of 2, the first and second misses in a row each load a new page; the third is
  // only logged.
  if (bridge_restarts_ >= kMaxBridgeRestarts) {
    core::log_line("bridge", fmt::format("the page still has no bridge, left as it is window={}",
                                         label_.toStdString()));
    return;
  }
  ++bridge_restarts_;
  core::log_line("bridge", fmt::format("the page came up without its bridge, loading it again "
                                       "window={}",
                                       label_.toStdString()));
  restart_page();
}

void WebWindow::restart_page() {
  // The QPointer turns null if the old page is deleted during the replacement. Otherwise
  // deleteLater() waits, since this can run inside one of that page's own callbacks.
  QPointer<QWebEnginePage> old = view_->page();
  install_page(old ? old->backgroundColor() : QColor(Qt::white));
  if (old) {
    old->deleteLater();
  }
  // A page still waiting for its window's first show stays unloaded.
  if (page_requested_) {
    // This loads the window's original address, not the one the old page had reached.
    view_->load(address_);
  }
}

bool WebWindow::eventFilter(QObject* watched, QEvent* event) {
  // The user's own inputs (delivered by the window system, never made up by a page) let this
  // window's page open an address outside the application.
  const QEvent::Type type = event->type();
  // Key repeats are left out, so holding a key down counts as one gesture.
  const bool key_press =
      type == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat();
  if (event->spontaneous() &&
      (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin || key_press)) {
    app::App& app = context_.app();
    // Recorded before the zoom checks below, so a swallowed Ctrl+Plus still counts as a gesture.
    app.external_open_gate().record_gesture(label_.toStdString(), app.clock().monotonic());
  }
  if (event->type() == QEvent::Wheel &&
      (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)) {
    // Returning true stops the event here; a wheel turn without Ctrl goes on and scrolls.
    return true;
  }
  // Qt sends ShortcutOverride ahead of KeyPress for the same key, so both are stopped. Key_Equal
  // is included because plus often shares that key and needs Shift.
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Minus || key->key() == Qt::Key_Equal ||
         key->key() == Qt::Key_0)) {
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace zorlan::shell
