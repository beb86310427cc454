#pragma once

// The folder walk the reading tools share: a stack of folders, each folder's entries sorted by
// their names' bytes, sub-folders walked after their parent in reverse name order. Folders are
// opened beneath the grant without following any link, so a link is reported, never entered;
// the application's own folders are left out.

#include "device/confinement.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace zorlan::device {

class WalkEntry {
public:
  WalkEntry(int folder_fd, std::string_view name, unsigned char d_type,
            const std::string& folder_display)
      : folder_fd_(folder_fd), name_(name), d_type_(d_type), folder_display_(folder_display) {}

  std::string_view name() const { return name_; }
  bool hidden() const { return !name_.empty() && name_.front() == '.'; }
  // The entry's own status (links not followed), taken once; none when it cannot be read.
  const struct stat* status();
  // A folder by its own status.
  bool is_folder();
  std::string display() const { return DisplayPaths::child(folder_display_, name_); }
  int folder_fd() const { return folder_fd_; }

private:
  int folder_fd_;
  std::string_view name_;
  unsigned char d_type_;
  const std::string& folder_display_;
  std::optional<struct stat> status_;
  bool status_taken_ = false;
};

enum class Visit { skip, descend, stop };

// Walks from `start` (relative to the grant `root`), calling `visit` for each entry in order.
// A folder that cannot be read is skipped, the starting one too.
void walk_folders(const Confinement& confinement, const std::filesystem::path& root,
                  const std::filesystem::path& start, const std::string& start_display,
                  const std::function<Visit(WalkEntry&)>& visit);

} // namespace zorlan::device
