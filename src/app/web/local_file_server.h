#pragma once

// The local-file scheme "asset": the page addresses a file on disk as
// "asset://localhost/" + its percent-encoded absolute path. Only files inside the
// application's resources folder or its data folder are served.

#include "app/web/scheme_response.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zorlan::app::web {

struct LocalFileScope {
  std::filesystem::path resources_dir;
  std::filesystem::path data_dir;
};

// Where a request leads: status 200 with the file's canonical path and content type, 403 when
// the path leaves the scope (after resolving ".." and symbolic links), 404 when the file in
// scope is missing or not a regular file. Shells that stream the file use this directly.
struct LocalFileTarget {
  int status = 404;
  std::filesystem::path file;
  std::string content_type;
};

// `url_path` is the URL's path after "asset://localhost"; a query or fragment is ignored.
LocalFileTarget resolve_local_file(const LocalFileScope& scope, std::string_view url_path);

// The same rule for a file path itself, as a page hands it over before it is put in a URL.
LocalFileTarget resolve_local_path(const LocalFileScope& scope, const std::filesystem::path& path);

// The whole file for a request in scope, or a plain-text 403 or 404.
SchemeResponse serve_local_file(const LocalFileScope& scope, std::string_view url_path);

} // namespace zorlan::app::web
