#pragma once

// The desktop's windows and monitors through Qt. Qt measures a screen's content in
// device-independent pixels but keeps each screen's top-left in device pixels; this class
// answers in physical pixels (platform/coordinates.h does the mapping). Work areas on X11 come
// from the panels' struts (shell/x11_work_areas.h). Every call hops to the GUI thread and waits
// there. The calls are written by concern: the window table and its events here, geometry and
// monitors in qt_window_geometry.cpp, showing, focus and looks in qt_window_state.cpp, the page
// in qt_window_page.cpp.

#include "platform/window_system.h"
#include "shell/qt_main_thread.h"

#include <QObject>
#include <QPointer>
#include <map>
#include <optional>
#include <string>

class QWebEngineView;
class QWidget;

namespace zorlan::shell {

class DrawnPointerShape;

class QtWindowSystem final : public QObject, public platform::WindowSystem {
public:
  QtWindowSystem();
  ~QtWindowSystem() override;

  // Makes a top-level window known under `label`; `view` (optional) is its page's view. On the
  // GUI thread. Once the window is destroyed, however that happens, the label is free again.
  void attach(const QString& label, QWidget* window, QWebEngineView* view);
  // The live window labelled `label`, or null. On the GUI thread.
  QWidget* window_of(std::string_view label);

  bool has_window(std::string_view label) override;
  core::Result<platform::PhysicalPosition> outer_position(std::string_view label) override;
  core::Result<platform::PhysicalPosition> inner_position(std::string_view label) override;
  core::Result<platform::PhysicalSize> outer_size(std::string_view label) override;
  core::Result<platform::PhysicalSize> inner_size(std::string_view label) override;
  core::Result<double> scale_factor(std::string_view label) override;
  core::Status set_physical_position(std::string_view label,
                                     platform::PhysicalPosition position) override;
  core::Status set_logical_position(std::string_view label,
                                    platform::LogicalPosition position) override;
  core::Status set_size(std::string_view label, platform::LogicalSize size) override;
  core::Status set_physical_size(std::string_view label, platform::PhysicalSize size) override;
  core::Status set_min_size(std::string_view label, platform::LogicalSize size) override;
  core::Result<bool> is_visible(std::string_view label) override;
  core::Result<bool> is_minimized(std::string_view label) override;
  core::Result<bool> is_maximized(std::string_view label) override;
  core::Result<bool> is_fullscreen(std::string_view label) override;
  core::Status unminimize(std::string_view label) override;
  core::Result<bool> is_focused(std::string_view label) override;
  core::Status show(std::string_view label) override;
  core::Status hide(std::string_view label) override;
  core::Status set_focus(std::string_view label) override;
  core::Status show_and_focus(std::string_view label) override;
  core::Status set_decorations(std::string_view label, bool decorated) override;
  core::Status set_always_on_top(std::string_view label, bool on_top) override;
  core::Status set_shadow(std::string_view label, bool shadow) override;
  core::Status set_fullscreen(std::string_view label, bool fullscreen) override;
  core::Status set_window_level(std::string_view label, platform::WindowLevel level) override;
  core::Result<bool> can_prevent_activation(std::string_view label) override;
  core::Status set_close_refused(std::string_view label, bool refused) override;
  core::Status set_visible_on_all_workspaces(std::string_view label, bool everywhere) override;
  core::Status set_background_color(std::string_view label,
                                    std::optional<platform::Color> color) override;
  core::Status set_ignore_cursor_events(std::string_view label, bool ignore) override;
  core::Status set_drawn_pointer_region(std::string_view label,
                                        std::vector<platform::LogicalRect> hints) override;
  core::Result<bool> start_system_move(std::string_view label) override;
  core::Status refresh_position(std::string_view label) override;
  core::Status set_title(std::string_view label, std::string_view title) override;
  core::Status reload(std::string_view label) override;
  core::Status set_zoom(std::string_view label, double factor) override;
  core::Status ensure_page_loaded(std::string_view label) override;
  core::Status destroy(std::string_view label) override;
  platform::FrontmostWindowBounds frontmost_window_bounds() override;
  core::Result<std::vector<platform::Monitor>> available_monitors() override;
  core::Result<std::optional<platform::Monitor>> current_monitor(std::string_view label) override;
  core::Result<std::optional<platform::Monitor>> primary_monitor() override;
  platform::WindowEventListenerId listen(platform::WindowEventListener listener) override;
  void unlisten(platform::WindowEventListenerId id) override;
  core::MainThread& main_thread() override { return main_thread_; }
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Entry {
    std::string label;
    QPointer<QWidget> window;
    QPointer<QWebEngineView> view;
    double last_ratio = 0;
    bool close_refused = false;
    // Set once a level was asked for: showing the window again keeps it.
    std::optional<platform::WindowLevel> level;
    // Set once the window takes the pointer only where it draws.
    QPointer<DrawnPointerShape> drawn_shape;
  };

  // Qt puts a window with the stays-on-top flag above the others again whenever it maps it.
  static void keep_level(Entry& entry);

  // On the GUI thread: the entry of a live window, or null.
  Entry* find(std::string_view label);
  template <class R, class Fn> R on_window(std::string_view label, Fn fn);
  Entry* find(const QObject* window);
  void deliver(const platform::WindowEvent& event);
  void check_ratio(Entry& entry);

  QtMainThread main_thread_;
  std::map<std::string, Entry, std::less<>> windows_;
  std::map<platform::WindowEventListenerId, platform::WindowEventListener> listeners_;
  platform::WindowEventListenerId last_listener_ = 0;
};

} // namespace zorlan::shell
