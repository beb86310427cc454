/*
 * Text helpers for naming uploads and downloads, which use no state and report no errors. Two of
 * them make a file name harmless by replacing characters and fall back to a fixed word when
 * nothing is left, one encodes text for a URL, and one maps an extension to a content type.
 */
#include "device/upload_names.h"

#include "core/text.h"
#include "core/utf8_text.h"

#include <array>
#include <utility>

namespace zorlan::device {
namespace {

bool is_ascii_alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

std::string safe_file_name(std::string_view name) {
  std::string mapped;
  mapped.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are kept, so multi-byte UTF-8 characters survive whole. ASCII outside the
    // list becomes an underscore: "a/b?.txt" gives "a_b_.txt".
    const bool keep =
        byte >= 0x80 || is_ascii_alnum(byte) || c == ' ' || c == '-' || c == '.' || c == '_';
    mapped.push_back(keep ? c : '_');
  }
  const std::string_view trimmed = core::trim_white_space(mapped);
  if (trimmed.empty()) {
    return "file";
  }
  // Cut after trimming, so leading white space does not use up any of the 120.
  return std::string(core::utf8::first_chars(trimmed, 120));
}

std::string percent_encode_object(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_ascii_alnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      // "/" is encoded too, so "a/b c" gives "a%2Fb%20c".
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::string_view guess_content_type(std::string_view path) {
  // The last entry is the fallback that the returns below reach through back(), so new types go
  // before it. The views point at literals and stay valid after the return.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 25> kTypes{{
      {"md", "text/plain"},
      {"txt", "text/plain"},
      {"log", "text/plain"},
      {"csv", "text/csv"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"json", "application/json"},
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"heic", "image/heic"},
      {"mp4", "video/mp4"},
      {"mov", "video/quicktime"},
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},
      {"zip", "application/zip"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"", "application/octet-stream"},
  }};
  // Only the last path segment counts, so the dot in "a.d/readme" is not taken for an extension.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A name that only begins with a dot has no extension.
  if (dot == std::string_view::npos || dot == 0) {
    return kTypes.back().second;
  }
  // Lowercased to match the table, so "Photo.JPG" is found as "jpg".
  const std::string extension = core::ascii_lowercase(name.substr(dot + 1));
  if (extension.empty() || !core::is_valid_utf8(extension)) {
    return kTypes.back().second;
  }
  for (const auto& [known, type] : kTypes) {
    if (known == extension) {
      return type;
    }
  }
  return kTypes.back().second;
}

std::string safe_download_name(std::string_view name) {
  // Replaces only the listed characters and keeps the rest, unlike safe_file_name: "a:b?" gives
  // "a_b?". The length is not cut.
  std::string mapped(name);
  for (char& c : mapped) {
    if (c == '\0' || c == '\n' || c == '\r' || c == '/' || c == ':' || c == '\\') {
      c = '_';
    }
  }
  const std::string_view trimmed = core::trim_white_space(mapped);
  return trimmed.empty() ? std::string("download") : std::string(trimmed);
}

} // namespace zorlan::device
