/*
 * Turns the user's grants and the two switches into JSON text and back, and keeps that text in the
 * configuration folder. Loading reads the file, parses it through the strict record reader, and
 * answers the defaults, with nothing granted, whenever that fails. Folder identities are stored in
 * a list of their own, keyed by path, and are joined to the folders only once the whole record is
 * read. The reader and the writer spell the keys separately, so a key changed in one must be
 * changed in the other.
 */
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

struct KeptIdentity {
  std::string folder;
  FolderIdentity id;
};

// The field number handed to the callback is the position in kFields, so the cases must follow
// that order; the default case is index 2, the inode.
KeptIdentity read_identity(const json::Value& v) {
  static constexpr std::array<std::string_view, 3> kFields{"path", "device", "inode"};
  KeptIdentity kept;
  std::array<bool, 3> seen{};
  json::read_record(v, "GrantedFolderId", kFields, [&](std::size_t field, const json::Value& x) {
    seen[field] = true;
    switch (field) {
    case 0:
      kept.folder = json::read_string(x);
      break;
    case 1:
      kept.id.device = json::read_u64(x);
      break;
    default:
      kept.id.inode = json::read_u64(x);
      break;
    }
  });
  // Without this check a left-out device or inode would keep its 0 and pass for a recorded
  // identity.
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (!seen[i]) {
      json::fail(v, fmt::format("missing field `{}`", kFields[i]));
    }
  }
  return kept;
}

DeviceAccess read_access(const json::Value& v) {
  static constexpr std::array<std::string_view, 5> kFields{
      "version", "grantedFolders", "scriptsEnabled", "locationToolEnabled", "grantedFolderIds"};
  // The identities came later: a file without them is still whole.
  constexpr std::size_t kRequired = 4;
  DeviceAccess access;
  std::vector<KeptIdentity> ids;
  std::array<bool, 5> seen{};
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
        // The empty test must come first, since front() on an empty string is undefined. An
        // embedded NUL is refused because system calls stop at it: "/home/a", NUL, "b" would be
        // opened as "/home/a".
        if (folder.empty() || folder.front() != '/' || folder.find('\0') != std::string::npos) {
          json::fail(x, fmt::format("granted folder is not an absolute path: {}", folder));
        }
        access.granted_folders.emplace_back(folder);
      }
      break;
    case 2:
      access.scripts_enabled = json::read_bool(x);
      break;
    case 3:
      access.location_tool_enabled = json::read_bool(x);
      break;
    default:
      ids = json::read_list<KeptIdentity>(x, read_identity);
      break;
    }
  });
  // Covers indexes 0 to 3 only, so the optional key has to stay last in kFields.
  for (std::size_t i = 0; i < kRequired; ++i) {
    if (!seen[i]) {
      json::fail(v, fmt::format("missing field `{}`", kFields[i]));
    }
  }
  // Matches on the exact path text, so "/a/b/" does not pair with "/a/b". If a path has several
  // identities the last one wins, and a folder without one keeps an empty id.
  for (GrantedFolder& granted : access.granted_folders) {
    for (const KeptIdentity& kept : ids) {
      if (kept.folder == granted.path.native()) {
        granted.id = kept.id;
      }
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
  for (const GrantedFolder& folder : access.granted_folders) {
    w.string(core::path_to_string(folder.path));
  }
  w.end_array();
  w.key("scriptsEnabled");
  w.boolean(access.scripts_enabled);
  w.key("locationToolEnabled");
  w.boolean(access.location_tool_enabled);
  // Last, and only when there is one, so that a file without identities reads as before.
  bool any_id = false;
  for (const GrantedFolder& folder : access.granted_folders) {
    if (!folder.id) {
      continue;
    }
    if (!any_id) {
      w.key("grantedFolderIds");
      w.begin_array();
      any_id = true;
    }
    w.begin_object();
    w.key("path");
    // Goes through the same conversion as the path in grantedFolders, so the two texts agree when
    // read_access compares them.
    w.string(core::path_to_string(folder.path));
    w.key("device");
    w.unsigned_integer(folder.id->device);
    w.key("inode");
    w.unsigned_integer(folder.id->inode);
    w.end_object();
  }
  if (any_id) {
    w.end_array();
  }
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
  // += extends the file name itself, where / would add a component: with now_ms 1700 the name
  // becomes "device-access.json.corrupt-1700".
  base += fmt::format(".corrupt-{}", now_ms);
  // Moved before the defaults are returned, because the next save writes to this same path and
  // would replace the damaged file.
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
