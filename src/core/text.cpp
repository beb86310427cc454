#include "core/text.h"

#include <fmt/format.h>
#include <optional>

namespace zorlan::core {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto continuation = [&](std::size_t at, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    if (at >= s.size()) {
      return false;
    }
    const auto b = static_cast<unsigned char>(s[at]);
    return b >= lo && b <= hi;
  };
  if (b0 < 0x80) {
    return 1;
  }
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return continuation(i + 1) ? 2 : 0;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    return continuation(i + 1, lo, hi) && continuation(i + 2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return continuation(i + 1, lo, hi) && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
  }
  return 0;
}

char32_t decode(std::string_view s, std::size_t i, std::size_t length) {
  const auto b = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]));
  };
  switch (length) {
  case 1:
    return b(0);
  case 2:
    return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  case 3:
    return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  default:
    return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// Start of the last code point of s[0, end), when it is valid UTF-8.
std::optional<std::size_t> last_sequence_start(std::string_view s, std::size_t end) {
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    const std::size_t start = end - back;
    const auto b = static_cast<unsigned char>(s[start]);
    if ((b & 0xC0) != 0x80) {
      return sequence_length(s, start) == back ? std::optional<std::size_t>(start) : std::nullopt;
    }
  }
  return std::nullopt;
}

} // namespace

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t length = sequence_length(s, i);
    if (length == 0) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t length = sequence_length(s, begin);
    if (length == 0 || !is_white_space(decode(s, begin, length))) {
      break;
    }
    begin += length;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const auto start = last_sequence_start(s, end);
    if (!start || *start < begin || !is_white_space(decode(s, *start, end - *start))) {
      break;
    }
    end = *start;
  }
  return s.substr(begin, end - begin);
}

std::optional<std::string> normalize_optional_string(const std::optional<std::string>& s) {
  if (!s) {
    return std::nullopt;
  }
  std::string_view trimmed = trim_white_space(*s);
  if (trimmed.empty()) {
    return std::nullopt;
  }
  return std::string(trimmed);
}

Status validate_cache_component(std::string_view value, std::string_view label) {
  bool valid = !value.empty();
  for (char c : value) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
    valid = valid && allowed;
  }
  if (!valid) {
    return err(fmt::format("Invalid {}: {}", label, value));
  }
  return {};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t length = sequence_length(bytes, i);
    if (length > 0) {
      out.append(bytes, i, length);
      i += length;
      continue;
    }
    // One replacement per maximal prefix of a valid sequence, as the Unicode standard
    // recommends: skip the lead byte and the continuation bytes that still fit.
    std::size_t skip = 1;
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t expected = b0 >= 0xF0 && b0 <= 0xF4   ? 4
                           : b0 >= 0xE0 && b0 <= 0xEF ? 3
                           : b0 >= 0xC2 && b0 <= 0xDF ? 2
                                                      : 1;
    while (skip < expected && i + skip < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i + skip]);
      unsigned char lo = 0x80;
      unsigned char hi = 0xBF;
      if (skip == 1) {
        lo = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;
        hi = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;
      }
      if (b < lo || b > hi) {
        break;
      }
      ++skip;
    }
    out.append("\xEF\xBF\xBD");
    i += skip;
  }
  return out;
}

namespace {

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return std::nullopt;
}

} // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_value(text[i + 1]);
      const auto low = hex_value(text[i + 2]);
      if (high && low) {
        out.push_back(static_cast<char>((*high << 4) | *low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

} // namespace zorlan::core
