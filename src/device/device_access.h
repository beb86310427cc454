#pragma once

// What the user allowed the assistant to do on this computer, kept in "device-access.json" in
// the configuration folder: the folders the file tools may use, and two switches that stay off
// until the user turns them on. Nothing is granted by default.
//
// A grant is the folder the user chose, not whatever its path leads to later: its device and
// inode are kept beside it ("grantedFolderIds"), and a folder that is gone or was replaced no
// longer counts until the user grants it again. Files written before the identities were kept
// have none; each is taken from the folder at its first use (see access_commands.h).

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::device {

inline constexpr std::string_view kDeviceAccessFileName = "device-access.json";
inline constexpr std::int64_t kDeviceAccessVersion = 1;

// A folder's identity when it was granted.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

struct GrantedFolder {
  GrantedFolder(std::filesystem::path folder, std::optional<FolderIdentity> identity = {})
      : path(std::move(folder)), id(identity) {}
  std::filesystem::path path;       // canonical, absolute, when granted
  std::optional<FolderIdentity> id; // none: granted before identities were kept
  friend bool operator==(const GrantedFolder&, const GrantedFolder&) = default;
};

struct DeviceAccess {
  std::vector<GrantedFolder> granted_folders;
  bool scripts_enabled = false;
  bool location_tool_enabled = false;
  friend bool operator==(const DeviceAccess&, const DeviceAccess&) = default;
};

std::string device_access_file_json(const DeviceAccess& access);
// Strict: version 1, absolute folder paths, every key of its type; "grantedFolderIds" may be
// missing (older files), and an identity of a folder that is not granted is ignored.
core::Result<DeviceAccess> parse_device_access_file(std::string_view text);

// The stored record; defaults when there is no file. A file that cannot be read is moved aside
// as "device-access.json.corrupt-{now_ms}" and the defaults apply.
DeviceAccess load_device_access(const std::filesystem::path& config_folder, std::int64_t now_ms);
core::Status save_device_access(const std::filesystem::path& config_folder,
                                const DeviceAccess& access);

} // namespace zorlan::device
