#pragma once

// Moving an item into the desktop trash (the XDG trash under $XDG_DATA_HOME/Trash), with the
// record that lets the file manager show it and put it back.

#include "device/confinement.h"
#include "device/tool_args.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace zorlan::device {

// $XDG_DATA_HOME/Trash for an absolute XDG_DATA_HOME, else ~/.local/share/Trash.
std::optional<std::filesystem::path> home_trash_folder();

// "{stem} {seconds}{.ext}" for a name already taken in the trash; `attempt` 1 and up adds a
// further number for the rare name taken twice in one second.
std::string timestamped_trash_name(const std::string& name, std::int64_t seconds, int attempt);

FsResult<std::string> device_fs_trash(const FsPathArgs& args, const Confinement& confinement,
                                      std::int64_t now_unix_seconds);

} // namespace zorlan::device
