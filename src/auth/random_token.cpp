/*
 * Makes the random texts of a sign-in, derives the PKCE challenge and compares secrets. Tokens and
 * challenges both pass through base64url_unpadded, so they can stand in a URL query without
 * escaping.
 */
#include "auth/random_token.h"

#include "core/digest.h"

#include <array>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace zorlan::auth {

std::string generate_random_token() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("the system's secure random generator failed");
  }
  return base64url_unpadded(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

PkcePair generate_pkce_pair() {
  std::string verifier = generate_random_token();
  // The digest covers the verifier's 43 characters, not the 32 bytes behind them, and must be
  // taken before the verifier is moved away.
  std::string challenge = base64url_unpadded(core::sha256(verifier));
  return {std::move(verifier), std::move(challenge)};
}

std::string base64url_unpadded(std::string_view bytes) {
  // The extra byte holds the NUL that EVP_EncodeBlock appends. For 32 bytes the buffer is 4 * 11 +
  // 1 = 45, 44 characters are written, and dropping one '=' leaves 43.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  while (!out.empty() && out.back() == '=') {
    out.pop_back();
  }
  for (char& c : out) {
    c = c == '+' ? '-' : c == '/' ? '_' : c;
  }
  return out;
}

bool constant_time_equals(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp needs equal lengths, so the sizes are compared first; its running time does not
  // depend on the contents.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace zorlan::auth
