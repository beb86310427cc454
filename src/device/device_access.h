#pragma once

// What the user allowed the assistant to do on this computer, kept in "device-access.json" in
// the configuration folder: the folders the file tools may use, and two switches that stay off
// until the user turns them on. Nothing is granted by default.

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::device {

inline constexpr std::string_view kDeviceAccessFileName = "device-access.json";
inline constexpr std::int64_t kDeviceAccessVersion = 1;

struct DeviceAccess {
  std::vector<std::filesystem::path> granted_folders; // canonical, absolute
  bool scripts_enabled = false;
  bool location_tool_enabled = false;
  friend bool operator==(const DeviceAccess&, const DeviceAccess&) = default;
};

std::string device_access_file_json(const DeviceAccess& access);
// Strict: version 1, absolute folder paths, every key of its type.
core::Result<DeviceAccess> parse_device_access_file(std::string_view text);

// The stored record; defaults when there is no file. A file that cannot be read is moved aside
// as "device-access.json.corrupt-{now_ms}" and the defaults apply.
DeviceAccess load_device_access(const std::filesystem::path& config_folder, std::int64_t now_ms);
core::Status save_device_access(const std::filesystem::path& config_folder,
                                const DeviceAccess& access);

} // namespace zorlan::device
