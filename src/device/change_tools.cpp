/*
 * Carries out the write, patch, mkdir, copy and move requests within what a Confinement allows.
 * Each resolves its paths, opens the parent folder, and then acts on a name relative to that
 * folder's descriptor, so the look at a target and the change to it concern the same folder even
 * if the path is altered in between. Write and patch hand finished bytes to write_atomic, copy
 * fills a nameless file before placing it, and move renames. An early look at the destination
 * gives a clear message, but for write, copy and move without overwrite the last step itself
 * refuses a name that was taken meanwhile.
 */
#include "device/change_tools.h"

#include "core/bounded_read.h"
#include "core/json_writer.h"
#include "core/utf8_text.h"
#include "device/file_copy.h"
#include "device/lenient_base64.h"
#include "device/write_atomic.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;

DeviceFsError invalid(std::string message) {
  return {codes::kInvalidArgs, std::move(message)};
}

// An empty `count_key` leaves the count out, as mkdir does.
std::string path_result(std::string_view key, const std::string& path, std::string_view count_key,
                        std::uint64_t count) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key(key);
  w.string(path);
  if (!count_key.empty()) {
    w.key(count_key);
    w.unsigned_integer(count);
  }
  w.end_object();
  return out;
}

std::string copy_result(const std::string& src, const std::string& dst, std::uint64_t bytes) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("src");
  w.string(src);
  w.key("dst");
  w.string(dst);
  w.key("bytes");
  w.unsigned_integer(bytes);
  w.end_object();
  return out;
}

// Follows links, so `st` describes the target, and a link that points nowhere counts as not
// existing.
bool exists_following(int folder_fd, const std::string& name, struct stat& st) {
  return ::fstatat(folder_fd, name.c_str(), &st, 0) == 0;
}

// A link that points nowhere: the tools replace it as if nothing stood there.
bool dangling_link(int folder_fd, const std::string& name) {
  // The name must be a link and following it must fail. The reason for the failure is not looked
  // at, so a link in a loop counts too.
  struct stat st {};
  return ::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
         ::fstatat(folder_fd, name.c_str(), &st, 0) != 0;
}

// The helpers answer a DeviceFsError and not an errno, so the comparison is with what EEXIST turns
// into.
bool is_taken(const DeviceFsError& error) {
  return error == DeviceFsError::from_errno(EEXIST);
}

} // namespace

FsResult<std::string> device_fs_write(const FsWriteArgs& args, const Confinement& confinement) {
  // Presence counts, not length: an empty `content` is valid and writes an empty file.
  if (args.content && args.base64) {
    return core::err_with(invalid("content and base64 are mutually exclusive"));
  }
  if (!args.content && !args.base64) {
    return core::err_with(invalid("content or base64 is required"));
  }
  // Decoded before the path is resolved, so bad base64 is refused before `create_parents` can take
  // effect.
  std::string bytes;
  if (args.content) {
    bytes = *args.content;
  } else if (auto decoded = decode_lenient_base64(*args.base64)) {
    bytes = std::move(*decoded);
  } else {
    return core::err_with(invalid("invalid base64"));
  }
  auto target = confinement.resolve_for_write(args.path, args.create_parents);
  if (!target) {
    return core::err_with(target.error());
  }
  auto parent = confinement.open_parent(*target, args.path);
  if (!parent) {
    return core::err_with(parent.error());
  }
  const std::string shown = confinement.display()(target->path);
  struct stat st {};
  if (exists_following(parent->fd.get(), parent->name, st)) {
    if (!args.overwrite) {
      return core::err_with(DeviceFsError{codes::kAlreadyExists,
                                          fmt::format("{} already exists (set overwrite)", shown)});
    }
    // Looked at again without following, so only a real folder is refused below; a link to a
    // folder does not count as one.
    if (::fstatat(parent->fd.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
    if (S_ISDIR(st.st_mode)) {
      return core::err_with(
          DeviceFsError{codes::kNotAFile, fmt::format("{} is a directory", shown)});
    }
  }
  // A dangling link passed the look above as absent, yet its name is taken. Replace::never would
  // fail on it, so replacing is allowed for that case even without overwrite.
  const Replace replace = args.overwrite || dangling_link(parent->fd.get(), parent->name)
                              ? Replace::allowed
                              : Replace::never;
  if (auto written = write_atomic(parent->fd.get(), parent->name, bytes, replace); !written) {
    if (replace == Replace::never && is_taken(written.error())) {
      // Made by someone else after the look above: still never replaced.
      return core::err_with(DeviceFsError{codes::kAlreadyExists,
                                          fmt::format("{} already exists (set overwrite)", shown)});
    }
    return core::err_with(written.error());
  }
  // Counts the decoded bytes: "aGk=" reports 2.
  return path_result("path", shown, "bytesWritten", bytes.size());
}

FsResult<std::string> device_fs_patch(const FsPatchArgs& args, const Confinement& confinement) {
  auto target = confinement.resolve(args.path);
  if (!target) {
    return core::err_with(target.error());
  }
  // An empty string would match everywhere, and the search below would never advance.
  if (args.old_string.empty()) {
    return core::err_with(invalid("oldString must not be empty"));
  }
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The check for a regular file then refuses both.
  auto fd =
      confinement.open(target->root, target->relative, O_RDONLY | O_NONBLOCK | O_NOCTTY, args.path);
  if (!fd) {
    return core::err_with(fd.error());
  }
  struct stat st {};
  // Asked of the open descriptor, so the type and size belong to the file that is read next,
  // whatever happens to its name.
  if (::fstat(fd->get(), &st) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kPatchLimit) {
    return core::err_with(
        DeviceFsError{codes::kUnsupported, "patch only works on text files up to 8 MiB"});
  }
  std::string text;
  // One byte more than allowed is requested, so a file that grew past the limit shows up as too
  // long instead of being cut off and written back short.
  if (int error = core::read_up_to(fd->get(), kPatchLimit + 1, text); error != 0) {
    return core::err_with(DeviceFsError::from_errno(error));
  }
  if (text.size() > kPatchLimit) { // it grew since its size was read
    return core::err_with(
        DeviceFsError{codes::kUnsupported, "patch only works on text files up to 8 MiB"});
  }
  if (!core::utf8::check(text).ok) {
    return core::err_with(DeviceFsError{codes::kUnsupported, "file is not UTF-8 text"});
  }
  std::vector<std::size_t> found;
  // The search goes on after the whole match, so matches never overlap: "aa" in "aaa" is found
  // once and needs no replaceAll.
  for (std::size_t at = text.find(args.old_string); at != std::string::npos;
       at = text.find(args.old_string, at + args.old_string.size())) {
    found.push_back(at);
  }
  if (found.empty()) {
    return core::err_with(DeviceFsError{codes::kNotFound, "oldString not found in file"});
  }
  // With several matches the intended one is unknown, so nothing is changed and the count is
  // reported.
  if (found.size() > 1 && !args.replace_all) {
    return core::err_with(invalid(
        fmt::format("oldString occurs {} times; add context or set replaceAll", found.size())));
  }
  std::string changed;
  // Only a first guess at the size; the string still grows when the new text is longer.
  changed.reserve(text.size());
  std::size_t from = 0;
  // The positions refer to the old text, so a replacement that contains `old_string` is not
  // replaced again. For "a-b-c" with "-" to "+", the matches are 1 and 3; the loop builds "a+b+"
  // and the append after it adds "c".
  for (std::size_t at : found) {
    changed.append(text, from, at - from);
    changed += args.new_string;
    from = at + args.old_string.size();
  }
  changed.append(text, from);
  auto parent = confinement.open_parent(*target, args.path);
  if (!parent) {
    return core::err_with(parent.error());
  }
  if (auto written = write_atomic(parent->fd.get(), parent->name, changed); !written) {
    return core::err_with(written.error());
  }
  // Without `replace_all`, more than one match was refused above, so the count is 1.
  return path_result("path", confinement.display()(target->path), "replacements",
                     args.replace_all ? found.size() : 1);
}

FsResult<std::string> device_fs_mkdir(const FsPathArgs& args, const Confinement& confinement) {
  // Passing true asks for missing parent folders as well.
  auto target = confinement.resolve_for_write(args.path, true);
  if (!target) {
    return core::err_with(target.error());
  }
  auto parent = confinement.open_parent(*target, args.path);
  if (!parent) {
    return core::err_with(parent.error());
  }
  const std::string shown = confinement.display()(target->path);
  struct stat st {};
  // A folder that already exists is a success with the same answer, so the request can be
  // repeated. The look follows links, so a link to a folder counts as one.
  if (!exists_following(parent->fd.get(), parent->name, st)) {
    // The process umask takes bits away from 0777: with 022 the folder gets 0755.
    if (::mkdirat(parent->fd.get(), parent->name.c_str(), 0777) != 0 && errno != EEXIST) {
      return core::err_with(DeviceFsError::from_errno(errno));
    }
  } else if (!S_ISDIR(st.st_mode)) {
    return core::err_with(
        DeviceFsError{codes::kAlreadyExists, fmt::format("{} exists and is a file", shown)});
  }
  return path_result("path", shown, {}, 0);
}

FsResult<std::string> device_fs_copy(const FsCopyArgs& args, const Confinement& confinement) {
  auto source = confinement.resolve(args.src);
  if (!source) {
    return core::err_with(source.error());
  }
  // The source stays open from here on; its status, data and metadata all come from this one
  // descriptor.
  auto from =
      confinement.open(source->root, source->relative, O_RDONLY | O_NONBLOCK | O_NOCTTY, args.src);
  if (!from) {
    return core::err_with(from.error());
  }
  struct stat src_st {};
  if (::fstat(from->get(), &src_st) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  if (!S_ISREG(src_st.st_mode)) {
    return core::err_with(
        DeviceFsError{codes::kNotAFile, fmt::format("{} is not a regular file", args.src)});
  }
  const auto size = static_cast<std::uint64_t>(src_st.st_size);
  // A file of exactly the limit is still copied.
  if (size > kCopyLimit) {
    return core::err_with(DeviceFsError{
        codes::kTooLarge, fmt::format("{} is larger than fs.copy copies (1 GiB)", args.src)});
  }
  // Passing false means missing parent folders are not asked for, unlike in mkdir.
  auto target = confinement.resolve_for_write(args.dst, false);
  if (!target) {
    return core::err_with(target.error());
  }
  auto parent = confinement.open_parent(*target, args.dst);
  if (!parent) {
    return core::err_with(parent.error());
  }
  const std::string src_shown = confinement.display()(source->path);
  const std::string dst_shown = confinement.display()(target->path);
  // Shared by the early look and the final placing, so a name taken in between gives the same
  // message.
  const auto taken = [&] {
    return core::err_with(
        DeviceFsError{codes::kAlreadyExists, fmt::format("{} already exists", dst_shown)});
  };
  struct stat dst_st {};
  if (::fstatat(parent->fd.get(), parent->name.c_str(), &dst_st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!args.overwrite) {
      return taken();
    }
    // The same file under another name (or the same one): copying onto it changes nothing.
    struct stat followed {};
    // Device and inode together identify a file, so this catches hard links and links to the
    // source. Returning here keeps a hard link from being replaced by a separate copy.
    if (exists_following(parent->fd.get(), parent->name, followed) &&
        followed.st_dev == src_st.st_dev && followed.st_ino == src_st.st_ino) {
      return copy_result(src_shown, dst_shown, size);
    }
  }
  // Into a file without a name first, so a failed copy leaves an existing destination whole and
  // nothing behind.
  auto copy = begin_file(parent->fd.get(), parent->name);
  if (!copy) {
    return core::err_with(copy.error());
  }
  // A failure returns before the new file is given its name, so the destination has not been
  // touched yet.
  if (int error = copy_file_data(from->get(), copy->fd(), src_st.st_size); error != 0) {
    return core::err_with(DeviceFsError::from_errno(error));
  }
  // Comes after the data, because writing would change the modification time again, and before the
  // placing, so the file appears under its name complete.
  copy_file_metadata(from->get(), copy->fd(), src_st);
  // The replace rule is applied again here, since the name may have been taken while the data was
  // copied.
  if (auto placed = put_in_place(*copy, parent->name,
                                 args.overwrite ? Replace::allowed : Replace::never, std::nullopt);
      !placed) {
    if (!args.overwrite && is_taken(placed.error())) {
      return taken();
    }
    return core::err_with(placed.error());
  }
  return copy_result(src_shown, dst_shown, size);
}

FsResult<std::string> device_fs_move(const FsCopyArgs& args, const Confinement& confinement) {
  auto source = confinement.resolve(args.src);
  if (!source) {
    return core::err_with(source.error());
  }
  // A rename takes along everything beneath the source, so it is not enough that the source's own
  // path was resolved. The answer is the same as for an outside path.
  if (confinement.holds_app_folder(source->path)) {
    return core::err_with(confinement.outside(args.src));
  }
  // Opens the folder that holds the source, not the source: a rename needs only folder and name.
  auto from = confinement.open_parent(*source, args.src);
  if (!from) {
    return core::err_with(from.error());
  }
  struct stat src_st {};
  // Not followed, to match renameat, which moves a link itself and not what it points to.
  if (::fstatat(from->fd.get(), from->name.c_str(), &src_st, AT_SYMLINK_NOFOLLOW) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  // A folder or a link is reported as 0 bytes; its contents are not added up.
  const std::uint64_t bytes =
      S_ISREG(src_st.st_mode) ? static_cast<std::uint64_t>(src_st.st_size) : 0;
  auto target = confinement.resolve_for_write(args.dst, false);
  if (!target) {
    return core::err_with(target.error());
  }
  // A folder moved in must not bring a place that runs code along (a prepared "autostart").
  if (auto allowed = confinement.may_change(*target, args.dst, S_ISDIR(src_st.st_mode)); !allowed) {
    return core::err_with(allowed.error());
  }
  auto to = confinement.open_parent(*target, args.dst);
  if (!to) {
    return core::err_with(to.error());
  }
  const std::string dst_shown = confinement.display()(target->path);
  const auto taken = [&] {
    return core::err_with(
        DeviceFsError{codes::kAlreadyExists, fmt::format("{} already exists", dst_shown)});
  };
  struct stat dst_st {};
  // Follows links, so a dangling link is not reported as taken; the plain rename below replaces
  // it.
  if (!args.overwrite && exists_following(to->fd.get(), to->name, dst_st)) {
    return taken();
  }
  int error = 0;
  // A plain rename replaces the target in one step. The kernel still refuses some pairs, such as a
  // file onto a folder or a folder onto one that is not empty.
  if (args.overwrite || dangling_link(to->fd.get(), to->name)) {
    error = ::renameat(from->fd.get(), from->name.c_str(), to->fd.get(), to->name.c_str()) == 0
                ? 0
                : errno;
  } else {
    // Refuses a name that was taken after the look above, where a plain rename would silently
    // replace it.
    error = rename_no_replace(from->fd.get(), from->name, to->fd.get(), to->name);
    if (error == EEXIST) {
      return taken();
    }
  }
  // Includes EXDEV for a destination on another filesystem: there is no fallback to copying, and
  // the source stays where it was.
  if (error != 0) {
    return core::err_with(DeviceFsError::from_errno(error));
  }
  return copy_result(confinement.display()(source->path), dst_shown, bytes);
}

} // namespace zorlan::device
