#pragma once

// A photo or video file the user picked, opened and checked before it is copied into a pet's
// folder: the path text must be a path, the file a regular one, its extension one the caller
// takes, and its first bytes of the format that extension names. The copy is made from the file
// that was checked, not from the path again.

#include "core/regular_file.h"
#include "core/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorlan::app {

struct PickedMedia {
  core::RegularFile file;
  std::string extension; // lower-cased
};

enum class PickedMediaRefusal : std::uint8_t {
  NotFound,       // not a path, missing, or not a regular file (a folder, a FIFO, a device)
  NoExtension,    // no extension, or one that is not UTF-8
  NotAccepted,    // an extension the caller does not take
  ContentMismatch // the bytes are not of the format the extension names
};

// `trimmed` is the picked path, already trimmed. `extensions` are lower-case.
core::Result<PickedMedia, PickedMediaRefusal>
open_picked_media(std::string_view trimmed, std::span<const std::string_view> extensions);

} // namespace zorlan::app
