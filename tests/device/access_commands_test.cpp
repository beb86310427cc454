/*
 * Tests how folder grants are kept on disk and how the commands that show, add, remove and use
 * them answer. The plain tests save and load the access file in a temporary folder, while the
 * fixture's tests send named commands through a dispatcher and compare the JSON replies. One such
 * call passes from the test's thread through the blocking lane, for a new grant on to the folder
 * dialog on the GUI thread, and then to the application's pool, which the test holds and releases
 * itself. The tests and the commands share one file, device-access.json in the fixture's config
 * folder, so what a command stored can be read back directly.
 */
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "device/device_access.h"
#include "device/device_commands.h"
#include "device_fixture.h"
#include "support/app_fixture.h"
#include "support/gui_thread.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <memory>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
using app::commands::Reply;

TEST(DeviceAccessFile, DamagedFilesAreKeptAsideAndNothingIsGranted) {
  test::TempDir dir;
  // With no file yet, loading answers the default access instead of an error.
  EXPECT_EQ(load_device_access(dir.path(), 7), DeviceAccess{});

  DeviceAccess granted{{GrantedFolder("/home/ann/Documents")}, false, false};
  ASSERT_TRUE(save_device_access(dir.path(), granted).ok());
  EXPECT_EQ(load_device_access(dir.path(), 7), granted);
  // The text is compared byte for byte: a grant without an identity adds no grantedFolderIds key,
  // and no newline follows the last brace.
  EXPECT_EQ(test::read_text(dir / "device-access.json"),
            "{\n  \"version\": 1,\n  \"grantedFolders\": [\n    \"/home/ann/Documents\"\n  ],\n"
            "  \"scriptsEnabled\": false,\n  \"locationToolEnabled\": false\n}");

  // In order: broken syntax, a version other than 1, a folder that is not an absolute path, and a
  // missing locationToolEnabled. Each one alone makes the whole file count as damaged.
  const char* damaged[] = {
      "{not json",
      R"({"version":2,"grantedFolders":[],"scriptsEnabled":false,"locationToolEnabled":false})",
      R"({"version":1,"grantedFolders":["Documents"],"scriptsEnabled":false,"locationToolEnabled":false})",
      R"({"version":1,"grantedFolders":[],"scriptsEnabled":false})",
  };
  // The time passed to the load becomes the suffix of the file kept aside. It is raised before
  // each load, so the four texts end up under corrupt-101 to corrupt-104 and none takes the name
  // of another.
  std::int64_t now = 100;
  for (const char* text : damaged) {
    test::write_text(dir / "device-access.json", text);
    EXPECT_EQ(load_device_access(dir.path(), ++now), DeviceAccess{}) << text;
    EXPECT_FALSE(fs::exists(dir / "device-access.json")) << text;
    EXPECT_EQ(test::read_text(dir / ("device-access.json.corrupt-" + std::to_string(now))), text);
  }
}

class AccessCommandsTest : public test::DeviceFixture {
protected:
  AccessCommandsTest()
      : state_(fixture_.manage(app::Settings{})),
        dispatcher_(fixture_.app(), runtime_, app::commands::command_table(), &blocking_) {
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(bind_device_commands(dispatcher_).ok());
    fixture_.desktop_.run_calls_on(gui_);
    // What the dialog's answer hands to the application's pool runs on the test's thread, as on
    // a lane, never on the GUI thread that answered.
    fixture_.blocking_.hold();
  }
  ~AccessCommandsTest() override {
    // This has to happen in the destructor's body, while gui_ still exists: gui_ is declared after
    // fixture_, so it is destroyed first, and the desktop must not send calls to it by then.
    fixture_.desktop_.stop_running_calls_on_gui();
    fixture_.blocking_.release();
  }

  // The reply of a call from `window`; every command here runs on the blocking lane. The folder
  // dialog answers on the GUI thread, after the lane's task has returned.
  Reply call(std::string name, std::string body, std::string window = "main") {
    // The callback shares ownership of the promise, so an answer that arrives after this function
    // has given up still finds a live promise to fill.
    auto answered = std::make_shared<std::promise<Reply>>();
    std::future<Reply> reply = answered->get_future();
    dispatcher_.dispatch({std::move(name), std::move(window), std::move(body)},
                         [answered](Reply r) { answered->set_value(std::move(r)); });
    // run_all answers how many tasks it ran, so zero shows that the command was not queued on the
    // runtime lane.
    EXPECT_EQ(runtime_.run_all(), 0U) << "ran on the runtime lane";
    blocking_.run_all();
    // Only a bound on a failing test: the answer comes once the pool has run the grant.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Each round waits up to 5 ms for the reply, then lets whatever the pool has collected run and
    // holds it again. Commands that need no dialog normally have their reply ready at the first
    // check.
    while (reply.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
      if (fixture_.blocking_.waiting() > 0) {
        fixture_.blocking_.release();
        fixture_.blocking_.hold();
      }
      if (std::chrono::steady_clock::now() > give_up) {
        // A plain failed reply lets the test's own comparison report the problem instead of
        // blocking forever in get().
        return Reply{false, "no reply"};
      }
    }
    return reply.get();
  }
  std::string stored() const {
    return test::read_text(fixture_.folders().config / "device-access.json");
  }

  // The order matters: members are built from top to bottom and destroyed in reverse. The
  // dispatcher is constructed from fixture_, runtime_ and blocking_, so it comes last and goes
  // first.
  test::AppFixture fixture_;
  app::AppState& state_;
  test::GuiThread gui_;
  core::ManualExecutor runtime_;
  core::ManualExecutor blocking_;
  app::commands::Dispatcher dispatcher_;
};

TEST_F(AccessCommandsTest, TheUserGrantsAndRemovesFoldersInTheDialog) {
  const std::string none =
      R"({"grantedFolders":[],"suspendedFolders":[],"scriptsEnabled":false,"locationToolEnabled":false})";
  EXPECT_EQ(call("get_device_access", "{}"), (Reply{true, none}));

  // The user picks a link, but the grant is made for the folder behind it: the reply names
  // ~/projects, not ~/projects-link.
  fs::create_directories(home() / "projects");
  fs::create_symlink(home() / "projects", home() / "projects-link");
  fixture_.dialogs_.answer_next(home() / "projects-link");
  const std::string granted =
      R"({"grantedFolders":["~/projects"],"suspendedFolders":[],"scriptsEnabled":false,"locationToolEnabled":false})";
  EXPECT_EQ(call("add_device_granted_folder", "{}"), (Reply{true, granted}));
  // The reply shortens the home folder to "~", while the file holds the full path.
  EXPECT_NE(stored().find("\"" + (home() / "projects").string() + "\""), std::string::npos);

  // A cancelled dialog is a success with the reply null, whereas choosing the root folder is an
  // error. The stored grants stay as they were after both.
  fixture_.dialogs_.answer_next(std::nullopt);
  EXPECT_EQ(call("add_device_granted_folder", "{}"), (Reply{true, "null"}));
  fixture_.dialogs_.answer_next(fs::path("/"));
  EXPECT_FALSE(call("add_device_granted_folder", "{}").ok);
  EXPECT_EQ(call("get_device_access", "{}"), (Reply{true, granted}));
  // Two additions were answered and one was cancelled; reading the access opens no dialog.
  EXPECT_EQ(fixture_.dialogs_.requests, 3);

  // Removal takes the path in the "~" form that the replies show, and a path that is not granted
  // is an error, not a silent success.
  EXPECT_EQ(call("remove_device_granted_folder", R"({"path":"~/elsewhere"})"),
            (Reply{false, "\"~/elsewhere is not a granted folder\""}));
  EXPECT_EQ(call("remove_device_granted_folder", R"({"path":"~/projects"})"), (Reply{true, none}));
  EXPECT_EQ(stored().find("projects"), std::string::npos);
}

TEST_F(AccessCommandsTest, ToolsUseTheStoredGrantsWhateverTheCallerSends) {
  write(home() / "projects" / "a.txt", "hello");
  write(outside() / "secret.txt", "no");
  fixture_.dialogs_.answer_next(home() / "projects");
  ASSERT_TRUE(call("add_device_granted_folder", "{}").ok);

  // The unknown key "extra" and the null "recursive" do not make the call fail.
  const Reply listed =
      call("device_fs_list",
           R"({"args":{"path":"~/projects","extra":1,"recursive":null},"grantedRoots":["/"]})");
  ASSERT_TRUE(listed.ok) << listed.json;
  EXPECT_NE(listed.json.find(R"("path":"~/projects/a.txt")"), std::string::npos) << listed.json;

  const std::string secret = outside().string() + "/secret.txt";
  // The body claims "/" as a granted root, yet the refusal lists only ~/projects, the root that
  // was stored through the dialog.
  EXPECT_EQ(call("device_fs_read", R"({"args":{"path":")" + secret + R"("},"grantedRoots":["/"]})"),
            (Reply{false, R"({"code":"permission_required","message":")" + secret +
                              R"( is outside granted roots [~/projects]"})"}));
  EXPECT_FALSE(call("device_fs_read", R"({"args":{},"grantedRoots":[]})").ok);
  // The same file is granted and exists, so the failure comes from the calling window alone, and
  // the reply must not carry the content either.
  const Reply from_pet =
      call("device_fs_read", R"({"args":{"path":"~/projects/a.txt"},"grantedRoots":[]})", "pet");
  EXPECT_FALSE(from_pet.ok);
  EXPECT_EQ(from_pet.json.find("hello"), std::string::npos);
  EXPECT_FALSE(call("get_device_access", "{}", "pet").ok);
}

TEST(DeviceAccessFile, IdentitiesAreKeptBesideTheFoldersAndOptional) {
  test::TempDir dir;
  // One grant has a device and inode pair and the other has none; both must survive the round trip
  // unchanged.
  DeviceAccess granted{{GrantedFolder("/home/ann/Documents", FolderIdentity{2049, 131}),
                        GrantedFolder("/home/ann/old")},
                       true,
                       false};
  ASSERT_TRUE(save_device_access(dir.path(), granted).ok());
  EXPECT_EQ(load_device_access(dir.path(), 7), granted);
  EXPECT_NE(test::read_text(dir / "device-access.json")
                .find(R"("grantedFolderIds": [)"
                      "\n    {\n      \"path\": \"/home/ann/Documents\",\n"
                      R"(      "device": 2049,)"
                      "\n"
                      R"(      "inode": 131)"),
            std::string::npos)
      << test::read_text(dir / "device-access.json");
  // An identity of a folder no longer granted is ignored; a malformed one damages the file.
  test::write_text(dir / "device-access.json",
                   R"({"version":1,"grantedFolders":["/a"],"scriptsEnabled":false,)"
                   R"("locationToolEnabled":false,"grantedFolderIds":[)"
                   R"({"path":"/gone","device":1,"inode":2},{"path":"/a","device":3,"inode":4}]})");
  // The entry for /gone matches no granted folder and is dropped, while /a takes device 3 and
  // inode 4.
  EXPECT_EQ(load_device_access(dir.path(), 8),
            (DeviceAccess{{GrantedFolder("/a", FolderIdentity{3, 4})}, false, false}));
  // The negative device number costs the whole file, not just this identity: even the grant of /a
  // is gone after loading.
  test::write_text(
      dir / "device-access.json",
      R"({"version":1,"grantedFolders":["/a"],"scriptsEnabled":false,)"
      R"("locationToolEnabled":false,"grantedFolderIds":[{"path":"/a","device":-1,"inode":4}]})");
  EXPECT_EQ(load_device_access(dir.path(), 9), DeviceAccess{});
}

// A file written before identities were kept: each grant takes its folder's identity at its first
// use, unless its path no longer leads straight to a folder; a grant moved or replaced since is
// shown suspended until the user grants it again in the dialog.
TEST_F(AccessCommandsTest, OldGrantsTakeTheirIdentityOnceAndReplacedOnesWaitForTheUser) {
  write(home() / "projects" / "a.txt", "chosen");
  write(home() / "elsewhere" / "a.txt", "other");
  fs::create_directories(home() / "linked-target");
  fs::create_symlink(home() / "linked-target", home() / "linked");
  test::write_text(fixture_.folders().config / "device-access.json",
                   R"({"version":1,"grantedFolders":[")" + (home() / "projects").string() +
                       R"(",")" + (home() / "linked").string() +
                       R"("],"scriptsEnabled":false,"locationToolEnabled":false})");
  const std::string both_listed =
      R"({"grantedFolders":["~/projects","~/linked"],"suspendedFolders":[%s],)"
      R"("scriptsEnabled":false,"locationToolEnabled":false})";
  // Fills the %s in the expected reply with the suspended folders, given as ready JSON strings, so
  // only that list differs between the steps below.
  const auto record = [&](std::string suspended) {
    std::string out = both_listed;
    out.replace(out.find("%s"), 2, suspended);
    return out;
  };
  // This first call is also the first use of the old grants. The path of linked is a symbolic
  // link, so it gets no identity and is shown as suspended, though it stays in the granted list.
  EXPECT_EQ(call("get_device_access", "{}"), (Reply{true, record(R"("~/linked")")}));
  EXPECT_NE(stored().find("grantedFolderIds"), std::string::npos);
  // Only the folder the path still leads to straight took an identity.
  EXPECT_EQ(stored().find(R"("path": ")" + (home() / "linked").string()), std::string::npos)
      << stored();
  EXPECT_NE(stored().find(R"("path": ")" + (home() / "projects").string()), std::string::npos)
      << stored();

  const std::string read_projects = R"({"args":{"path":"~/projects/a.txt"},"grantedRoots":[]})";
  EXPECT_TRUE(call("device_fs_read", read_projects).ok);
  // Replaced by another folder: nothing until granted again.
  fs::rename(home() / "projects", home() / "projects-moved");
  // A renamed folder keeps its inode, so the path ~/projects now leads to a folder with another
  // identity than the recorded one. Both folders hold an a.txt, so a missing file cannot explain
  // the refusal.
  fs::rename(home() / "elsewhere", home() / "projects");
  EXPECT_FALSE(call("device_fs_read", read_projects).ok);
  EXPECT_EQ(call("get_device_access", "{}"), (Reply{true, record(R"("~/projects","~/linked")")}));

  // Granting the same path again renews the entry in place: projects is listed once, still ahead
  // of linked, and only linked stays suspended.
  fixture_.dialogs_.answer_next(home() / "projects");
  EXPECT_EQ(call("add_device_granted_folder", "{}"), (Reply{true, record(R"("~/linked")")}));
  const Reply read = call("device_fs_read", read_projects);
  // The text "other" shows that the read reaches the new folder, not the one that was moved away.
  EXPECT_NE(read.json.find(R"("content":"other")"), std::string::npos) << read.json;
}

} // namespace
} // namespace zorlan::device
