#pragma once

// The clipboard tools: the assistant reads the clipboard's text, formats and URL, or puts a
// text on it.

#include "core/json.h"
#include "platform/clipboard.h"

#include <cstdint>
#include <string>

namespace zorlan::device {

struct ClipboardReadArgs {
  std::uint64_t max_chars = 100000;
};

struct ClipboardWriteArgs {
  std::string text;
};

// Each throws core::json::ReadError; a null `maxChars` or `text` is refused.
ClipboardReadArgs read_clipboard_read_args(const core::json::Value& v);
ClipboardWriteArgs read_clipboard_write_args(const core::json::Value& v);

// {"text":…,"url":…,"types":[…],"hasImage":…,"truncated":…}
std::string device_clipboard_read(const ClipboardReadArgs& args, platform::Clipboard& clipboard);

// {"chars":…}
std::string device_clipboard_write(const ClipboardWriteArgs& args,
                                   platform::Clipboard& clipboard);

} // namespace zorlan::device
