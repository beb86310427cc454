#pragma once

// The texts an upload is named and typed with, and the default name offered when the user saves
// a file the assistant made.

#include <string>
#include <string_view>

namespace zorlan::device {

// ASCII letters, digits, blanks, "-", "." and "_" stay, other ASCII becomes "_", characters
// beyond ASCII stay; trimmed; "file" when nothing is left; at most 120 characters.
std::string safe_file_name(std::string_view name);
// Every byte but the unreserved ones of RFC 3986 as "%XX" (upper-case hex).
std::string percent_encode_object(std::string_view text);
// The content type for the extension of the path's final name; "application/octet-stream"
// for any other.
std::string_view guess_content_type(std::string_view path);
// NUL, line breaks, "/", ":" and "\" become "_"; trimmed; "download" when nothing is left.
std::string safe_download_name(std::string_view name);

} // namespace zorlan::device
