#pragma once

// minisign public keys and signatures: parsing the two text files and checking a payload
// against them. Both algorithms are accepted: "Ed" signs the payload itself, "ED" signs its
// BLAKE2b-512 digest. The global signature over the signature and the trusted comment is
// always checked, so an altered trusted comment is refused like an altered payload.

#include "core/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorlan::updates {

inline constexpr std::string_view kInvalidSignatureEncoding = "Invalid signature encoding";
inline constexpr std::string_view kInvalidSignaturePublicKey = "Invalid signature public key";
inline constexpr std::string_view kSignatureVerificationFailed = "Signature verification failed";

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class MinisignAlgorithm : std::uint8_t { Legacy, Prehashed };

struct MinisignSignature {
  MinisignAlgorithm algorithm = MinisignAlgorithm::Prehashed;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment; // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public key file: an untrusted comment line, then the key line. Nothing on
// failure (a missing line, extra lines, bad Base64, another algorithm or length).
core::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);

// The text of a signature file: untrusted comment, signature, trusted comment, global
// signature, one a line (a final line break allowed, nothing after it).
core::Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);

// Whether `signature` made with `key` vouches for `payload`: equal key ids, the payload's
// signature and the global signature both valid.
bool minisign_signature_valid(std::string_view payload, const MinisignSignature& signature,
                              const MinisignPublicKey& key);

// The update payload check: both texts are standard Base64 of the UTF-8 files. Fails with
// "Invalid signature encoding", "Invalid signature public key" or "Signature verification
// failed".
core::Status verify(std::string_view payload, std::string_view signature_base64,
                    std::string_view public_key_base64);

} // namespace zorlan::updates
