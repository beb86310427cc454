#include "shell/x11_work_areas.h"

#include "platform/x11_work_area_hints.h"
#include "shell/qt_screen_geometry.h"
#include "shell/x11_work_area_watcher.h"

#include <QGuiApplication>
#include <QScreen>
#include <vector>

namespace zorlan::shell {

std::optional<platform::PhysicalRect> x11_work_area(const QScreen& screen) {
  X11WorkAreaWatcher* watcher = X11WorkAreaWatcher::instance();
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (watcher == nullptr || primary == nullptr) {
    return std::nullopt;
  }
  // Qt groups the monitors of one X screen as virtual siblings; the primary screen is on the
  // default X screen, whose root the watcher reads.
  const QList<QScreen*> siblings = primary->virtualSiblings();
  std::vector<platform::PhysicalRect> monitors;
  std::optional<std::size_t> index;
  for (const QScreen* sibling : siblings) {
    if (sibling == &screen) {
      index = monitors.size();
    }
    monitors.push_back(physical_bounds(*sibling));
  }
  if (!index) {
    return std::nullopt;
  }
  return platform::x11_monitor_work_areas(monitors, watcher->hints())[*index];
}

void watch_x11_work_areas(QObject& receiver, std::function<void()> changed) {
  if (X11WorkAreaWatcher* watcher = X11WorkAreaWatcher::instance()) {
    watcher->subscribe(receiver, std::move(changed));
  }
}

} // namespace zorlan::shell
