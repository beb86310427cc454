#pragma once

// Unpacks a verified update archive (gzip, tar) from memory into a fresh folder. Every entry
// must lie under one top-level folder by plain names, and be a regular file, a folder or a
// link that stays inside that folder, also when followed through the other links on disk: the
// archive is signed, but unpacking it must not be able to write or point anywhere else even if
// a release were built wrongly.

#include "core/result.h"

#include <filesystem>
#include <string_view>

namespace zorlan::updates {

inline constexpr std::string_view kInvalidUpdateBundlePath = "Invalid update bundle path";
inline constexpr std::string_view kEmptyUpdateArchive = "Invalid update bundle: empty archive";

// The path of the new bundle (`folder` joined with the archive's top-level name), or the
// reader's text, "Invalid update bundle path" or "Invalid update bundle: empty archive".
// Permissions are cut to their low nine bits; owners, ACLs, extended attributes and flags are
// never applied. Runs on a short-lived thread of its own whose working folder is `folder`.
core::Result<std::filesystem::path> extract(std::string_view payload,
                                            const std::filesystem::path& folder);

} // namespace zorlan::updates
