#include "device/access_commands.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/files.h"
#include "core/guarded.h"
#include "core/json_writer.h"
#include "core/state_file_writer.h"
#include "device/device_access.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <future>
#include <memory>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
using app::commands::Reply;

std::int64_t now_ms(const app::App& app) {
  return static_cast<std::int64_t>(app.clock().wall_ms());
}

std::string record_json(const DeviceAccess& access) {
  const DisplayPaths display;
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("grantedFolders");
  w.begin_array();
  for (const fs::path& folder : access.granted_folders) {
    w.string(display(folder));
  }
  w.end_array();
  w.key("scriptsEnabled");
  w.boolean(access.scripts_enabled);
  w.key("locationToolEnabled");
  w.boolean(access.location_tool_enabled);
  w.end_object();
  return out;
}

// Runs `change` on the loaded record under its lock; a change that returns an error, or whose
// file write fails, leaves memory and file as they were.
template <class Change, class Answer>
Reply update_access(app::App& app, Change change, Answer answer) {
  const auto& folders = app.folders();
  if (!folders) {
    return app::commands::reject(folders.error());
  }
  auto guard = app.state().device_access.lock();
  if (!guard) {
    return app::commands::reject(core::kPoisonedLock);
  }
  std::optional<DeviceAccess>& stored = **guard;
  if (!stored) {
    stored = load_device_access(folders->config, now_ms(app));
  }
  DeviceAccess next = *stored;
  if (auto changed = change(next); !changed) {
    return app::commands::reject(changed.error());
  }
  if (next != *stored) {
    // Through the file's one writer, awaited with the lock held: the main thread never takes it.
    const core::QueuedWrite write =
        app.state_files()
            .writer(folders->config / kDeviceAccessFileName)
            .queue(device_access_file_json(next));
    if (auto saved = write.wait(); !saved) {
      return app::commands::reject(saved.error());
    }
    stored = next;
  }
  return app::commands::resolve(answer(next));
}

template <class Change> Reply update_access(app::App& app, Change change) {
  return update_access(app, change, record_json);
}

// A copy of the stored record, loaded on first use.
FsResult<DeviceAccess> stored_access(app::App& app) {
  const auto& folders = app.folders();
  if (!folders) {
    return core::err_with(DeviceFsError::internal(folders.error()));
  }
  auto guard = app.state().device_access.lock();
  if (!guard) {
    return core::err_with(DeviceFsError::internal(core::kPoisonedLock));
  }
  std::optional<DeviceAccess>& stored = **guard;
  if (!stored) {
    stored = load_device_access(folders->config, now_ms(app));
  }
  return *stored;
}

} // namespace

FsResult<Confinement> confinement_for(app::App& app) {
  auto access = stored_access(app);
  if (!access) {
    return core::err_with(std::move(access.error()));
  }
  const auto& folders = *app.folders();
  return Confinement(std::move(access->granted_folders),
                     {folders.config, folders.data, folders.cache});
}

FsResult<bool> device_scripts_enabled(app::App& app) {
  auto access = stored_access(app);
  if (!access) {
    return core::err_with(std::move(access.error()));
  }
  return access->scripts_enabled;
}

Reply set_device_script_enabled(app::App& app, bool enabled) {
  return update_access(
      app,
      [enabled](DeviceAccess& access) {
        access.scripts_enabled = enabled;
        return core::Status{};
      },
      [](const DeviceAccess& access) { return std::string(access.scripts_enabled ? "true" : "false"); });
}

FsResult<bool> location_tool_enabled(app::App& app) {
  auto access = stored_access(app);
  if (!access) {
    return core::err_with(std::move(access.error()));
  }
  return access->location_tool_enabled;
}

Reply set_device_location_tool_enabled(app::App& app, bool enabled) {
  return update_access(app, [enabled](DeviceAccess& access) {
    access.location_tool_enabled = enabled;
    return core::Status{};
  });
}

Reply get_device_access(app::App& app) {
  return update_access(app, [](DeviceAccess&) { return core::Status{}; });
}

Reply add_device_granted_folder(app::App& app) {
  platform::Dialogs* dialogs = app.dialogs();
  if (dialogs == nullptr) {
    return app::commands::reject("the folder dialog is unavailable");
  }
  // The dialog lives on the main thread; this worker waits for the user's answer there.
  auto answer = std::make_shared<std::promise<std::optional<fs::path>>>();
  std::future<std::optional<fs::path>> chosen = answer->get_future();
  app.window_system().main_thread().post([dialogs, answer] {
    dialogs->choose_folder(
        [answer](std::optional<fs::path> folder) { answer->set_value(std::move(folder)); });
  });
  const std::optional<fs::path> folder = chosen.get();
  if (!folder) {
    return app::commands::resolve_null();
  }
  char* real = ::realpath(folder->c_str(), nullptr);
  if (real == nullptr) {
    return app::commands::reject(
        fmt::format("{}: {}", core::path_to_string(*folder), core::os_error_text(errno)));
  }
  const fs::path canonical(real);
  std::free(real);
  if (canonical == canonical.root_path()) {
    return app::commands::reject("the whole file system cannot be granted");
  }
  return update_access(app, [&](DeviceAccess& access) {
    auto& list = access.granted_folders;
    if (std::find(list.begin(), list.end(), canonical) == list.end()) {
      list.push_back(canonical);
    }
    return core::Status{};
  });
}

Reply remove_device_granted_folder(app::App& app, std::string_view display) {
  return update_access(app, [&](DeviceAccess& access) -> core::Status {
    const DisplayPaths shown;
    auto& list = access.granted_folders;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const fs::path& folder) { return shown(folder) == display; });
    if (it == list.end()) {
      return core::err(fmt::format("{} is not a granted folder", display));
    }
    list.erase(it);
    return {};
  });
}

} // namespace zorlan::device
