#pragma once

// The places in the user's folders that make the desktop or a shell run what they hold: login
// and shell start-up files, autostart entries, user services, desktop entries, the folders on
// the command path, SSH's keys and the like, and the application's own installation. While the
// user has not let the assistant run commands and scripts, the file tools may not change them:
// writing one would run the assistant's code at the next login or shell all the same.

#include "device/beneath.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::device {

class CodePlaces {
public:
  // `places`: absolute paths, existing or not. A place that is a link counts where it leads too.
  explicit CodePlaces(const std::vector<std::filesystem::path>& places);

  // The standard places of a user with this home folder and these XDG folders (absolute; the
  // defaults are used when empty), with the application's autostart folder and installation.
  static CodePlaces for_user(const std::filesystem::path& home,
                             const std::filesystem::path& config_home,
                             const std::filesystem::path& data_home,
                             const std::optional<std::filesystem::path>& executable);

  // Whether changing the entry at `canonical` (or anything inside it) changes a place.
  bool covers(const std::filesystem::path& canonical) const;
  // Whether a place lies at or inside `canonical`: putting a folder there would make one.
  bool holds(const std::filesystem::path& canonical) const;
  // Whether the entry `name` of the open folder `folder` is a place: the check of each step of a
  // walk by descriptor, which no link or rename made after the path was checked can get around.
  bool covers_step(const FileId& folder, std::string_view name) const;
  // Whether an open folder is itself a place (one renamed elsewhere is still that folder).
  bool is_place(const FileId& folder) const;

private:
  struct Place {
    std::filesystem::path path;      // its existing part canonical
    std::optional<FileId> parent_id; // of its folder, when that exists
    std::optional<FileId> id;        // of the place itself, when it is an existing folder
  };
  void add(const std::filesystem::path& path);

  std::vector<Place> places_;
};

// The existing leading part of `path` made canonical, the rest joined on unchanged.
std::filesystem::path canonical_prefix(const std::filesystem::path& path);

} // namespace zorlan::device
