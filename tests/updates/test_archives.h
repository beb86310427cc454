#pragma once

// Small gzip-compressed tar archives made in the test, entry by entry, including the kinds an
// update must never contain.

#include <string>
#include <vector>

namespace zorlan::test {

struct ArchiveEntry {
  enum class Kind { File, Folder, Symlink, HardLink, Fifo };
  std::string path;
  Kind kind = Kind::File;
  unsigned mode = 0644;
  std::string content; // a file's bytes, or a link's target
};

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries);

// The entries of a valid application folder named `top` at `version`.
std::vector<ArchiveEntry> app_folder_entries(const std::string& top, const std::string& version,
                                             const std::string& identifier =
                                                 "com.corvelle.tovrin");

} // namespace zorlan::test
