/*
 * Checks that file paths stay inside the granted folders, both when a path is resolved and when a
 * folder on it is swapped between the check and its use. The first fixture builds a small tree
 * with links leading out of it, and its tests call the resolving methods directly, comparing
 * errors as "code: message" text. The second fixture runs the whole read and write tools while a
 * hook changes the tree after the path was resolved. A further test fixes the short display form
 * of paths, which many of the messages contain.
 */
#include "device/beneath.h"
#include "device/change_tools.h"
#include "device/confinement.h"
#include "device/display_path.h"
#include "device/read_tools.h"
#include "device_fixture.h"
#include "swap_hook.h"

#include <filesystem>
#include <gtest/gtest.h>

// Argument records are written with their leading fields only; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
using test::answer;
using test::failure;

class ConfinementTest : public test::DeviceFixture {
protected:
  ConfinementTest() {
    write(docs() / "a.txt", "a");
    write(outside() / "f.txt", "f");
    // This link lies inside the Documents grant and leads out of it, while "Linked" below is
    // itself used as a grant.
    fs::create_symlink(outside(), docs() / "etc");
    fs::create_symlink(outside(), home() / "Linked");
    // The file must exist, since a missing path answers not_found and would hide the refusal under
    // test.
    write(app_config() / "device-access.json", "{}");
    // "Doc" is a string prefix of "Documents" but a different folder, so granting it must not open
    // Documents.
    fs::create_directories(home() / "Doc");
  }

  // "ok: {display path}" or "code: message".
  std::string resolved(std::string_view path, const std::vector<fs::path>& grants) {
    // Success is shown through display_path, so a link that was followed shows up as its target:
    // Linked/f.txt comes back as the path of f.txt in the outside folder.
    auto r = confinement(grants).resolve(path);
    return r ? "ok: " + display_path(r->path) : failure(r);
  }
};

// The rows also fix which answer wins. A path with '..' is refused even if it would stay inside
// the grant, and a missing path answers not_found even outside the grants; only an existing path
// gets the refusal that lists them.
TEST_F(ConfinementTest, ResolveAnswersAsThePathAndTheGrantsSay) {
  const std::string out = outside().string();
  struct Case {
    const char* what;
    std::string path;
    // Order matters, because the refusal lists the grants as given. A grant whose folder does not
    // exist opens nothing but is still listed.
    std::vector<fs::path> grants;
    std::string expected;
  } cases[] = {
      {"home alone, home granted", "~", {home()}, "ok: ~"},
      {"home alone, inside grant only",
       "~",
       {docs()},
       "permission_required: ~ is outside granted roots [~/Documents]"},
      {"blank", " \t ", {docs()}, "invalid_args: path is empty"},
      {"leading blank kept",
       " Documents",
       {home()},
       "not_found: no such file or directory:  Documents"},
      {"climb out",
       "Documents/../.ssh/id_rsa",
       {docs()},
       "permission_required: path must not contain '..'"},
      {"climb that stays inside",
       "Documents/a/../a.txt",
       {docs()},
       "permission_required: path must not contain '..'"},
      {"missing outside",
       out + "/missing.txt",
       {docs()},
       "not_found: no such file or directory: " + out + "/missing.txt"},
      {"existing outside",
       out + "/f.txt",
       {docs()},
       "permission_required: " + out + "/f.txt is outside granted roots [~/Documents]"},
      {"no grants",
       "Documents/a.txt",
       {},
       "permission_required: Documents/a.txt is outside granted roots []"},
      {"trailing slash", "Documents/", {docs()}, "ok: ~/Documents"},
      {"relative to home", "Documents/a.txt", {docs()}, "ok: ~/Documents/a.txt"},
      {"missing grant skipped",
       "~/Documents/a.txt",
       {home() / "Gone", docs()},
       "ok: ~/Documents/a.txt"},
      {"missing grant still named",
       out + "/f.txt",
       {home() / "Gone", docs()},
       "permission_required: " + out + "/f.txt is outside granted roots [~/Gone, ~/Documents]"},
      {"link out of a grant",
       "Documents/etc/f.txt",
       {docs()},
       "permission_required: Documents/etc/f.txt is outside granted roots [~/Documents]"},
      {"grant that is a link", "Linked/f.txt", {home() / "Linked"}, "ok: " + out + "/f.txt"},
      {"whole-component prefix",
       "Documents/a.txt",
       {home() / "Doc"},
       "permission_required: Documents/a.txt is outside granted roots [~/Doc]"},
      {"own folders never granted",
       "~/.config/com.corvelle.tovrin/device-access.json",
       {home()},
       "permission_required: ~/.config/com.corvelle.tovrin/device-access.json is outside granted "
       "roots [~]"},
      {"tilde backslash is a name",
       "~\\Documents",
       {home()},
       "not_found: no such file or directory: ~\\Documents"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolved(c.path, c.grants), c.expected) << c.what;
  }
}

TEST_F(ConfinementTest, ResolveForWriteNamesTheParentAndMakesMissingOnesOnlyWhenAsked) {
  const Confinement docs_only = documents();
  auto fresh = docs_only.resolve_for_write("Documents/new.txt", false);
  // ASSERT is needed because the next line dereferences the result.
  ASSERT_TRUE(fresh) << failure(fresh);
  EXPECT_EQ(fresh->path, docs() / "new.txt");

  // The message names the missing parent by its full path, not the path that was asked for.
  EXPECT_EQ(failure(docs_only.resolve_for_write("Documents/sub/new.txt", false)),
            "not_found: no such file or directory: " + (docs() / "sub").string());
  EXPECT_FALSE(fs::exists(docs() / "sub"));
  // Two levels are missing here, sub and deeper, and one call makes both.
  auto made = docs_only.resolve_for_write("Documents/sub/deeper/new.txt", true);
  ASSERT_TRUE(made) << failure(made);
  EXPECT_EQ(made->path, docs() / "sub" / "deeper" / "new.txt");
  EXPECT_TRUE(fs::is_directory(docs() / "sub" / "deeper"));

  EXPECT_EQ(failure(docs_only.resolve_for_write("/", false)),
            "invalid_args: path has no file name");
  EXPECT_EQ(failure(docs_only.resolve_for_write("Documents/x/../y", true)),
            "permission_required: path must not contain '..'");
  // Parents are made only below a folder that is itself inside a grant.
  EXPECT_EQ(failure(docs_only.resolve_for_write(outside().string() + "/new/x.txt", true)),
            "permission_required: " + outside().string() +
                " is outside granted roots [~/Documents]");
  // The refusal names the existing outside folder, and nothing may have been made in it by then.
  EXPECT_FALSE(fs::exists(outside() / "new"));
  // The application's own folder stays closed although home is granted. Here the refusal names the
  // parent folder in full, whereas resolve names the path as it was asked for.
  EXPECT_EQ(failure(confinement({home()}).resolve_for_write(
                "~/.config/com.corvelle.tovrin/device-access.json", false)),
            "permission_required: " + app_config().string() + " is outside granted roots [~]");
  // a.txt exists but is a file, so it cannot serve as a parent.
  EXPECT_EQ(failure(docs_only.resolve_for_write("Documents/a.txt/inner", false)),
            "not_a_dir: ~/Documents/a.txt is not a directory");
}

TEST_F(ConfinementTest, DisplayPathKeepsBackslashesAndShowsOtherPathsWhole) {
  EXPECT_EQ(display_path(home()), "~");
  EXPECT_EQ(display_path(home() / "notes.txt"), "~/notes.txt");
  EXPECT_EQ(display_path(home() / "a\\b.txt"), "~/a\\b.txt");
  EXPECT_EQ(display_path("/etc/hosts"), "/etc/hosts");
  // With a home of /h this is /hx/y: it begins with the same letters but is not below home, so it
  // must not be shortened.
  EXPECT_EQ(display_path(home().string() + "x/y"), home().string() + "x/y");
}

// Each test runs once for each BeneathMethod value listed at the end.
class SwappedParentTest : public test::DeviceFixture,
                          public ::testing::WithParamInterface<BeneathMethod> {
protected:
  SwappedParentTest() : method_(GetParam()) {
    // Both files have the same name but different text, so following the swapped link would find a
    // file and be noticed.
    write(docs() / "sub" / "f.txt", "inside");
    write(outside() / "f.txt", "outside");
  }
  // After the path was checked, "sub" becomes a link to the outside folder.
  void swap_sub() {
    // The folder must be renamed first, because a link cannot be created under a name that is
    // still taken.
    fs::rename(docs() / "sub", docs() / "sub-old");
    fs::create_symlink(outside(), docs() / "sub");
  }
  void restore_sub() {
    // Removing a link deletes only the link, so the outside folder and its file remain.
    fs::remove(docs() / "sub");
    fs::rename(docs() / "sub-old", docs() / "sub");
  }
  test::ForcedMethod method_;
};

TEST_P(SwappedParentTest, AParentSwappedForALinkDoesNotLeadOutside) {
  const std::string refused =
      "permission_required: Documents/sub/f.txt is outside granted roots [~/Documents]";
  {
    // The hook lives only in this block, so it is gone before the folder is put back for the
    // second round.
    test::SwapAt swap(HookPoint::after_resolve, [this] { swap_sub(); });
    EXPECT_EQ(failure(device_fs_read({"Documents/sub/f.txt"}, documents())), refused);
    EXPECT_TRUE(swap.fired());
  }
  restore_sub();
  {
    test::SwapAt swap(HookPoint::after_resolve, [this] { swap_sub(); });
    FsWriteArgs write_args;
    write_args.path = "Documents/sub/f.txt";
    write_args.content = "planted";
    // Overwriting is allowed so that the existing f.txt cannot be the reason for the refusal.
    write_args.overwrite = true;
    EXPECT_EQ(failure(device_fs_write(write_args, documents())), refused);
  }
  // The refusal alone is not enough: the outside file must also still hold its first text, neither
  // replaced nor emptied.
  EXPECT_EQ(test::read_text(outside() / "f.txt"), "outside");
}

INSTANTIATE_TEST_SUITE_P(BothMethods, SwappedParentTest,
                         ::testing::Values(BeneathMethod::openat2, BeneathMethod::checked_open));

} // namespace
} // namespace zorlan::device
