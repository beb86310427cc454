#pragma once

// The report window: an ordinary window that shows the report the Ask window handed over last,
// made by the first report, brought forward by the next ones, and floating above the other
// windows (and above the expanded Ask panel) while it has the focus.

#include "ask/report_payload.h"
#include "core/guarded.h"
#include "core/result.h"
#include "platform/geometry.h"
#include "platform/window_system.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zorlan::app {
class App;
}

namespace zorlan::ask {

struct AskWindowState;

inline constexpr const char* kReportWindowLabel = "report";
inline constexpr const char* kReportOpenEvent = "report://open";

// How the window is built: a decorated, resizable window that takes the focus, its page loaded
// at once. Sizes are logical.
struct ReportWindowSpec {
  std::string label = kReportWindowLabel;
  std::string page_query = "report"; // index.html?report
  std::string title;
  platform::LogicalSize inner_size{1180, 840};
  platform::LogicalSize minimum_inner_size{720, 480};
};

// Builds and shows the window so described: the shell's window factory.
using ReportWindowBuilder = std::function<core::Status(const ReportWindowSpec&)>;

// The report handed over last; kept (never cleared) so a reloaded page reads it again.
struct ReportWindowState {
  core::Guarded<std::optional<ReportPayload>> pending;
};

// The state and the factory, from the start-up step that registers them on. Main thread only.
class ReportWindows {
public:
  ReportWindows() = default;
  ~ReportWindows();
  ReportWindows(const ReportWindows&) = delete;
  ReportWindows& operator=(const ReportWindows&) = delete;

  void register_state(ReportWindowBuilder build);
  // None before start-up registered it.
  ReportWindowState* state() { return state_.get(); }
  const ReportWindowBuilder& builder() const { return build_; }
  // Makes `listener` the window's event handler in place of the previous window's.
  void listen(platform::WindowSystem& windows, platform::WindowEventListener listener);
  // Drops the event handler (before the application goes).
  void release();

private:
  std::unique_ptr<ReportWindowState> state_;
  ReportWindowBuilder build_;
  platform::WindowSystem* windows_ = nullptr;
  std::optional<platform::WindowEventListenerId> listener_;
};

// Stores the report and opens or brings forward the window. Fails with "Report is empty",
// "Report state poisoned", "Failed to open report window: {}" (the report stays pending, the
// next call builds again) or "Failed to notify report window: {}".
core::Status open_report_window(app::App& app, ReportWindows& reports, AskWindowState& ask,
                                ReportPayload payload);

// The pending report (left in place), or nullopt when there is none.
core::Result<std::optional<ReportPayload>> take_report_payload(ReportWindows& reports);

// Raises the window while it is in front (above the Ask panel when that is expanded) and lowers
// it to the normal level otherwise, in a task posted to the main thread.
void set_report_window_front(app::App& app, AskWindowState& ask, bool front);

} // namespace zorlan::ask
