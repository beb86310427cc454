/*
 * Reads the JSON arguments of the file tools into their structs. Each reader keeps its field names
 * in a table and gives read_args a callback; read_args walks the record and calls it with a
 * field's index in that table and its value. The order of kFields, the case numbers and the
 * indexes in kRequired therefore have to change together. A field that is absent or null leaves
 * the struct's own default in place.
 */
#include "device/tool_args.h"

#include "core/json_read.h"

#include <array>
#include <functional>
#include <span>
#include <string_view>

namespace zorlan::device {
namespace json = core::json;

// Null counts as absent: the callback is not called and the field stays unmarked. So {"path":
// null} given to read_fs_stat_args fails with "missing field `path`", while a null `recursive` in
// a list call keeps its default. The indexes in `required` must lie below fields.size(), since
// they index both `seen` and `fields`.
void read_args(const json::Value& v, std::string_view struct_name,
               std::span<const std::string_view> fields, std::span<const std::size_t> required,
               const std::function<void(std::size_t, const json::Value&)>& read_field) {
  std::vector<bool> seen(fields.size(), false);
  json::read_record(v, struct_name, fields, [&](std::size_t field, const json::Value& value) {
    if (value.is_null()) {
      return;
    }
    read_field(field, value);
    seen[field] = true;
  });
  // Looked at only after the whole record has been read, because members may come in whatever
  // order the caller wrote them.
  for (std::size_t field : required) {
    if (!seen[field]) {
      json::fail(v, "missing field `" + std::string(fields[field]) + "`");
    }
  }
}

FsListArgs read_fs_list_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 4> kFields{"path", "recursive", "showHidden",
                                                           "maxEntries"};
  // Index 0 is `path`; the other three may be left out.
  static constexpr std::array<std::size_t, 1> kRequired{0};
  FsListArgs a;
  read_args(v, "FsListArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    switch (f) {
    case 0:
      a.path = json::read_string(x);
      break;
    case 1:
      a.recursive = json::read_bool(x);
      break;
    case 2:
      a.show_hidden = json::read_bool(x);
      break;
    // Here `default` stands for index 3, `maxEntries`. A name appended to kFields would land in
    // this branch too until it gets a case of its own.
    default:
      a.max_entries = json::read_u64(x);
      break;
    }
  });
  return a;
}

FsStatArgs read_fs_stat_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 1> kFields{"path"};
  static constexpr std::array<std::size_t, 1> kRequired{0};
  FsStatArgs a;
  // With a single name in the table the index can only be 0, so it is ignored.
  read_args(v, "FsStatArgs", kFields, kRequired,
            [&](std::size_t, const json::Value& x) { a.path = json::read_string(x); });
  return a;
}

FsReadArgs read_fs_read_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 2> kFields{"path", "maxBytes"};
  static constexpr std::array<std::size_t, 1> kRequired{0};
  FsReadArgs a;
  read_args(v, "FsReadArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    if (f == 0) {
      a.path = json::read_string(x);
    } else {
      // Taken as given over the 64-bit range; no upper bound is applied at this point.
      a.max_bytes = json::read_u64(x);
    }
  });
  return a;
}

FsFindArgs read_fs_find_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 4> kFields{"path", "pattern", "maxResults",
                                                           "includeDirs"};
  // Both `path` and `pattern` must be present, though an empty string counts as present.
  static constexpr std::array<std::size_t, 2> kRequired{0, 1};
  FsFindArgs a;
  read_args(v, "FsFindArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    switch (f) {
    case 0:
      a.path = json::read_string(x);
      break;
    case 1:
      a.pattern = json::read_string(x);
      break;
    case 2:
      a.max_results = json::read_u64(x);
      break;
    // Index 3, `includeDirs`.
    default:
      a.include_dirs = json::read_bool(x);
      break;
    }
  });
  return a;
}

FsGrepArgs read_fs_grep_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 5> kFields{"path", "pattern", "glob", "maxMatches",
                                                           "ignoreCase"};
  // A search needs its path and pattern; `glob`, `maxMatches` and `ignoreCase` are optional.
  static constexpr std::array<std::size_t, 2> kRequired{0, 1};
  FsGrepArgs a;
  read_args(v, "FsGrepArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    switch (f) {
    case 0:
      a.path = json::read_string(x);
      break;
    case 1:
      a.pattern = json::read_string(x);
      break;
    case 2:
      a.glob = json::read_string(x);
      break;
    case 3:
      a.max_matches = json::read_u64(x);
      break;
    default:
      a.ignore_case = json::read_bool(x);
      break;
    }
  });
  return a;
}

FsWriteArgs read_fs_write_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 5> kFields{"path", "content", "base64", "overwrite",
                                                           "createParents"};
  // Only `path` is demanded. A call with neither `content` nor `base64` is read without failure,
  // and one with both fills both members, so choosing between them is not settled here.
  static constexpr std::array<std::size_t, 1> kRequired{0};
  FsWriteArgs a;
  read_args(v, "FsWriteArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    switch (f) {
    case 0:
      a.path = json::read_string(x);
      break;
    case 1:
      a.content = json::read_string(x);
      break;
    case 2:
      a.base64 = json::read_string(x);
      break;
    case 3:
      a.overwrite = json::read_bool(x);
      break;
    default:
      a.create_parents = json::read_bool(x);
      break;
    }
  });
  return a;
}

FsPatchArgs read_fs_patch_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 4> kFields{"path", "oldString", "newString",
                                                           "replaceAll"};
  // All but `replaceAll` are required. An empty `newString` passes, since only an absent or null
  // one counts as missing.
  static constexpr std::array<std::size_t, 3> kRequired{0, 1, 2};
  FsPatchArgs a;
  read_args(v, "FsPatchArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    switch (f) {
    case 0:
      a.path = json::read_string(x);
      break;
    case 1:
      a.old_string = json::read_string(x);
      break;
    case 2:
      a.new_string = json::read_string(x);
      break;
    default:
      a.replace_all = json::read_bool(x);
      break;
    }
  });
  return a;
}

FsCopyArgs read_fs_copy_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 3> kFields{"src", "dst", "overwrite"};
  // Source and destination are both required; `overwrite` keeps its default when left out.
  static constexpr std::array<std::size_t, 2> kRequired{0, 1};
  FsCopyArgs a;
  read_args(v, "FsCopyArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    switch (f) {
    case 0:
      a.src = json::read_string(x);
      break;
    case 1:
      a.dst = json::read_string(x);
      break;
    default:
      a.overwrite = json::read_bool(x);
      break;
    }
  });
  return a;
}

FsXattrArgs read_fs_xattr_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 4> kFields{"path", "name", "value", "remove"};
  // How `name`, `value` and `remove` combine is not checked here: {"path": "/a", "value": "x"} is
  // read without a name.
  static constexpr std::array<std::size_t, 1> kRequired{0};
  FsXattrArgs a;
  read_args(v, "FsXattrArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    switch (f) {
    case 0:
      a.path = json::read_string(x);
      break;
    case 1:
      a.name = json::read_string(x);
      break;
    case 2:
      a.value = json::read_string(x);
      break;
    default:
      a.remove = json::read_bool(x);
      break;
    }
  });
  return a;
}

FsTagsArgs read_fs_tags_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 2> kFields{"path", "set"};
  static constexpr std::array<std::size_t, 1> kRequired{0};
  FsTagsArgs a;
  read_args(v, "FsTagsArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    if (f == 0) {
      a.path = json::read_string(x);
    } else {
      // An empty list is a value and is read into `set`; null is skipped and leaves the member as
      // it was.
      a.set = json::read_string_list(x);
    }
  });
  return a;
}

FsOcrArgs read_fs_ocr_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 2> kFields{"path", "maxPages"};
  static constexpr std::array<std::size_t, 1> kRequired{0};
  FsOcrArgs a;
  read_args(v, "FsOcrArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    if (f == 0) {
      a.path = json::read_string(x);
    } else {
      // Read as 32 bits, unlike the byte, entry and match counts of the other readers.
      a.max_pages = json::read_u32(x);
    }
  });
  return a;
}

// The caller supplies the struct name, so tools that take nothing but a path can share this reader
// and still pass their own name to read_args.
FsPathArgs read_fs_path_args(const json::Value& v, std::string_view struct_name) {
  static constexpr std::array<std::string_view, 1> kFields{"path"};
  static constexpr std::array<std::size_t, 1> kRequired{0};
  FsPathArgs a;
  read_args(v, struct_name, kFields, kRequired,
            [&](std::size_t, const json::Value& x) { a.path = json::read_string(x); });
  return a;
}

FsUploadArgs read_fs_upload_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 3> kFields{"path", "maxBytes", "folder"};
  // The size limit and the folder are optional; the last branch below stands for index 2,
  // `folder`.
  static constexpr std::array<std::size_t, 1> kRequired{0};
  FsUploadArgs a;
  read_args(v, "FsUploadArgs", kFields, kRequired, [&](std::size_t f, const json::Value& x) {
    if (f == 0) {
      a.path = json::read_string(x);
    } else if (f == 1) {
      a.max_bytes = json::read_u64(x);
    } else {
      a.folder = json::read_string(x);
    }
  });
  return a;
}

} // namespace zorlan::device
