#pragma once

#include "core/result.h"

#include <cstdint>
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

// A new, empty file beside `target` named `target` + ".tmp-" + random letters, created only if
// nothing (not even a link) stands at that name, mode 0600. The caller closes `fd` and renames or
// removes `path`.
struct TemporaryFile {
  int fd = -1;
  std::filesystem::path path;
};
Result<TemporaryFile> create_temporary_beside(const std::filesystem::path& target);
// Whether `name` is one that create_temporary_beside gives for a target named `target_name`.
bool is_temporary_beside_name(std::string_view name, std::string_view target_name);

// Replaces the file at `path` with exactly `bytes` so that a crash leaves the old content or
// the new one, never a mixture: writes a fresh temporary file beside it
// (create_temporary_beside), syncs it, renames it over `path` and syncs the folder. A link at
// `path` is replaced, never followed. Creates missing parent folders.
//
// When only the final folder sync fails, the new content is already in place: that is
// reported as success (and logged), so callers never roll back a write that happened.
Status atomic_write(const std::filesystem::path& path, std::string_view bytes);

// Creates the folder and any missing parents; fails with the system's error text.
Status create_folders(const std::filesystem::path& folder);

// Creates `folder`, which must lie inside `root`, and its missing parents below `root` without
// following links: a link standing for one of those folders is refused ("{path} is a link, not a
// folder"), so nothing planted there can lead writes elsewhere. `root` itself is created (links
// followed) when missing. Fails with the system's error text otherwise.
Status create_folders_under(const std::filesystem::path& root, const std::filesystem::path& folder);

// Why a state file gave no bytes: nothing at its name, something that is not a regular file of at
// most the limit (a link, a pipe, a device, a folder, an oversized file), or a failed read.
enum class StateFileFault : std::uint8_t { Missing, Refused, Failed };
struct StateFileError {
  StateFileFault fault = StateFileFault::Failed;
  std::string text;
};

// Reads a file the application keeps its state in without trusting what stands at its name: it
// opens without following a link and without blocking, and checks the opened file before reading,
// so a pipe or a huge file costs nothing.
Result<std::string, StateFileError> read_state_file(const std::filesystem::path& path,
                                                    std::size_t limit);

// Reads a file as bytes: the whole file, or its first `limit` bytes when it is longer; fails
// with the system's error text.
Result<std::string> read_file(const std::filesystem::path& path,
                              std::size_t limit = std::numeric_limits<std::size_t>::max());

// True when `path`, following links, names a regular file longer than 0 bytes.
bool is_nonempty_file(const std::filesystem::path& path);

// The path's bytes as UTF-8 text; invalid sequences become U+FFFD.
std::string path_to_string(const std::filesystem::path& path);

} // namespace zorlan::core
