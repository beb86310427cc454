/*
 * Checks that verify accepts signatures made by TestSigningKey and by the minisign program itself,
 * and that it refuses altered input with the right error. The refusal test starts from one good
 * signature file and one good key file, swaps the key or spoils one detail through with_line and
 * with_decoded, and wraps the result in Base64 as verify takes it. The expected errors separate
 * input that cannot be parsed from input that parses but does not match.
 */
#include "updates/minisign.h"

#include "support/temp_dir.h"
#include "updates/test_signing.h"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sstream>
#include <vector>

namespace zorlan::updates {
namespace {

using test::base64;
using test::TestSigningKey;

const std::string kPayload = "corvelle-3.1.2-linux-x86_64.tar.gz bytes \x01\x02\x03";

// A newline at the end of the text gives no empty last line, so a four-line signature file gives
// four elements and joined restores the same text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line + "\n";
  }
  return out;
}

// The signature file with line `index` changed by `edit`.
std::string with_line(const std::string& file, std::size_t index,
                      const std::function<void(std::string&)>& edit) {
  auto lines = lines_of(file);
  edit(lines.at(index));
  return joined(lines);
}

// The decoded bytes of a Base64 line, edited, encoded again.
std::string with_decoded(const std::string& line, const std::function<void(std::string&)>& edit) {
  std::string bytes(line.size(), '\0');
  // Decoding with the module's own reader could hide its faults: libsodium's instead.
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), line.data(),
                    line.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  // A signature line of 100 characters decodes to 74 bytes; without this cut, 26 zero bytes would
  // be encoded along with them.
  bytes.resize(length);
  edit(bytes);
  return base64(bytes);
}

TEST(MinisignVerify, SignaturesOfBothAlgorithmsVerify) {
  const auto key = TestSigningKey::generate();
  for (const bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    EXPECT_TRUE(verify(kPayload, key.signature_text(kPayload, prehashed), key.public_key_text()));
    // An empty payload is signed like any other.
    EXPECT_TRUE(verify("", key.signature_text("", prehashed), key.public_key_text()));
  }
}

TEST(MinisignVerify, RefusesEveryAlteration) {
  const auto key = TestSigningKey::generate(0x11);
  const auto other = TestSigningKey::generate(0x22);
  // The pairs are random, so this one shares just the id with `key`: a check that compared ids
  // alone would let it through.
  const auto same_id = TestSigningKey::generate(0x11);
  const std::string signature = key.signature_file(kPayload);
  const std::string public_key = key.public_key_file();
  // Index 0 is the untrusted comment, 1 the signature, 2 the trusted comment and 3 the global
  // signature.
  const auto lines = lines_of(signature);
  struct Case {
    std::string name;
    std::string payload;
    std::string signature_text;
    std::string key_text;
    std::string_view expected;
  };
  // Cutting four characters leaves 84 of the global signature's 88, still valid Base64 but 63
  // bytes in place of 64, hence an encoding error. A key text that is not Base64 gives the same
  // encoding error, while faults inside the decoded key give the public key error.
  const std::vector<Case> cases{
      {"another key, another id", kPayload, base64(signature), other.public_key_text(),
       kSignatureVerificationFailed},
      {"another key, the same id", kPayload, base64(signature), same_id.public_key_text(),
       kSignatureVerificationFailed},
      {"one payload byte changed", kPayload + "!", base64(signature), base64(public_key),
       kSignatureVerificationFailed},
      {"altered key id in the signature", kPayload,
       base64(with_line(signature, 1,
                        [](std::string& line) {
                          // Bytes 0 and 1 are the algorithm tag, so b[2] is the first byte of the
                          // key id: 0x11 becomes 0x10. Neither signature covers the id, so both
                          // still hold and the differing ids must cause the refusal.
                          line = with_decoded(line, [](std::string& b) { b[2] ^= 1; });
                        })),
       base64(public_key), kSignatureVerificationFailed},
      {"altered trusted comment", kPayload,
       base64(with_line(signature, 2, [](std::string& line) { line += " forged"; })),
       base64(public_key), kSignatureVerificationFailed},
      {"legacy tag on a prehashed signature", kPayload,
       base64(with_line(signature, 1,
                        [](std::string& line) {
                          // "ED" becomes "Ed", so a signature made over the digest is checked
                          // against the payload itself.
                          line = with_decoded(line, [](std::string& b) { b[1] = 'd'; });
                        })),
       base64(public_key), kSignatureVerificationFailed},
      {"cut global signature", kPayload,
       base64(with_line(signature, 3, [](std::string& line) { line.resize(line.size() - 4); })),
       base64(public_key), kInvalidSignatureEncoding},
      {"an extra line", kPayload, base64(signature + "trailing\n"), base64(public_key),
       kInvalidSignatureEncoding},
      {"a missing line", kPayload, base64(joined({lines[0], lines[1], lines[2]})),
       base64(public_key), kInvalidSignatureEncoding},
      {"signature text not Base64", kPayload, "not base64!", base64(public_key),
       kInvalidSignatureEncoding},
      {"signature text not UTF-8", kPayload, base64("\xff\xfe"), base64(public_key),
       kInvalidSignatureEncoding},
      {"unknown algorithm bytes", kPayload,
       base64(with_line(signature, 1,
                        [](std::string& line) {
                          // "EX" is neither known tag, so the signature counts as malformed rather
                          // than wrong.
                          line = with_decoded(line, [](std::string& b) { b[1] = 'X'; });
                        })),
       base64(public_key), kInvalidSignatureEncoding},
      {"no trusted comment prefix", kPayload,
       base64(with_line(signature, 2, [](std::string& line) { line = "comment: x"; })),
       base64(public_key), kInvalidSignatureEncoding},
      {"key text not Base64", kPayload, base64(signature), "%%%", kInvalidSignatureEncoding},
      {"key with an extra line", kPayload, base64(signature), base64(public_key + "more\n"),
       kInvalidSignaturePublicKey},
      {"key line not Base64", kPayload, base64(signature),
       base64(with_line(public_key, 1, [](std::string& line) { line += "*"; })),
       kInvalidSignaturePublicKey},
      {"key of another algorithm", kPayload, base64(signature),
       base64(with_line(public_key, 1,
                        [](std::string& line) {
                          // "ED" marks prehashed signatures; a key line carries "Ed" whichever
                          // form the key signs.
                          line = with_decoded(line, [](std::string& b) { b[1] = 'D'; });
                        })),
       kInvalidSignaturePublicKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = verify(c.payload, c.signature_text, c.key_text);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
  }
}

TEST(MinisignVerify, AcceptsSignaturesOfTheMinisignProgram) {
  if (std::system("minisign -v >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "the minisign program is not installed";
  }
  test::TempDir dir;
  test::write_text(dir / "payload", kPayload);
  // -W makes a key without a password, so neither this step nor the signing below waits for input.
  ASSERT_EQ(std::system(fmt::format("cd '{}' && minisign -G -W -p key.pub -s key.sec >/dev/null",
                                    dir.path().string())
                            .c_str()),
            0);
  const std::string key = base64(test::read_text(dir / "key.pub"));
  // -l asks for the legacy form, which signs the payload itself.
  for (const std::string_view flags : {"", "-l"}) {
    SCOPED_TRACE(flags.empty() ? "default" : flags);
    ASSERT_EQ(std::system(fmt::format("cd '{}' && minisign -S {} -s key.sec -m payload "
                                      "-t 'release 3.1.2' >/dev/null",
                                      dir.path().string(), flags)
                              .c_str()),
              0);
    const std::string signature = base64(test::read_text(dir / "payload.minisig"));
    EXPECT_TRUE(verify(kPayload, signature, key));
    EXPECT_EQ(verify(kPayload + "x", signature, key).error(), kSignatureVerificationFailed);
  }
}

} // namespace
} // namespace zorlan::updates
