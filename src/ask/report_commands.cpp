#include "ask/report_commands.h"

#include "app/commands/dispatcher.h"
#include "ask/report_window.h"

#include <any>
#include <utility>

namespace zorlan::ask {

core::Status bind_report_commands(app::commands::Dispatcher& dispatcher, ReportWindows& reports,
                                  AskWindowState& ask) {
  dispatcher.add_record_reader(
      "ReportPayload", [](const core::json::Value& v) { return std::any(read_report_payload(v)); });
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"open_report_window",
       [&reports, &ask](app::commands::Call& call) {
         auto opened =
             open_report_window(call.app(), reports, ask, std::move(call.record<ReportPayload>(0)));
         return opened ? app::commands::resolve_null() : app::commands::reject(opened.error());
       }},
      {"take_report_payload",
       [&reports](app::commands::Call&) {
         auto payload = take_report_payload(reports);
         if (!payload) {
           return app::commands::reject(payload.error());
         }
         return *payload ? app::commands::resolve(to_json(**payload))
                         : app::commands::resolve_null();
       }},
  };
  return dispatcher.bind_all(handlers);
}

} // namespace zorlan::ask
