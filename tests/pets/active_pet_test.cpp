/*
 * Checks the rules that decide which pet becomes active when none is set. File stems are taken
 * from clip paths, a set of stems decides whether a pet's local override can be played, and
 * recovery uses that answer together with the generation status to choose a pet. The choice is
 * stored in the cache passed in and also returned, so the tests compare both.
 */
#include "pets/active_pet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::pets {
namespace {

// Folders and extensions differ on purpose of matching by stem alone: one entry has no extension,
// and another has a dot in its folder name that must not be taken for one.
const std::vector<std::string> kAllClips{"/m/05-idle-sphinx-blink.webm", "18-tr-sphinx-to-sit",
                                         "a/b/19-tr-sit-to-sphinx.mov", "x.d/20-tr-sit-to-stand",
                                         "21-tr-stand-to-sit.mp4"};

CachedServerPet pet(std::string id, std::optional<std::string> status = std::nullopt) {
  CachedServerPet p;
  p.server_id = std::move(id);
  p.generation_status = std::move(status);
  return p;
}

UserPetOverride with_videos(std::vector<std::string> paths) {
  UserPetOverride o;
  o.generated_video_paths = std::move(paths);
  return o;
}

// No stem comes back for an empty path, a path ending in a slash, or a name that is not valid
// UTF-8. A leading dot does not start an extension, so .hidden stays whole.
TEST(PathFileStem, LastComponentWithoutItsLastExtension) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a/b.c.mp4", "b.c"},   {"b", "b"},         {".hidden", ".hidden"},
      {"dir/", std::nullopt}, {"", std::nullopt}, {"a/\xff.mp4", std::nullopt},
      {"clip.", "clip"},      {"/x/y.z", "y"},
  };
  for (const auto& [path, stem] : cases) {
    const auto got = path_file_stem(path);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, stem) << path;
  }
}

// The near misses drop the fifth clip and add a similar name, so the list still has five entries.
// Counting paths would accept them; comparing exact stems does not.
TEST(PlayableOverride, NeedsAVideoOfItsOwnOrAllFiveClips) {
  std::vector<std::string> four(kAllClips.begin(), kAllClips.end() - 1);
  std::vector<std::string> reversed(kAllClips.rbegin(), kAllClips.rend());
  std::vector<std::string> suffixed = four;
  suffixed.push_back("21-tr-stand-to-sit-old.mp4");
  std::vector<std::string> cased = four;
  cased.push_back("21-TR-stand-to-sit.mp4");
  UserPetOverride blank_video = with_videos(four);
  blank_video.pet_video_path = "  ";
  UserPetOverride own_video;
  own_video.pet_video_path = "v.mp4";

  struct Case {
    const char* name;
    UserPetOverrides overrides;
    bool playable;
  };
  const Case cases[] = {
      {"all five, any folders and extensions", {{"p1", with_videos(kAllClips)}}, true},
      {"any order", {{"p1", with_videos(reversed)}}, true},
      {"own video", {{"p1", own_video}}, true},
      {"blank own video and four clips", {{"p1", blank_video}}, false},
      {"a suffix after a clip name", {{"p1", with_videos(suffixed)}}, false},
      {"another letter case", {{"p1", with_videos(cased)}}, false},
      {"no override for the pet", {{"p2", with_videos(kAllClips)}}, false},
      {"no overrides", {}, false},
      {"key compared exactly", {{" p1", with_videos(kAllClips)}}, false},
  };
  for (const Case& c : cases) {
    const UserPetCache cache{{pet("p1")}, c.overrides, std::nullopt};
    EXPECT_EQ(user_pet_has_playable_override(cache, "p1"), c.playable) << c.name;
  }
}

TEST(RecoverActivePet, PreferredThenFirstReadyThenFirstPlayable) {
  struct Case {
    const char* name;
    UserPetCache cache;
    std::string preferred;
    std::optional<std::string> chosen;
  };
  // The preferred id is trimmed, so " b\t" finds b, but the status must be exactly "ready". In the
  // mixed case "Ready" and " ready" both fail, and c is chosen for its clips.
  const Case cases[] = {
      {"preferred ready pet wins over list order",
       {{pet("a", "ready"), pet("b", "ready")}, {}, std::nullopt},
       " b\t",
       "b"},
      {"preferred playable pet",
       {{pet("a", "ready"), pet("b")}, {{"b", with_videos(kAllClips)}}, std::nullopt},
       "b",
       "b"},
      {"preferred pet neither ready nor playable",
       {{pet("a", "setup"), pet("b", "ready")}, {}, std::nullopt},
       "a",
       "b"},
      {"first ready",
       {{pet("a"), pet("b", "ready"), pet("c", "ready")}, {}, std::nullopt},
       "",
       "b"},
      {"ready compared exactly, then playable",
       {{pet("a", "Ready"), pet("b", " ready"), pet("c")},
        {{"c", with_videos(kAllClips)}},
        std::nullopt},
       "",
       "c"},
      {"nothing ready or playable",
       {{pet("a"), pet("b", "setup")}, {}, std::nullopt},
       "a",
       std::nullopt},
      {"no pets", {}, "a", std::nullopt},
      {"an active pet stays even when it names no pet",
       {{pet("a", "ready")}, {}, "zz"},
       "a",
       std::nullopt},
  };
  for (const Case& c : cases) {
    // The call may change the cache, so each case works on a copy and the original stays available
    // for comparison.
    UserPetCache cache = c.cache;
    const std::optional<std::string> before = cache.active_pet_id;
    EXPECT_EQ(recover_missing_active_user_pet(cache, c.preferred), c.chosen) << c.name;
    // When nothing is chosen the active id must be what it was, which is how "zz" survives
    // although no pet has that id.
    EXPECT_EQ(cache.active_pet_id, c.chosen ? c.chosen : before) << c.name;
    EXPECT_EQ(cache.user_pets, c.cache.user_pets) << c.name;
  }
}

} // namespace
} // namespace zorlan::pets
