#pragma once

// The random values of a sign-in (state, PKCE verifier, Apple's nonce) and the digests made
// from them.

#include <string>
#include <string_view>

namespace zorlan::auth {

// 32 bytes from the operating system's secure generator as URL-safe Base64 without padding:
// 43 characters of A-Z, a-z, 0-9, '-' and '_'. Throws std::runtime_error when the generator
// fails.
std::string generate_random_token();

struct PkcePair {
  std::string verifier;  // a random token
  std::string challenge; // URL-safe Base64, unpadded, of the verifier's SHA-256
};
PkcePair generate_pkce_pair();

std::string base64url_unpadded(std::string_view bytes);

// Compares without leaking where the texts differ.
bool constant_time_equals(std::string_view a, std::string_view b);

} // namespace zorlan::auth
