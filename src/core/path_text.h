#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zorlan::core {

// A path from text that a page, a server or a file supplied; none when the text holds a NUL
// byte. The system reads a path only up to its first NUL, so "/etc/passwd\0.png" would pass a
// check of its extension and then open another file than the one checked: every path and name
// taken from outside goes through here before anything reads it.
std::optional<std::filesystem::path> path_from_text(std::string_view text);

} // namespace zorlan::core
