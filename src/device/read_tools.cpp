/*
 * Answers the list, stat, read, find and grep file tools with compact JSON text. Each tool first
 * has Confinement resolve the caller's path, then opens or walks the resolved root and relative
 * path instead of the text it was given. List, find and grep on a folder pass walk_folders a
 * callback whose Visit answer skips an entry, descends into it or stops the walk. List and find
 * write entries while walking, whereas grep collects matches in a GrepState shared by the files it
 * searches and writes them at the end.
 */
#include "device/read_tools.h"

#include "core/bounded_read.h"
#include "core/json_writer.h"
#include "core/utf8_text.h"
#include "device/device_entry.h"
#include "device/folder_walk.h"
#include "device/glob.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;

// Asks the open descriptor, not a path, so the answer describes the very object that was opened
// even if its name has since been given to another.
FsResult<struct stat> status_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return core::err_with(DeviceFsError::from_errno(errno));
  }
  return st;
}

// Opens a resolved folder for a walk and checks that it is one.
FsResult<Resolved> resolve_folder(const std::string& path, const Confinement& confinement) {
  auto resolved = confinement.resolve(path);
  if (!resolved) {
    return resolved;
  }
  // O_PATH is enough for fstat and needs no read permission on the folder itself. The descriptor
  // serves this type check; callers pass root and relative on to walk_folders.
  auto fd = confinement.open(resolved->root, resolved->relative, O_PATH, path);
  if (!fd) {
    return core::err_with(fd.error());
  }
  auto st = status_of(fd->get());
  if (!st) {
    return core::err_with(st.error());
  }
  if (!S_ISDIR(st->st_mode)) {
    return core::err_with(
        DeviceFsError{codes::kNotADir, fmt::format("{} is not a directory", path)});
  }
  return resolved;
}

// Expects the writer to be inside the entries array of the outer object, and closes both.
// "truncated" comes last because it is known only once the walk has ended. The text is moved out
// of `out`, to which the writer is bound, so neither may be used afterwards.
std::string finish_list(std::string& out, json::Writer& w, bool truncated) {
  w.end_array();
  w.key("truncated");
  w.boolean(truncated);
  w.end_object();
  return std::move(out);
}

struct GrepState {
  // A view: the string behind it must outlive the state. With ignore_case it must already be in
  // lower case, since only the searched line is lowered later.
  std::string_view needle;
  bool ignore_case = false;
  // Counts matches over all files of one call, not per file.
  std::uint64_t limit = 0;
  std::vector<GrepMatch> matches;
  // Set when a match beyond the limit turns up, so exactly `limit` matches leave it false.
  bool truncated = false;
};

// Searches one open file line by line; false once the match limit stopped everything. Memory
// stays bounded whatever the file: a line longer than kGrepLineBytes is searched in its first
// kGrepLineBytes bytes and the rest of it is read past, not kept.
bool search_file(int fd, const std::string& display, GrepState& state) {
  constexpr std::size_t kChunk = 1 << 20;
  std::string buffer;
  // A read error gives up on this file but returns true, so a folder search goes on with the next
  // one.
  if (core::read_up_to(fd, kBinaryProbeBytes, buffer) != 0) {
    return true;
  }
  // A NUL byte in the probed head marks the file as binary, and it yields no matches.
  if (buffer.find('\0') != std::string::npos) {
    return true;
  }
  std::uint64_t line_number = 0;
  // A line's terminator ("\n" or "\r\n") is not part of it; a final line without one keeps a
  // "\r" it ends with.
  auto handle_line = [&](std::string_view raw, bool terminated) {
    // Runs once per line, over-long ones included, because the skipped remainder does not come
    // through here. That keeps the numbers equal to the real line numbers.
    ++line_number;
    if (terminated && !raw.empty() && raw.back() == '\r') {
      raw.remove_suffix(1);
    }
    // Declared outside the branch because `line` may point into it until the match is stored.
    // Valid lines are searched in place without a copy.
    std::string lossy;
    std::string_view line = raw;
    if (!core::utf8::check(raw).ok) {
      lossy = core::utf8::lossy(raw);
      line = lossy;
    }
    const bool found = state.ignore_case
                           ? core::utf8::lower(line).find(state.needle) != std::string::npos
                           : line.find(state.needle) != std::string_view::npos;
    if (!found) {
      return true;
    }
    // Tested after a match is found, not before: with limit 2, the third matching line sets
    // truncated and ends the search, while a file with just two matches is read to its end.
    if (state.matches.size() >= state.limit) {
      state.truncated = true;
      return false;
    }
    // Stores the line in its own letter case, cut to kGrepLineChars characters; a match further
    // along the line still counts though the stored text may not show it.
    state.matches.push_back(
        {display, line_number, std::string(core::utf8::first_chars(line, kGrepLineChars))});
    return true;
  };
  std::size_t start = 0;
  bool skipping = false; // inside an over-long line whose head was searched
  // A buffer shorter than the size asked for means the file has ended.
  bool at_end = buffer.size() < kBinaryProbeBytes;
  while (true) {
    for (std::size_t newline = buffer.find('\n', start); newline != std::string::npos;
         newline = buffer.find('\n', start)) {
      // When the line is longer than kGrepLineBytes its head is passed as unterminated, because a
      // "\r" at the cut is line content and not half of a "\r\n".
      const std::size_t length = newline - start;
      if (skipping) {
        // This newline ends a line whose head was already searched, so it just switches back to
        // normal reading.
        skipping = false;
      } else if (!handle_line(
                     std::string_view(buffer).substr(start, std::min(length, kGrepLineBytes)),
                     length <= kGrepLineBytes)) {
        return false;
      }
      start = newline + 1;
    }
    if (skipping) {
      start = buffer.size();
    } else if (buffer.size() - start >= kGrepLineBytes) {
      // No newline in sight and the line has reached the cap: its head is searched now and the
      // rest dropped as it is read.
      if (!handle_line(std::string_view(buffer).substr(start, kGrepLineBytes), false)) {
        return false;
      }
      skipping = true;
      start = buffer.size();
    }
    if (at_end) {
      break;
    }
    // Drops what was searched and keeps the unfinished line, which is shorter than kGrepLineBytes
    // here. Each refill therefore adds at most kChunk bytes to a small remainder, whatever the
    // file's size.
    buffer.erase(0, start);
    start = 0;
    const std::size_t kept = buffer.size();
    // The size asked for is a total that includes the kept bytes. An error here ends this file,
    // but matches already stored remain.
    if (core::read_up_to(fd, kept + kChunk, buffer) != 0) {
      return true;
    }
    at_end = buffer.size() < kept + kChunk;
  }
  // Handles a last line without a newline. The start test keeps "a\nb\n" at two lines instead of
  // adding an empty third.
  if (!skipping && start < buffer.size()) {
    return handle_line(std::string_view(buffer).substr(start), false);
  }
  return true;
}

} // namespace

FsResult<std::string> device_fs_list(const FsListArgs& args, const Confinement& confinement) {
  auto folder = resolve_folder(args.path, confinement);
  if (!folder) {
    return core::err_with(folder.error());
  }
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("entries");
  w.begin_array();
  std::uint64_t listed = 0;
  bool truncated = false;
  walk_folders(confinement, folder->root, folder->relative, confinement.display()(folder->path),
               [&](WalkEntry& entry) {
                 // Skipping a hidden folder also leaves out everything below it.
                 if (entry.hidden() && !args.show_hidden) {
                   return Visit::skip;
                 }
                 const struct stat* st = entry.status();
                 // An entry whose status cannot be had is left out; the listing goes on.
                 if (st == nullptr) {
                   return Visit::skip;
                 }
                 // Checked before writing, so truncated means that at least one more entry would
                 // have been listed. With max_entries 0 a folder with a visible entry answers an
                 // empty list and truncated true.
                 if (listed >= args.max_entries) {
                   truncated = true;
                   return Visit::stop;
                 }
                 write_entry(w, entry_for(entry.name(), entry.display(), *st));
                 ++listed;
                 return args.recursive && S_ISDIR(st->st_mode) ? Visit::descend : Visit::skip;
               });
  return finish_list(out, w, truncated);
}

FsResult<std::string> device_fs_stat(const FsStatArgs& args, const Confinement& confinement) {
  auto resolved = confinement.resolve(args.path);
  if (!resolved) {
    return core::err_with(resolved.error());
  }
  // O_PATH lets a file be described without permission to read its contents.
  auto fd = confinement.open(resolved->root, resolved->relative, O_PATH, args.path);
  if (!fd) {
    return core::err_with(fd.error());
  }
  auto st = status_of(fd->get());
  if (!st) {
    return core::err_with(st.error());
  }
  std::string out;
  json::Writer w(out, json::Style::Compact);
  write_entry(
      w, entry_for(resolved->path.filename().native(), confinement.display()(resolved->path), *st));
  return out;
}

FsResult<std::string> device_fs_read(const FsReadArgs& args, const Confinement& confinement) {
  auto resolved = confinement.resolve(args.path);
  if (!resolved) {
    return core::err_with(resolved.error());
  }
  // Non-blocking, so that a pipe standing at the name cannot hold the call.
  auto fd = confinement.open(resolved->root, resolved->relative, O_RDONLY | O_NONBLOCK | O_NOCTTY,
                             args.path);
  if (!fd) {
    return core::err_with(fd.error());
  }
  auto st = status_of(fd->get());
  if (!st) {
    return core::err_with(st.error());
  }
  if (!S_ISREG(st->st_mode)) {
    return core::err_with(
        DeviceFsError{codes::kNotAFile, fmt::format("{} is not a regular file", args.path)});
  }
  const auto size = static_cast<std::uint64_t>(st->st_size);
  // A max_bytes of 0 is raised to 1, and kReadLimit caps larger requests.
  const std::uint64_t limit = std::clamp<std::uint64_t>(args.max_bytes, 1, kReadLimit);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(std::min(size, limit)));
  if (int error = core::read_up_to(fd->get(), static_cast<std::size_t>(limit), bytes); error != 0) {
    return core::err_with(DeviceFsError::from_errno(error));
  }
  // Tested ahead of the NUL check, so that a PDF gets its own message and not the general binary
  // one.
  if (bytes.size() >= 4 && bytes.compare(0, 4, "%PDF") == 0) {
    return core::err_with(
        DeviceFsError{codes::kUnsupported, fmt::format("{} is a PDF — use fs.ocr", args.path)});
  }
  // The whole read, not only its head: a file of text followed by megabytes of NUL bytes would
  // otherwise answer all of them, each written out as "\u0000".
  if (bytes.find('\0') != std::string::npos) {
    return core::err_with(DeviceFsError{
        codes::kUnsupported,
        fmt::format("{} looks binary — use fs.ocr for images/PDF or fs.upload", args.path)});
  }
  const core::utf8::Check check = core::utf8::check(bytes);
  if (!check.ok) {
    // Invalid bytes are tolerated only where the limit split a character. For "aé", 3 bytes, a
    // limit of 2 reads "a" and half of "é"; valid_up_to is 1 and the content becomes "a". The same
    // half character at the real end of a file is refused.
    if (bytes.size() >= size || !check.cut_at_end) {
      return core::err_with(
          DeviceFsError{codes::kUnsupported, fmt::format("{} is not UTF-8 text", args.path)});
    }
    bytes.resize(check.valid_up_to);
  }
  // Compared before the byte order mark is removed, so dropping those three bytes does not make a
  // whole file look truncated.
  const bool truncated = bytes.size() < size;
  std::string_view text = bytes;
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.remove_prefix(3);
  }
  // Counts newlines in the returned text plus one: "a\nb" gives 2, "a\nb\n" gives 3, and empty
  // text 0. For a truncated read this covers the returned part, not the file.
  const std::uint64_t lines =
      text.empty() ? 0 : static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("content");
  w.string(text);
  w.key("size");
  w.unsigned_integer(size);
  w.key("truncated");
  w.boolean(truncated);
  w.key("lines");
  w.unsigned_integer(lines);
  w.end_object();
  return out;
}

FsResult<std::string> device_fs_find(const FsFindArgs& args, const Confinement& confinement) {
  auto folder = resolve_folder(args.path, confinement);
  if (!folder) {
    return core::err_with(folder.error());
  }
  const std::uint64_t limit = std::clamp<std::uint64_t>(args.max_results, 1, 5000);
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("entries");
  w.begin_array();
  std::uint64_t visited = 0;
  std::uint64_t found = 0;
  bool truncated = false;
  walk_folders(confinement, folder->root, folder->relative, confinement.display()(folder->path),
               [&](WalkEntry& entry) {
                 // Counts each entry the walk hands over, matching or not, so a rare pattern in a
                 // huge tree still comes to an end.
                 if (++visited > kWalkVisitLimit) {
                   return Visit::stop;
                 }
                 if (entry.hidden()) {
                   return Visit::skip;
                 }
                 const bool is_folder = entry.is_folder();
                 if ((!is_folder || args.include_dirs) &&
                     glob_matches(entry.name(), args.pattern)) {
                   // Status is requested only after the name matched.
                   const struct stat* st = entry.status();
                   if (st != nullptr) {
                     if (found >= limit) {
                       truncated = true;
                       return Visit::stop;
                     }
                     write_entry(w, entry_for(entry.name(), entry.display(), *st));
                     ++found;
                   }
                 }
                 // Folders are entered whether or not their own name matched, since matches may
                 // lie deeper.
                 return is_folder ? Visit::descend : Visit::skip;
               });
  return finish_list(out, w, truncated);
}

FsResult<std::string> device_fs_grep(const FsGrepArgs& args, const Confinement& confinement) {
  auto resolved = confinement.resolve(args.path);
  if (!resolved) {
    return core::err_with(resolved.error());
  }
  // Lowered once for the whole search; this string backs the view in GrepState and so must live
  // until the walk is over.
  const std::string needle = args.ignore_case ? core::utf8::lower(args.pattern) : args.pattern;
  // An empty needle would be found in every line.
  if (needle.empty()) {
    return core::err_with(DeviceFsError{codes::kInvalidArgs, "pattern is empty"});
  }
  GrepState state;
  state.needle = needle;
  state.ignore_case = args.ignore_case;
  state.limit = std::clamp<std::uint64_t>(args.max_matches, 1, 2000);
  auto fd = confinement.open(resolved->root, resolved->relative, O_RDONLY | O_NONBLOCK | O_NOCTTY,
                             args.path);
  if (!fd) {
    return core::err_with(fd.error());
  }
  // Something neither regular file nor folder, such as a pipe, takes neither branch below and
  // answers an empty match list.
  struct stat st {};
  if (::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode)) {
    // Named directly: searched whatever its name or size, in pieces.
    search_file(fd->get(), confinement.display()(resolved->path), state);
  } else if (S_ISDIR(st.st_mode)) {
    fd->reset();
    std::uint64_t visited = 0;
    walk_folders(
        confinement, resolved->root, resolved->relative, confinement.display()(resolved->path),
        [&](WalkEntry& entry) {
          if (++visited > kWalkVisitLimit) {
            return Visit::stop;
          }
          if (entry.hidden()) {
            return Visit::skip;
          }
          const struct stat* own = entry.status();
          if (own == nullptr) {
            return Visit::skip;
          }
          // Comes before the glob test, so the glob filters files and does not keep the search out
          // of folders.
          if (S_ISDIR(own->st_mode)) {
            return Visit::descend;
          }
          if (!S_ISREG(own->st_mode) || static_cast<std::uint64_t>(own->st_size) > kGrepFileLimit ||
              (args.glob && !glob_matches(entry.name(), *args.glob))) {
            return Visit::skip;
          }
          const std::string name(entry.name());
          // Opened relative to the folder the walk holds open, and O_NOFOLLOW makes the open fail
          // if the name is a symbolic link.
          UniqueFd file(::openat(entry.folder_fd(), name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
          // Checked again on the open descriptor, because the name may have been replaced since
          // entry.status() was read.
          struct stat opened {};
          if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
            return Visit::skip;
          }
          // search_file returns false only at the match limit, which ends the whole walk;
          // unreadable or binary files return true and the walk continues.
          return search_file(file.get(), entry.display(), state) ? Visit::skip : Visit::stop;
        });
  }
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("matches");
  w.begin_array();
  for (const GrepMatch& match : state.matches) {
    write_match(w, match);
  }
  w.end_array();
  w.key("truncated");
  w.boolean(state.truncated);
  w.end_object();
  return out;
}

} // namespace zorlan::device
