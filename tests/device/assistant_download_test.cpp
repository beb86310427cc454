#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/base64.h"
#include "core/json_writer.h"
#include "device/assistant_download.h"
#include "support/app_fixture.h"
#include "support/fake_dialogs.h"
#include "support/gui_thread.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
using app::commands::Reply;

// A refusal as the bridge carries it: the text as a JSON string.
Reply refused(std::string_view text) {
  Reply reply{false, {}};
  core::json::append_string(reply.json, text);
  return reply;
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class SaveAssistantDownloadTest : public ::testing::Test {
protected:
  SaveAssistantDownloadTest()
      : dispatcher_(fixture_.app(), runtime_, app::commands::command_table(), &blocking_) {
    EXPECT_TRUE(bind_assistant_download_command(dispatcher_).ok());
    fixture_.desktop_.run_calls_on(gui_);
    fixture_.dialogs_.watch_main_thread(gui_);
  }
  ~SaveAssistantDownloadTest() override { fixture_.desktop_.stop_running_calls_on_gui(); }

  // Sends the call and runs its lane; the answer comes once the dialog (and the write) are done.
  std::future<Reply> start_save(const std::string& name, const std::string& base64,
                                std::string window) {
    std::string body;
    core::json::append_string(body, name);
    std::string data;
    core::json::append_string(data, base64);
    auto answered = std::make_shared<std::promise<Reply>>();
    std::future<Reply> reply = answered->get_future();
    dispatcher_.dispatch({"save_assistant_download", std::move(window),
                          R"({"name":)" + body + R"(,"dataBase64":)" + data + "}"},
                         [answered](Reply r) { answered->set_value(std::move(r)); });
    EXPECT_EQ(runtime_.run_all(), 0U) << "ran on the runtime lane";
    blocking_.run_all();
    return reply;
  }

  static Reply answer_of(std::future<Reply>& reply) {
    // Only a bound on a failing test: the answer comes from the test's GUI thread.
    if (reply.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      return Reply{false, "no reply"};
    }
    return reply.get();
  }

  Reply save(const std::string& name, const std::string& base64, std::string window = "report") {
    std::future<Reply> reply = start_save(name, base64, std::move(window));
    return answer_of(reply);
  }
  fs::path folder() const { return fixture_.dir_.path(); }

  test::AppFixture fixture_;
  test::GuiThread gui_;
  core::ManualExecutor runtime_;
  core::ManualExecutor blocking_;
  app::commands::Dispatcher dispatcher_;
};

TEST_F(SaveAssistantDownloadTest, BodiesThatAreNotStrictStandardBase64AreRefusedBeforeAnyDialog) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"aGk", "Download body is not base64: invalid length 3 (not a multiple of 4, or padding "
              "missing)"},
      {"aGVs\nbG8=", "Download body is not base64: invalid byte 0x0a at offset 4"},
      {"aGk+ab-_", "Download body is not base64: invalid byte 0x2d at offset 6"},
      {"aG k=", "Download body is not base64: invalid byte 0x20 at offset 2"},
      {"QR==", "Download body is not base64: non-zero trailing bits"},
      {"aGk=aGk=", "Download body is not base64: invalid byte 0x3d at offset 3"},
      {"", "Download body is empty"},
  };
  for (const auto& [body, text] : cases) {
    EXPECT_EQ(save("a.txt", body), refused(text)) << body;
  }
  EXPECT_TRUE(fixture_.dialogs_.suggested_names().empty());
}

TEST_F(SaveAssistantDownloadTest, TheDialogOffersTheCleanedName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a/b:c.txt", "a_b_c.txt"},
      {"two\nlines.txt", "two_lines.txt"},
      {"back\\slash\r.txt", "back_slash_.txt"},
      {"   ", "download"},
      {"", "download"},
      {"  spaced out.txt \t", "spaced out.txt"},
      {"r\xC3\xA9sum\xC3\xA9 \xE5\xA0\xB1\xE5\x91\x8A.html",
       "r\xC3\xA9sum\xC3\xA9 \xE5\xA0\xB1\xE5\x91\x8A.html"},
  };
  for (const auto& [name, suggested] : cases) {
    EXPECT_EQ(save(name, "aGk="), (Reply{true, "null"})) << name; // cancelled
  }
  std::vector<std::string> expected;
  for (const auto& [name, suggested] : cases) {
    expected.push_back(suggested);
  }
  EXPECT_EQ(fixture_.dialogs_.suggested_names(), expected);
  EXPECT_EQ(fixture_.dialogs_.saves_off_main_thread, 0);
}

TEST_F(SaveAssistantDownloadTest, CancellingLeavesTheDiskAsItWas) {
  test::write_text(folder() / "kept.txt", "old");
  const auto before = folder_entries(folder());
  fixture_.dialogs_.answer_next_save(std::optional<platform::Dialogs::SaveLocation>());
  EXPECT_EQ(save("kept.txt", "aGk="), (Reply{true, "null"}));
  EXPECT_EQ(folder_entries(folder()), before);
  EXPECT_EQ(test::read_text(folder() / "kept.txt"), "old");
}

TEST_F(SaveAssistantDownloadTest, AChosenFileIsReplacedAndItsPathAnswered) {
  const fs::path target = folder() / "report \"q1\".html";
  test::write_text(target, "an older and much longer content");
  fixture_.dialogs_.save_next_to(target);
  std::string path_json;
  core::json::append_string(path_json, target.string());
  EXPECT_EQ(save("q1.html", core::encode_base64("<p>new</p>")), (Reply{true, path_json}));
  EXPECT_EQ(test::read_text(target), "<p>new</p>");
  // Only the file itself: the temporary beside it is gone.
  EXPECT_EQ(folder_entries(folder()), std::vector<std::string>{"report \"q1\".html"});
}

TEST_F(SaveAssistantDownloadTest, DialogFailuresKeepTheirTexts) {
  fixture_.dialogs_.answer_next_save(core::err("no display"));
  EXPECT_EQ(save("a.txt", "aGk="), refused("Save panel failed: no display"));
  fixture_.dialogs_.answer_next_save(
      std::optional(platform::Dialogs::SaveLocation{std::nullopt, "sftp://host/a.txt"}));
  EXPECT_EQ(save("a.txt", "aGk="), refused("Save location is not a file path: sftp://host/a.txt"));
  fixture_.dialogs_.save_next_to(folder() / "missing" / "a.txt");
  EXPECT_EQ(save("a.txt", "aGk="),
            refused("Failed to write file: No such file or directory (os error 2)"));
}

TEST_F(SaveAssistantDownloadTest, OneDialogPerWindowAndNoThreadWaitsForTheUser) {
  fixture_.dialogs_.hold_saves();
  std::future<Reply> first = start_save("a.txt", "aGk=", "ask");
  std::future<Reply> report = start_save("r.txt", "aGk=", "report");
  gui_.call([] {}); // the dialogs open on the GUI thread
  ASSERT_EQ(fixture_.dialogs_.held_saves(), 2U) << "one dialog in each window";
  EXPECT_EQ(blocking_.pending() + runtime_.pending(), 0U)
      << "no lane holds a task while the user decides";

  // The Ask window's dialog is still open: a second one there is refused at once.
  std::future<Reply> second = start_save("b.txt", "aGk=", "ask");
  EXPECT_EQ(answer_of(second), refused(kSaveDialogOpenText));
  EXPECT_EQ(fixture_.dialogs_.held_saves(), 2U);

  gui_.call([this] {
    fixture_.dialogs_.answer_held_save(std::optional<platform::Dialogs::SaveLocation>());
  });
  EXPECT_EQ(answer_of(first), (Reply{true, "null"}));
  const fs::path target = folder() / "r.txt";
  gui_.call([&] {
    fixture_.dialogs_.answer_held_save(std::optional(platform::Dialogs::SaveLocation{target, {}}));
  });
  EXPECT_TRUE(answer_of(report).ok);
  EXPECT_EQ(test::read_text(target), "hi");

  // Closed: the Ask window may ask again.
  std::future<Reply> again = start_save("c.txt", "aGk=", "ask");
  gui_.call([] {});
  EXPECT_EQ(fixture_.dialogs_.held_saves(), 1U);
  gui_.call([this] {
    fixture_.dialogs_.answer_held_save(std::optional<platform::Dialogs::SaveLocation>());
  });
  EXPECT_EQ(answer_of(again), (Reply{true, "null"}));
}

TEST_F(SaveAssistantDownloadTest, OnlyTheAskAndReportWindowsMaySave) {
  for (const char* window : {"main", "pet", "reminder"}) {
    EXPECT_FALSE(save("a.txt", "aGk=", window).ok) << window;
  }
  EXPECT_TRUE(fixture_.dialogs_.suggested_names().empty());
  EXPECT_TRUE(save("a.txt", "aGk=", "ask").ok);
}

// Runs `body` in a child process and answers the text it returns. `unprivileged` drops a
// superuser child to the "nobody" account first, so folder rights hold for it as for a user.
std::string in_child(const std::function<std::string()>& body, bool unprivileged = false) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    return "no pipe";
  }
  const pid_t child = ::fork();
  if (child < 0) {
    return "no child";
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string text;
    if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      text = "could not drop privileges";
    } else {
      text = body();
    }
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

// What saving `bytes` to `chosen` answers, straight through the command's steps.
std::string save_to(const fs::path& chosen, const std::string& bytes) {
  test::FakeDialogs dialogs;
  dialogs.save_next_to(chosen);
  core::ManualMainThread main;
  core::InlineExecutor writer;
  std::string text = "no answer";
  save_assistant_download(&dialogs, main, writer, chosen.filename().string(),
                          core::encode_base64(bytes),
                          [&text](core::Result<std::optional<std::string>> saved) {
                            text = saved ? "saved" : saved.error();
                          });
  main.run_pending();
  return text;
}

fs::perms mode_of(const fs::path& path) {
  return fs::symlink_status(path).permissions();
}

// A write that stops midway (the file size limit, as a full disk would) must not cost the
// user the file being replaced. In a child process: the limit is per process.
TEST(ReplaceFile, AWriteThatFailsMidwayLeavesTheOldFileIntact) {
  test::TempDir dir;
  const fs::path target = dir.path() / "data.bin";
  test::write_text(target, "the old content");
  const std::string text = in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return save_to(target, std::string(100'000, 'x'));
  });
  EXPECT_EQ(text, "Failed to write file: File too large (os error 27)");
  EXPECT_EQ(test::read_text(target), "the old content");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"data.bin"});
}

// The folder holds names of up to 255 bytes; the temporary file beside the target must fit too.
TEST(ReplaceFile, NamesUpToTheFolderLimitAreSaved) {
  test::TempDir dir;
  for (std::size_t length : {239U, 247U, 255U}) {
    const std::string name = std::string(length - 5, 'n') + ".html";
    EXPECT_EQ(save_to(dir.path() / name, "<p>long</p>"), "saved") << length;
    EXPECT_EQ(test::read_text(dir.path() / name), "<p>long</p>") << length;
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{name}) << length;
    fs::remove(dir.path() / name);
  }
}

// A new file gets what the user's other new files get (0666 less the umask); a replaced one
// keeps its own mode, so a private file stays private and a script stays runnable.
TEST(ReplaceFile, NewFilesTakeTheUmaskAndReplacedFilesKeepTheirMode) {
  test::TempDir dir;
  struct Case {
    mode_t umask;
    std::optional<fs::perms> existing;
    fs::perms saved;
  };
  using P = fs::perms;
  const std::vector<Case> cases = {
      {022, std::nullopt, P::owner_read | P::owner_write | P::group_read | P::others_read},
      {077, std::nullopt, P::owner_read | P::owner_write},
      {002, std::nullopt,
       P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read},
      {022, P::owner_read | P::owner_write, P::owner_read | P::owner_write},
      {077, P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec,
       P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec},
  };
  const mode_t before = ::umask(022);
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& item = cases[index];
    const fs::path target = dir.path() / fmt::format("file-{}.txt", index);
    if (item.existing) {
      test::write_text(target, "old");
      fs::permissions(target, *item.existing);
    }
    ::umask(item.umask);
    EXPECT_EQ(save_to(target, "new"), "saved") << index;
    ::umask(022);
    EXPECT_EQ(test::read_text(target), "new") << index;
    EXPECT_EQ(mode_of(target), item.saved) << index;
  }
  ::umask(before);
}

// The user's folder "mine", and a file in another folder that a link in "mine" names.
struct LinkedFile {
  LinkedFile(std::string_view folder, const std::string& name, std::string_view content)
      : mine(dir.path() / "mine"), other(dir.path() / folder) {
    fs::create_directories(mine);
    fs::create_directories(other);
    test::write_text(other / name, content);
    fs::create_symlink(other / name, mine / name);
  }
  test::TempDir dir;
  fs::path mine;
  fs::path other;
};

// A link at the chosen place is written through to the file it names, and stays a link; where
// that file cannot be written by the user, or is no file, the save says so and touches nothing.
TEST(ReplaceFile, ALinkIsWrittenThroughOnlyWhereTheUserMayWrite) {
  LinkedFile linked("shared", "notes.txt", "old notes");
  const test::TempDir& dir = linked.dir;
  const fs::path& mine = linked.mine;
  const fs::path& shared = linked.other;
  EXPECT_EQ(save_to(mine / "notes.txt", "new notes"), "saved");
  EXPECT_TRUE(fs::is_symlink(mine / "notes.txt"));
  EXPECT_EQ(test::read_text(shared / "notes.txt"), "new notes");
  EXPECT_EQ(folder_entries(shared), std::vector<std::string>{"notes.txt"});

  // A relative link through a second link, to a file not there yet.
  fs::create_symlink("../shared/fresh.txt", mine / "hop");
  fs::create_symlink("hop", mine / "fresh.txt");
  EXPECT_EQ(save_to(mine / "fresh.txt", "fresh"), "saved");
  EXPECT_TRUE(fs::is_symlink(mine / "fresh.txt"));
  EXPECT_EQ(test::read_text(shared / "fresh.txt"), "fresh");

  struct Refused {
    std::string link;
    fs::path target;
    std::string why;
  };
  const std::vector<Refused> refusals = {
      {"to-folder", shared, "which is not a file"},
      {"to-nowhere", dir.path() / "missing" / "a.txt", "where you may not write"},
  };
  for (const Refused& item : refusals) {
    fs::create_symlink(item.target, mine / item.link);
    EXPECT_EQ(save_to(mine / item.link, "x"),
              fmt::format("Failed to write file: {} is a link to {}, {}",
                          (mine / item.link).string(), item.target.string(), item.why));
    EXPECT_TRUE(fs::is_symlink(mine / item.link));
  }
  fs::create_symlink("loop", mine / "loop");
  EXPECT_EQ(save_to(mine / "loop", "x"),
            fmt::format("Failed to write file: {} is a link that cannot be followed: Too many "
                        "levels of symbolic links (os error 40)",
                        (mine / "loop").string()));
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(ReplaceFile, ALinkIntoAFolderTheUserCannotWriteIsRefused) {
  LinkedFile linked("locked", "system.conf", "kept");
  const test::TempDir& dir = linked.dir;
  const fs::path& mine = linked.mine;
  const fs::path& locked = linked.other;
  // Readable by every account, writable only by its owner (or by no one but a superuser).
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir.path(), open);
  fs::permissions(mine, open);
  fs::permissions(locked, open & ~fs::perms::owner_write);
  const std::string text =
      in_child([&] { return save_to(mine / "system.conf", "replaced"); }, true);
  fs::permissions(locked, open);
  EXPECT_EQ(text, fmt::format("Failed to write file: {} is a link to {}, where you may not write",
                              (mine / "system.conf").string(), (locked / "system.conf").string()));
  EXPECT_EQ(test::read_text(locked / "system.conf"), "kept");
  EXPECT_EQ(folder_entries(locked), std::vector<std::string>{"system.conf"});
}

} // namespace
} // namespace zorlan::device
