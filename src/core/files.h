#pragma once

#include "core/result.h"

#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace zorlan::core {

// "Description (os error N)" for an errno value.
std::string os_error_text(int error_number);
// The same for an error code of the system's categories; the code's own message otherwise.
std::string error_code_text(const std::error_code& ec);

// fsync, retried when a signal interrupts it; 0 or -1 with errno set, as fsync answers.
int sync_retrying(int fd);

// Replaces the file at `path` with exactly `bytes` so that a crash leaves the old content or
// the new one, never a mixture: writes `path` + ".tmp", syncs it, renames it over `path` and
// syncs the folder. Creates missing parent folders.
//
// When only the final folder sync fails, the new content is already in place: that is
// reported as success (and logged), so callers never roll back a write that happened.
Status atomic_write(const std::filesystem::path& path, std::string_view bytes);

// Creates the folder and any missing parents; fails with the system's error text.
Status create_folders(const std::filesystem::path& folder);

// Reads a file as bytes: the whole file, or its first `limit` bytes when it is longer; fails
// with the system's error text.
Result<std::string> read_file(const std::filesystem::path& path,
                              std::size_t limit = std::numeric_limits<std::size_t>::max());

// True when `path`, following links, names a regular file longer than 0 bytes.
bool is_nonempty_file(const std::filesystem::path& path);

// The path's bytes as UTF-8 text; invalid sequences become U+FFFD.
std::string path_to_string(const std::filesystem::path& path);

} // namespace zorlan::core
