/*
 * Connects the report window's two commands to the dispatcher. Opening takes a payload record and
 * hops to the main thread for the window work; taking reads the stored report from the calling
 * thread. Both run in the blocking lane.
 */
#include "ask/report_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "ask/report_window.h"

#include <any>
#include <utility>

namespace zorlan::ask {

core::Status bind_report_commands(app::commands::Dispatcher& dispatcher, ReportWindows& reports,
                                  AskWindowState& ask) {
  dispatcher.add_record_reader(
      "ReportPayload", [](const core::json::Value& v) { return std::any(read_report_payload(v)); });
  // A report is up to 20 MiB of text: it is read, and written back, off the main thread, which
  // only builds or raises the window.
  if (auto bound = dispatcher.bind(
          "open_report_window",
          [&reports, &ask](app::commands::Call& call) {
            app::App& app = call.app();
            // Moved, not copied, from the call's first argument and again into the main-thread
            // closure, as the text can be large. Capturing by reference works because the call
            // waits for the closure's result.
            ReportPayload payload = std::move(call.record<ReportPayload>(0));
            auto opened = app.window_system().main_thread().call(
                [&] { return open_report_window(app, reports, ask, std::move(payload)); });
            return opened ? app::commands::resolve_null() : app::commands::reject(opened.error());
          },
          app::commands::Lane::blocking);
      !bound) {
    return bound;
  }
  return dispatcher.bind(
      "take_report_payload",
      [&reports](app::commands::Call&) {
        auto payload = take_report_payload(reports);
        if (!payload) {
          return app::commands::reject(payload.error());
        }
        // Three outcomes reach the page: a rejection, null when no report was ever stored, or the
        // report as JSON.
        return *payload ? app::commands::resolve(to_json(**payload))
                        : app::commands::resolve_null();
      },
      app::commands::Lane::blocking);
}

} // namespace zorlan::ask
