#include "app/web/local_file_server.h"

#include "app/web/page_server.h"
#include "app/web/url_path.h"
#include "core/files.h"
#include "core/text.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

namespace zorlan::app::web {
namespace {
namespace fs = std::filesystem;

// The EBML signature that opens every WebM file.
bool starts_as_webm(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[4] = {};
  return in.read(head, sizeof head) && std::string_view(head, sizeof head) == "\x1A\x45\xDF\xA3";
}

std::string content_type_for(const fs::path& file) {
  // Keyed pet videos are WebM under their published "{slot}.mov" names: the content decides.
  if (starts_as_webm(file)) {
    return "video/webm";
  }
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Entry kTypes[] = {
      {".png", "image/png"},         {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},         {".webp", "image/webp"}, {".svg", "image/svg+xml"},
      {".mp4", "video/mp4"},         {".webm", "video/webm"}, {".mov", "video/quicktime"},
      {".json", "application/json"}, {".txt", "text/plain"},
  };
  const std::string extension = core::ascii_lowercase(file.extension().native());
  for (const Entry& entry : kTypes) {
    if (entry.extension == extension) {
      return std::string(entry.type);
    }
  }
  return "application/octet-stream";
}

// The folder with symbolic links resolved, without a trailing separator; nothing for an
// unset folder, so an empty setting never opens the whole disk.
std::optional<fs::path> canonical_root(const fs::path& dir) {
  if (dir.empty()) {
    return std::nullopt;
  }
  std::error_code ec;
  fs::path root = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  if (ec) {
    return std::nullopt;
  }
  if (!root.has_filename() && root.has_relative_path()) {
    root = root.parent_path();
  }
  return root;
}

// Component-wise, so "/data-other" is not inside "/data".
bool is_inside(const fs::path& file, const fs::path& root) {
  const auto [root_end, file_at] =
      std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  return root_end == root.end() && file_at != file.end();
}

bool in_scope(const fs::path& file, const LocalFileScope& scope) {
  for (const fs::path* dir : {&scope.resources_dir, &scope.data_dir}) {
    const std::optional<fs::path> root = canonical_root(*dir);
    if (root && is_inside(file, *root)) {
      return true;
    }
  }
  return false;
}

SchemeResponse text_reply(int status, std::string_view text) {
  return {status,
          {{"Content-Type", "text/plain; charset=utf-8"},
           {"Access-Control-Allow-Origin", std::string(kAppOrigin)}},
          std::string(text)};
}

} // namespace

LocalFileTarget resolve_local_file(const LocalFileScope& scope, std::string_view url_path) {
  // The encoded path keeps its own leading "/" after the URL's, so the decoded text is an
  // absolute path whichever way the page encoded the separators.
  const std::string decoded = core::percent_decode(strip_query(url_path));
  if (decoded.find('\0') != std::string::npos) {
    return {403, {}, {}};
  }
  return resolve_local_path(scope, fs::path(decoded));
}

LocalFileTarget resolve_local_path(const LocalFileScope& scope, const fs::path& path) {
  if (!path.is_absolute()) {
    return {403, {}, {}};
  }
  // Resolve links in the existing leading folders first: a missing file outside the scope is
  // refused, not reported as missing.
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec || !in_scope(resolved, scope)) {
    return {403, {}, {}};
  }
  const fs::path file = fs::canonical(resolved, ec);
  if (ec) {
    return {404, {}, {}};
  }
  if (!in_scope(file, scope)) {
    return {403, {}, {}};
  }
  if (!fs::is_regular_file(file, ec)) {
    return {404, {}, {}};
  }
  return {200, file, content_type_for(file)};
}

SchemeResponse serve_local_file(const LocalFileScope& scope, std::string_view url_path) {
  const LocalFileTarget target = resolve_local_file(scope, url_path);
  if (target.status == 403) {
    return text_reply(403, "Access to this file is not allowed");
  }
  if (target.status != 200) {
    return text_reply(404, "File not found");
  }
  core::Result<std::string> bytes = core::read_file(target.file);
  if (!bytes) {
    return text_reply(404, "File not found");
  }
  return {200,
          {{"Content-Type", target.content_type},
           {"Access-Control-Allow-Origin", std::string(kAppOrigin)}},
          std::move(*bytes)};
}

} // namespace zorlan::app::web
