#pragma once

// Launch at login on Linux desktops: an XDG autostart entry, "<name in lower case>.desktop"
// in the autostart folder, that starts the executable with "--autostart".
//
// Only an entry that starts this executable is ever replaced or removed; any other file of
// that name (another program's, or one that cannot be read) is left as it is.

#include "core/app_folders.h"
#include "core/result.h"
#include "platform/launch_at_login.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::platform {

class XdgAutostart final : public LaunchAtLogin {
public:
  // A failure to find the folder or the executable is answered by every operation.
  XdgAutostart(core::Result<std::filesystem::path> folder,
               core::Result<std::filesystem::path> executable, std::string_view app_name);

  // An entry that exists counts as enabled unless it says Hidden=true or
  // X-GNOME-Autostart-enabled=false; one that cannot be read or parsed counts as enabled.
  core::Result<bool> is_enabled() override;
  core::Status enable() override;
  core::Status disable() override;
  core::Result<std::vector<std::string>> registered_arguments() override;

  core::Result<std::filesystem::path> entry_path() const;

private:
  core::Result<std::filesystem::path> folder_;
  core::Result<std::filesystem::path> executable_;
  std::string app_name_;
  std::string file_name_;
};

// "autostart" in the XDG configuration folder, beside the application's configuration folder.
core::Result<std::filesystem::path>
xdg_autostart_folder(const core::Result<core::AppFolders>& folders);

// The running executable's canonical path.
core::Result<std::filesystem::path> running_executable();

} // namespace zorlan::platform
