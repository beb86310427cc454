// QtWindowSystem: the page a window shows.

#include "shell/qt_window_calls.h"

#include <QMetaObject>
#include <QWebEngineView>
#include <QWidget>

namespace zorlan::shell {
namespace {

// Qt's own zoom range for web views.
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 5.0;

} // namespace

core::Status QtWindowSystem::reload(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    if (entry.view == nullptr) {
      return core::err(fmt::format("window {} shows no page", label));
    }
    entry.view->reload();
    return {};
  });
}

core::Status QtWindowSystem::ensure_page_loaded(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    // The page window's own loader, by name: this layer does not know the page window's type.
    if (!QMetaObject::invokeMethod(entry.window.data(), "load_page", Qt::DirectConnection)) {
      return core::err(fmt::format("window {} shows no page", label));
    }
    return {};
  });
}

core::Status QtWindowSystem::set_zoom(std::string_view label, double factor) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    if (entry.view == nullptr) {
      return core::err(fmt::format("window {} shows no page", label));
    }
    // Qt ignores factors outside its range silently; say so instead.
    if (!(factor >= kMinZoom && factor <= kMaxZoom)) {
      return core::err(
          fmt::format("zoom factor {} is outside {} to {}", factor, kMinZoom, kMaxZoom));
    }
    entry.view->setZoomFactor(factor);
    return {};
  });
}

} // namespace zorlan::shell
