#include "shell/web_window.h"

#include "shell/app_page.h"
#include "shell/bridge.h"
#include "shell/scheme_handlers.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWheelEvent>

namespace zorlan::shell {

QUrl WebWindow::page_url(const QString& query) {
  QUrl url(QStringLiteral("%1://localhost/index.html").arg(QLatin1String(kAppScheme)));
  if (!query.isEmpty()) {
    url.setQuery(query);
  }
  return url;
}

WebWindow::WebWindow(const WebWindowOptions& options, QWebEngineProfile& profile,
                     ShellContext& context)
    : label_(options.label), view_(new QWebEngineView(this)),
      bridge_(new Bridge(options.label, context, this)) {
  setWindowTitle(options.title);
  if (options.panel) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  if (options.size.isValid()) {
    resize(options.size);
  }
  if (options.minimum_size.isValid()) {
    setMinimumSize(options.minimum_size);
  }

  auto* page = new AppPage(options.label, profile, context, view_);
  bridge_->set_page(page);
  if (options.panel) {
    page->setBackgroundColor(Qt::transparent);
  }
  auto* channel = new QWebChannel(page);
  channel->registerObject(QStringLiteral("bridge"), bridge_);
  page->setWebChannel(channel);
  view_->setPage(page);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);

  // The pages never zoom on the zoom keys or Ctrl+wheel.
  view_->installEventFilter(this);
  if (QWidget* proxy = view_->focusProxy()) {
    proxy->installEventFilter(this);
  }
  connect(view_, &QWebEngineView::loadStarted, this, [this] {
    if (QWidget* proxy = view_->focusProxy()) {
      proxy->installEventFilter(this);
    }
  });
  view_->load(page_url(options.page_query));
}

bool WebWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel &&
      (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)) {
    return true;
  }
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
