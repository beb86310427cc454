/*
 * Keeps the latest report in shared state and shows it in a single report window. Opening stores
 * the report first, then either builds the window, whose page fetches the report by itself, or
 * raises the existing one and sends its page an event to fetch again. While the window exists, its
 * focus events move it between the front levels and the normal one. The state and the builder must
 * be registered before a report can be opened.
 */
#include "ask/report_window.h"

#include "app/app.h"
#include "ask/ask_window_state.h"

#include <fmt/format.h>
#include <type_traits>
#include <utility>
#include <variant>

namespace zorlan::ask {
namespace {

constexpr const char* kStatePoisoned = "Report state poisoned";
constexpr const char* kStateMissing = "Report state is not registered";

} // namespace

ReportWindows::~ReportWindows() {
  release();
}

void ReportWindows::register_state(ReportWindowBuilder build) {
  // A second registration replaces only the builder; a report already stored stays.
  if (state_ == nullptr) {
    state_ = std::make_unique<ReportWindowState>();
  }
  build_ = std::move(build);
}

void ReportWindows::listen(platform::WindowSystem& windows,
                           platform::WindowEventListener listener) {
  // Drops the earlier listener first, so a window built again after a close does not have its
  // focus events handled twice. The window system is kept by pointer and must outlive this object.
  release();
  windows_ = &windows;
  listener_ = windows.listen(std::move(listener));
}

void ReportWindows::release() {
  if (windows_ != nullptr && listener_) {
    windows_->unlisten(*listener_);
  }
  // Cleared so that a second release, such as the destructor's, does nothing.
  listener_.reset();
}

// The level is chosen now and applied later, so it reflects the expansion at the time of the call.
// In front, the report goes to raised_on_top over an expanded Ask panel and to on_top otherwise,
// also when the lock cannot be taken; not in front, it is normal either way.
void set_report_window_front(app::App& app, AskWindowState& ask, bool front) {
  bool expanded = false;
  if (auto saved = ask.expand_restore.lock()) {
    expanded = (*saved)->has_value();
  }
  const platform::WindowLevel level = !front     ? platform::WindowLevel::normal
                                      : expanded ? platform::WindowLevel::raised_on_top
                                                 : platform::WindowLevel::on_top;
  platform::WindowSystem& windows = app.window_system();
  // After the command's own window operations; a window gone by then is left alone.
  windows.main_thread().post([&windows, level] {
    if (windows.has_window(kReportWindowLabel)) {
      (void)windows.set_window_level(kReportWindowLabel, level);
    }
  });
}

core::Status open_report_window(app::App& app, ReportWindows& reports, AskWindowState& ask,
                                ReportPayload payload) {
  if (payload.html.empty()) {
    return core::err("Report is empty");
  }
  ReportWindowState* state = reports.state();
  if (state == nullptr) {
    return core::err(kStateMissing);
  }
  // Copied because the payload is moved into the state below, and both paths still need the title.
  const std::string title = payload.title;
  {
    // Stored before any window work, since a page may ask for it as soon as it loads, and it
    // replaces an earlier report. The block frees the lock before the builder runs, so a page's
    // fetch does not wait on it.
    auto pending = state->pending.lock();
    if (!pending) {
      return core::err(kStatePoisoned);
    }
    **pending = std::move(payload);
  }

  platform::WindowSystem& windows = app.window_system();
  if (!windows.has_window(kReportWindowLabel)) {
    ReportWindowSpec spec;
    spec.title = title;
    // Without a registered builder this becomes an ordinary error. The report stays stored after
    // either failure.
    const core::Status built =
        reports.builder() ? reports.builder()(spec) : core::Status(core::err("no window factory"));
    if (!built) {
      return core::err(fmt::format("Failed to open report window: {}", built.error()));
    }
    set_report_window_front(app, ask, true);
    // A fresh page reads the report itself, so no event goes to it.
    reports.listen(windows, [&app, &ask](const platform::WindowEvent& event) {
      if (event.label != kReportWindowLabel) {
        return;
      }
      // Losing focus drops the report to the normal level so that other windows can cover it;
      // gaining it raises the report again.
      if (const auto* focus = std::get_if<platform::WindowFocusChanged>(&event.what)) {
        set_report_window_front(app, ask, focus->focused);
      }
    });
    return {};
  }

  // Failures of these only leave the window where it was; the report is stored all the same.
  (void)windows.set_title(kReportWindowLabel, title);
  set_report_window_front(app, ask, true);
  (void)windows.show(kReportWindowLabel);
  (void)windows.unminimize(kReportWindowLabel);
  (void)windows.set_focus(kReportWindowLabel);
  // Sent last, when the new report is already in place for the page to fetch. An error here comes
  // after the window was raised.
  if (auto sent = app.events().emit_to(kReportWindowLabel, kReportOpenEvent, "null"); !sent) {
    return core::err(fmt::format("Failed to notify report window: {}", sent.error()));
  }
  return {};
}

core::Result<std::optional<ReportPayload>> take_report_payload(ReportWindows& reports) {
  ReportWindowState* state = reports.state();
  if (state == nullptr) {
    return core::err(kStateMissing);
  }
  auto pending = state->pending.lock();
  if (!pending) {
    return core::err(kStatePoisoned);
  }
  // Answers a copy and leaves the report stored, so a page that loads again gets the same one
  // until the next open replaces it.
  return **pending;
}

} // namespace zorlan::ask
