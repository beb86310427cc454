/*
 * Builds gzip-compressed tar archives in memory from a list of entries, using libarchive.
 * make_tar_gz writes the entries in the order given, while app_folder_entries supplies a
 * well-formed list that a test can pass on as it is or extend with unwanted kinds.
 */
#include "updates/test_archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <stdexcept>
#include <sys/stat.h>

namespace zorlan::test {
namespace {

// `target` is the string given to archive_write_open. The returned count tells libarchive that the
// whole block was taken.
la_ssize_t append_to_string(archive*, void* target, const void* data, size_t length) {
  static_cast<std::string*>(target)->append(static_cast<const char*>(data), length);
  return static_cast<la_ssize_t>(length);
}

} // namespace

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  std::string out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  // A last block size of 1 turns off padding, so no zero bytes follow the gzip stream.
  archive_write_set_bytes_in_last_block(writer, 1);
  if (archive_write_open(writer, &out, nullptr, append_to_string, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer));
  }
  for (const ArchiveEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_mtime(entry, 1'700'000'000, 0);
    switch (e.kind) {
    case ArchiveEntry::Kind::File:
      archive_entry_set_filetype(entry, AE_IFREG);
      // The tar header comes before the data and states its size, so the size must be set before
      // the header is written.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
      break;
    case ArchiveEntry::Kind::Folder:
      archive_entry_set_filetype(entry, AE_IFDIR);
      break;
    case ArchiveEntry::Kind::Symlink:
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.content.c_str());
      break;
    case ArchiveEntry::Kind::HardLink:
      archive_entry_set_filetype(entry, AE_IFREG);
      // A hard link is a regular file entry with a link name; it gets no size and no data.
      archive_entry_set_hardlink(entry, e.content.c_str());
      break;
    case ArchiveEntry::Kind::Fifo:
      archive_entry_set_filetype(entry, AE_IFIFO);
      break;
    }
    archive_entry_set_perm(entry, e.mode);
    archive_write_header(writer, entry);
    if (e.kind == ArchiveEntry::Kind::File && !e.content.empty()) {
      archive_write_data(writer, e.content.data(), e.content.size());
    }
    archive_entry_free(entry);
  }
  // Closing sends the tar end marker and the gzip trailer through the callback; `out` is complete
  // only after it.
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

// The version goes into app.json, the script's output and data.txt, so installed versions can be
// told apart: "1.2.0" gives "data of 1.2.0". Both values enter the JSON unescaped and must hold no
// quotes or backslashes.
std::vector<ArchiveEntry> app_folder_entries(const std::string& top, const std::string& version,
                                             const std::string& identifier) {
  return {
      {top + "/", ArchiveEntry::Kind::Folder, 0755, ""},
      {top + "/app.json", ArchiveEntry::Kind::File, 0644,
       R"({"identifier":")" + identifier + R"(","version":")" + version +
           R"(","executable":"corvelle"})"},
      {top + "/corvelle", ArchiveEntry::Kind::File, 0755, "#!/bin/sh\necho " + version + "\n"},
      {top + "/resources/", ArchiveEntry::Kind::Folder, 0755, ""},
      {top + "/resources/data.txt", ArchiveEntry::Kind::File, 0644, "data of " + version},
  };
}

} // namespace zorlan::test
