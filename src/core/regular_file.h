#pragma once

// A regular file opened for reading by a path that someone else chose. Folders, FIFOs, devices
// and sockets are refused before they are opened (a FIFO would block the reader, a device may act
// on being opened); a link is followed, and only to a regular file. Checks made on the open file
// hold for the bytes read from it, whatever happens to the path meanwhile.

#include "core/result.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace zorlan::core {

class RegularFile {
public:
  // Fails with "not a regular file" or the system's error text.
  static Result<RegularFile> open(const std::filesystem::path& path);

  RegularFile(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  RegularFile& operator=(RegularFile&&) = delete;
  ~RegularFile();

  // The first `count` bytes, fewer when the file is shorter; fails with the system's error text.
  Result<std::string> head(std::size_t count) const;
  // Copies the whole file into `out` (written from its current offset); fails with the system's
  // error text.
  Status copy_to(int out) const;
  // True when `path`, links followed, is this very file.
  bool is_file_at(const std::filesystem::path& path) const;

private:
  explicit RegularFile(int fd) : fd_(fd) {}

  int fd_ = -1;
};

} // namespace zorlan::core
