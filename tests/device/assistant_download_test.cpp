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
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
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

// A write that stops midway (the file size limit, as a full disk would) must not cost the
// user the file being replaced. In a child process: the limit is per process.
TEST(ReplaceFile, AWriteThatFailsMidwayLeavesTheOldFileIntact) {
  test::TempDir dir;
  const fs::path target = dir.path() / "data.bin";
  test::write_text(target, "the old content");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    test::FakeDialogs dialogs;
    dialogs.save_next_to(target);
    core::ManualMainThread main;
    core::InlineExecutor writer;
    std::string text = "no answer";
    save_assistant_download(&dialogs, main, writer, "data.bin",
                            core::encode_base64(std::string(100'000, 'x')),
                            [&text](core::Result<std::optional<std::string>> saved) {
                              text = saved ? "saved" : saved.error();
                            });
    main.run_pending();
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
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(text, "Failed to write file: File too large (os error 27)");
  EXPECT_EQ(test::read_text(target), "the old content");
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"data.bin"});
}

} // namespace
} // namespace zorlan::device
