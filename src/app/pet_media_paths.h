#pragma once

// Where a pet's media files may lie, and how a chosen file is brought there: every stored media
// path names a regular file inside the pet's own asset folder, and a copy into that folder
// appears whole or not at all.

#include "core/app_folders.h"
#include "core/regular_file.h"
#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::app {

// Fails with "Pet media must be a file in the pet's own folder: {path}" for the first path that
// is not absolute, not an existing regular file, or not inside `pet_assets_dir` of `pet_id`, and
// for a text holding a NUL byte (which the system would cut short before it looked).
// Links are resolved on both sides first, so neither ".." nor a link can lead out of the folder.
// No path, no check: an id that names no folder fails only when there is something to place.
core::Status require_pet_media_files(const core::Result<core::AppFolders>& folders,
                                     std::string_view pet_id,
                                     const std::vector<std::string>& paths);

// Copies `source` to a fresh hidden name beside `target` (".{target name}.XXXXXX"), syncs it and
// renames it over `target`,
// so a reader sees the old file or the whole new one; a failed copy removes its temporary file
// and leaves `target` as it was. A source that is `target` itself (same device and inode) is
// left alone. Fails with the system's error text.
core::Status copy_file_via_temporary(const core::RegularFile& source,
                                     const std::filesystem::path& target);

// The target name of a temporary that copy_file_via_temporary made, when `name` is one: a
// leading ".", the target name, "." and six letters or digits. nullopt otherwise.
std::optional<std::string_view> copy_temporary_target(std::string_view name);

// The names the imports give their copies: "source-photo-{time}-{n}.{ext}" in a pet's
// "source-photos", "current-pet.{ext}" in its folder (an extension of 1 to 5 lower-case letters
// or digits).
bool is_source_photo_name(std::string_view name);
bool is_pet_video_copy_name(std::string_view name);

// The text after the last "." of the file name ("" for a name ending in "."); nullopt for a
// name without one (a leading "." does not count) or with an extension that is not UTF-8.
std::optional<std::string> file_extension(const std::filesystem::path& path);

// True when `path` names an existing regular file, links followed.
bool is_existing_regular_file(const std::filesystem::path& path);

} // namespace zorlan::app
