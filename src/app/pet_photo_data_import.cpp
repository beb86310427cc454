/*
 * Turns Base64 photo data into a file in the cache folder, so that the path-based import can treat
 * it like any picked photo. Extension, encoding and size are checked before anything is written.
 * The file has a random name, is claimed while in use, and is removed once the import has
 * returned.
 */
#include "app/pet_photo_data_import.h"

#include "app/app.h"
#include "app/pet_photo_import.h"
#include "core/base64.h"
#include "core/files.h"
#include "core/random_uuid.h"
#include "core/temporary_claims.h"
#include "core/uuid_text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;

// The lower-cased extension of a picked file's name when it is one to five ASCII letters: the
// name is the page's, so nothing else of it reaches a path.
std::optional<std::string> extension_of(std::string_view name) {
  // The last dot counts: "a.tar.PNG" gives "png", while "photo." gives an empty extension and is
  // refused.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return std::nullopt;
  }
  std::string extension(name.substr(dot + 1));
  // The cast matters because isalpha is undefined for negative values, which a plain char can hold
  // for bytes outside ASCII.
  if (extension.empty() || extension.size() > 5 || !std::ranges::all_of(extension, [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) != 0;
      })) {
    return std::nullopt;
  }
  std::ranges::transform(extension, extension.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return extension;
}

} // namespace

bool is_incoming_photo_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  // Comparing with the lower-cased form refuses "JPG". It also refuses a second dot, since this
  // side starts after the first dot and extension_of after the last: "x.a.jpg" compares "a.jpg"
  // with "jpg".
  if (dot == std::string_view::npos || !extension_of(name) ||
      name.substr(dot + 1) != *extension_of(name)) {
    return false;
  }
  auto uuid = core::parse_uuid(name.substr(0, dot));
  // Formatting the parsed value again and comparing lets through only the spelling that
  // format_uuid produces, not other spellings the parser may accept.
  return uuid && core::format_uuid(*uuid) == name.substr(0, dot);
}

core::Result<PetMutationResult> import_pet_photo_data(const App& app, AppState& state,
                                                      std::string_view server_id,
                                                      std::string_view name,
                                                      std::string_view data_base64) {
  auto extension = extension_of(name);
  if (!extension) {
    return core::err("Pet photo must have a file extension.");
  }
  auto bytes = core::decode_base64(data_base64);
  if (!bytes) {
    return core::err("Pet photo data is not valid Base64.");
  }
  // The limit applies to the decoded bytes, not the longer Base64 text. Exactly 8388608 bytes
  // still pass, and the message shows 8MB.
  if (bytes->size() > kMaxPetPhotoBytes) {
    return core::err(
        fmt::format("Pet photo exceeds the {}MB size limit.", kMaxPetPhotoBytes / (1024 * 1024)));
  }
  const auto& folders = app.folders();
  if (!folders) {
    return core::err(folders.error());
  }
  const fs::path incoming = folders->cache / kIncomingPhotosFolder;
  if (auto created = core::create_folders_under(folders->cache, incoming); !created) {
    return core::err(created.error());
  }
  const fs::path file = incoming / fmt::format("{}.{}", core::random_uuid(), *extension);
  // Until it is removed below: the start-up sweep leaves it alone.
  const core::TemporaryClaim claim(file);
  if (auto written = core::atomic_write(file, *bytes); !written) {
    return core::err(written.error());
  }
  // The import makes its own copy in the pet's folder before it returns, so this file is no longer
  // needed afterwards. An id of nothing but white space selects the active account pet there.
  auto imported = import_pet_photos(app, state, {core::path_to_string(file)},
                                    std::optional<std::string>(server_id));
  // The removal runs for a failed import too, and its own error is dropped so that the caller gets
  // the import's answer.
  std::error_code ignored;
  fs::remove(file, ignored);
  return imported;
}

} // namespace zorlan::app
