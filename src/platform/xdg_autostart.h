#pragma once

// Launch at login on Linux desktops: an XDG autostart entry, "<name in lower case>.desktop"
// in the autostart folder, that starts the executable with "--autostart".
//
// Only an entry that starts this executable is ever replaced or removed; any other file of
// that name (another program's, or one that cannot be read) is left as it is. An entry that
// starts another copy of this application (an executable of the same name elsewhere, such as a
// build run in place) is this application's registration: the installed copy takes it over,
// any other copy leaves it to the copy it names.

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
  enum class Copy { run_in_place, installed };

  // A failure to find the folder or the executable is answered by every operation.
  XdgAutostart(core::Result<std::filesystem::path> folder,
               core::Result<std::filesystem::path> executable, std::string_view app_name,
               Copy copy = Copy::run_in_place);

  // An entry that exists counts as enabled unless it says Hidden=true or
  // X-GNOME-Autostart-enabled=false; one that cannot be read or parsed counts as enabled.
  core::Result<bool> is_enabled() override;
  core::Status enable() override;
  core::Status disable() override;
  core::Result<std::vector<std::string>> registered_arguments() override;
  bool registration_belongs_to_another_copy() override;

  core::Result<std::filesystem::path> entry_path() const;

private:
  // The entry's program and arguments, whatever program it starts.
  core::Result<std::vector<std::string>> entry_arguments() const;
  bool is_another_copy(const std::string& program) const;
  // Nothing when this copy may replace or remove the entry that exists.
  core::Status may_change_entry() const;

  core::Result<std::filesystem::path> folder_;
  core::Result<std::filesystem::path> executable_;
  std::string app_name_;
  std::string file_name_;
  Copy copy_;
};

// "autostart" in the XDG configuration folder, beside the application's configuration folder.
core::Result<std::filesystem::path>
xdg_autostart_folder(const core::Result<core::AppFolders>& folders);

// The running executable's canonical path.
core::Result<std::filesystem::path> running_executable();

// An installed copy keeps its manifest, "app.json", beside its executable; a build run in
// place has none.
XdgAutostart::Copy copy_of(const core::Result<std::filesystem::path>& executable);

} // namespace zorlan::platform
