/*
 * Writes minisign key and signature files from a fresh Ed25519 pair. A signature file holds two
 * signatures by the same secret key: one over the payload or its digest, and a global one over the
 * first signature and the trusted comment.
 */
#include "updates/test_signing.h"

#include <sodium.h>
#include <stdexcept>
#include <vector>

namespace zorlan::test {
namespace {

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

template <std::size_t N> std::string as_text(const std::array<std::uint8_t, N>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), N);
}

} // namespace

std::string base64(std::string_view bytes) {
  // The encoded length counts the closing NUL, which ends the string built below.
  std::vector<char> out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL));
  sodium_bin2base64(out.data(), out.size(), bytes_of(bytes), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return std::string(out.data());
}

TestSigningKey TestSigningKey::generate(std::uint8_t key_id_byte) {
  // sodium_init returns 1 when it has already run, so only a negative result is a failure.
  if (sodium_init() < 0) {
    throw std::runtime_error("libsodium unavailable");
  }
  TestSigningKey key;
  key.key_id.fill(key_id_byte);
  crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
  return key;
}

std::string TestSigningKey::public_key_file() const {
  return "untrusted comment: minisign public key\n" +
         base64("Ed" + as_text(key_id) + as_text(public_key)) + "\n";
}

std::string TestSigningKey::signature_file(std::string_view payload, bool prehashed,
                                           std::string_view trusted_comment) const {
  // Declared outside the branch because signed_bytes may point into it until the signing is done.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::string_view signed_bytes = payload;
  if (prehashed) {
    crypto_generichash(digest.data(), digest.size(), bytes_of(payload), payload.size(), nullptr,
                       0);
    signed_bytes = std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  std::array<std::uint8_t, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, bytes_of(signed_bytes), signed_bytes.size(),
                       secret_key.data());
  // The global signature covers the comment without its "trusted comment: " prefix, and covers
  // neither the key id nor the untrusted comment.
  const std::string global_input = as_text(signature) + std::string(trusted_comment);
  std::array<std::uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr, bytes_of(global_input), global_input.size(),
                       secret_key.data());
  // The signature line holds 2 tag bytes, 8 id bytes and 64 signature bytes: 74 in all, or 100
  // Base64 characters.
  return "untrusted comment: signature from minisign secret key\n" +
         base64(std::string(prehashed ? "ED" : "Ed") + as_text(key_id) + as_text(signature)) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(as_text(global)) +
         "\n";
}

} // namespace zorlan::test
