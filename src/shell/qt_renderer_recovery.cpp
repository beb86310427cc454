#include "shell/qt_renderer_recovery.h"

#include "shell/web_window.h"
#include "shell/window_registry.h"

#include <QWebEnginePage>

namespace zorlan::shell {
namespace {

std::string_view status_name(QWebEnginePage::RenderProcessTerminationStatus status) {
  switch (status) {
  case QWebEnginePage::NormalTerminationStatus:
    return "normal";
  case QWebEnginePage::AbnormalTerminationStatus:
    return "abnormal";
  case QWebEnginePage::CrashedTerminationStatus:
    return "crashed";
  case QWebEnginePage::KilledTerminationStatus:
    return "killed";
  }
  return "unknown";
}

} // namespace

QtRendererRecovery::QtRendererRecovery(WindowRegistry& windows, core::Clock& clock)
    : windows_(windows), recovery_(clock, timers_, [this](const std::set<std::string>& labels) {
        for (const std::string& label : labels) {
          if (WebWindow* window = windows_.find(QString::fromStdString(label))) {
            window->restart_page();
          }
        }
      }) {
  connect(&windows_, &WindowRegistry::added, this, &QtRendererRecovery::watch);
}

// Connected with this object as the context: no report reaches the recovery once it is gone,
// as when the windows are destroyed on the way out.
void QtRendererRecovery::watch(WebWindow* window) {
  connect(window, &WebWindow::renderProcessTerminated, this,
          [this, label = window->label().toStdString()](
              QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
            recovery_.page_terminated(label, status_name(status), exit_code);
          });
}

} // namespace zorlan::shell
