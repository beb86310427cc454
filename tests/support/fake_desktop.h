/*
 * Keeps the desktop as plain structs in a map behind one mutex, so window code can run against it
 * and a test can read the outcome. A window call goes through `enter`, which runs the test's
 * hooks, logs the call and waits for the GUI thread if need be; only then is `mutex_` taken and
 * the window looked up. The shared helpers `read`, `change` and `move` do this for most calls. A
 * change that succeeds is logged a second time with its values, and moves, resizes and destruction
 * also post an event once the mutex is free again.
 */
#pragma once

// A desktop in memory for the window code's tests: monitors, windows by label and their
// events. Windows have no frame, so outer and inner sizes agree. Every call is recorded and
// first passes through `on_call`, where a test can check what the caller holds at that moment
// (no lock may be held across a window call). Events and delayed tasks wait on a manual main
// thread and manual timers until the test runs them.
//
// After run_calls_on(gui), the desktop behaves as Qt's does: `gui` is its main thread, and a
// call from any other thread waits until that thread is free and holds it while the call runs.
// Such a hop is reported to the process-wide lock check (a lock held across it fails the test)
// and first passes through `on_hop` on the calling thread.

#include "core/clock.h"
#include "core/lock_check.h"
#include "core/main_thread.h"
#include "core/timers.h"
#include "platform/coordinates.h"
#include "platform/window_system.h"

#include <algorithm>
#include <condition_variable>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::test {

inline platform::Monitor monitor(std::string name, platform::PhysicalRect bounds,
                                 platform::PhysicalRect work_area, double scale_factor = 1) {
  return {std::move(name), bounds, work_area, scale_factor};
}

struct FakeWindow {
  platform::PhysicalPosition position; // outer top-left
  platform::LogicalSize size{292, 380};
  // Recorded only: set_size and set_physical_size do not clamp to it.
  std::optional<platform::LogicalSize> min_size;
  // With none, scale_factor() fails, while the size and position conversions go on with a factor
  // of 1.
  std::optional<double> scale_factor = 1.0; // none: the factor cannot be read
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  // Set: the minimized, maximized and fullscreen queries fail with this text.
  std::optional<std::string> state_error;
  // Kept per window: focusing one window does not clear the flag on the others.
  bool focused = false;
  bool decorated = true;
  bool always_on_top = false;
  bool shadow = true;
  platform::WindowLevel level = platform::WindowLevel::normal;
  bool close_refused = false;
  // False: the desktop cannot keep this window from activating the others.
  bool prevents_activation = true;
  bool all_workspaces = false;
  bool ignores_cursor = false;
  // Set once the window takes the pointer only where it draws: the hint rectangles last given.
  std::optional<std::vector<platform::LogicalRect>> drawn_pointer_hints;
  std::optional<platform::Color> background;
  std::string title;
  int reloads = 0;
  bool page_loaded = false; // asked to load its page ahead of a first show
  double zoom = 1;
  // Where a window manager has put the window without telling yet; refresh_position takes it.
  std::optional<platform::PhysicalPosition> unreported_position;
  // Set: position or size reads fail with this text; moves or resizes are refused with it.
  std::optional<std::string> read_error;
  // When read_error is set as well, its text wins.
  std::optional<std::string> size_read_error; // size reads only
  std::optional<std::string> move_error;
  std::optional<std::string> resize_error;
  std::optional<std::string> show_error; // show_and_focus is refused with it
  // hide is refused with it, and the window stays visible if it was.
  std::optional<std::string> hide_error;
};

// The public fields are read without synchronisation against the test's writes, so set them while
// no other thread calls in. Hooks, listeners and waits for the GUI thread run with `mutex_` free,
// because it is not recursive and they may call back into the desktop.
class FakeDesktop final : public platform::WindowSystem {
public:
  FakeDesktop() : timers_(clock_) {}

  // Set-up and inspection, from the test.
  void set_monitors(std::vector<platform::Monitor> monitors,
                    std::optional<std::size_t> primary = 0) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
    // An index past the end is accepted; primary_monitor() then answers that there is none.
    primary_ = primary;
  }
  // Replaces a window that already has this label. The reference stays valid while other windows
  // come and go, since std::map does not move its elements, but it dies with remove_window() or
  // destroy().
  FakeWindow& add_window(const std::string& label, FakeWindow window = {}) {
    std::lock_guard lock(mutex_);
    return windows_[label] = std::move(window);
  }
  void remove_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
  }
  // Only while no other thread calls in.
  FakeWindow& window(const std::string& label) { return windows_.at(label); }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Mutating calls only ("set_physical_position pet 10,20"), in order.
  std::vector<std::string> changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
  }
  // Queues an event for the listeners; it arrives when the main thread runs.
  void send_event(platform::WindowEvent event) {
    // The thread is picked when the event is sent, so an event queued before run_calls_on() still
    // waits on the manual main thread.
    main_thread().post([this, event = std::move(event)] {
      std::map<platform::WindowEventListenerId, platform::WindowEventListener> listeners;
      {
        std::lock_guard lock(mutex_);
        // Listeners run from a copy with the mutex released, so they may call the desktop, listen
        // or unlisten. One that is removed while an event is being delivered can still receive
        // that event.
        listeners = listeners_;
      }
      for (auto& [id, listener] : listeners) {
        listener(event);
      }
    });
  }
  core::ManualMainThread& manual_main_thread() { return main_thread_; }
  core::ManualTimers& timers() { return timers_; }

  // Whether a window manager takes the windows' interactive moves.
  bool window_manager_moves = true;
  // The desktop's top-level windows of other programs, and which of them is active.
  std::vector<platform::TopLevelWindowFacts> top_levels;
  // Index into `top_levels`; one past the end counts as no active window.
  std::optional<std::size_t> active_top_level;
  std::optional<std::string> monitors_error;
  std::optional<std::string> primary_error;
  std::optional<std::string> current_monitor_error;
  // Runs on the calling thread before the call is logged, so calls() does not yet contain the
  // entry it is given.
  std::function<void(std::string_view call)> on_call;
  // Calls that fail, by their entry ("hide pet", "is_visible screensaver"), with the text given.
  std::map<std::string, std::string> call_errors;
  // Runs only when the caller is off the GUI thread, after the call is logged and before the wait
  // begins.
  std::function<void(std::string_view call)> on_hop;

  // Events, delayed tasks and calls from other threads go to `gui` from now on.
  void run_calls_on(core::MainThread& gui) { gui_ = &gui; }
  // Back to the manual main thread, before `gui` goes.
  void stop_running_calls_on_gui() { gui_ = nullptr; }

  // platform::WindowSystem
  bool has_window(std::string_view label) override {
    // The turn comes first and the mutex second, here and in the calls below. Waiting for the GUI
    // thread with `mutex_` held would deadlock as soon as that thread's current task called the
    // desktop. Destruction in reverse order also frees the mutex before the thread.
    const GuiTurn turn = enter("has_window", label);
    std::lock_guard lock(mutex_);
    return windows_.contains(std::string(label));
  }
  // No frames: the content starts at the outer top-left.
  core::Result<platform::PhysicalPosition> inner_position(std::string_view label) override {
    return read(label, "inner_position",
                [](const FakeWindow& w) -> core::Result<platform::PhysicalPosition> {
                  if (w.read_error) {
                    return core::err(*w.read_error);
                  }
                  return w.position;
                });
  }
  core::Result<platform::PhysicalPosition> outer_position(std::string_view label) override {
    return read(label, "outer_position",
                [](const FakeWindow& w) -> core::Result<platform::PhysicalPosition> {
                  if (w.read_error) {
                    return core::err(*w.read_error);
                  }
                  return w.position;
                });
  }
  core::Result<platform::PhysicalSize> outer_size(std::string_view label) override {
    // Both size queries are therefore logged as "size pet", and that is also the entry that makes
    // them fail through `call_errors`.
    return inner_size(label);
  }
  core::Result<platform::PhysicalSize> inner_size(std::string_view label) override {
    return read(label, "size", [](const FakeWindow& w) -> core::Result<platform::PhysicalSize> {
      if (w.read_error || w.size_read_error) {
        return core::err(w.read_error ? *w.read_error : *w.size_read_error);
      }
      return physical_size(w);
    });
  }
  core::Result<double> scale_factor(std::string_view label) override {
    return read(label, "scale_factor", [](const FakeWindow& w) -> core::Result<double> {
      if (!w.scale_factor) {
        return core::err("scale factor unavailable");
      }
      return *w.scale_factor;
    });
  }
  core::Status set_physical_position(std::string_view label,
                                     platform::PhysicalPosition position) override {
    // Physical and logical moves share one log entry, such as "set_position pet 10,20", in
    // physical pixels.
    return move(label, position);
  }
  core::Status set_logical_position(std::string_view label,
                                    platform::LogicalPosition position) override {
    // This is a window call of its own: "scale_factor pet" is logged ahead of "set_position pet",
    // and each takes its own turn on the GUI thread. If the factor cannot be read, 1 is used; if
    // the window is missing, move() reports it.
    auto factor = scale_factor(label);
    const double f = factor ? *factor : 1.0;
    return move(label, {platform::physical_coordinate(position.x, f),
                        platform::physical_coordinate(position.y, f)});
  }
  core::Status set_size(std::string_view label, platform::LogicalSize size) override {
    const GuiTurn turn = enter("set_size", label);
    platform::PhysicalSize physical;
    {
      std::lock_guard lock(mutex_);
      FakeWindow* w = find(label);
      if (w == nullptr) {
        return missing(label);
      }
      if (w->resize_error) {
        return core::err(*w->resize_error);
      }
      w->size = size;
      // Computed while the window is still locked, for the event sent after the lock is gone.
      physical = physical_size(*w);
      changes_.push_back(fmt::format("set_size {} {}x{}", label, size.width, size.height));
    }
    // Sent outside the lock scope because the posted task locks `mutex_` itself. It is sent even
    // when the size did not change.
    send_event({std::string(label), platform::WindowResized{physical}});
    return {};
  }
  core::Status set_physical_size(std::string_view label, platform::PhysicalSize size) override {
    const GuiTurn turn = enter("set_physical_size", label);
    {
      std::lock_guard lock(mutex_);
      FakeWindow* w = find(label);
      if (w == nullptr) {
        return missing(label);
      }
      if (w->resize_error) {
        return core::err(*w->resize_error);
      }
      // The window stores its size in logical units: 584x760 at factor 2 is kept as 292x380. An
      // unreadable factor counts as 1.
      const double f = w->scale_factor.value_or(1.0);
      w->size = {size.width / f, size.height / f};
      changes_.push_back(fmt::format("set_physical_size {} {}x{}", label, size.width, size.height));
    }
    // Carries the size exactly as requested, not one converted back from the logical size, so
    // rounding cannot alter it.
    send_event({std::string(label), platform::WindowResized{size}});
    return {};
  }
  core::Status set_min_size(std::string_view label, platform::LogicalSize size) override {
    return change(label, "set_min_size", fmt::format("{}x{}", size.width, size.height),
                  [size](FakeWindow& w) { w.min_size = size; });
  }
  core::Result<bool> is_visible(std::string_view label) override {
    // Wrapped in a Result because read() takes its return type from the lambda and must be able to
    // return an error through it.
    return read(label, "is_visible", [](const FakeWindow& w) { return core::Result(w.visible); });
  }
  core::Result<bool> is_minimized(std::string_view label) override {
    return read(label, "is_minimized", [](const FakeWindow& w) { return state(w, w.minimized); });
  }
  core::Result<bool> is_maximized(std::string_view label) override {
    return read(label, "is_maximized", [](const FakeWindow& w) { return state(w, w.maximized); });
  }
  core::Result<bool> is_fullscreen(std::string_view label) override {
    return read(label, "is_fullscreen", [](const FakeWindow& w) { return state(w, w.fullscreen); });
  }
  core::Status unminimize(std::string_view label) override {
    return change(label, "unminimize", "", [](FakeWindow& w) { w.minimized = false; });
  }
  core::Result<bool> is_focused(std::string_view label) override {
    return read(label, "is_focused", [](const FakeWindow& w) { return core::Result(w.focused); });
  }
  core::Status show(std::string_view label) override {
    return change(label, "show", "", [](FakeWindow& w) { w.visible = true; });
  }
  core::Status hide(std::string_view label) override {
    // Focus is left as it was, so a hidden window can still report that it is focused.
    return failing_change(label, "hide", &FakeWindow::hide_error,
                          [](FakeWindow& w) { w.visible = false; });
  }
  core::Status set_focus(std::string_view label) override {
    return change(label, "set_focus", "", [](FakeWindow& w) { w.focused = true; });
  }
  core::Status show_and_focus(std::string_view label) override {
    // A minimized window stays minimized; only unminimize() clears that flag.
    return failing_change(label, "show_and_focus", &FakeWindow::show_error, [](FakeWindow& w) {
      w.visible = true;
      w.focused = true;
    });
  }
  core::Status set_decorations(std::string_view label, bool decorated) override {
    return change(label, "set_decorations", fmt::format("{}", decorated),
                  [decorated](FakeWindow& w) { w.decorated = decorated; });
  }
  core::Status set_always_on_top(std::string_view label, bool on_top) override {
    return change(label, "set_always_on_top", fmt::format("{}", on_top),
                  [on_top](FakeWindow& w) { w.always_on_top = on_top; });
  }
  core::Status set_shadow(std::string_view label, bool shadow) override {
    return change(label, "set_shadow", fmt::format("{}", shadow),
                  [shadow](FakeWindow& w) { w.shadow = shadow; });
  }
  core::Status set_fullscreen(std::string_view label, bool fullscreen) override {
    return change(label, "set_fullscreen", fmt::format("{}", fullscreen),
                  [fullscreen](FakeWindow& w) { w.fullscreen = fullscreen; });
  }
  core::Status set_window_level(std::string_view label, platform::WindowLevel level) override {
    // Logged as the enumerator's number, so tests that compare this text depend on the enum's
    // values.
    return change(label, "set_window_level", fmt::format("{}", static_cast<int>(level)),
                  [level](FakeWindow& w) { w.level = level; });
  }
  core::Result<bool> can_prevent_activation(std::string_view label) override {
    return read(label, "can_prevent_activation",
                [](const FakeWindow& w) { return core::Result(w.prevents_activation); });
  }
  core::Status set_close_refused(std::string_view label, bool refused) override {
    return change(label, "set_close_refused", fmt::format("{}", refused),
                  [refused](FakeWindow& w) { w.close_refused = refused; });
  }
  core::Status set_visible_on_all_workspaces(std::string_view label, bool everywhere) override {
    return change(label, "set_visible_on_all_workspaces", fmt::format("{}", everywhere),
                  [everywhere](FakeWindow& w) { w.all_workspaces = everywhere; });
  }
  core::Status set_background_color(std::string_view label,
                                    std::optional<platform::Color> color) override {
    // The log tells only whether a color was given; the color itself is in `background`.
    return change(label, "set_background_color", color ? "rgba" : "default",
                  [color](FakeWindow& w) { w.background = color; });
  }
  core::Status set_ignore_cursor_events(std::string_view label, bool ignore) override {
    return change(label, "set_ignore_cursor_events", fmt::format("{}", ignore),
                  [ignore](FakeWindow& w) { w.ignores_cursor = ignore; });
  }
  core::Status set_drawn_pointer_region(std::string_view label,
                                        std::vector<platform::LogicalRect> hints) override {
    // The count is formatted before change() runs the lambda that moves the hints away. Capturing
    // by reference is enough, as change() applies the lambda before it returns.
    return change(label, "set_drawn_pointer_region", fmt::format("{}", hints.size()),
                  [&hints](FakeWindow& w) { w.drawn_pointer_hints = std::move(hints); });
  }
  core::Result<bool> start_system_move(std::string_view label) override {
    const GuiTurn turn = enter("start_system_move", label);
    std::lock_guard lock(mutex_);
    if (find(label) == nullptr) {
      return missing(label);
    }
    // Only the answer is given: the window does not move, no event is sent and changes() gets no
    // entry.
    return window_manager_moves;
  }
  core::Status refresh_position(std::string_view label) override {
    const GuiTurn turn = enter("refresh_position", label);
    std::optional<platform::PhysicalPosition> moved;
    {
      std::lock_guard lock(mutex_);
      FakeWindow* w = find(label);
      if (w == nullptr) {
        return missing(label);
      }
      // With the window at 10,20 and an unreported 30,40, the position becomes 30,40 and one event
      // follows. An unreported 10,20 changes nothing and sends none.
      if (w->unreported_position && *w->unreported_position != w->position) {
        moved = w->position = *w->unreported_position;
      }
      // Cleared in both cases, so a second refresh has nothing left to report.
      w->unreported_position.reset();
    }
    if (moved) {
      send_event({std::string(label), platform::WindowMoved{*moved}});
    }
    return {};
  }
  core::Status set_title(std::string_view label, std::string_view title) override {
    return change(label, "set_title", std::string(title),
                  [title = std::string(title)](FakeWindow& w) { w.title = title; });
  }
  core::Status reload(std::string_view label) override {
    return change(label, "reload", "", [](FakeWindow& w) { ++w.reloads; });
  }
  core::Status destroy(std::string_view label) override {
    // The empty change checks that the window exists, applies `call_errors` and logs the call, so
    // a refused destroy leaves the window in place.
    if (auto status = change(label, "destroy", "", [](FakeWindow&) {}); !status.ok()) {
      return status;
    }
    // Takes `mutex_` itself, which change() has released by now. The window is gone before its
    // event is queued.
    remove_window(std::string(label));
    send_event({std::string(label), platform::WindowDestroyed{}});
    return {};
  }
  core::Status ensure_page_loaded(std::string_view label) override {
    return change(label, "ensure_page_loaded", "", [](FakeWindow& w) { w.page_loaded = true; });
  }
  core::Status set_zoom(std::string_view label, double factor) override {
    return change(label, "set_zoom", fmt::format("{}", factor),
                  [factor](FakeWindow& w) { w.zoom = factor; });
  }
  platform::FrontmostWindowBounds frontmost_window_bounds() override {
    const GuiTurn turn = enter("frontmost_window_bounds", "");
    std::lock_guard lock(mutex_);
    std::optional<platform::TopLevelWindowFacts> active;
    // A stale index is treated as no active window rather than read past the end.
    if (active_top_level && *active_top_level < top_levels.size()) {
      active = top_levels[*active_top_level];
    }
    // The qualification is needed: inside the class the plain name finds this method and hides the
    // free function.
    return platform::frontmost_window_bounds(active);
  }
  core::Result<std::vector<platform::Monitor>> available_monitors() override {
    const GuiTurn turn = enter("available_monitors", "");
    std::lock_guard lock(mutex_);
    if (monitors_error) {
      return core::err(*monitors_error);
    }
    return monitors_;
  }
  // The monitor the window overlaps most; none when it overlaps none.
  core::Result<std::optional<platform::Monitor>> current_monitor(std::string_view label) override {
    const GuiTurn turn = enter("current_monitor", label);
    std::lock_guard lock(mutex_);
    // Checked before the window is looked up, so this error wins even for an unknown label.
    if (current_monitor_error) {
      return core::err(*current_monitor_error);
    }
    const FakeWindow* w = find(label);
    if (w == nullptr) {
      return missing(label);
    }
    const platform::PhysicalSize size = physical_size(*w);
    std::optional<platform::Monitor> best;
    // Starting at zero with a strict comparison leaves out monitors the window does not touch, and
    // on a tie the earlier monitor stays.
    std::int64_t best_overlap = 0;
    for (const platform::Monitor& m : monitors_) {
      // Overlap area in physical pixels. A window 292 wide at x 1800 covers 120 columns of a
      // monitor spanning 0 to 1920 and 172 of its neighbour to the right, so with equal heights
      // the neighbour is chosen.
      const std::int64_t overlap = span(m.bounds.x, m.bounds.width, w->position.x, size.width) *
                                   span(m.bounds.y, m.bounds.height, w->position.y, size.height);
      if (overlap > best_overlap) {
        best = m;
        best_overlap = overlap;
      }
    }
    return best;
  }
  core::Result<std::optional<platform::Monitor>> primary_monitor() override {
    const GuiTurn turn = enter("primary_monitor", "");
    std::lock_guard lock(mutex_);
    if (primary_error) {
      return core::err(*primary_error);
    }
    // Having no primary monitor is a successful answer without a value; only `primary_error` makes
    // the call fail.
    if (!primary_ || *primary_ >= monitors_.size()) {
      return std::optional<platform::Monitor>();
    }
    return std::optional(monitors_[*primary_]);
  }
  platform::WindowEventListenerId listen(platform::WindowEventListener listener) override {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and are not reused. As the map's keys they also make listeners run in the
    // order they registered.
    listeners_[++last_listener_] = std::move(listener);
    return last_listener_;
  }
  void unlisten(platform::WindowEventListenerId id) override {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
  }
  core::MainThread& main_thread() override { return gui_ != nullptr ? *gui_ : main_thread_; }
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    // When the timer fires, the task is only posted, to whichever main thread is in use at that
    // moment; that thread must still run it.
    timers_.schedule(delay, [this, task = std::move(task)] { main_thread().post(task); });
  }

private:
  // Serves the minimized, maximized and fullscreen queries; visibility and focus do not consult
  // `state_error`.
  static core::Result<bool> state(const FakeWindow& w, bool value) {
    if (w.state_error) {
      return core::err(*w.state_error);
    }
    return value;
  }
  static platform::PhysicalSize physical_size(const FakeWindow& w) {
    const double f = w.scale_factor.value_or(1.0);
    return {platform::physical_length(w.size.width, f),
            platform::physical_length(w.size.height, f)};
  }
  // Length shared by two ranges, zero when they are apart. Without the clamp, a monitor lying
  // diagonally off the window would give two negative gaps, say -50 and -40, whose product 2000
  // would pass for an overlap. The 64-bit parameters let unsigned lengths be added to negative
  // positions.
  static std::int64_t span(std::int64_t start, std::int64_t length, std::int64_t other_start,
                           std::int64_t other_length) {
    return std::max<std::int64_t>(
        std::min(start + length, other_start + other_length) - std::max(start, other_start), 0);
  }
  // Returned as an Unexpected so that it converts to whichever Result or Status the caller
  // returns.
  static core::Unexpected<std::string> missing(std::string_view label) {
    return core::err(fmt::format("window not found: {}", label));
  }

  // The main thread's turn, held by a call made from another thread until the call returns.
  class GuiTurn {
  public:
    // Holds no thread, and its destructor does nothing; enter() returns it when no hop is needed.
    GuiTurn() = default;
    // Posts a task that parks the GUI thread and returns once that task has started. It must not
    // run on that thread itself, which would wait for its own queue. The state is shared because
    // the task may still be waking up after this object is destroyed.
    explicit GuiTurn(core::MainThread& gui) : turn_(std::make_shared<Turn>()) {
      gui.post([turn = turn_] {
        std::unique_lock lock(turn->mutex);
        turn->reached = true;
        turn->changed.notify_all();
        // Parks the GUI thread until the destructor sets `released`. One condition variable serves
        // both directions, so each side waits for its own flag, which also covers spurious
        // wakeups.
        turn->changed.wait(lock, [&] { return turn->released; });
      });
      std::unique_lock lock(turn_->mutex);
      turn_->changed.wait(lock, [&] { return turn_->reached; });
    }
    // A copy would free the thread when the first of the two was destroyed. enter() can still
    // return a turn by value, as it is built directly in the caller's variable.
    GuiTurn(const GuiTurn&) = delete;
    GuiTurn& operator=(const GuiTurn&) = delete;
    ~GuiTurn() {
      if (turn_) {
        std::lock_guard lock(turn_->mutex);
        turn_->released = true;
        turn_->changed.notify_all();
      }
    }

  private:
    struct Turn {
      std::mutex mutex;
      std::condition_variable changed;
      bool reached = false;
      bool released = false;
    };
    std::shared_ptr<Turn> turn_;
  };

  // The caller has to keep the result in a named variable until its work is done; a discarded turn
  // would free the GUI thread at once.
  [[nodiscard]] GuiTurn enter(std::string_view call, std::string_view label) {
    // Gives "hide pet" for a window call and plain "available_monitors" for one without a label.
    const std::string entry = label.empty() ? std::string(call) : fmt::format("{} {}", call, label);
    if (on_call) {
      on_call(entry);
    }
    {
      // Scoped so the mutex is free again before the hop below; the GUI thread may need it to
      // finish its current task.
      std::lock_guard lock(mutex_);
      calls_.push_back(entry);
    }
    // On the GUI thread the call runs directly, since waiting there for a turn could never end.
    if (gui_ == nullptr || gui_->is_current()) {
      return {};
    }
    // A hop like MainThread::call's: the process-wide lock check sees it the same way.
    core::lock_check::hop_to_main_thread(entry);
    if (on_hop) {
      on_hop(entry);
    }
    // Comes last, so a lock held by the caller is reported before a wait that it might block
    // forever.
    return GuiTurn(*gui_);
  }
  // Call with `mutex_` held, and use the pointer only while it stays held: another thread may
  // erase the window afterwards.
  FakeWindow* find(std::string_view label) {
    auto found = windows_.find(std::string(label));
    return found == windows_.end() ? nullptr : &found->second;
  }
  // Runs a query on one window. An unknown label is reported first, then a scripted failure, and
  // only then is the lambda asked. The lambda runs with `mutex_` held, so it must not call the
  // desktop.
  template <class Read>
  auto read(std::string_view label, std::string_view call, Read read_window)
      -> decltype(read_window(std::declval<const FakeWindow&>())) {
    const GuiTurn turn = enter(call, label);
    std::lock_guard lock(mutex_);
    const FakeWindow* w = find(label);
    if (w == nullptr) {
      return missing(label);
    }
    if (auto failure = call_errors.find(fmt::format("{} {}", call, label));
        failure != call_errors.end()) {
      return core::err(failure->second);
    }
    return read_window(*w);
  }
  // Applies a mutation that sends no event. A refused one still appears in calls(), but leaves
  // both the window and changes() untouched. The lambda runs under `mutex_`.
  template <class Change>
  core::Status change(std::string_view label, std::string_view call, const std::string& detail,
                      Change apply) {
    const GuiTurn turn = enter(call, label);
    std::lock_guard lock(mutex_);
    FakeWindow* w = find(label);
    if (w == nullptr) {
      return missing(label);
    }
    if (auto failure = call_errors.find(fmt::format("{} {}", call, label));
        failure != call_errors.end()) {
      return core::err(failure->second);
    }
    apply(*w);
    // An empty detail leaves no trailing space: "hide pet", as against "set_zoom pet 1.5".
    changes_.push_back(detail.empty() ? fmt::format("{} {}", call, label)
                                      : fmt::format("{} {} {}", call, label, detail));
    return {};
  }
  // A change refused with the window's `error` text when that is set.
  template <class Change>
  core::Status failing_change(std::string_view label, std::string_view call,
                              std::optional<std::string> FakeWindow::*error, Change apply) {
    {
      std::lock_guard lock(mutex_);
      const FakeWindow* w = find(label);
      // An unknown label falls through to change(), which reports it as missing.
      if (w != nullptr && (w->*error)) {
        const std::string text = *(w->*error);
        // A refusal returns before change() and its enter(), so the call is logged here.
        calls_.push_back(fmt::format("{} {}", call, label));
        return core::err(text);
      }
    }
    // Reached only after the block above has released `mutex_`, which change() locks again.
    return change(label, call, "", apply);
  }
  core::Status move(std::string_view label, platform::PhysicalPosition position) {
    const GuiTurn turn = enter("set_position", label);
    {
      std::lock_guard lock(mutex_);
      FakeWindow* w = find(label);
      if (w == nullptr) {
        return missing(label);
      }
      // Moves are refused through this field; `call_errors` is not consulted here.
      if (w->move_error) {
        return core::err(*w->move_error);
      }
      w->position = position;
      changes_.push_back(fmt::format("set_position {} {},{}", label, position.x, position.y));
    }
    // Sent even if the window was already there, unlike in refresh_position().
    send_event({std::string(label), platform::WindowMoved{position}});
    return {};
  }

  // Guards the members from here through `last_listener_`. It is mutable so that the const
  // accessors can lock it.
  mutable std::mutex mutex_;
  std::vector<platform::Monitor> monitors_;
  std::optional<std::size_t> primary_ = 0;
  std::map<std::string, FakeWindow> windows_;
  // Queries and refused calls are included, without their arguments; `changes_` holds only what
  // was applied.
  std::vector<std::string> calls_;
  std::vector<std::string> changes_;
  std::map<platform::WindowEventListenerId, platform::WindowEventListener> listeners_;
  platform::WindowEventListenerId last_listener_ = 0;
  core::ManualMainThread main_thread_;
  // Not owned and read without the mutex, so switch it only while no other thread is calling.
  core::MainThread* gui_ = nullptr;
  // Declared ahead of `timers_`, which is constructed from it.
  core::ManualClock clock_;
  core::ManualTimers timers_;
};

} // namespace zorlan::test
