/*
 * Maps a request's URL path to a media file below the frontend-assets folder and returns its bytes
 * with a type from a fixed table. The path loses its query and leading slashes and is split into
 * components. It then passes three checks in order: known extension (404), acceptable components
 * (400) and a resolved resources folder (500). The disk is read only after all three, and a failed
 * read is again a 404.
 */
#include "app/web/bundled_asset_server.h"

#include "app/web/url_path.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"

#include <optional>
#include <string>
#include <vector>

namespace zorlan::app::web {
namespace {

constexpr std::string_view kLogArea = "bundled-assets";
constexpr std::string_view kNotFound = "Bundled asset not found";

std::optional<std::string_view> content_type_for(std::string_view extension) {
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Entry kTypes[] = {
      {"gif", "image/gif"},   {"jpg", "image/jpeg"},    {"jpeg", "image/jpeg"},
      {"png", "image/png"},   {"svg", "image/svg+xml"}, {"webp", "image/webp"},
      {"webm", "video/webm"}, {"otf", "font/otf"},      {"ttf", "font/ttf"},
      {"woff", "font/woff"},  {"woff2", "font/woff2"},
  };
  // The table's keys are lower case, so "PNG" and "png" both find image/png.
  const std::string lower = core::ascii_lowercase(extension);
  for (const Entry& entry : kTypes) {
    if (entry.extension == lower) {
      return entry.type;
    }
  }
  return std::nullopt;
}

// Path components with repeated "/" collapsed and every "." except a leading one dropped,
// which is how the file system will read the joined path.
std::vector<std::string_view> components_of(std::string_view path) {
  // "a//b/./c.png" gives a, b and c.png, while "./c.png" keeps its "." so that is_acceptable can
  // refuse it. The parts are views into the path and must not outlive its text.
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && (part != "." || start == 0)) {
      components.push_back(part);
    }
    start = end + 1;
  }
  return components;
}

// The text after the last "." of the file name; none for "..", for a name without a dot
// and for a name whose only dot leads it.
std::optional<std::string_view> extension_of(const std::vector<std::string_view>& components) {
  if (components.empty() || components.back() == "." || components.back() == "..") {
    return std::nullopt;
  }
  const std::string_view name = components.back();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return std::nullopt;
  }
  // A trailing dot, as in "clip.", gives an empty extension, which matches no table entry and ends
  // in a 404.
  return name.substr(dot + 1);
}

bool is_acceptable(const std::vector<std::string_view>& components) {
  if (components.empty() || components.front() == ".") {
    return false;
  }
  // Whole components are compared, so "a..b.png" passes while "a/../b.png" is refused even though
  // it would stay inside the folder.
  for (const std::string_view component : components) {
    if (component == "..") {
      return false;
    }
  }
  return true;
}

} // namespace

SchemeResponse bundled_asset_error(int status, std::string_view message) {
  return {status,
          {{"Content-Type", "text/plain; charset=utf-8"}, {"Access-Control-Allow-Origin", "*"}},
          std::string(message)};
}

SchemeResponse serve_bundled_asset(const core::Result<std::filesystem::path>& resources_dir,
                                   std::string_view url_path) {
  std::string_view path = strip_query(url_path);
  // A path still starting with "/" would count as absolute, and joining it below would discard the
  // resources folder in front of it.
  while (path.starts_with('/')) {
    path.remove_prefix(1);
  }
  const std::vector<std::string_view> components = components_of(path);

  // The type is checked first, so an unknown extension is "not found" even on a bad path.
  const std::optional<std::string_view> extension = extension_of(components);
  const std::optional<std::string_view> type =
      extension ? content_type_for(*extension) : std::nullopt;
  if (!type) {
    return bundled_asset_error(404, kNotFound);
  }
  if (!is_acceptable(components)) {
    return bundled_asset_error(400, "Invalid bundled asset path");
  }
  if (!resources_dir) {
    core::log_error(kLogArea, "failed to resolve resources directory", resources_dir.error());
    return bundled_asset_error(500, "Bundled asset directory unavailable");
  }

  const std::filesystem::path file = *resources_dir / "frontend-assets" / path;
  core::Result<std::string> bytes = core::read_file(file);
  // Every read failure gives the same 404; the cause goes only to the log.
  if (!bytes) {
    core::log_error(kLogArea, "failed to read " + core::path_to_string(file), bytes.error());
    return bundled_asset_error(404, kNotFound);
  }
  // Only this answer carries Cache-Control, so an error is not marked for long caching.
  // "immutable" tells the browser not to revalidate, so changed media needs a new URL.
  return {200,
          {{"Content-Type", std::string(*type)},
           {"Access-Control-Allow-Origin", "*"},
           {"Cross-Origin-Resource-Policy", "cross-origin"},
           {"Cache-Control", "public, max-age=31536000, immutable"}},
          std::move(*bytes)};
}

} // namespace zorlan::app::web
