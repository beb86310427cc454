/*
 * Reads the arguments of the two clipboard tools from JSON, runs them against the platform
 * clipboard and answers compact JSON. The readers collect fields through json::read_record, and
 * the tool functions take the resulting structs. Lengths are counted in characters, not bytes,
 * both for the limit on reading and for the count answered after writing.
 */
#include "device/clipboard_tools.h"

#include "core/json_read.h"
#include "core/json_writer.h"
#include "core/utf8_text.h"

#include <algorithm>
#include <array>

namespace zorlan::device {
namespace {

namespace json = core::json;

bool names_image(std::string_view type) {
  // A prefix match on the two macOS type names, and "image" anywhere for the rest, which covers
  // MIME types such as image/png.
  return type.starts_with("public.png") || type.starts_with("public.tiff") ||
         type.find("image") != std::string_view::npos;
}

} // namespace

ClipboardReadArgs read_clipboard_read_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 1> kFields{"maxChars"};
  ClipboardReadArgs a;
  // Without the field the default of 100000 stays.
  json::read_record(v, "ClipboardReadArgs", kFields,
                    [&](std::size_t, const json::Value& x) { a.max_chars = json::read_u64(x); });
  return a;
}

ClipboardWriteArgs read_clipboard_write_args(const json::Value& v) {
  static constexpr std::array<std::string_view, 1> kFields{"text"};
  ClipboardWriteArgs a;
  // Keeps a missing `text` apart from an empty one: "" is accepted and written.
  bool has_text = false;
  json::read_record(v, "ClipboardWriteArgs", kFields, [&](std::size_t, const json::Value& x) {
    a.text = json::read_string(x);
    has_text = true;
  });
  if (!has_text) {
    json::fail(v, "missing field `text`");
  }
  return a;
}

std::string device_clipboard_read(const ClipboardReadArgs& args, platform::Clipboard& clipboard) {
  const platform::ClipboardContent content = clipboard.read();
  // The limit is clamped before the cast, since a size_t narrower than 64 bits would wrap a huge
  // maxChars to a small one.
  const std::string_view kept = core::utf8::first_chars(
      content.text, static_cast<std::size_t>(std::min<std::uint64_t>(args.max_chars, SIZE_MAX)));
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("text");
  // An empty text is answered as null, not as "".
  kept.empty() ? w.null() : w.string(kept);
  w.key("url");
  content.urls.empty() ? w.null() : w.string(content.urls.front());
  w.key("types");
  w.begin_array();
  for (const auto& type : content.types) {
    w.string(type);
  }
  w.end_array();
  w.key("hasImage");
  w.boolean(std::any_of(content.types.begin(), content.types.end(), names_image));
  w.key("truncated");
  // Counts the whole text, not the kept part; a text of exactly max_chars characters is not
  // truncated.
  w.boolean(core::utf8::char_count(content.text) > args.max_chars);
  w.end_object();
  return out;
}

std::string device_clipboard_write(const ClipboardWriteArgs& args, platform::Clipboard& clipboard) {
  clipboard.write_text(args.text);
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("chars");
  w.unsigned_integer(core::utf8::char_count(args.text));
  w.end_object();
  return out;
}

} // namespace zorlan::device
