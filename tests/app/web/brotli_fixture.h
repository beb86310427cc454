/*
 * Compresses a text in one call and hands back the finished stream as a string the caller owns.
 */
#pragma once

#include <brotli/encode.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace zorlan::test {

// One brotli stream with the 22-bit window the embedded table uses.
inline std::string brotli_compress(std::string_view plain) {
  // The buffer starts at the worst-case size; the encoder then overwrites size with the real
  // length, which the string is cut to.
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(),
                                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data())) == BROTLI_TRUE;
  EXPECT_TRUE(ok) << "brotli compression failed";
  out.resize(size);
  return out;
}

} // namespace zorlan::test
