#pragma once

// A top-level window showing the application's page, with its own bridge object.

#include <QString>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;

namespace zorlan::shell {

class Bridge;
class ShellContext;

struct WebWindowOptions {
  QString label;
  QString page_query; // "" for the main window, the window's flag ("pet", "ask", ...) otherwise
  QString title;
  QSize size;
  QSize minimum_size;
  bool panel = false; // frameless, on top, never takes focus
};

class WebWindow final : public QWidget {
  Q_OBJECT

public:
  WebWindow(const WebWindowOptions& options, QWebEngineProfile& profile, ShellContext& context);

  const QString& label() const { return label_; }
  Bridge& bridge() { return *bridge_; }
  QWebEngineView& view() { return *view_; }

  // The page address every window loads: the embedded page with the window's flag.
  static QUrl page_url(const QString& query);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QString label_;
  QWebEngineView* view_;
  Bridge* bridge_;
};

} // namespace zorlan::shell
