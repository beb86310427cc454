/*
 * Connects the names of the program-starting commands to handlers. Record readers are registered
 * first, so that a command's JSON arguments become typed records, which the handlers fetch with
 * call.record. One read-only ProgramTable is shared by the handlers that start programs. Depending
 * on the command, a handler reads the script switch, the confinement or the temp folder, passes it
 * to the tool function and turns the result or DeviceFsError into a reply; a failure in that
 * preparation is answered before the tool is called.
 */
#include "device/program_tool_commands.h"

#include "app/app.h"
#include "device/access_commands.h"
#include "device/browser_tools.h"
#include "device/pim_tool.h"
#include "device/program_tool_args.h"
#include "device/script_tools.h"
#include "device/sdef_tool.h"
#include "device/tool_reply.h"

#include <any>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace zorlan::device {
namespace {

namespace json = core::json;
using app::commands::Call;
using app::commands::Handler;
using app::commands::Lane;
using app::commands::Reply;

// Gives a handler's early failures the same record form as a failed script run.
Reply refuse(const DeviceFsError& error) {
  return app::commands::reject_record(error.to_json());
}

using Programs = std::shared_ptr<const ProgramTable>;

// Captures by value because the handler outlives this call; the shared pointer keeps the table
// alive for as long as a handler holds it.
Handler script(ScriptKind kind, Programs programs) {
  return [kind, programs](Call& call) {
    const auto& args = call.record<ScriptArgs>(0);
    // Read once per call, before anything starts; the stored grants are the whole permission.
    auto enabled = device_scripts_enabled(call.app());
    if (!enabled) {
      return refuse(enabled.error());
    }
    auto confinement = confinement_for(call.app());
    if (!confinement) {
      return refuse(confinement.error());
    }
    // A switch that is off is no early return here: its value goes to device_script_run as an
    // argument.
    auto output = device_script_run(kind, args, *enabled, *confinement, *programs);
    return output ? app::commands::resolve(output->to_json()) : refuse(output.error());
  };
}

// A tool gated by the switch: read it once; a failure to read it answers that failure.
template <class Run> Handler with_switch(Run run) {
  return [run](Call& call) {
    auto enabled = device_scripts_enabled(call.app());
    if (!enabled) {
      return refuse(enabled.error());
    }
    // The tool is called with the switch's value even when that is false; only a failed read ends
    // the call above.
    return tool_reply(run(call, *enabled));
  };
}

// One factory serves five commands that differ just in the BrowserCommand they carry.
Handler browser(BrowserCommand command, Programs programs) {
  return with_switch([command, programs](Call& call, bool enabled) {
    return device_browser(command, call.record<BrowserArgs>(0), enabled, *programs);
  });
}

} // namespace

core::Status bind_program_tool_commands(app::commands::Dispatcher& d, ProgramTable table) {
  // std::any keeps the exact type, so a reader has to return the very type the handlers name in
  // call.record.
  d.add_record_reader("ScriptArgs",
                      [](const json::Value& v) { return std::any(read_script_args(v)); });
  d.add_record_reader("PimArgs", [](const json::Value& v) { return std::any(read_pim_args(v)); });
  d.add_record_reader("BrowserArgs",
                      [](const json::Value& v) { return std::any(read_browser_args(v)); });
  d.add_record_reader("SdefArgs", [](const json::Value& v) { return std::any(read_sdef_args(v)); });

  // The table is moved into shared storage, so `table` must not be read after this line.
  const Programs programs = std::make_shared<const ProgramTable>(std::move(table));
  std::pair<const char*, Handler> handlers[] = {
      {"device_script_shell", script(ScriptKind::shell, programs)},
      {"device_script_jxa", script(ScriptKind::jxa, programs)},
      {"device_pim", with_switch([programs](Call& call, bool enabled) {
         return device_pim(call.record<PimArgs>(0), enabled, *programs);
       })},
      {"device_browser_tabs", browser(BrowserCommand::tabs, programs)},
      {"device_browser_open", browser(BrowserCommand::open, programs)},
      {"device_browser_read", browser(BrowserCommand::read, programs)},
      {"device_browser_eval", browser(BrowserCommand::eval, programs)},
      {"device_browser_close", browser(BrowserCommand::close, programs)},
      {"device_browser_screenshot",
       [programs](Call& call) {
         // The error_code overload reports an unusable temp folder as a value instead of an
         // exception, so it can be refused as an internal error.
         std::error_code error;
         const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
         if (error) {
           return refuse(DeviceFsError::internal(error.message()));
         }
         return tool_reply(device_browser_screenshot(call.record<BrowserArgs>(0), *programs, temp));
       }},
      {"device_sdef_get",
       [programs](Call& call) {
         // Fetched on each call rather than once at binding.
         auto confinement = confinement_for(call.app());
         if (!confinement) {
           return refuse(confinement.error());
         }
         return tool_reply(device_sdef_get(call.record<SdefArgs>(0), *programs, kApplicationFolders,
                                           *confinement));
       }},
  };
  // Scripts, the browser and the assistant's programs run minutes: heavy work, cancellable.
  if (auto bound = d.bind_all(handlers, Lane::heavy); !bound) {
    // On failure set_device_script_enabled is left unbound and the caller gets this status.
    return bound;
  }
  // Writes the grants file: short work the settings page waits for.
  return d.bind(
      "set_device_script_enabled",
      [](Call& call) { return set_device_script_enabled(call.app(), call.boolean(0)); },
      Lane::blocking);
}

} // namespace zorlan::device
