#pragma once

// Folders walked and emptied without ever following a link: what removes files from the
// application's folders uses this, so a link planted there can neither lead the removal
// elsewhere nor be mistaken for the folder it points to.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::core {

// What a removal did, for the caller's log line.
struct RemovalTally {
  std::uint64_t removed = 0;     // files, links and folders removed
  std::uint64_t bytes_freed = 0; // the sizes of the regular files among them
  std::uint64_t failed = 0;      // entries that could not be removed (each is logged)

  RemovalTally& operator+=(const RemovalTally& other);
};

// An open folder, reached without following a link, and its path for log lines.
class NoFollowFolder {
public:
  // The root itself may be reached through a link, as the application's folders may be.
  explicit NoFollowFolder(const std::filesystem::path& root);
  // `parent` joined with `name`; not open when that is missing, a link or not a folder.
  NoFollowFolder(const NoFollowFolder& parent, std::string_view name);
  NoFollowFolder(const NoFollowFolder&) = delete;
  NoFollowFolder& operator=(const NoFollowFolder&) = delete;
  ~NoFollowFolder();

  bool is_open() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }

  // The names of its entries ("." and ".." left out); empty when it cannot be read.
  std::vector<std::string> entry_names() const;
  // Whether `name` is a folder itself (not a link to one).
  bool holds_folder(std::string_view name) const;

  // Removes the file or link `name` (a link as itself); a folder under that name is left.
  // A missing entry counts as nothing; any other failure is logged under `area`.
  void remove_file(std::string_view name, std::string_view area, RemovalTally& tally) const;
  // Removes `name` with everything in it; a link or file under that name goes as itself.
  void remove_tree(std::string_view name, std::string_view area, RemovalTally& tally) const;
  // Removes `name` only when it is an empty folder; false otherwise.
  bool remove_empty_folder(std::string_view name) const;

private:
  int fd_;
  std::filesystem::path path_;
};

// Removes `path` with everything below it, without following a link below its parent folder.
// Nothing at `path` is no failure.
RemovalTally remove_tree_no_follow(const std::filesystem::path& path, std::string_view area);

} // namespace zorlan::core
