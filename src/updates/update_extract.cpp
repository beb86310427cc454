/*
 * Unpacks a gzip-compressed tar held in memory into a folder and returns the path of its single
 * top-level entry. Each entry's path, type and link target are checked before it is written, and
 * the finished tree's links are checked together at the end. The work runs on a thread of its own,
 * because entries are written relative to the working folder. Failure leaves already unpacked
 * files in place.
 */
#include "updates/update_extract.h"

#include "core/files.h"
#include "core/log.h"
#include "updates/update_bundle.h"
#include "updates/update_links.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zorlan::updates {
namespace fs = std::filesystem;

namespace {

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  // libarchive may have no text for an error, and building a string from null would be undefined.
  return text != nullptr ? std::string(text) : std::string("archive error");
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto slash = path.find('/');
    // Empty parts are kept and there is always at least one: "app//x" gives "app", "" and "x", so
    // the name check sees the doubled slash.
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) {
      return parts;
    }
    path.remove_prefix(slash + 1);
  }
}

// Archive rules: a plain top-level name, plain names below it. A folder entry's one final
// slash is allowed.
std::optional<std::vector<std::string_view>> entry_components(std::string_view path) {
  // Only one slash is removed: "app/" becomes "app", but "app//" still ends in an empty part and
  // is refused.
  if (path.ends_with('/')) {
    path.remove_suffix(1);
  }
  auto parts = components(path);
  for (const std::string_view part : parts) {
    if (!is_plain_name(part)) {
      return std::nullopt;
    }
  }
  return parts;
}

// A relative link target that, read from the link's own folder, never climbs above the
// bundle's top-level folder.
bool link_stays_inside(const std::vector<std::string_view>& link_path, std::string_view target) {
  if (target.empty() || target.starts_with('/')) {
    return false;
  }
  // Folders below the top-level one that hold the link.
  long depth = static_cast<long>(link_path.size()) - 2;
  // For app/lib/x the depth starts at 1. The target "../bin/y" moves it to 0, 1 and 2 and passes;
  // "../../y" reaches -1 and is refused.
  for (const std::string_view part : components(target)) {
    if (part == "..") {
      if (--depth < 0) {
        return false;
      }
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return true;
}

// The calling thread's working folder must already be `folder`, since entry paths are written as
// they stand, relative to it.
core::Result<fs::path> extract_here(std::string_view payload, const fs::path& folder) {
  const auto invalid_path = [] { return core::err(std::string(kInvalidUpdateBundlePath)); };
  std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
  if (!reader || !writer) {
    return core::err("libarchive could not be initialised");
  }
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // The secure flags make libarchive itself refuse "..", absolute paths and writing through
  // symbolic links, in addition to the checks below.
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                        ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_PERM |
                        ARCHIVE_EXTRACT_TIME);
  if (archive_read_open_memory(reader.get(), payload.data(), payload.size()) != ARCHIVE_OK) {
    return core::err(archive_text(reader.get()));
  }
  std::optional<std::string> top_level;
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) {
      break;
    }
    if (status < ARCHIVE_WARN) {
      return core::err(archive_text(reader.get()));
    }
    const char* raw_path = archive_entry_pathname(entry);
    if (raw_path == nullptr) {
      return core::err(archive_text(reader.get()));
    }
    const auto parts = entry_components(raw_path);
    // The first entry written sets the top-level name, and each later one must share it: after
    // "app/", an entry "other/x" ends the extraction.
    if (!parts || (top_level && (*parts)[0] != *top_level)) {
      return invalid_path();
    }
    const auto type = archive_entry_filetype(entry);
    // Tested apart from the type, because a hard link entry can report itself as a regular file.
    const bool hard_link = archive_entry_hardlink(entry) != nullptr;
    if (hard_link || (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)) {
      return invalid_path();
    }
    if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || !link_stays_inside(*parts, target)) {
        return invalid_path();
      }
    }
    // Drops the set-user, set-group and sticky bits: 04755 is written as 0755.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    const int written = archive_write_header(writer.get(), entry);
    if (written < ARCHIVE_WARN) {
      return core::err(archive_text(writer.get()));
    }
    if (type == AE_IFREG && archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      int data = ARCHIVE_OK;
      while ((data = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
             ARCHIVE_OK) {
        if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
          return core::err(archive_text(writer.get()));
        }
      }
      // The loop also ends on a read error, so anything but the end of the entry's data means a
      // damaged or cut-off archive.
      if (data != ARCHIVE_EOF) {
        return core::err(archive_text(reader.get()));
      }
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
      return core::err(archive_text(writer.get()));
    }
    if (!top_level) {
      top_level = std::string((*parts)[0]);
    }
  }
  // libarchive leaves some folder modes and times until close, so closing can fail after each
  // entry has succeeded.
  if (archive_write_close(writer.get()) < ARCHIVE_WARN) {
    return core::err(archive_text(writer.get()));
  }
  if (!top_level) {
    return core::err(std::string(kEmptyUpdateArchive));
  }
  // Each link passed alone; together, read through each other, they must still stay inside.
  if (auto inside = links_stay_inside(folder / *top_level); !inside) {
    core::log_error("updates", "refused the update bundle", inside.error());
    return invalid_path();
  }
  return folder / *top_level;
}

} // namespace

core::Result<fs::path> extract(std::string_view payload, const fs::path& folder) {
  std::optional<core::Result<fs::path>> outcome;
  // The working folder is the extraction's anchor; only this thread moves its own, so the
  // process's stays where it was.
  std::thread worker([&] {
    // Linux threads share one working folder until unshare separates this one, so chdir must come
    // second or it would move the whole process.
    if (::unshare(CLONE_FS) != 0 || ::chdir(folder.c_str()) != 0) {
      outcome.emplace(core::err(core::os_error_text(errno)));
      return;
    }
    auto unpacked = extract_here(payload, folder);
    outcome.emplace(std::move(unpacked));
  });
  // The worker borrows the payload, the folder and outcome by reference; joining keeps them alive
  // for it and makes outcome ready to read.
  worker.join();
  return std::move(*outcome);
}

} // namespace zorlan::updates
