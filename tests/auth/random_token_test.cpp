/*
 * Checks the random text and digest helpers behind sign-in: tokens by their shape and by the lack
 * of repeats, the PKCE pair by recomputing its challenge, and the encoders and the constant-time
 * comparison against fixed answers.
 */
#include "auth/random_token.h"
#include "core/digest.h"

#include <gtest/gtest.h>
#include <set>

namespace zorlan::auth {
namespace {

TEST(SignInTokens, RandomTokensAre43UrlSafeCharactersAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string token = generate_random_token();
    ASSERT_EQ(token.size(), 43U);
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 200U);
}

TEST(SignInTokens, PkceChallengeIsTheUnpaddedUrlSafeSha256OfTheVerifier) {
  // The worked example of the PKCE standard.
  EXPECT_EQ(base64url_unpadded(core::sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const PkcePair pair = generate_pkce_pair();
  EXPECT_EQ(pair.verifier.size(), 43U);
  // The pair differs from run to run, so the challenge is recomputed from its own verifier. A
  // SHA-256 digest has 256 bits; at six bits a character without padding that makes 43.
  EXPECT_EQ(pair.challenge, base64url_unpadded(core::sha256(pair.verifier)));
  EXPECT_EQ(pair.challenge.size(), 43U);
}

TEST(SignInTokens, HexDigestAndEncodingEdges) {
  EXPECT_EQ(core::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(base64url_unpadded(""), "");
  // The bits of 0xfb 0xff split into 62, 63 and 60, which are "-", "_" and "8"; the standard
  // alphabet would begin "+/".
  EXPECT_EQ(base64url_unpadded("\xfb\xff"), "-_8");
  EXPECT_TRUE(constant_time_equals("same", "same"));
  EXPECT_FALSE(constant_time_equals("same", "Same"));
  EXPECT_FALSE(constant_time_equals("same", "same-but-longer"));
  EXPECT_FALSE(constant_time_equals("", "x"));
}

} // namespace
} // namespace zorlan::auth
