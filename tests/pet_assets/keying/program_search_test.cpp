#include "pet_assets/keying/program_search.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorlan::pet_assets::video_key {
namespace {

namespace fs = std::filesystem;

class ProgramSearchTest : public ::testing::Test {
protected:
  fs::path program_in(const std::string& folder) {
    const fs::path path = dir_ / folder / "ffmpeg";
    test::write_text(path, "#!/bin/sh\n");
    return path;
  }

  test::TempDir dir_;
};

TEST_F(ProgramSearchTest, TheCopyBesideTheExecutableComesFirst) {
  const fs::path bundled = program_in("app");
  // The second copy matters: without it the test would pass even if the PATH were tried first.
  program_in("bin");
  const ProgramSearch search{dir_ / "app/corvelle", (dir_ / "bin").string()};
  EXPECT_EQ(find_program("ffmpeg", search), bundled);
}

TEST_F(ProgramSearchTest, PathFoldersAreTriedInOrderSkippingFoldersNamedLikeTheProgram) {
  // A folder called ffmpeg exists here, so a bare existence check would wrongly stop at the first
  // entry.
  fs::create_directories(dir_ / "first/ffmpeg");
  const fs::path second = program_in("second");
  program_in("third");
  const std::string path_variable = (dir_ / "none").string() + ":" + (dir_ / "first").string() +
                                    ":" + (dir_ / "second").string() + ":" +
                                    (dir_ / "third").string();
  EXPECT_EQ(find_program("ffmpeg", {dir_ / "app/corvelle", path_variable}), second);
  EXPECT_EQ(find_program("ffmpeg", {std::nullopt, path_variable}), second);
}

TEST_F(ProgramSearchTest, EmptyAndRelativePathEntriesAreNeverSearched) {
  // Relative to the working folder, where such a copy would be found by a plain lookup.
  program_in("rel");
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  // Splits into "rel", an empty entry, "." and "rel/", none of them absolute.
  const ProgramSearch relative_only{std::nullopt, std::string("rel::.:rel/")};
  const auto found = find_program("ffmpeg", relative_only);
  fs::current_path(dir_ / "rel");
  const auto found_from_inside = find_program("ffmpeg", {std::nullopt, std::string(":.")});
  // The working folder belongs to the whole process, so it is put back before anything is checked.
  fs::current_path(previous);
  EXPECT_EQ(found, std::nullopt);
  EXPECT_EQ(found_from_inside, std::nullopt);
}

TEST_F(ProgramSearchTest, NothingFoundWithoutACopyAnywhere) {
  EXPECT_EQ(find_program("ffmpeg", {dir_ / "app/corvelle", (dir_ / "bin").string()}), std::nullopt);
  EXPECT_EQ(find_program("ffmpeg", {std::nullopt, std::nullopt}), std::nullopt);
}

} // namespace
} // namespace zorlan::pet_assets::video_key
