/*
 * Checks which folder an open dialog starts in, a choice made from its folder flag and the
 * extensions in its filters.
 */
#include "app/commands/plugin_args.h"

#include <gtest/gtest.h>

namespace zorlan::app::commands::plugin_args {
namespace {

TEST(DialogStartFolder, PicturesForPhotosVideosForVideosHomeOtherwise) {
  struct Case {
    const char* what;
    DialogOpen open;
    StartFolder expected;
  };
  // All extensions must be of one kind, in either case: jpg, JPEG and png give pictures. Mixing
  // png with mp4, or having no filter, gives home.
  const Case cases[] = {
      {"a pet's photos",
       {"Choose photos", false, true, {{"Photos", {"jpg", "JPEG", "png"}}}},
       StartFolder::pictures},
      {"a pet's video",
       {"Choose a video", false, false, {{"Videos", {"mp4", "mov", "webm"}}}},
       StartFolder::videos},
      {"photos and videos together",
       {"", false, true, {{"A", {"png"}}, {"B", {"mp4"}}}},
       StartFolder::home},
      {"any file", {"", false, false, {}}, StartFolder::home},
      {"a folder, whatever the filters say",
       {"", true, false, {{"Photos", {"png"}}}},
       StartFolder::home},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(start_folder(c.open), c.expected) << c.what;
  }
}

} // namespace
} // namespace zorlan::app::commands::plugin_args
