#pragma once

// File contents that open the way real media files do, for code that checks a file's first bytes
// before it trusts its name. Only the opening is real: nothing here decodes.

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorlan::test {

// The opening bytes of a file of the format `extension` names (jpg, jpeg, png, webp, heic, heif,
// mp4, mov, webm), followed by `rest`; an unknown extension gives `rest` alone.
inline std::string media_sample(std::string_view extension, std::string_view rest = "") {
  using namespace std::string_view_literals;
  struct Opening {
    std::string_view extension;
    std::string_view bytes;
  };
  static constexpr Opening kOpenings[] = {
      {"jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"sv},
      {"jpeg", "\xFF\xD8\xFF\xE1\0\x10"
               "Exif\0\0"sv},
      {"png", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"sv},
      {"webp", "RIFF\x24\0\0\0WEBPVP8 "sv},
      {"heic", "\0\0\0\x18"
               "ftypheic\0\0\0\0"sv},
      {"heif", "\0\0\0\x18"
               "ftypmif1\0\0\0\0"sv},
      {"mp4", "\0\0\0\x18"
              "ftypisom\0\0\x02\0"sv},
      {"mov", "\0\0\0\x14"
              "ftypqt  \0\0\0\0"sv},
      {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01"sv},
  };
  for (const Opening& opening : kOpenings) {
    if (opening.extension == extension) {
      return std::string(opening.bytes) + std::string(rest);
    }
  }
  return std::string(rest);
}

// The same for the extension of `file`'s name, in any letter case.
inline std::string media_sample_for(const std::filesystem::path& file, std::string_view rest = "") {
  std::string extension = file.extension().string();
  if (!extension.empty()) {
    extension.erase(0, 1);
  }
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return media_sample(extension, rest);
}

} // namespace zorlan::test
