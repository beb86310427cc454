#pragma once

// The page of an application window. It keeps the window on the application's own page: other
// addresses are refused, and web or mail links the user clicks open in the system's default
// application instead.

#include <QWebEnginePage>

class QWebEngineNewWindowRequest;

namespace zorlan::shell {

class ShellContext;

class AppPage final : public QWebEnginePage {
  Q_OBJECT

public:
  AppPage(QString label, QWebEngineProfile& profile, ShellContext& context, QObject* parent);

  // True while the top frame shows the application's origin.
  bool shows_app_origin() const;

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

private:
  void on_new_window_requested(QWebEngineNewWindowRequest& request);
  void open_externally(const QUrl& url);

  QString label_;
  ShellContext& context_;
};

} // namespace zorlan::shell
