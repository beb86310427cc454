#pragma once

// A minisign key pair made in the test with libsodium, and signatures in both algorithms, so
// no test depends on a key kept anywhere.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorlan::test {

std::string base64(std::string_view bytes);

struct TestSigningKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};

  // A fresh pair; `key_id_byte` fills the key id (two keys can share one).
  static TestSigningKey generate(std::uint8_t key_id_byte = 0x11);

  std::string public_key_file() const;
  // The public key file as the updater is configured with it: Base64 of its text.
  std::string public_key_text() const { return base64(public_key_file()); }

  // A signature file; `prehashed` signs the BLAKE2b-512 digest ("ED"), else the payload.
  std::string signature_file(std::string_view payload, bool prehashed = true,
                             std::string_view trusted_comment = "timestamp:1 file:payload") const;
  std::string signature_text(std::string_view payload, bool prehashed = true) const {
    return base64(signature_file(payload, prehashed));
  }
};

} // namespace zorlan::test
