/*
 * Computes SHA-256 through OpenSSL's one-shot digest call and, on top of that, its hexadecimal
 * form.
 */
#include "core/digest.h"

#include <array>
#include <openssl/evp.h>
#include <stdexcept>

namespace zorlan::core {

std::string sha256(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string sha256_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : sha256(bytes)) {
    // Plain char may be signed, and a negative value would index before the table; as unsigned,
    // 0xE3 gives 14 and 3, so "e3".
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

} // namespace zorlan::core
