#pragma once

// Keeps every file tool inside the folders the user granted: paths from the assistant are
// expanded and resolved, tested against the canonical grants (whole components), and then
// reached only through descriptors opened beneath the grant that holds them, one component at a
// time, never through a link. A grant is the folder the user chose: it is opened once per call
// and used only when it is still that folder (device and inode); every later open starts from
// that descriptor, so no swap on the way can lead elsewhere. The application's own folders are
// never inside a grant, and while the user has not let the assistant run code, the places that
// run code (code_places.h) may not be changed.

#include "core/result.h"
#include "device/beneath.h"
#include "device/code_places.h"
#include "device/device_access.h"
#include "device/device_fs_error.h"
#include "device/display_path.h"
#include "device/unique_fd.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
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

// The folder that holds an entry, open, and the entry's name in it.
struct ParentFolder {
  UniqueFd fd;
  std::string name;
};

class Confinement {
public:
  // `granted`: the stored folders; `excluded`: the application's own folders; `guarded`: the
  // places that run code, present while the user has not let the assistant run code.
  Confinement(std::vector<GrantedFolder> granted, std::vector<std::filesystem::path> excluded,
              std::optional<CodePlaces> guarded = std::nullopt);

  // An existing entry inside a grant, links resolved.
  FsResult<Resolved> resolve(std::string_view path_text) const;
  // The entry to create or replace: the canonical parent folder joined with the final name,
  // which is not resolved. With `create_parents`, missing parents are made inside the grant.
  FsResult<Resolved> resolve_for_write(std::string_view path_text, bool create_parents) const;

  enum class Use { read, change };
  // Opens a resolved entry (or its parent folder, for `Resolved::relative.parent_path()`)
  // beneath its grant; an escape answers the outside-roots error for `path_text`. A device, pipe
  // or socket comes back path-only (beneath.h), so its status can be read but not its data.
  // With Use::change, a place that runs code on the way is refused while they are guarded.
  FsResult<UniqueFd> open(const std::filesystem::path& root, const std::filesystem::path& relative,
                          int flags, std::string_view path_text, Use use = Use::read) const;
  // The folder holding a resolved entry, open to change the entry (also when it is a grant
  // itself, which the user chose and so may be changed), after the checks of `may_change`.
  FsResult<ParentFolder> open_parent(const Resolved& resolved, std::string_view path_text) const;
  // Refuses a change of the entry at `resolved` while it is a guarded place; with `placing`,
  // also when a guarded place would lie inside what is put there (a folder moved in).
  FsResult<void> may_change(const Resolved& resolved, std::string_view path_text,
                            bool placing = false) const;

  DeviceFsError outside(std::string_view path_text) const;
  // Whether a folder (by device and inode) is one of the application's own.
  bool is_excluded(const struct stat& folder) const;
  // Whether moving `canonical` away would take one of the application's folders with it.
  bool holds_app_folder(const std::filesystem::path& canonical) const;
  // The grants that no longer lead to the folder the user chose (gone, replaced, or granted
  // before identities were kept and never seen since); they grant nothing until granted again.
  const std::vector<std::filesystem::path>& suspended() const { return suspended_; }
  const DisplayPaths& display() const { return display_; }

private:
  struct Root {
    std::filesystem::path canonical;
    UniqueFd fd;
    FileId id;
  };
  FsResult<std::filesystem::path> expand(std::string_view path_text, bool tilde_alone) const;
  const std::filesystem::path* grant_holding(const std::filesystem::path& canonical) const;
  const Root* root_at(const std::filesystem::path& canonical) const;
  FsResult<void> make_parents(const std::filesystem::path& parent,
                              std::string_view path_text) const;
  // 0, or the errno value (or kRunsCode) that refuses taking `name` from `folder`.
  int step_refusal(const FileId& folder, std::string_view name, Use use) const;
  FsResult<UniqueFd> walk(const Root& root, const std::filesystem::path& relative,
                          std::string_view path_text, Use use) const;
  DeviceFsError refusal(int error, std::string_view path_text) const;
  DeviceFsError runs_code(std::string_view path_text) const;

  std::vector<GrantedFolder> granted_; // as stored, for the messages
  std::vector<Root> roots_;            // those that are still the folders the user chose
  std::vector<std::filesystem::path> suspended_;
  std::vector<std::filesystem::path> excluded_; // canonical
  std::vector<FileId> excluded_ids_;
  std::optional<CodePlaces> guarded_;
  DisplayPaths display_;
};

// Whether `target` is `root` or lies inside it, by whole components.
bool path_holds(const std::filesystem::path& root, const std::filesystem::path& target);

// The folder at `path` as a grant records it now: its canonical path and identity; none when
// nothing, or no folder, is there.
std::optional<GrantedFolder> folder_as_it_is(const std::filesystem::path& path);
// Whether a stored grant still leads to the folder the user chose; the open folder when it does.
std::optional<UniqueFd> open_grant(const GrantedFolder& grant, std::filesystem::path& canonical);

} // namespace zorlan::device
