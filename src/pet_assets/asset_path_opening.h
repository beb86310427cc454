#pragma once

// Shows a cached pet file in the desktop's default application for its type. Only media files
// that really lie inside the data folder's "pets" (after links and ".." are resolved) are
// handed over, so a page cannot get the desktop to open, or run, anything else.

#include "core/app_folders.h"
#include "core/result.h"
#include "platform/opener.h"

#include <string>
#include <string_view>

namespace zorlan::pet_assets {

// The extensions (ASCII case folded) that may be opened: the cache's images and videos.
inline constexpr std::string_view kPreviewableExtensions[] = {"png", "jpg", "jpeg", "webp",
                                                              "mov", "mp4", "webm"};

// A "file://" address for an absolute path, every byte but unreserved ones and '/'
// percent-encoded.
std::string file_url_for_path(std::string_view absolute_path);

// `path` trimmed of white space must name a regular file; its canonical form must lie inside
// the canonical "pets" folder and carry a previewable extension. Fails with a sentence for the
// page, or the system's or the opener's text.
core::Status open_asset_path(const core::Result<core::AppFolders>& folders,
                             platform::Opener& opener, std::string_view path);

} // namespace zorlan::pet_assets
