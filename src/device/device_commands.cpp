/*
 * Connects command names to the functions that carry them out. One set of readers turns JSON
 * arguments into typed records held in std::any; the handlers take those records back by type and
 * pass them to the tools. File tools are wrapped so that each call first obtains its confinement,
 * and clipboard tools so that each call first finds the clipboard. Binding goes in groups, each
 * with a lane that suits its work, and the first failure ends the function with its error, without
 * undoing the earlier groups.
 */
#include "device/device_commands.h"

#include "app/app.h"
#include "device/access_commands.h"
#include "device/attributes.h"
#include "device/battery.h"
#include "device/change_tools.h"
#include "device/clipboard_tools.h"
#include "device/ocr_tool.h"
#include "device/read_tools.h"
#include "device/tool_args.h"
#include "device/tool_reply.h"
#include "device/trash.h"

#include <any>
#include <utility>

namespace zorlan::device {
namespace {

namespace json = core::json;
using app::commands::Call;
using app::commands::Handler;
using app::commands::Lane;
using app::commands::Reply;

// A file tool: its argument record at index 0; "grantedRoots" is read and ignored, the stored
// grants are the whole permission.
template <class Args, class Tool> Handler tool(Tool run) {
  // The confinement is asked for on every call, not once at binding, and the handler holds only
  // the tool. When none can be had, the call is rejected here and the tool never runs.
  return [run](Call& call) {
    auto confinement = confinement_for(call.app());
    if (!confinement) {
      return app::commands::reject_record(confinement.error().to_json());
    }
    // Tools take the arguments, the confinement and the application in that order. Args has to be
    // the very type the command's reader puts in std::any, since an any gives its value back only
    // as that type.
    return tool_reply(run(call.template record<Args>(0), *confinement, call.app()));
  };
}

// The kernel's view of the machine's power supplies.
constexpr const char* kPowerSupplies = "/sys/class/power_supply";

// A clipboard tool; the clipboard itself is reached on the main thread.
template <class Run> Handler with_clipboard(Run run) {
  return [run](Call& call) {
    // Looked up per call because the pointer may be null; the caller then gets an internal error
    // and run is not entered.
    platform::Clipboard* clipboard = call.app().clipboard();
    if (clipboard == nullptr) {
      return app::commands::reject_record(
          DeviceFsError::internal("the clipboard is not available").to_json());
    }
    // Unlike tool, this leaves reading the record to run, which is why run is given the whole
    // call.
    return app::commands::resolve(run(call, *clipboard));
  };
}

} // namespace

core::Status bind_device_commands(app::commands::Dispatcher& d) {
  d.add_record_reader("FsListArgs",
                      [](const json::Value& v) { return std::any(read_fs_list_args(v)); });
  d.add_record_reader("FsStatArgs",
                      [](const json::Value& v) { return std::any(read_fs_stat_args(v)); });
  d.add_record_reader("FsReadArgs",
                      [](const json::Value& v) { return std::any(read_fs_read_args(v)); });
  d.add_record_reader("FsFindArgs",
                      [](const json::Value& v) { return std::any(read_fs_find_args(v)); });
  d.add_record_reader("FsGrepArgs",
                      [](const json::Value& v) { return std::any(read_fs_grep_args(v)); });
  d.add_record_reader("FsWriteArgs",
                      [](const json::Value& v) { return std::any(read_fs_write_args(v)); });
  d.add_record_reader("FsPatchArgs",
                      [](const json::Value& v) { return std::any(read_fs_patch_args(v)); });
  // Copy and move both take this record, so a field added for one reaches the other.
  d.add_record_reader("FsCopyArgs",
                      [](const json::Value& v) { return std::any(read_fs_copy_args(v)); });
  // Mkdir and trash share one reader, which is told the record's name, and both handlers take
  // FsPathArgs.
  d.add_record_reader("FsMkdirArgs", [](const json::Value& v) {
    return std::any(read_fs_path_args(v, "FsMkdirArgs"));
  });
  d.add_record_reader("FsTrashArgs", [](const json::Value& v) {
    return std::any(read_fs_path_args(v, "FsTrashArgs"));
  });
  d.add_record_reader("FsXattrArgs",
                      [](const json::Value& v) { return std::any(read_fs_xattr_args(v)); });
  d.add_record_reader("FsTagsArgs",
                      [](const json::Value& v) { return std::any(read_fs_tags_args(v)); });
  d.add_record_reader("FsOcrArgs",
                      [](const json::Value& v) { return std::any(read_fs_ocr_args(v)); });
  d.add_record_reader("ClipboardReadArgs",
                      [](const json::Value& v) { return std::any(read_clipboard_read_args(v)); });
  d.add_record_reader("ClipboardWriteArgs",
                      [](const json::Value& v) { return std::any(read_clipboard_write_args(v)); });

  // A walk of a large tree or a long copy holds its thread, and the assistant may send many at
  // once: the device lane, bounded, never the main thread or the short lane.
  std::pair<const char*, Handler> handlers[] = {
      {"device_fs_list",
       tool<FsListArgs>([](auto& a, auto& c, auto&) { return device_fs_list(a, c); })},
      {"device_fs_stat",
       tool<FsStatArgs>([](auto& a, auto& c, auto&) { return device_fs_stat(a, c); })},
      {"device_fs_read",
       tool<FsReadArgs>([](auto& a, auto& c, auto&) { return device_fs_read(a, c); })},
      {"device_fs_find",
       tool<FsFindArgs>([](auto& a, auto& c, auto&) { return device_fs_find(a, c); })},
      {"device_fs_grep",
       tool<FsGrepArgs>([](auto& a, auto& c, auto&) { return device_fs_grep(a, c); })},
      {"device_fs_write",
       tool<FsWriteArgs>([](auto& a, auto& c, auto&) { return device_fs_write(a, c); })},
      {"device_fs_patch",
       tool<FsPatchArgs>([](auto& a, auto& c, auto&) { return device_fs_patch(a, c); })},
      {"device_fs_mkdir",
       tool<FsPathArgs>([](auto& a, auto& c, auto&) { return device_fs_mkdir(a, c); })},
      {"device_fs_copy",
       tool<FsCopyArgs>([](auto& a, auto& c, auto&) { return device_fs_copy(a, c); })},
      {"device_fs_move",
       tool<FsCopyArgs>([](auto& a, auto& c, auto&) { return device_fs_move(a, c); })},
      {"device_fs_trash", tool<FsPathArgs>([](auto& a, auto& c, app::App& app) {
         // The time is passed in whole seconds: 1714555812500 ms becomes 1714555812, the half
         // second dropped. This is the one file tool here that uses the application argument.
         return device_fs_trash(a, c, static_cast<std::int64_t>(app.clock().wall_ms() / 1000));
       })},
      {"device_fs_xattr",
       tool<FsXattrArgs>([](auto& a, auto& c, auto&) { return device_fs_xattr(a, c); })},
      {"device_fs_tags",
       tool<FsTagsArgs>([](auto& a, auto& c, auto&) { return device_fs_tags(a, c); })},
      {"device_clipboard_read", with_clipboard([](Call& call, platform::Clipboard& clipboard) {
         return device_clipboard_read(call.record<ClipboardReadArgs>(0), clipboard);
       })},
      {"device_clipboard_write", with_clipboard([](Call& call, platform::Clipboard& clipboard) {
         return device_clipboard_write(call.record<ClipboardWriteArgs>(0), clipboard);
       })},
      {"device_battery_get",
       [](Call&) { return app::commands::resolve(device_battery_get(kPowerSupplies)); }},
  };
  // Every handler in the table gets the same lane, so a command that needs another, such as text
  // recognition, is bound on its own below.
  if (auto bound = d.bind_all(handlers, Lane::device); !bound) {
    return bound;
  }
  // Text recognition is heavy work, bounded by the cores.
  if (auto bound = d.bind("device_fs_ocr",
                          tool<FsOcrArgs>([](auto& a, auto& c, auto&) -> FsResult<std::string> {
                            // The lambda names its return type so that the error and the tool's
                            // result both convert to one FsResult. The program is looked up on
                            // each call, before the tool runs, so a failure there is answered as
                            // an ordinary tool error.
                            auto program = this_executable_recognises();
                            if (!program) {
                              return core::err_with(program.error());
                            }
                            return device_fs_ocr(a, c, *program);
                          }),
                          Lane::heavy);
      !bound) {
    return bound;
  }
  // The settings page's grants: short file work a user waits for.
  std::pair<const char*, Handler> grants[] = {
      {"get_device_access", [](Call& call) { return get_device_access(call.app()); }},
      {"remove_device_granted_folder",
       [](Call& call) { return remove_device_granted_folder(call.app(), call.text(0)); }},
  };
  // These go without the confinement wrapper: they show and change the grants themselves, and the
  // folder to remove arrives as plain text in argument 0.
  if (auto bound = d.bind_all(grants, Lane::blocking); !bound) {
    return bound;
  }
  // Waits for the user in the dialog without holding a thread.
  return d.bind_deferred(
      "add_device_granted_folder",
      [](Call& call, app::commands::ReplyFn answer) {
        // The handler returns without a reply of its own; answer is moved on so that the reply can
        // be sent once the user has chosen.
        add_device_granted_folder(call.app(), std::move(answer));
      },
      Lane::blocking);
}

} // namespace zorlan::device
