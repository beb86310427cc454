/*
 * Opens a picked file, puts it through its checks and hands it back still open. The first check
 * that fails decides the refusal: a missing "notes.txt" is NotFound and not NotAccepted, because
 * the file is opened before its extension is looked at.
 */
#include "app/picked_media.h"

#include "app/pet_media_paths.h"
#include "core/file_signatures.h"
#include "core/path_text.h"
#include "core/text.h"

#include <algorithm>
#include <utility>

namespace zorlan::app {

core::Result<PickedMedia, PickedMediaRefusal>
open_picked_media(std::string_view trimmed, std::span<const std::string_view> extensions) {
  using enum PickedMediaRefusal;
  const auto path = core::path_from_text(trimmed);
  if (!path) {
    return core::err_with(NotFound);
  }
  auto file = core::RegularFile::open(*path);
  if (!file) {
    return core::err_with(NotFound);
  }
  auto extension = file_extension(*path);
  if (!extension) {
    return core::err_with(NoExtension);
  }
  // The list search, the signature check and the result all use this form, so "Clip.MP4" leaves
  // here as "mp4".
  std::string lowered = core::ascii_lowercase(*extension);
  if (std::ranges::find(extensions, lowered) == extensions.end()) {
    return core::err_with(NotAccepted);
  }
  // A file that cannot be read is as good as missing.
  auto head = file->head(core::kSignatureBytes);
  if (!head) {
    return core::err_with(NotFound);
  }
  if (!core::content_matches_extension(lowered, *head)) {
    return core::err_with(ContentMismatch);
  }
  return PickedMedia{std::move(file).value(), std::move(lowered)};
}

} // namespace zorlan::app
