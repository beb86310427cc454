/*
 * Converts between bytes and padded Base64 text by packing three bytes, or four six-bit digits,
 * into one 24-bit group. Both directions share one alphabet, from which the decoding table is
 * built at compile time. Decoding is strict and returns nothing at the first rule broken.
 */
#include "core/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace zorlan::core {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> decoding_table() {
  std::array<std::int8_t, 256> table{};
  // -1 marks every character outside the alphabet, '=' included, so padding anywhere but the last
  // two places is rejected as a bad digit.
  table.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

constexpr auto kDecoding = decoding_table();

} // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  const std::size_t digits = text.size() - padding;
  for (std::size_t i = 0; i < digits; ++i) {
    const std::int8_t value = kDecoding[static_cast<unsigned char>(text[i])];
    if (value < 0) {
      return std::nullopt;
    }
    group = (group << 6) | static_cast<std::uint32_t>(value);
    if (i % 4 == 3) {
      bytes.push_back(static_cast<char>(group >> 16));
      bytes.push_back(static_cast<char>(group >> 8));
      bytes.push_back(static_cast<char>(group));
      group = 0;
    }
  }
  // The last group: two digits give one byte, three give two; the unused bits must be zero so
  // that every byte string has exactly one encoding.
  if (padding == 2) {
    // "QQ==" leaves 16 * 64 + 16 = 1040, whose low four bits are zero, and 1040 >> 4 is 65, 'A'.
    // "QR==" leaves 1041 and is refused.
    if ((group & 0x0FU) != 0) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(group >> 4));
  } else if (padding == 1) {
    if ((group & 0x03U) != 0) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<char>(group >> 10));
    bytes.push_back(static_cast<char>(group >> 2));
  }
  return bytes;
}

std::string encode_base64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      group <<= 8;
      group |= j < count ? static_cast<unsigned char>(bytes[i + j]) : 0U;
    }
    // With one byte left, count is 1: digits 0 and 1 carry its eight bits and the other two places
    // become '='.
    for (std::size_t j = 0; j < 4; ++j) {
      text.push_back(j <= count ? kAlphabet[(group >> (18 - 6 * j)) & 0x3FU] : '=');
    }
  }
  return text;
}

} // namespace zorlan::core
