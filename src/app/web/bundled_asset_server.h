#pragma once

// The packaged-media scheme "corvel-assets": files below "frontend-assets" in the
// application's resources folder, by a fixed type table, cached by the windows for a year.

#include "app/web/scheme_response.h"
#include "core/result.h"

#include <filesystem>
#include <string_view>

namespace zorlan::app::web {

// Answers a request whose URL path (after "corvel-assets://localhost") is `url_path`; a
// query or fragment after it is ignored, and percent escapes are kept as they are.
// `resources_dir` is the result of resolving the application's resources folder.
SchemeResponse serve_bundled_asset(const core::Result<std::filesystem::path>& resources_dir,
                                   std::string_view url_path);

// The plain-text error answer with `status` and `message` as its body.
SchemeResponse bundled_asset_error(int status, std::string_view message);

} // namespace zorlan::app::web
