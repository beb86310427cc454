/*
 * Checks how a photo reference selection is read from JSON, normalized against the pet's current
 * photos and written back. Reading only enforces types and array lengths and keeps values as they
 * stand, while normalization drops entries that don't fit the photos or rejects the whole
 * selection with nullopt. The read tests go through the small parse helper, and the normalization
 * tests mostly start from one selection that is valid for photos A and B.
 */
#include "json_helpers.h"
#include "pets/reference_selection.h"

#include <gtest/gtest.h>

namespace zorlan::pets {
namespace {

using core::json::Style;
using test::parse_json;
using test::read_error;
using test::write_json;

PetReferenceSelection read(std::string_view text) {
  return read_reference_selection(parse_json(text));
}

TEST(ReferenceSelectionRead, EmptyObjectGivesDefaults) {
  EXPECT_EQ(read("{}"), PetReferenceSelection{});
  EXPECT_EQ(read_pose_reference_path(parse_json("{}")), PetPoseReferencePath{});
}

// Reading doesn't validate: "b" may be both accepted and skipped, padding stays, and pose numbers
// 0 and 18 survive. Keys are case-sensitive, so "Summary" is ignored like "other". A pose entry
// may be an object or an array, and {} gives number 0 with no path.
TEST(ReferenceSelectionRead, KeepsValuesAsWritten) {
  const PetReferenceSelection s = read(R"({
    "Summary": 5, "other": {"deep": [null]},
    "acceptedPhotoPaths": [" a ", "a", "b"], "skippedPhotoPaths": ["b"],
    "summary": null, "identityFeatures": "  stripes ",
    "poseReferencePaths": [{}, [18, "x"], {"poseNumber": 3, "photoPath": null}]})");
  PetReferenceSelection expected;
  expected.accepted_photo_paths = {" a ", "a", "b"};
  expected.skipped_photo_paths = {"b"};
  expected.identity_features = "  stripes ";
  expected.pose_reference_paths = {{0, std::nullopt}, {18, "x"}, {3, std::nullopt}};
  EXPECT_EQ(s, expected);
}

TEST(ReferenceSelectionRead, ArrayFormIsPositional) {
  const PetReferenceSelection s = read(R"(["sig", ["a"], ["b"], "a", [[1, "a"]], "sum", "feat"])");
  const PetReferenceSelection expected{"sig", {"a"}, {"b"}, "a", {{1, "a"}}, "sum", "feat"};
  EXPECT_EQ(s, expected);
  // A shorter array is accepted as long as the elements it has are well typed.
  EXPECT_EQ(read(R"(["sig"])").source_photo_signature, "sig");
}

TEST(ReferenceSelectionRead, RefusesWrongTypes) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  // Expected texts are fragments searched for in the full message. A null is refused for the
  // signature, although optional fields accept it, and 2.0 is refused despite being a whole
  // number. The eight-element array has seven well-typed values first, so only its length can
  // fail.
  const Case cases[] = {
      {R"({"sourcePhotoSignature": null})", "invalid type: null, expected a string"},
      {R"({"identityFeatures": ["a"]})", "expected a string"},
      {R"({"acceptedPhotoPaths": ["a", 1]})", "expected a string"},
      {R"({"poseReferencePaths": [{"poseNumber": -1}]})", "integer `-1`"},
      {R"({"poseReferencePaths": [{"poseNumber": 2.0}]})", "floating point `2.0`"},
      {R"({"poseReferencePaths": [null]})", "expected struct PetPoseReferencePath"},
      {R"({"poseReferencePaths": [[1, "a", "b"]]})",
       "invalid length 3, expected struct PetPoseReferencePath with 2 elements"},
      {R"(["s", [], [], null, [], null, null, null])",
       "invalid length 8, expected struct PetReferenceSelection with 7 elements"},
      {R"("sig")", "expected struct PetReferenceSelection"},
  };
  for (const Case& c : cases) {
    const std::string error = read_error<PetReferenceSelection>(c.text, read_reference_selection);
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " gave: " << error;
  }
}

// Columns count from 1: on the second line two spaces and the nine characters of the quoted key
// fill columns 1 to 11, so column 12 is the colon after the repeated key.
TEST(ReferenceSelectionRead, RepeatedKeyNamesItWithItsPosition) {
  EXPECT_EQ(read_error<PetReferenceSelection>("{\"summary\": \"a\",\n  \"summary\": \"b\"}",
                                              read_reference_selection),
            "duplicate field `summary` at line 2 column 12");
}

// The signature of A, B as the interface computes it.
constexpr const char* kSignatureAB = "A\nB";

// Valid for photos {"A", "B"} as it stands, so a test that changes one part knows that part caused
// the result.
PetReferenceSelection selection_for_ab() {
  PetReferenceSelection s;
  s.source_photo_signature = kSignatureAB;
  s.accepted_photo_paths = {"A", "B"};
  s.identity_anchor_path = "A";
  return s;
}

// The signature must equal the photo paths joined by line feeds, in order and with none at the
// end; adding, removing or reordering a photo voids the selection. A matching signature is not
// enough: at least one accepted path must also be in the list, which X and Y are not.
TEST(ReferenceSelectionNormalize, DropsSelectionsThatNoLongerApply) {
  struct Case {
    const char* name;
    std::vector<std::string> photos;
    PetReferenceSelection selection;
  };
  PetReferenceSelection signed_abc = selection_for_ab();
  signed_abc.source_photo_signature = "A\nB\nC";
  PetReferenceSelection none_accepted = selection_for_ab();
  none_accepted.accepted_photo_paths = {"X", "Y"};
  PetReferenceSelection empty;
  const Case cases[] = {
      {"photo added", {"A", "B", "C"}, selection_for_ab()},
      {"photo removed", {"A"}, selection_for_ab()},
      {"photos reordered", {"B", "A"}, selection_for_ab()},
      {"signed for more photos", {"A", "B"}, signed_abc},
      {"signature with trailing line feed",
       {"A", "B"},
       [] {
         PetReferenceSelection s = selection_for_ab();
         s.source_photo_signature += "\n";
         return s;
       }()},
      {"nothing accepted in the list", {"A", "B"}, none_accepted},
      {"empty list and signature", {}, empty},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_pet_reference_selection(c.selection, c.photos), std::nullopt) << c.name;
  }
}

TEST(ReferenceSelectionNormalize, KeepsOnlyWhatRefersToThePhotos) {
  PetReferenceSelection s;
  s.source_photo_signature = kSignatureAB;
  s.accepted_photo_paths = {"B", "X"};
  s.identity_anchor_path = "X";
  s.skipped_photo_paths = {"A", "B", "C"};
  // Entries numbered 0 and 9 are dropped, while 1, 2 and 8 stay. Number 2 loses its path because A
  // is a current photo but not an accepted one. The repeated {1, "B"} is kept, so entries are not
  // merged by number.
  s.pose_reference_paths = {{0, "A"}, {1, "B"}, {2, "A"}, {9, "B"}, {8, std::nullopt}, {1, "B"}};
  s.summary = "  calm cat ";
  s.identity_features = "\u00a0white paws\t";

  PetReferenceSelection expected;
  expected.source_photo_signature = kSignatureAB;
  expected.accepted_photo_paths = {"B"};
  expected.identity_anchor_path = "B";
  // B leaves the skipped list because it is accepted, and C because it is not among the photos.
  expected.skipped_photo_paths = {"A"};
  expected.pose_reference_paths = {{1, "B"}, {2, std::nullopt}, {8, std::nullopt}, {1, "B"}};
  // Summary keeps its padding, while identity features are trimmed, including the no-break space.
  expected.summary = "  calm cat ";
  expected.identity_features = "white paws";

  const std::vector<std::string> photos{"A", "B"};
  const auto normalized = normalize_pet_reference_selection(s, photos);
  ASSERT_TRUE(normalized.has_value());
  EXPECT_EQ(*normalized, expected);
  // Normalizing a result again must change nothing, so an already normalized selection can safely
  // go through once more.
  EXPECT_EQ(normalize_pet_reference_selection(*normalized, photos), normalized);
}

TEST(ReferenceSelectionNormalize, TextAndAnchorEdges) {
  const std::vector<std::string> photos{"A", "B"};
  struct Case {
    const char* name;
    std::optional<std::string> anchor;
    std::optional<std::string> summary;
    std::optional<std::string> features;
    std::optional<std::string> want_anchor;
    std::optional<std::string> want_summary;
    std::optional<std::string> want_features;
  };
  const Case cases[] = {
      {"anchor kept when accepted", "B", std::nullopt, std::nullopt, "B", std::nullopt,
       std::nullopt},
      {"missing anchor becomes first accepted", std::nullopt, " ", "\u3000", "A", std::nullopt,
       std::nullopt},
      {"anchor is compared exactly", " B", "x", " y ", "A", "x", "y"},
  };
  for (const Case& c : cases) {
    PetReferenceSelection s = selection_for_ab();
    // The repeated A must survive: accepted paths are filtered, not deduplicated. The first one,
    // A, is the fallback when the anchor is missing or, like " B", matches no accepted path
    // exactly.
    s.accepted_photo_paths = {"A", "A", "B"};
    s.identity_anchor_path = c.anchor;
    s.summary = c.summary;
    s.identity_features = c.features;
    const auto out = normalize_pet_reference_selection(s, photos);
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_EQ(out->accepted_photo_paths, (std::vector<std::string>{"A", "A", "B"})) << c.name;
    EXPECT_EQ(out->identity_anchor_path, c.want_anchor) << c.name;
    EXPECT_EQ(out->summary, c.want_summary) << c.name;
    EXPECT_EQ(out->identity_features, c.want_features) << c.name;
  }
}

// The signature covers photos 1 to 8 only, yet accepted paths are checked against the whole list,
// so "9" is still valid. A change beyond the eighth photo therefore doesn't alter the signature.
TEST(ReferenceSelectionNormalize, SignsOnlyTheFirstEightPhotos) {
  const std::vector<std::string> photos{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  PetReferenceSelection s;
  s.source_photo_signature = "1\n2\n3\n4\n5\n6\n7\n8";
  s.accepted_photo_paths = {"9"};
  const auto out = normalize_pet_reference_selection(s, photos);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->accepted_photo_paths, std::vector<std::string>{"9"});
}

TEST(ReferenceSelectionWrite, CompactBytesAndRoundTrip) {
  PetReferenceSelection s;
  s.source_photo_signature = "a\nb";
  s.accepted_photo_paths = {"a"};
  s.pose_reference_paths = {{1, "a"}, {2, std::nullopt}};
  s.identity_features = "tabby";
  // Missing optionals are written as null and empty lists as [], so every key is present. The
  // expected text is a raw string, so \n in it is a backslash and an n: the line feed must be
  // escaped in the output.
  EXPECT_EQ(write_json(s, write_reference_selection, Style::Compact),
            R"({"sourcePhotoSignature":"a\nb","acceptedPhotoPaths":["a"],"skippedPhotoPaths":[],)"
            R"("identityAnchorPath":null,"poseReferencePaths":[{"poseNumber":1,"photoPath":"a"},)"
            R"({"poseNumber":2,"photoPath":null}],"summary":null,"identityFeatures":"tabby"})");
  for (Style style : {Style::Compact, Style::Pretty}) {
    EXPECT_EQ(read(write_json(s, write_reference_selection, style)), s);
  }
}

} // namespace
} // namespace zorlan::pets
