/*
 * Checks the small parsers and writers behind a resumable download: the Content-Range and ETag
 * readers, the decision whether a partial answer continues the bytes on disk, the metadata file
 * saved with them, the progress messages and the cache key. Each is tested as a plain function
 * from input to value, mostly by tables in which std::nullopt means refused. No network or disk is
 * involved.
 */
#include "updates/cache_key.h"
#include "updates/partial_metadata.h"
#include "updates/payload_ranges.h"
#include "updates/update_progress.h"

#include <functional>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <vector>

namespace zorlan::updates {
namespace {

// Offsets are inclusive, so the last one must be below the total: 0-10/10 would need 11 bytes and
// is refused. A leading plus is accepted, while a minus, a second space or a trailing space is
// not. The largest 64-bit total still parses, and one more is refused rather than wrapped round to
// 0.
TEST(ContentRange, ParsesOnlyWholeRangesWithinTheirTotal) {
  struct Case {
    std::string_view text;
    std::optional<ContentRange> expected;
  };
  const std::vector<Case> cases{
      {"bytes 1000-4999/5000", ContentRange{1000, 4999, 5000}},
      {"bytes +0-+0/+1", ContentRange{0, 0, 1}},
      {"bytes 0-18446744073709551614/18446744073709551615",
       ContentRange{0, 18446744073709551614ULL, 18446744073709551615ULL}},
      {"bytes 1000-4999/*", std::nullopt},
      {"bytes 5-4/10", std::nullopt},
      {"bytes 0-10/10", std::nullopt},
      {"Bytes 0-1/2", std::nullopt},
      {"bytes  0-1/2", std::nullopt},
      {"bytes 0-1", std::nullopt},
      {"bytes 01/2", std::nullopt},
      {"bytes -1-2/3", std::nullopt},
      {"bytes +-1/2", std::nullopt},
      {"bytes 0-1/2 ", std::nullopt},
      {"bytes 0-1/18446744073709551616", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(content_range(c.text), c.expected);
  }
}

// The quotes stay part of the tag, so it can be compared or sent back as it is. A tab passes,
// other control bytes and non-ASCII bytes do not, and a weak W/ tag counts as no tag.
TEST(StrongEtag, KeepsOnlyQuotedVisibleTags) {
  struct Case {
    std::optional<std::string_view> header;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {"\"v1\"", "\"v1\""},
      {"\"a\tb\"", "\"a\tb\""},
      {"\"", "\""},
      {"W/\"v1\"", std::nullopt},
      {"v1", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"\"v\x01\"", std::nullopt},
      {"\"caf\xc3\xa9\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.value_or("<none>"));
    EXPECT_EQ(strong_etag(c.header), c.expected);
  }
}

TEST(PartialAnswer, AcceptsOnlyTheRestOfTheSamePayload) {
  // 1000 bytes on disk of a 5000-byte payload tagged "v1".
  const PartialAnswer good{1000, "\"v1\"", 5000, {1000, 4999, 5000}, 4000, "\"v1\""};
  // The numbers agree: 1000 to 4999 inclusive is 4000 bytes, equal to Content-Length, and with the
  // 1000 on disk they make 5000.
  EXPECT_TRUE(partial_answer_acceptable(good));
  auto without_length = good;
  // A missing Content-Length contradicts nothing, so it is no reason to refuse; the same goes for
  // a missing saved total below.
  without_length.content_length.reset();
  EXPECT_TRUE(partial_answer_acceptable(without_length));
  auto without_saved_total = good;
  without_saved_total.saved_total.reset();
  EXPECT_TRUE(partial_answer_acceptable(without_saved_total));

  struct Case {
    std::string_view name;
    std::function<void(PartialAnswer&)> change;
  };
  // Each row breaks one agreement of the good answer. The last is consistent in itself, 0 to 4999
  // with 5000 bytes, and is refused only because nothing is being resumed.
  const std::vector<Case> refused{
      {"not to the end", [](PartialAnswer& a) { a.range = {1000, 3999, 5000}; }},
      {"starts before the bytes on disk", [](PartialAnswer& a) { a.range = {999, 4999, 5000}; }},
      {"Content-Length 3999", [](PartialAnswer& a) { a.content_length = 3999; }},
      {"another tag", [](PartialAnswer& a) { a.etag = "\"v2\""; }},
      {"no strong tag", [](PartialAnswer& a) { a.etag.reset(); }},
      {"saved total 6000", [](PartialAnswer& a) { a.saved_total = 6000; }},
      {"not a resume", [](PartialAnswer& a) {
         a.resume_point = 0;
         a.range = {0, 4999, 5000};
         a.content_length = 5000;
       }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // Copied for each row, so the changes do not add up.
    auto answer = good;
    c.change(answer);
    EXPECT_FALSE(partial_answer_acceptable(answer));
  }
}

TEST(PartialMetadataFile, WritesCompactlyAndReadsStrictly) {
  EXPECT_EQ(write_partial_metadata({"\"v1\"", 5000}), R"({"etag":"\"v1\"","total":5000})");
  EXPECT_EQ(write_partial_metadata({}), R"({"etag":null,"total":null})");

  struct Case {
    std::string_view text;
    std::optional<PartialMetadata> expected;
  };
  // Missing, null and unknown fields are tolerated, and a missing one reads like null. A repeated
  // field, a wrong type, a negative or fractional total, text after the object or a value that is
  // no object makes the whole record unreadable, not just that field.
  const std::vector<Case> cases{
      {R"({"etag":"\"v1\"","total":5000})", PartialMetadata{"\"v1\"", 5000}},
      {R"({"total":7})", PartialMetadata{std::nullopt, 7}},
      {R"({"etag":null,"total":null,"other":[1]})", PartialMetadata{}},
      {R"( {"etag":"\"a\""} )", PartialMetadata{"\"a\"", std::nullopt}},
      {R"({"etag":"a","etag":"b"})", std::nullopt},
      {R"({"total":-1})", std::nullopt},
      {R"({"total":1.5})", std::nullopt},
      {R"({"total":"5"})", std::nullopt},
      {R"({"etag":5})", std::nullopt},
      {R"({"total":5} x)", std::nullopt},
      {"", std::nullopt},
      {"5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_partial_metadata(c.text), c.expected);
  }
}

// Only the downloading phase carries numbers. Its total is written as null when the size is
// unknown, so the field is always there for the reader.
TEST(ProgressEventJson, TagsEachPhase) {
  using Phase = UpdateProgressEvent::Phase;
  EXPECT_EQ(progress_event_json(UpdateProgressEvent::downloading(5, 10)),
            R"({"phase":"downloading","downloaded":5,"total":10})");
  EXPECT_EQ(progress_event_json(UpdateProgressEvent::downloading(0, std::nullopt)),
            R"({"phase":"downloading","downloaded":0,"total":null})");
  EXPECT_EQ(progress_event_json(UpdateProgressEvent::of(Phase::Verifying)),
            R"({"phase":"verifying"})");
  EXPECT_EQ(progress_event_json(UpdateProgressEvent::of(Phase::Extracting)),
            R"({"phase":"extracting"})");
  EXPECT_EQ(progress_event_json(UpdateProgressEvent::of(Phase::Replacing)),
            R"({"phase":"replacing"})");
}

// Hashes with OpenSSL directly, so the expected keys do not come from the code under test. The 32
// bytes of SHA-256 become 64 characters.
std::string independent_sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half comes first: byte 0xa7 gives 10, so 'a', and then 7.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// The key is the digest of a compact JSON array. The architecture is not an argument: cache_key
// adds it as the third element, so these values hold for an x86_64 build.
TEST(CacheKey, DigestsTheEscapedArrayOfItsInputs) {
  EXPECT_EQ(cache_key("3.1.2", "linux", "c2ln", "a2V5"),
            independent_sha256_hex(R"(["3.1.2","linux","x86_64","c2ln","a2V5"])"));
  // A quote and a backslash in the version must be escaped in the array; otherwise different
  // inputs could run together into the same text.
  EXPECT_EQ(cache_key("3.1\"2\\", "linux", "s", "k"),
            independent_sha256_hex(R"(["3.1\"2\\","linux","x86_64","s","k"])"));
  const std::string key = cache_key("3.1.2", "linux", "s", "k");
  EXPECT_EQ(key.size(), 64U);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Another signature or another public key must lead to another cache entry, even for the same
  // version and target.
  EXPECT_NE(key, cache_key("3.1.2", "linux", "s2", "k"));
  EXPECT_NE(key, cache_key("3.1.2", "linux", "s", "k2"));
}

} // namespace
} // namespace zorlan::updates
