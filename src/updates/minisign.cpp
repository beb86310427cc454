/*
 * Parses minisign key and signature texts and checks a payload against them with libsodium. verify
 * undoes the outer Base64 of both texts, hands them to the two parsers and passes the results to
 * minisign_signature_valid. The parsers check every length before copying, so the fixed-size
 * arrays are always filled completely. Parser messages are replaced in verify by the three fixed
 * texts of the header.
 */
#include "updates/minisign.h"

#include "core/base64.h"
#include "core/text.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sodium.h>
#include <vector>

namespace zorlan::updates {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  // sodium_init answers 0 the first time, 1 when the library was already initialised and -1 on
  // failure, so both 0 and 1 count as ready. The static runs it once here.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The file's lines without their breaks ("\n", or "\r\n" as an editor may save it); exactly
// `count` of them, a final break allowed, nothing after it.
std::optional<std::vector<std::string_view>> exact_lines(std::string_view text,
                                                         std::size_t count) {
  // A final break leaves no text behind and adds no line: "a\nb\n" gives two lines. "a\nb\n\n"
  // gives a third, empty one and is refused when two are wanted.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  if (lines.size() != count) {
    return std::nullopt;
  }
  return lines;
}

// Reads exactly N bytes from `bytes` without a check of its own; the caller must have established
// that many are there.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

} // namespace

core::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  const auto lines = exact_lines(file_text, 2);
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix)) {
    return core::err("not a minisign public key file");
  }
  const auto decoded = core::decode_base64((*lines)[1]);
  // 42 bytes: the two algorithm letters, the key id at offset 2 and the key at offset 10. The size
  // test must be exact, because the copies below rely on it.
  if (!decoded || decoded->size() != 2 + 8 + 32 || !decoded->starts_with("Ed")) {
    return core::err("not an Ed25519 minisign public key");
  }
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*decoded).substr(2, 8));
  copy_bytes(key.key, std::string_view(*decoded).substr(10, 32));
  return key;
}

core::Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
  const auto lines = exact_lines(file_text, 4);
  if (!lines || !(*lines)[0].starts_with(kUntrustedPrefix) ||
      !(*lines)[2].starts_with(kTrustedPrefix)) {
    return core::err("not a minisign signature file");
  }
  const auto body = core::decode_base64((*lines)[1]);
  // 74 bytes, laid out like the key: letters, key id at 2, signature at 10.
  if (!body || body->size() != 2 + 8 + 64) {
    return core::err("not a minisign signature line");
  }
  MinisignSignature signature;
  // The comparison is case-sensitive, and the second letter alone decides whether the payload or
  // its digest is verified.
  if (body->starts_with("ED")) {
    signature.algorithm = MinisignAlgorithm::Prehashed;
  } else if (body->starts_with("Ed")) {
    signature.algorithm = MinisignAlgorithm::Legacy;
  } else {
    return core::err("unknown minisign signature algorithm");
  }
  copy_bytes(signature.key_id, std::string_view(*body).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(*body).substr(10, 64));
  // Kept exactly as written after the prefix, spaces included, because these bytes are part of
  // what the global signature covers.
  signature.trusted_comment = std::string((*lines)[2].substr(kTrustedPrefix.size()));
  const auto global = core::decode_base64((*lines)[3]);
  if (!global || global->size() != 64) {
    return core::err("not a minisign global signature");
  }
  copy_bytes(signature.global_signature, *global);
  return signature;
}

bool minisign_signature_valid(std::string_view payload, const MinisignSignature& signature,
                              const MinisignPublicKey& key) {
  // Differing key ids end the check before any hashing. Equal ids prove nothing by themselves; the
  // two signature checks below decide.
  if (!sodium_ready() || signature.key_id != key.key_id) {
    return false;
  }
  bool payload_valid = false;
  if (signature.algorithm == MinisignAlgorithm::Prehashed) {
    // The digest length is part of the BLAKE2b computation, so it must be the full 64 bytes of
    // BYTES_MAX; a shorter digest would not be a prefix of this one. The null key and zero length
    // select unkeyed hashing.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                       nullptr, 0);
    // libsodium answers 0 for a valid signature, hence the comparison here and in the calls below.
    payload_valid = crypto_sign_verify_detached(signature.signature.data(), digest.data(),
                                                digest.size(), key.key.data()) == 0;
  } else {
    payload_valid =
        crypto_sign_verify_detached(signature.signature.data(),
                                    reinterpret_cast<const unsigned char*>(payload.data()),
                                    payload.size(), key.key.data()) == 0;
  }
  if (!payload_valid) {
    return false;
  }
  // The global signature covers the signature bytes followed by the trusted comment's text.
  std::string signed_text(reinterpret_cast<const char*>(signature.signature.data()),
                          signature.signature.size());
  // Appended with no separator or prefix: a 10-byte comment gives 74 signed bytes.
  signed_text += signature.trusted_comment;
  return crypto_sign_verify_detached(signature.global_signature.data(),
                                     reinterpret_cast<const unsigned char*>(signed_text.data()),
                                     signed_text.size(), key.key.data()) == 0;
}

core::Status verify(std::string_view payload, std::string_view signature_base64,
                    std::string_view public_key_base64) {
  // Base64 occurs twice: this layer wraps the whole file text, and the parsers decode the lines
  // inside it.
  const auto key_text = core::decode_base64(public_key_base64);
  if (!key_text || !core::is_valid_utf8(*key_text)) {
    return core::err(std::string(kInvalidSignatureEncoding));
  }
  // A key whose outer Base64 or UTF-8 is bad counts as an encoding error; one that decodes but
  // does not parse counts as a bad public key.
  const auto key = parse_minisign_public_key(*key_text);
  if (!key) {
    return core::err(std::string(kInvalidSignaturePublicKey));
  }
  const auto signature_text = core::decode_base64(signature_base64);
  if (!signature_text || !core::is_valid_utf8(*signature_text)) {
    return core::err(std::string(kInvalidSignatureEncoding));
  }
  const auto signature = parse_minisign_signature(*signature_text);
  // Unlike the key, a signature that does not parse gets the same encoding text as one that does
  // not decode.
  if (!signature) {
    return core::err(std::string(kInvalidSignatureEncoding));
  }
  if (!minisign_signature_valid(payload, *signature, *key)) {
    return core::err(std::string(kSignatureVerificationFailed));
  }
  return {};
}

} // namespace zorlan::updates
