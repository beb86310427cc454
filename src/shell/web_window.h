#pragma once

// A top-level window showing the application's page, with its own bridge object.

#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>
#include <cstdint>
#include <optional>

class QColor;
class QWebEngineProfile;
class QWebEngineView;

namespace zorlan::shell {

class AppPage;
class Bridge;
class ShellContext;

struct WebWindowOptions {
  QString label;
  QString page_query; // "" for the main window, the window's flag ("pet", "ask", ...) otherwise
  QString title;
  QSize size;
  QSize minimum_size;
  std::optional<QPoint> position; // logical; none leaves it to the window system
  bool panel = false;             // frameless, on top, never takes focus
  // A panel that takes the keyboard when it is focused (the Ask window's text field); showing
  // it still activates nothing.
  bool panel_takes_focus = false;
  // No drop shadow around it (a full-screen panel has no edge to shade).
  bool no_shadow = false;
};

class WebWindow final : public QWidget {
  Q_OBJECT

public:
  WebWindow(const WebWindowOptions& options, QWebEngineProfile& profile, ShellContext& context);

  const QString& label() const { return label_; }
  Bridge& bridge() { return *bridge_; }
  QWebEngineView& view() { return *view_; }

  // The window is made without its page; the registry starts the load with one of these.
  // Loads the page now (once); also what the window system's ensure_page_loaded calls.
  Q_INVOKABLE void load_page();
  // Leaves the page unloaded until the window is first shown or load_page() is asked for. The
  // load starts then, before the window maps; until then events sent to the page are lost.
  void load_page_on_first_show();

  void setVisible(bool visible) override;

  // Loads the window's address afresh in a new page, with the same bridge, background and
  // page-load handlers (they watch the view). For a page whose renderer ended: reloading the
  // old page does not reliably bring its scripts into the new renderer, and so the bridge.
  void restart_page();

  // The page address every window loads: the embedded page with the window's flag.
  static QUrl page_url(const QString& query);

signals:
  // The renderer process of the window's current page ended.
  void renderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status,
                               int exit_code);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void install_page(const QColor& background);
  // The window only ever shows our page: one that is not ours (a blank or source view the
  // navigation checks never saw) is replaced by ours again.
  void restore_page();
  // Our page loaded without its bridge (its scripts missed a new renderer): load it anew.
  void check_bridge(AppPage* page);
  void on_bridge_missing();

  static constexpr int kMaxBridgeRestarts = 2;

  QString label_;
  QUrl address_;
  QWebEngineProfile& profile_;
  ShellContext& context_;
  QWebEngineView* view_;
  Bridge* bridge_;
  bool page_requested_ = false;
  bool load_on_first_show_ = false;
  int bridge_restarts_ = 0;
  // Counts the loads the window's pages started: a probe answered after the next load began
  // speaks of a document that is gone.
  std::uint64_t loads_started_ = 0;
};

} // namespace zorlan::shell
