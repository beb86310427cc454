#include "device/confinement.h"

#include "core/path_text.h"
#include "device/beneath.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Whether the text holds nothing but white space; bytes that are not UTF-8 count as text.
bool blank(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const std::size_t n = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (i + n > text.size()) {
      return false;
    }
    char32_t c = n == 1 ? b0 : b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (!is_unicode_space(c)) {
      return false;
    }
    i += n;
  }
  return true;
}

std::optional<fs::path> real_path(const fs::path& path, int& error) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    error = errno;
    return std::nullopt;
  }
  fs::path out(real);
  std::free(real);
  return out;
}

} // namespace

bool path_holds(const fs::path& root, const fs::path& target) {
  const std::string& r = root.native();
  const std::string& t = target.native();
  if (t == r) {
    return true;
  }
  return t.size() > r.size() && t.compare(0, r.size(), r) == 0 && (r == "/" || t[r.size()] == '/');
}

Confinement::Confinement(std::vector<fs::path> granted, std::vector<fs::path> excluded)
    : granted_(std::move(granted)) {
  for (const fs::path& folder : granted_) {
    int error = 0;
    // A stored folder that no longer exists is skipped; the next one may still hold the path.
    if (auto canonical = real_path(folder, error)) {
      canonical_.push_back(std::move(*canonical));
    }
  }
  for (const fs::path& folder : excluded) {
    int error = 0;
    auto canonical = real_path(folder, error);
    const fs::path& kept = canonical ? *canonical : folder;
    excluded_.push_back(kept);
    struct stat st {};
    if (::stat(kept.c_str(), &st) == 0) {
      excluded_ids_.emplace_back(st.st_dev, st.st_ino);
    }
  }
}

DeviceFsError Confinement::outside(std::string_view path_text) const {
  std::string roots;
  for (const fs::path& folder : granted_) {
    if (!roots.empty()) {
      roots += ", ";
    }
    roots += display_(folder);
  }
  return {codes::kPermissionRequired,
          fmt::format("{} is outside granted roots [{}]", path_text, roots)};
}

bool Confinement::is_excluded(const struct stat& folder) const {
  for (const auto& [dev, ino] : excluded_ids_) {
    if (folder.st_dev == dev && folder.st_ino == ino) {
      return true;
    }
  }
  return false;
}

bool Confinement::holds_app_folder(const fs::path& canonical) const {
  for (const fs::path& folder : excluded_) {
    if (path_holds(canonical, folder)) {
      return true;
    }
  }
  return false;
}

FsResult<fs::path> Confinement::expand(std::string_view path_text, bool tilde_alone) const {
  auto home = home_folder();
  if (!home) {
    return core::err_with(DeviceFsError::internal("home directory unavailable"));
  }
  auto text = core::path_from_text(path_text);
  if (!text) {
    return core::err_with(DeviceFsError{codes::kInvalidArgs, "path contains a NUL byte"});
  }
  fs::path expanded;
  // "~\" is no home prefix: a backslash is an ordinary name character here.
  if (tilde_alone && path_text == "~") {
    expanded = *home;
  } else if (path_text.starts_with("~/")) {
    expanded = *home / fs::path(std::string(path_text.substr(2)));
  } else if (path_text.starts_with("/")) {
    expanded = *text;
  } else {
    expanded = *home / *text;
  }
  for (const fs::path& part : expanded) {
    if (part == "..") {
      return core::err_with(
          DeviceFsError{codes::kPermissionRequired, "path must not contain '..'"});
    }
  }
  return expanded;
}

const fs::path* Confinement::grant_holding(const fs::path& canonical) const {
  for (const fs::path& folder : excluded_) {
    if (path_holds(folder, canonical)) {
      return nullptr;
    }
  }
  for (const fs::path& root : canonical_) {
    if (path_holds(root, canonical)) {
      return &root;
    }
  }
  return nullptr;
}

FsResult<Resolved> Confinement::resolve(std::string_view path_text) const {
  if (blank(path_text)) {
    return core::err_with(DeviceFsError{codes::kInvalidArgs, "path is empty"});
  }
  auto expanded = expand(path_text, true);
  if (!expanded) {
    return core::err_with(expanded.error());
  }
  int error = 0;
  auto canonical = real_path(*expanded, error);
  if (!canonical) {
    if (error == ENOENT || error == ENOTDIR) {
      return core::err_with(
          DeviceFsError{codes::kNotFound, fmt::format("no such file or directory: {}", path_text)});
    }
    return core::err_with(DeviceFsError::from_errno(error));
  }
  const fs::path* root = grant_holding(*canonical);
  if (root == nullptr) {
    return core::err_with(outside(path_text));
  }
  fs::path relative = canonical->native().size() == root->native().size()
                          ? fs::path()
                          : canonical->lexically_relative(*root);
  return Resolved{std::move(*canonical), *root, std::move(relative)};
}

FsResult<void> Confinement::make_parents(const fs::path& parent) const {
  fs::path ancestor = parent;
  std::vector<fs::path> missing;
  struct stat st {};
  while (::stat(ancestor.c_str(), &st) != 0) {
    if (!ancestor.has_relative_path()) {
      return core::err_with(
          DeviceFsError{codes::kPermissionRequired, "cannot create directory tree"});
    }
    missing.push_back(ancestor.filename());
    ancestor = ancestor.parent_path();
  }
  auto held = resolve(ancestor.native());
  if (!held) {
    return core::err_with(held.error());
  }
  auto folder = open(held->root, held->relative, O_PATH | O_DIRECTORY, ancestor.native());
  if (!folder) {
    return core::err_with(folder.error());
  }
  UniqueFd current = std::move(*folder);
  // One level at a time through the folder made last, never through a link planted meanwhile.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdirat(current.get(), it->c_str(), 0777) != 0 && errno != EEXIST) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    UniqueFd next(
        ::openat(current.get(), it->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    current = std::move(next);
  }
  return {};
}

FsResult<Resolved> Confinement::resolve_for_write(std::string_view path_text,
                                                  bool create_parents) const {
  auto expanded = expand(path_text, false);
  if (!expanded) {
    return core::err_with(expanded.error());
  }
  fs::path clean;
  for (const fs::path& part : *expanded) {
    if (part != "." && !part.empty()) {
      clean /= part;
    }
  }
  if (!clean.has_filename() || clean == clean.root_path()) {
    return core::err_with(DeviceFsError{codes::kInvalidArgs, "path has no file name"});
  }
  const fs::path name = clean.filename();
  const fs::path parent = clean.parent_path();
  if (parent.empty()) {
    return core::err_with(DeviceFsError{codes::kInvalidArgs, "path has no parent"});
  }
  struct stat st {};
  if (create_parents && ::stat(parent.c_str(), &st) != 0) {
    if (auto made = make_parents(parent); !made) {
      return core::err_with(made.error());
    }
  }
  auto folder = resolve(parent.native());
  if (!folder) {
    return core::err_with(folder.error());
  }
  if (::stat(folder->path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return core::err_with(DeviceFsError{
        codes::kNotADir, fmt::format("{} is not a directory", display_(folder->path))});
  }
  return Resolved{folder->path / name, folder->root, folder->relative / name};
}

FsResult<UniqueFd> Confinement::open(const fs::path& root, const fs::path& relative, int flags,
                                     std::string_view path_text) const {
  run_after_resolve_hook();
  UniqueFd root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  UniqueFd out;
  if (int error = open_beneath(root_fd.get(), root, relative, flags, out); error != 0) {
    if (error == EXDEV) {
      return core::err_with(outside(path_text));
    }
    return core::err_with(DeviceFsError::from_errno(error));
  }
  return out;
}

} // namespace zorlan::device
