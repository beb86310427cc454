#include "device/access_commands.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/files.h"
#include "core/guarded.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "core/main_thread.h"
#include "core/state_file_writer.h"
#include "device/device_access.h"
#include "platform/xdg_autostart.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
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
  for (const GrantedFolder& folder : access.granted_folders) {
    w.string(display(folder.path));
  }
  w.end_array();
  // Those that grant nothing until the user grants them again: gone, or replaced.
  w.key("suspendedFolders");
  w.begin_array();
  for (const GrantedFolder& folder : access.granted_folders) {
    fs::path canonical;
    if (!open_grant(folder, canonical)) {
      w.string(display(folder.path));
    }
  }
  w.end_array();
  w.key("scriptsEnabled");
  w.boolean(access.scripts_enabled);
  w.key("locationToolEnabled");
  w.boolean(access.location_tool_enabled);
  w.end_object();
  return out;
}

// Grants stored before identities were kept take theirs from the folder at their first use, while
// the path still leads straight to a folder (no link on the way); the others stay suspended.
bool adopt_identities(DeviceAccess& access) {
  bool changed = false;
  for (GrantedFolder& folder : access.granted_folders) {
    if (folder.id) {
      continue;
    }
    if (auto now = folder_as_it_is(folder.path); now && now->path == folder.path) {
      folder.id = now->id;
      changed = true;
    }
  }
  return changed;
}

// Loads the record on first use and gives old grants their identities (stored at once).
void load_stored(std::optional<DeviceAccess>& stored, const core::AppFolders& folders,
                 std::int64_t now) {
  if (!stored) {
    stored = load_device_access(folders.config, now);
  }
  DeviceAccess next = *stored;
  if (adopt_identities(next)) {
    if (auto saved = save_device_access(folders.config, next); !saved) {
      core::log_error("device", "could not keep the identities of the granted folders",
                      saved.error());
      return;
    }
    stored = std::move(next);
  }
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
  load_stored(stored, *folders, now_ms(app));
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
  load_stored(stored, *folders, now_ms(app));
  return *stored;
}

} // namespace

FsResult<Confinement> confinement_for(app::App& app) {
  auto access = stored_access(app);
  if (!access) {
    return core::err_with(std::move(access.error()));
  }
  const auto& folders = *app.folders();
  std::optional<CodePlaces> guarded;
  if (!access->scripts_enabled) {
    // The XDG folders are the ones the application's own folders sit in.
    auto home = home_folder();
    auto executable = platform::running_executable();
    guarded = CodePlaces::for_user(
        home ? *home : fs::path(), folders.config.parent_path(), folders.data.parent_path(),
        executable ? std::optional<fs::path>(*executable) : std::nullopt);
  }
  // The state folder holds the crash reports.
  return Confinement(std::move(access->granted_folders),
                     {folders.config, folders.data, folders.cache, folders.state},
                     std::move(guarded));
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
      [](const DeviceAccess& access) {
        return std::string(access.scripts_enabled ? "true" : "false");
      });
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

namespace {

// The folder the user chose, checked and stored; on the short lane (it writes the grants file).
Reply grant_chosen_folder(app::App& app, const std::optional<fs::path>& folder) {
  if (!folder) {
    return app::commands::resolve_null();
  }
  // The folder as it is now: a later swap of its path leads elsewhere and is not this grant.
  auto chosen_folder = folder_as_it_is(*folder);
  if (!chosen_folder) {
    const int error = errno;
    return app::commands::reject(fmt::format("{}: {}", core::path_to_string(*folder),
                                             core::os_error_text(error != 0 ? error : ENOTDIR)));
  }
  if (chosen_folder->path == chosen_folder->path.root_path()) {
    return app::commands::reject("the whole file system cannot be granted");
  }
  return update_access(app, [&](DeviceAccess& access) {
    auto& list = access.granted_folders;
    auto same = std::find_if(list.begin(), list.end(), [&](const GrantedFolder& granted) {
      return granted.path == chosen_folder->path;
    });
    // Granting a suspended folder again makes the folder now there the grant.
    if (same == list.end()) {
      list.push_back(*chosen_folder);
    } else {
      same->id = chosen_folder->id;
    }
    return core::Status{};
  });
}

} // namespace

void add_device_granted_folder(app::App& app, std::function<void(app::commands::Reply)> answer) {
  platform::Dialogs* dialogs = app.dialogs();
  if (dialogs == nullptr) {
    answer(app::commands::reject("the folder dialog is unavailable"));
    return;
  }
  // The dialog lives on the main thread and answers there; no thread waits for the user.
  app.window_system().main_thread().post([&app, dialogs, answer = std::move(answer)] {
    dialogs->choose_folder([&app, answer](std::optional<fs::path> folder) {
      app.blocking_pool().post_or_drop(
          [&app, answer, folder = std::move(folder)] { answer(grant_chosen_folder(app, folder)); },
          [answer](core::Dropped) { answer(app::commands::reject(core::kQuittingText)); });
    });
  });
}

Reply remove_device_granted_folder(app::App& app, std::string_view display) {
  return update_access(app, [&](DeviceAccess& access) -> core::Status {
    const DisplayPaths shown;
    auto& list = access.granted_folders;
    auto it = std::find_if(list.begin(), list.end(), [&](const GrantedFolder& folder) {
      return shown(folder.path) == display;
    });
    if (it == list.end()) {
      return core::err(fmt::format("{} is not a granted folder", display));
    }
    list.erase(it);
    return {};
  });
}

} // namespace zorlan::device
