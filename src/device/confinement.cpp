/*
 * Turns the path text of a tool call into a file or folder inside the granted folders, or into a
 * refusal. The constructor opens each grant and keeps its descriptor; resolve and
 * resolve_for_write then check a path by its canonical name and split it into a grant and a
 * relative part. That answer is only a name, so open and open_parent walk again from the grant's
 * descriptor and check each folder by its identity, which catches links and renames made in
 * between. Excluded folders win over grants, and guarded places are refused only for changes.
 */
#include "device/confinement.h"

#include "core/path_text.h"
#include "device/beneath.h"
#include "device/fs_test_seams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;

// The code points with Unicode's White_Space property; zero-width ones such as U+200B are not
// among them.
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
    // A sequence cut off at the end of the text counts as text.
    if (i + n > text.size()) {
      return false;
    }
    // Keeps the payload bits of the lead byte; the loop adds six from each following byte. E3 80
    // 80 gives 3, then 0xC0, then 0x3000, the ideographic space.
    char32_t c = n == 1 ? b0 : b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (!is_unicode_space(c)) {
      return false;
    }
    i += n;
  }
  // Also reached for an empty text, so resolve refuses that with the same message.
  return true;
}

std::optional<fs::path> real_path(const fs::path& path, int& error) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) {
    // `error` is set only on failure, and errno is taken before another call can overwrite it.
    error = errno;
    return std::nullopt;
  }
  fs::path out(real);
  // realpath allocated the buffer with malloc because it was given a null one, so it is released
  // with free.
  std::free(real);
  return out;
}

// Refuses a step into a place that runs code; never an errno value.
constexpr int kRunsCode = -1;

// Brings the stored identity to the system's types so that it compares with what file_id takes
// from a stat.
FileId as_file_id(const FolderIdentity& id) {
  return {static_cast<dev_t>(id.device), static_cast<ino_t>(id.inode)};
}

} // namespace

// Compares whole components of two normalized paths: "/home/ann" holds "/home/ann/x" but not
// "/home/anna", because the character after the prefix must be a slash. "/" is a case of its own,
// as its slash is already part of the prefix.
bool path_holds(const fs::path& root, const fs::path& target) {
  const std::string& r = root.native();
  const std::string& t = target.native();
  if (t == r) {
    return true;
  }
  return t.size() > r.size() && t.compare(0, r.size(), r) == 0 && (r == "/" || t[r.size()] == '/');
}

// Records a folder together with its device and inode, which open_grant later compares. The
// canonical path is stored, so a link in `path` is settled here; anything that is missing or not a
// folder gives nullopt.
std::optional<GrantedFolder> folder_as_it_is(const fs::path& path) {
  int error = 0;
  auto canonical = real_path(path, error);
  if (!canonical) {
    return std::nullopt;
  }
  struct stat st {};
  if (::stat(canonical->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  return GrantedFolder(std::move(*canonical), FolderIdentity{st.st_dev, st.st_ino});
}

std::optional<UniqueFd> open_grant(const GrantedFolder& grant, fs::path& canonical) {
  // A grant without a recorded identity cannot be verified, so it is never opened.
  if (!grant.id) {
    return std::nullopt;
  }
  int error = 0;
  auto real = real_path(grant.path, error);
  if (!real) {
    return std::nullopt;
  }
  // O_PATH is enough for fstat and as the starting point of later openat calls, and needs no read
  // permission on the folder itself.
  UniqueFd fd(::open(real->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  // What the path leads to now must be the folder the user chose; a link swapped in for it or
  // for a folder above it leads to another one.
  if (!fd || ::fstat(fd.get(), &st) != 0 || file_id(st) != as_file_id(*grant.id)) {
    return std::nullopt;
  }
  // Set only on success; on a failure the caller's path is left as it was.
  canonical = std::move(*real);
  return fd;
}

Confinement::Confinement(std::vector<GrantedFolder> granted, std::vector<fs::path> excluded,
                         std::optional<CodePlaces> guarded)
    : granted_(std::move(granted)), guarded_(std::move(guarded)) {
  // Goes through the member, since the parameter has been moved from. A grant that fails to open
  // lands in suspended_ and gets no root, so no path resolves through it.
  for (const GrantedFolder& folder : granted_) {
    fs::path canonical;
    if (auto fd = open_grant(folder, canonical)) {
      roots_.push_back({std::move(canonical), std::move(*fd), as_file_id(*folder.id)});
    } else {
      suspended_.push_back(folder.path);
    }
  }
  for (const fs::path& folder : excluded) {
    int error = 0;
    auto canonical = real_path(folder, error);
    // An excluded folder that cannot be resolved is still kept under the path given, so the check
    // by name covers it. The check by identity needs the folder to exist at this point.
    const fs::path& kept = canonical ? *canonical : folder;
    excluded_.push_back(kept);
    struct stat st {};
    if (::stat(kept.c_str(), &st) == 0) {
      excluded_ids_.push_back(file_id(st));
    }
  }
}

DeviceFsError Confinement::outside(std::string_view path_text) const {
  std::string roots;
  // Lists the grants as they were given, suspended ones included.
  for (const GrantedFolder& folder : granted_) {
    if (!roots.empty()) {
      roots += ", ";
    }
    roots += display_(folder.path);
  }
  return {codes::kPermissionRequired,
          fmt::format("{} is outside granted roots [{}]", path_text, roots)};
}

DeviceFsError Confinement::runs_code(std::string_view path_text) const {
  return {codes::kPermissionRequired,
          fmt::format("{} can make the desktop or a shell run code; the assistant may change it "
                      "only while \"Let the assistant run commands and scripts on this computer\" "
                      "is on",
                      path_text)};
}

// Maps the result of a walk to the tool's error: kRunsCode comes from step_refusal, and other
// values are errno codes.
DeviceFsError Confinement::refusal(int error, std::string_view path_text) const {
  if (error == kRunsCode) {
    return runs_code(path_text);
  }
  // A link or a climb where the checked path had none: something was swapped in since.
  if (error == EXDEV || error == ELOOP) {
    return outside(path_text);
  }
  return DeviceFsError::from_errno(error);
}

bool Confinement::is_excluded(const struct stat& folder) const {
  return std::find(excluded_ids_.begin(), excluded_ids_.end(), file_id(folder)) !=
         excluded_ids_.end();
}

// The reverse of the exclusion test in grant_holding: here the excluded folder lies at or inside
// `canonical`, so an operation on that whole tree would reach it.
bool Confinement::holds_app_folder(const fs::path& canonical) const {
  for (const fs::path& folder : excluded_) {
    if (path_holds(canonical, folder)) {
      return true;
    }
  }
  return false;
}

// Makes a path of the text without touching the file at it. "~/a" and "a" both land in the home
// folder, and a leading slash is taken as it is. With `tilde_alone` false, as for writing, "~" is
// an ordinary name within the home folder.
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
  // Compares whole components, so a name like "a..b" passes. Dropping ".." textually would not be
  // the same as following it through a link.
  for (const fs::path& part : expanded) {
    if (part == "..") {
      return core::err_with(
          DeviceFsError{codes::kPermissionRequired, "path must not contain '..'"});
    }
  }
  return expanded;
}

// Exclusions are tested first, so an excluded folder inside a grant stays closed. The first
// matching root wins when grants are nested, and the pointer refers into roots_, so callers copy
// the path if they keep it.
const fs::path* Confinement::grant_holding(const fs::path& canonical) const {
  for (const fs::path& folder : excluded_) {
    if (path_holds(folder, canonical)) {
      return nullptr;
    }
  }
  for (const Root& root : roots_) {
    if (path_holds(root.canonical, canonical)) {
      return &root.canonical;
    }
  }
  return nullptr;
}

// Wants the exact path that resolve put into Resolved::root, to get from the name back to the open
// descriptor.
const Confinement::Root* Confinement::root_at(const fs::path& canonical) const {
  for (const Root& root : roots_) {
    if (root.canonical == canonical) {
      return &root;
    }
  }
  return nullptr;
}

// Finds an existing entry, following links in the whole path including the last component, and
// judges where it really is. The answer is a snapshot; open checks again when the entry is used.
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
    // ENOTDIR means a file stands where a folder was needed, as in "a.txt/b", so there is no such
    // entry either.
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
  // Equal lengths mean the grant itself, as the root is already known to be a prefix.
  // lexically_relative would give "." there, while open and open_parent test for an empty path.
  fs::path relative = canonical->native().size() == root->native().size()
                          ? fs::path()
                          : canonical->lexically_relative(*root);
  return Resolved{std::move(*canonical), *root, std::move(relative)};
}

int Confinement::step_refusal(const FileId& folder, std::string_view name, Use use) const {
  // Returns EXDEV so that refusal reports an excluded folder as outside the grants, just like a
  // climb out of them.
  if (std::find(excluded_ids_.begin(), excluded_ids_.end(), folder) != excluded_ids_.end()) {
    return EXDEV;
  }
  // Reading a guarded place is allowed. is_place catches a guarded folder that was renamed,
  // covers_step an entry that would become a place under this name.
  if (use == Use::change && guarded_ &&
      (guarded_->is_place(folder) || guarded_->covers_step(folder, name))) {
    return kRunsCode;
  }
  return 0;
}

FsResult<UniqueFd> Confinement::walk(const Root& root, const fs::path& relative,
                                     std::string_view path_text, Use use) const {
  UniqueFd folder;
  const int error = open_folder_beneath(
      root.fd.get(), relative,
      [&](const FileId& at, std::string_view name) { return step_refusal(at, name, use); }, folder);
  if (error != 0) {
    return core::err_with(refusal(error, path_text));
  }
  return folder;
}

// Creates the missing folders above a new file. It climbs to the nearest ancestor that stat can
// reach, requires it to lie in a grant, then goes down by descriptor.
FsResult<void> Confinement::make_parents(const fs::path& parent, std::string_view path_text) const {
  fs::path ancestor = parent;
  std::vector<fs::path> missing;
  struct stat st {};
  while (::stat(ancestor.c_str(), &st) != 0) {
    if (!ancestor.has_relative_path()) {
      return core::err_with(
          DeviceFsError{codes::kPermissionRequired, "cannot create directory tree"});
    }
    // Gathered deepest first: for /g/a/b with only /g existing the list is b, a, and the loop
    // below runs it backwards to make a, then b.
    missing.push_back(ancestor.filename());
    ancestor = ancestor.parent_path();
  }
  auto held = resolve(ancestor.native());
  if (!held) {
    return core::err_with(held.error());
  }
  auto folder =
      open(held->root, held->relative, O_PATH | O_DIRECTORY, ancestor.native(), Use::change);
  if (!folder) {
    return core::err_with(folder.error());
  }
  UniqueFd current = std::move(*folder);
  // One level at a time through the folder made last, never through a link planted meanwhile.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    struct stat at {};
    if (::fstat(current.get(), &at) != 0) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    // Checked before each mkdirat, so a refused level is not created, though the levels above it
    // stay.
    if (const int refused = step_refusal(file_id(at), it->native(), Use::change); refused != 0) {
      return core::err_with(refusal(refused, path_text));
    }
    // EEXIST is accepted because another process may have made the folder meanwhile; the openat
    // below fails if the entry is a link or not a folder.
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

// Resolves a path whose last component may not exist yet. Only the parent is made canonical and
// checked against the grants; the name is joined on unfollowed, so a link at that name is itself
// the target.
FsResult<Resolved> Confinement::resolve_for_write(std::string_view path_text,
                                                  bool create_parents) const {
  auto expanded = expand(path_text, false);
  if (!expanded) {
    return core::err_with(expanded.error());
  }
  // Drops "." and the empty part a trailing slash leaves: "/g/./a/" becomes "/g/a", so that
  // filename() gives a real name.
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
  // Before any folder is made for it.
  if (guarded_ && guarded_->covers(canonical_prefix(clean))) {
    return core::err_with(runs_code(path_text));
  }
  struct stat st {};
  if (create_parents && ::stat(parent.c_str(), &st) != 0) {
    if (auto made = make_parents(parent, path_text); !made) {
      return core::err_with(made.error());
    }
  }
  // Runs after make_parents, since resolve needs the parent to exist; it is also what places the
  // parent inside a grant.
  auto folder = resolve(parent.native());
  if (!folder) {
    return core::err_with(folder.error());
  }
  if (::stat(folder->path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return core::err_with(DeviceFsError{
        codes::kNotADir, fmt::format("{} is not a directory", display_(folder->path))});
  }
  // For a parent that is the grant itself `relative` is empty, and joining gives just the name.
  return Resolved{folder->path / name, folder->root, folder->relative / name};
}

FsResult<UniqueFd> Confinement::open(const fs::path& root_path, const fs::path& relative, int flags,
                                     std::string_view path_text, Use use) const {
  seams::run_check_hook(HookPoint::after_resolve);
  const Root* root = root_at(root_path);
  if (root == nullptr) {
    return core::err_with(outside(path_text));
  }
  if (relative.empty()) {
    // Opens the grant anew through its own descriptor, because one opened with O_PATH cannot be
    // read from. "." is never a link, so O_NOFOLLOW has nothing to guard here.
    UniqueFd fd(::openat(root->fd.get(), ".", (flags & ~O_NOFOLLOW) | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    return fd;
  }
  // Walks only to the folder above the entry; the entry itself is then opened from that folder,
  // after its name has been checked.
  auto folder = walk(*root, relative.parent_path(), path_text, use);
  if (!folder) {
    return core::err_with(folder.error());
  }
  struct stat at {};
  if (::fstat(folder->get(), &at) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  const std::string name = relative.filename().native();
  if (const int refused = step_refusal(file_id(at), name, use); refused != 0) {
    return core::err_with(refusal(refused, path_text));
  }
  UniqueFd out;
  struct stat st {};
  if (const int error = open_entry_in(folder->get(), name, flags, out, st); error != 0) {
    return core::err_with(refusal(error, path_text));
  }
  // The walk tests the folders an entry lies in, so an excluded folder that is the last component
  // is caught here, by identity once it is open.
  if (S_ISDIR(st.st_mode) && is_excluded(st)) {
    return core::err_with(outside(path_text));
  }
  return out;
}

// `placing` is for putting something at the path: a folder placed at ~/.config could bring its own
// autostart folder, though ~/.config itself is no guarded place.
FsResult<void> Confinement::may_change(const Resolved& resolved, std::string_view path_text,
                                       bool placing) const {
  if (guarded_ &&
      (guarded_->covers(resolved.path) || (placing && guarded_->holds(resolved.path)))) {
    return core::err_with(runs_code(path_text));
  }
  return {};
}

// Answers the open folder above an entry and the entry's name in it, so that the caller can act
// relative to the descriptor instead of following the path again.
FsResult<ParentFolder> Confinement::open_parent(const Resolved& resolved,
                                                std::string_view path_text) const {
  if (auto allowed = may_change(resolved, path_text); !allowed) {
    return core::err_with(allowed.error());
  }
  const Root* root = root_at(resolved.root);
  if (root == nullptr) {
    return core::err_with(outside(path_text));
  }
  if (resolved.relative.empty()) {
    // The grant itself: the user chose it, so its own entry may be changed too, provided the
    // name in the folder above still is that folder.
    UniqueFd fd(::open(root->canonical.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    // A grant of "/" has an empty name, for which fstatat fails, so it is refused as outside.
    const std::string name = root->canonical.filename().native();
    struct stat st {};
    if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        file_id(st) != root->id) {
      return core::err_with(outside(path_text));
    }
    struct stat folder {};
    if (::fstat(fd.get(), &folder) != 0) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    if (const int refused = step_refusal(file_id(folder), name, Use::change); refused != 0) {
      return core::err_with(refusal(refused, path_text));
    }
    return ParentFolder{std::move(fd), name};
  }
  auto fd = open(resolved.root, resolved.relative.parent_path(), O_RDONLY | O_DIRECTORY, path_text,
                 Use::change);
  if (!fd) {
    return core::err_with(fd.error());
  }
  struct stat folder {};
  if (::fstat(fd->get(), &folder) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  const std::string name = resolved.relative.filename().native();
  // open has checked the way down to this folder but not the entry about to be changed in it; for
  // an entry directly in the grant this is the first check by identity.
  if (const int refused = step_refusal(file_id(folder), name, Use::change); refused != 0) {
    return core::err_with(refusal(refused, path_text));
  }
  return ParentFolder{std::move(*fd), name};
}

} // namespace zorlan::device
