// Where pet media may lie and how chosen files are copied in, against real files.

#include "app/pet_media_paths.h"
#include "pets/pet_paths.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;

// Sorted because a directory iterator promises no order. It also returns names that start with a
// dot, so a hidden temporary file left by a copy would show up in the comparison.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

// Hands over an open file and not a path, as the copy function takes its source already opened.
// The result is moved out, so ownership passes to the caller.
core::RegularFile opened(const fs::path& path) {
  auto file = core::RegularFile::open(path);
  EXPECT_TRUE(file.ok()) << file.error();
  return std::move(file).value();
}

// Gives pet-1 a real folder with a source-photos subfolder, and puts one photo in a folder beside
// the app's data to stand for a file the user picked.
class PetMediaPaths : public ::testing::Test {
protected:
  PetMediaPaths() {
    fs::create_directories(pet_folder / "source-photos");
    fs::create_directories(outside);
    test::write_text(outside / "photo.jpg", "outside");
  }

  // The order of these members matters: folders is built from dir, pet_folder from folders, and
  // outside from dir again. All are set before the constructor body creates the directories.
  test::TempDir dir;
  core::Result<core::AppFolders> folders = core::AppFolders::under(dir.path());
  fs::path pet_folder = *pets::pet_assets_dir(folders, "pet-1");
  fs::path outside = dir / "picked";
};

TEST_F(PetMediaPaths, OnlyRegularFilesInsideThePetsOwnFolderPass) {
  const fs::path inside = pet_folder / "source-photos" / "a.jpg";
  test::write_text(inside, "photo");
  // The two links differ only in where they lead. Both lie in the pet's folder, so the check has
  // to follow a link to tell them apart.
  fs::create_symlink(outside / "photo.jpg", pet_folder / "escape.jpg");
  fs::create_symlink(inside, pet_folder / "alias.jpg");
  // A folder with a photo's name shows that the kind of the entry counts and not its extension.
  fs::create_directories(pet_folder / "folder.jpg");
  const fs::path other_pet = *pets::pet_assets_dir(folders, "pet-2") / "b.jpg";
  fs::create_directories(other_pet.parent_path());
  test::write_text(other_pet, "other");

  const struct {
    const char* name;
    std::string path;
    bool accepted;
  } cases[] = {
      {"a file in a subfolder", inside.string(), true},
      {"a link that stays inside", (pet_folder / "alias.jpg").string(), true},
      {"a file elsewhere", (outside / "photo.jpg").string(), false},
      {"another pet's file", other_pet.string(), false},
      {"a link inside that leads out", (pet_folder / "escape.jpg").string(), false},
      {"dot-dot out of the folder",
       (pet_folder / "source-photos" / ".." / ".." / "pet-2" / "b.jpg").string(), false},
      {"a folder", (pet_folder / "folder.jpg").string(), false},
      {"the pet folder itself", pet_folder.string(), false},
      {"a missing file", (pet_folder / "gone.jpg").string(), false},
      {"a relative path", "source-photos/a.jpg", false},
      // The system would stop at the NUL and find the file inside; the text is not that path.
      {"a NUL after a file inside", inside.string() + std::string(1, '\0') + "/../../../x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A valid file goes first in each list, so the check must go on past it, and the error has to
    // name the second path and not the first. For the case "a file in a subfolder" the same path
    // is given twice, which is accepted.
    auto checked = require_pet_media_files(folders, "pet-1", {inside.string(), c.path});
    if (c.accepted) {
      EXPECT_TRUE(checked.ok()) << checked.error();
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.error(), "Pet media must be a file in the pet's own folder: " + c.path);
    }
  }
}

// An empty list is accepted before the pet id is looked at, so even "../escape" passes. With one
// path the same id is refused, and the id error comes before any complaint about the file.
TEST_F(PetMediaPaths, NothingToPlaceNeedsNoFolder) {
  EXPECT_TRUE(require_pet_media_files(folders, "../escape", {}).ok());
  auto bad_id = require_pet_media_files(folders, "../escape", {(outside / "photo.jpg").string()});
  ASSERT_FALSE(bad_id.ok());
  EXPECT_EQ(bad_id.error(), "Invalid pet id: ../escape");
  // "pet-9" is a valid id whose folder was never made, so there is nothing the file could lie in.
  auto no_folder = require_pet_media_files(folders, "pet-9", {(outside / "photo.jpg").string()});
  EXPECT_FALSE(no_folder.ok()) << "a pet without a folder holds no file";
}

TEST_F(PetMediaPaths, ACopyReplacesTheTargetWholeAndLeavesNoTemporaryFile) {
  const fs::path target = pet_folder / "current-pet.mp4";
  test::write_text(target, "old video");
  ASSERT_TRUE(copy_file_via_temporary(opened(outside / "photo.jpg"), target).ok());
  EXPECT_EQ(test::read_text(target), "outside");
  // The full listing, and not just the target's text, proves that no temporary file stayed beside
  // it.
  EXPECT_EQ(entries(pet_folder), (std::vector<std::string>{"current-pet.mp4", "source-photos"}));

  // The same file under another name (a link to it) is left alone, not truncated.
  fs::create_symlink(target, outside / "link.mp4");
  // Opening the link gives the target's own file. Emptying the target before reading the source
  // would lose the contents, so the copy must notice that both are one file, whether it is reached
  // through a link or directly.
  ASSERT_TRUE(copy_file_via_temporary(opened(outside / "link.mp4"), target).ok());
  ASSERT_TRUE(copy_file_via_temporary(opened(target), target).ok());
  EXPECT_EQ(test::read_text(target), "outside");
  EXPECT_EQ(entries(pet_folder), (std::vector<std::string>{"current-pet.mp4", "source-photos"}));
}

TEST_F(PetMediaPaths, AFailedCopyLeavesTheTargetAndNoTemporaryFile) {
  const fs::path target = pet_folder / "current-pet.mp4";
  test::write_text(target, "old video");
  // A file can't be renamed over a folder, so this target lets the copy get as far as its last
  // step and fail there. The temporary file then exists already and has to be cleaned up.
  fs::create_directories(pet_folder / "busy.mp4" / "inside");

  const struct {
    const char* name;
    fs::path source;
    fs::path target;
  } cases[] = {
      {"the rename fails", outside / "photo.jpg", pet_folder / "busy.mp4"},
      {"the folder is missing", outside / "photo.jpg", pet_folder / "none" / "x.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto copied = copy_file_via_temporary(opened(c.source), c.target);
    ASSERT_FALSE(copied.ok());
    // The message must carry the system's own reason with its error number.
    EXPECT_NE(copied.error().find("(os error"), std::string::npos) << copied.error();
    // This file is the target of neither case. Together with the listing it shows that a failure
    // leaves the rest of the folder alone, and that the missing folder "none" isn't created.
    EXPECT_EQ(test::read_text(target), "old video");
    EXPECT_EQ(entries(pet_folder),
              (std::vector<std::string>{"busy.mp4", "current-pet.mp4", "source-photos"}));
  }
}

// The letter case is kept, so "clip.MP4" gives "MP4" and callers must fold it themselves. A
// trailing dot gives an empty extension, which is not the same as none. A dot that starts the name
// or lies in a folder's name doesn't count, and bytes that are not valid UTF-8 give none.
TEST(PetMediaExtension, IsTheTextAfterTheLastDotOfTheName) {
  const struct {
    const char* path;
    std::optional<std::string> extension;
  } cases[] = {
      {"/a/clip.MP4", "MP4"},      {"/a/clip.tar.webm", "webm"}, {"/a/clip.", ""},
      {"/a/clip", std::nullopt},   {"/a/.hidden", std::nullopt}, {"/a.d/clip", std::nullopt},
      {"/a/x.\xff", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Compares optionals, so an empty text and a missing extension can't pass for each other.
    EXPECT_EQ(file_extension(c.path), c.extension);
  }
}

} // namespace
} // namespace zorlan::app
