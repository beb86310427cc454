#pragma once

// The argument records of the file tools, read from the command's "args" object: unknown keys
// are ignored, null counts as absent, a missing required key or a wrong type is refused.

#include "core/json.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::device {

struct FsListArgs {
  std::string path;
  bool recursive = false;
  bool show_hidden = false;
  std::uint64_t max_entries = 2000;
};
struct FsStatArgs {
  std::string path;
};
struct FsReadArgs {
  std::string path;
  std::uint64_t max_bytes = 1048576;
};
struct FsFindArgs {
  std::string path;
  std::string pattern;
  std::uint64_t max_results = 200;
  bool include_dirs = false;
};
struct FsGrepArgs {
  std::string path;
  std::string pattern;
  std::optional<std::string> glob;
  std::uint64_t max_matches = 200;
  bool ignore_case = false;
};
struct FsWriteArgs {
  std::string path;
  std::optional<std::string> content;
  std::optional<std::string> base64;
  bool overwrite = false;
  bool create_parents = false;
};
struct FsPatchArgs {
  std::string path;
  std::string old_string;
  std::string new_string;
  bool replace_all = false;
};
// Copy and move.
struct FsCopyArgs {
  std::string src;
  std::string dst;
  bool overwrite = false;
};
// Mkdir and trash.
struct FsPathArgs {
  std::string path;
};

// Extended attributes: list (no name), read, write (value) or delete (remove).
struct FsXattrArgs {
  std::string path;
  std::optional<std::string> name;
  std::optional<std::string> value;
  bool remove = false;
};

struct FsTagsArgs {
  std::string path;
  std::optional<std::vector<std::string>> set; // absent: read
};

struct FsOcrArgs {
  std::string path;
  std::uint32_t max_pages = 30;
};

// Reads a record of `fields` (null counts as absent) through `read_field`; `required` lists the
// fields that must be present. Throws core::json::ReadError.
void read_args(const core::json::Value& v, std::string_view struct_name,
               std::span<const std::string_view> fields, std::span<const std::size_t> required,
               const std::function<void(std::size_t, const core::json::Value&)>& read_field);
struct FsUploadArgs {
  std::string path;
  std::uint64_t max_bytes = 52'428'800;
  std::string folder = "agent-inbox";
};

// Each throws core::json::ReadError.
FsListArgs read_fs_list_args(const core::json::Value& v);
FsStatArgs read_fs_stat_args(const core::json::Value& v);
FsReadArgs read_fs_read_args(const core::json::Value& v);
FsFindArgs read_fs_find_args(const core::json::Value& v);
FsGrepArgs read_fs_grep_args(const core::json::Value& v);
FsWriteArgs read_fs_write_args(const core::json::Value& v);
FsPatchArgs read_fs_patch_args(const core::json::Value& v);
FsCopyArgs read_fs_copy_args(const core::json::Value& v);
FsXattrArgs read_fs_xattr_args(const core::json::Value& v);
FsTagsArgs read_fs_tags_args(const core::json::Value& v);
FsOcrArgs read_fs_ocr_args(const core::json::Value& v);
FsUploadArgs read_fs_upload_args(const core::json::Value& v);
FsPathArgs read_fs_path_args(const core::json::Value& v, std::string_view struct_name);

} // namespace zorlan::device
