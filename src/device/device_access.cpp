#include "device/device_access.h"

#include "core/files.h"
#include "core/free_name_rename.h"
#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/log.h"

#include <array>
#include <fmt/format.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;

constexpr std::size_t kFileLimit = 1 << 20;

DeviceAccess read_access(const json::Value& v) {
  static constexpr std::array<std::string_view, 4> kFields{"version", "grantedFolders",
                                                           "scriptsEnabled", "locationToolEnabled"};
  DeviceAccess access;
  std::array<bool, 4> seen{};
  json::read_record(v, "DeviceAccess", kFields, [&](std::size_t field, const json::Value& x) {
    seen[field] = true;
    switch (field) {
    case 0:
      if (json::read_i64(x) != kDeviceAccessVersion) {
        json::fail(x, "unsupported version");
      }
      break;
    case 1:
      for (const std::string& folder : json::read_string_list(x)) {
        if (folder.empty() || folder.front() != '/' || folder.find('\0') != std::string::npos) {
          json::fail(x, fmt::format("granted folder is not an absolute path: {}", folder));
        }
        access.granted_folders.emplace_back(folder);
      }
      break;
    case 2:
      access.scripts_enabled = json::read_bool(x);
      break;
    default:
      access.location_tool_enabled = json::read_bool(x);
      break;
    }
  });
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (!seen[i]) {
      json::fail(v, fmt::format("missing field `{}`", kFields[i]));
    }
  }
  return access;
}

} // namespace

std::string device_access_file_json(const DeviceAccess& access) {
  std::string out;
  json::Writer w(out, json::Style::Pretty);
  w.begin_object();
  w.key("version");
  w.integer(kDeviceAccessVersion);
  w.key("grantedFolders");
  w.begin_array();
  for (const fs::path& folder : access.granted_folders) {
    w.string(core::path_to_string(folder));
  }
  w.end_array();
  w.key("scriptsEnabled");
  w.boolean(access.scripts_enabled);
  w.key("locationToolEnabled");
  w.boolean(access.location_tool_enabled);
  w.end_object();
  return out;
}

core::Result<DeviceAccess> parse_device_access_file(std::string_view text) {
  auto read = json::read_document<DeviceAccess>(text, read_access);
  if (!read) {
    return core::err(read.error().to_string());
  }
  return std::move(read).value();
}

DeviceAccess load_device_access(const fs::path& config_folder, std::int64_t now_ms) {
  const fs::path path = config_folder / kDeviceAccessFileName;
  auto bytes = core::read_state_file(path, kFileLimit);
  std::string damage;
  if (bytes) {
    auto parsed = parse_device_access_file(*bytes);
    if (parsed) {
      return std::move(parsed).value();
    }
    damage = parsed.error();
  } else if (bytes.error().fault == core::StateFileFault::Missing) {
    return {};
  } else {
    damage = bytes.error().text;
  }
  fs::path base = path;
  base += fmt::format(".corrupt-{}", now_ms);
  auto kept = core::rename_to_free_name(path, base);
  core::log_error("device",
                  kept ? fmt::format("access file could not be read; kept it as {}",
                                     core::path_to_string(kept->filename()))
                       : std::string("access file could not be read nor moved aside"),
                  damage);
  return {};
}

core::Status save_device_access(const fs::path& config_folder, const DeviceAccess& access) {
  return core::atomic_write(config_folder / kDeviceAccessFileName, device_access_file_json(access));
}

} // namespace zorlan::device
