#pragma once

// Keeps every file tool inside the folders the user granted: paths from the assistant are
// expanded and resolved, tested against the canonical grants (whole components), and then
// reached only through descriptors opened beneath the grant that holds them. The
// application's own folders are never inside a grant.

#include "core/result.h"
#include "device/device_fs_error.h"
#include "device/display_path.h"
#include "device/unique_fd.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace zorlan::device {

// A path inside a grant: the canonical target, the canonical grant that holds it, and the
// target relative to the grant (empty when it is the grant).
struct Resolved {
  std::filesystem::path path;
  std::filesystem::path root;
  std::filesystem::path relative;
};

template <class T> using FsResult = core::Result<T, DeviceFsError>;

class Confinement {
public:
  // `granted`: the stored folders; `excluded`: the application's own folders.
  Confinement(std::vector<std::filesystem::path> granted,
              std::vector<std::filesystem::path> excluded);

  // An existing entry inside a grant, links resolved.
  FsResult<Resolved> resolve(std::string_view path_text) const;
  // The entry to create or replace: the canonical parent folder joined with the final name,
  // which is not resolved. With `create_parents`, missing parents are made inside the grant.
  FsResult<Resolved> resolve_for_write(std::string_view path_text, bool create_parents) const;

  // Opens a resolved entry (or its parent folder, for `Resolved::relative.parent_path()`)
  // beneath its grant; an escape answers the outside-roots error for `path_text`.
  FsResult<UniqueFd> open(const std::filesystem::path& root, const std::filesystem::path& relative,
                          int flags, std::string_view path_text) const;

  DeviceFsError outside(std::string_view path_text) const;
  // Whether a folder (by device and inode) is one of the application's own.
  bool is_excluded(const struct stat& folder) const;
  // Whether moving `canonical` away would take one of the application's folders with it.
  bool holds_app_folder(const std::filesystem::path& canonical) const;
  const DisplayPaths& display() const { return display_; }

private:
  FsResult<std::filesystem::path> expand(std::string_view path_text, bool tilde_alone) const;
  const std::filesystem::path* grant_holding(const std::filesystem::path& canonical) const;
  FsResult<void> make_parents(const std::filesystem::path& parent) const;

  std::vector<std::filesystem::path> granted_;   // as stored, for the messages
  std::vector<std::filesystem::path> canonical_; // those that exist, canonical
  std::vector<std::filesystem::path> excluded_;  // canonical
  std::vector<std::pair<dev_t, ino_t>> excluded_ids_;
  DisplayPaths display_;
};

// Whether `target` is `root` or lies inside it, by whole components.
bool path_holds(const std::filesystem::path& root, const std::filesystem::path& target);

} // namespace zorlan::device
