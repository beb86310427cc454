/*
 * Refuses text with a NUL byte anywhere in it, otherwise builds a path.
 */
#include "core/path_text.h"

namespace zorlan::core {

std::optional<std::filesystem::path> path_from_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::filesystem::path(text);
}

} // namespace zorlan::core
