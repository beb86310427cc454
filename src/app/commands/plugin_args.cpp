/*
 * Turns the JSON arguments of desktop service commands into plain structs and values, and picks a
 * starting folder for an open dialog. The readers go through member(), which treats a missing key,
 * an explicit null and a parent that is not an object alike, so defaults are decided in one place.
 * start_folder() then works on the DialogOpen that read_dialog_open() produced.
 */
#include "app/commands/plugin_args.h"

#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/text.h"

#include <algorithm>
#include <array>

namespace zorlan::app::commands::plugin_args {
namespace json = core::json;

namespace {

// A member of an object; null for a missing key or when `v` is not an object.
const json::Value& member(const json::Value& v, std::string_view key) {
  // Static because a reference to it is returned and must stay valid after the call.
  static const json::Value kNull;
  if (!v.is_object()) {
    return kNull;
  }
  const json::Value* found = v.find(key);
  return found != nullptr ? *found : kNull;
}

// Missing or null means false; another value goes to read_bool.
bool flag(const json::Value& v, std::string_view key) {
  const json::Value& m = member(v, key);
  return !m.is_null() && json::read_bool(m);
}

} // namespace

// The fallback replaces only a missing or null member. An empty string from the page is kept, and
// without a fallback the null reaches read_string, which rejects it.
std::string read_text(const json::Value& args, std::string_view key,
                      std::optional<std::string> fallback) {
  const json::Value& m = member(args, key);
  if (m.is_null() && fallback) {
    return std::move(*fallback);
  }
  return json::read_string(m);
}

std::optional<std::uint64_t> read_timeout_ms(const json::Value& args) {
  const json::Value& m = member(args, "timeout");
  if (m.is_null()) {
    return std::nullopt;
  }
  return json::read_u64(m);
}

std::uint32_t read_rid(const json::Value& args) {
  return json::read_u32(member(args, "rid"));
}

Emit read_emit(const json::Value& args, bool to_one_window) {
  Emit emit;
  emit.event = read_text(args, "event");
  // The target is required for a single window; otherwise it stays unset and is not read, even if
  // the page sent one.
  if (to_one_window) {
    emit.target = read_text(args, "target");
  }
  json::Writer(emit.payload_json, json::Style::Compact).value(member(args, "payload"));
  return emit;
}

DialogOpen read_dialog_open(const json::Value& args) {
  // When "options" is missing this is null, and each lookup below then yields its default.
  const json::Value& options = member(args, "options");
  DialogOpen open;
  open.title = read_text(options, "title", "");
  open.directory = flag(options, "directory");
  open.multiple = flag(options, "multiple");
  const json::Value& filters = member(options, "filters");
  // Anything other than an array counts as no filters.
  if (filters.is_array()) {
    for (const json::Value& filter : filters.as_array()) {
      open.filters.push_back(
          {read_text(filter, "name", ""), json::read_string_list(member(filter, "extensions"))});
    }
  }
  return open;
}

// Every extension of every filter must belong to a group for that group to win. "PNG" and "jpg"
// give pictures; "png" and "mp4" clear both flags and give home.
StartFolder start_folder(const DialogOpen& open) {
  static constexpr std::array<std::string_view, 11> kPictures = {
      "avif", "bmp", "gif", "heic", "heif", "jpeg", "jpg", "png", "tif", "tiff", "webp"};
  static constexpr std::array<std::string_view, 7> kVideos = {"avi", "m4v",  "mkv", "mov",
                                                              "mp4", "mpeg", "webm"};
  bool pictures = true;
  bool videos = true;
  bool any = false;
  for (const FileFilter& filter : open.filters) {
    for (const std::string& extension : filter.extensions) {
      // The tables are in lower case, so the extension is folded before the search.
      const std::string folded = core::ascii_lowercase(extension);
      any = true;
      pictures = pictures && std::ranges::find(kPictures, folded) != kPictures.end();
      videos = videos && std::ranges::find(kVideos, folded) != kVideos.end();
    }
  }
  // With no extensions both flags would still be true and pictures would be chosen, hence the
  // separate `any`.
  if (open.directory || !any) {
    return StartFolder::home;
  }
  return pictures ? StartFolder::pictures : videos ? StartFolder::videos : StartFolder::home;
}

// Only the message text is required. The defaults given here repeat those of the struct and must
// stay in step with them.
DialogMessage read_dialog_message(const json::Value& args) {
  DialogMessage message;
  message.message = read_text(args, "message");
  message.title = read_text(args, "title", "");
  message.kind = read_text(args, "kind", "info");
  message.ok_label = read_text(args, "okButtonLabel", "OK");
  message.cancel_label = read_text(args, "cancelButtonLabel", "");
  return message;
}

} // namespace zorlan::app::commands::plugin_args
