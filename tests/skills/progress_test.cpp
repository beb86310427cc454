/*
 * Checks how the tutorial's progress is kept on disk, one JSON file per account, and how the two
 * commands that read and mark it answer. Most tests write or inspect the file directly and then go
 * through either the progress functions or the dispatcher, so the stored bytes and the replies are
 * both pinned down. The fixture shares one app folder between them. Marking reads the stored
 * status first and writes only when that status does not already count as shown.
 */
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/digest.h"
#include "core/executor.h"
#include "core/files.h"
#include "skills/assistant_tutorial/progress.h"
#include "skills/assistant_tutorial/steps.h"
#include "skills/assistant_tutorial/tutorial_commands.h"
#include "support/app_fixture.h"
#include "support/dispatch_reply.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace zorlan::skills::assistant_tutorial {
namespace {

namespace fs = std::filesystem;

class ProgressTest : public ::testing::Test {
protected:
  // The settings are managed before any command runs, and the handlers must be bound before call()
  // can reach them. EXPECT is used because a fatal assertion cannot return from a constructor.
  ProgressTest() {
    f.manage(app::Settings{});
    EXPECT_TRUE(bind_tutorial_commands(dispatcher).ok());
  }

  fs::path folder() { return f.folders().data / "assistant-tutorial"; }
  // Dereferenced without a check, which holds because this id is not blank.
  fs::path file() { return *progress_path(f.app(), "account-1"); }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void put(std::string_view text) { ASSERT_TRUE(core::atomic_write(file(), text).ok()); }
  // Any failed read gives the placeholder, which no expected content equals, so a missing file
  // shows up in the comparison.
  std::string content() {
    auto text = core::read_file(file());
    return text ? *text : "(missing)";
  }

  // The window argument is the caller's label, which the commands check; the default body names
  // the same account as file().
  app::commands::Reply call(const std::string& window, const std::string& name,
                            const std::string& body = R"({"accountId":"account-1"})") {
    return test::dispatch_and_run(dispatcher, runtime, {name, window, body});
  }

  // The order matters: the dispatcher is built from the app and the executor, so both must come
  // before it and outlive it.
  test::AppFixture f;
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher{f.app(), runtime, app::commands::command_table()};
};

TEST_F(ProgressTest, TheFileIsNamedByTheDigestOfTheTrimmedId) {
  const fs::path bare = *progress_path(f.app(), "account-1");
  EXPECT_EQ(bare, folder() / (core::sha256_hex("account-1") + ".json"));
  // A SHA-256 digest in hex has 64 characters and ".json" adds 5.
  EXPECT_EQ(bare.filename().string().size(), 64U + 5U);
  for (const char* padded : {"  account-1", "account-1\n", "\t account-1 \r\n"}) {
    EXPECT_EQ(*progress_path(f.app(), padded), bare) << padded;
  }
  // Ids that trim to nothing are refused, otherwise all of them would share the file of the empty
  // string's digest.
  for (const char* empty : {"", "   ", "\n\t"}) {
    auto refused = progress_path(f.app(), empty);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), kAccountRequired);
  }
}

TEST_F(ProgressTest, AFreshAccountIsMarkedOnceAndTheFolderIsCreated) {
  EXPECT_EQ(call("main", "has_shown_assistant_tutorial").json, "false");
  // Asking must not leave a trace: the folder appears with the first mark.
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(call("main", "mark_assistant_tutorial_shown").json, "true");
  EXPECT_EQ(content(), R"({"status":"shown","version":2})");
  // The second mark answers false and must not rewrite the file; equal content alone would not
  // show that, so the write time is compared as well.
  const auto written = fs::last_write_time(file());
  EXPECT_EQ(call("main", "mark_assistant_tutorial_shown").json, "false");
  EXPECT_EQ(fs::last_write_time(file()), written);
  EXPECT_EQ(content(), R"({"status":"shown","version":2})");
  EXPECT_EQ(call("main", "has_shown_assistant_tutorial").json, "true");
}

TEST_F(ProgressTest, OnlyAKnownStringStatusInAnObjectCountsAsShown) {
  struct Case {
    const char* text;
    bool shown;
  };
  // The version plays no part in the decision: a missing one and version 1 both count as shown
  // with a known status. Text that is not wholly valid JSON, a non-string status and another
  // letter case count as not shown, without an error.
  const Case cases[] = {
      {R"({"runId":"r","status":"skipped","version":2})", true},
      {R"({"runId":"r","status":"completed","version":2})", true},
      {R"({"status":"shown"})", true},
      {R"({"status":"completed","version":1})", true},
      {R"({"status":"started","version":2})", false},
      {"", false},
      {R"(["shown"])", false},
      {R"({"status":2})", false},
      {R"({"status":null})", false},
      {R"({"version":2})", false},
      {R"({"status":"shown"} trailing)", false},
      {R"({"status":"SHOWN"})", false},
  };
  for (const Case& c : cases) {
    put(c.text);
    auto shown = has_been_shown(f.app(), "account-1");
    ASSERT_TRUE(shown.ok()) << c.text;
    EXPECT_EQ(*shown, c.shown) << c.text;
    // Marking keeps a known status and replaces anything else with the shown form.
    EXPECT_EQ(*mark_shown(f.app(), "account-1"), !c.shown) << c.text;
    // A known status is kept byte for byte, so a skipped or completed run keeps its runId; the
    // rest, including a started run, is replaced.
    EXPECT_EQ(content(), c.shown ? std::string(c.text) : R"({"status":"shown","version":2})")
        << c.text;
  }
}

TEST_F(ProgressTest, AFolderInTheFilesPlaceIsTheSystemsErrorAndNothingIsWritten) {
  // This creates a folder at the path of the JSON file itself, so reading it fails with EISDIR.
  // Unlike damaged content, a failed read is reported and not taken as "not shown", which would
  // let marking go on to write.
  ASSERT_TRUE(core::create_folders(file()).ok());
  auto shown = has_been_shown(f.app(), "account-1");
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(shown.error(), core::os_error_text(EISDIR));
  const app::commands::Reply marked = call("main", "mark_assistant_tutorial_shown");
  EXPECT_FALSE(marked.ok);
  EXPECT_EQ(marked.json, "\"" + core::os_error_text(EISDIR) + "\"");
  EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(ProgressTest, WritesAreCompactWithKeysInByteOrder) {
  ASSERT_TRUE(write_progress(f.app(), "account-1", ended_progress("run-1", "skipped")).ok());
  EXPECT_EQ(content(), R"({"runId":"run-1","status":"skipped","version":2})");
  // The keys go in out of order at both levels. Uppercase letters have smaller byte values than
  // lowercase ones, so "B" comes before "b", and the nested object is sorted too.
  core::json::Object unordered;
  unordered.push_back({"version", core::json::Value(std::uint64_t{2})});
  unordered.push_back({"b", core::json::Value(core::json::Object{{"z", 1.5}, {"a", true}})});
  unordered.push_back({"B", core::json::Value("x")});
  ASSERT_TRUE(write_progress(f.app(), "account-1", core::json::Value(unordered)).ok());
  EXPECT_EQ(content(), R"({"B":"x","b":{"a":true,"z":1.5},"version":2})");
}

// The window is refused before anything touches the disk, for reading as well as marking. A blank
// account from the main window gets a different error, so the two refusals can be told apart.
TEST_F(ProgressTest, OtherWindowsAndEmptyIdsAreRefusedWithNothingWritten) {
  for (const char* window : {"ask", "pet"}) {
    for (const char* name : {"has_shown_assistant_tutorial", "mark_assistant_tutorial_shown"}) {
      const app::commands::Reply refused = call(window, name);
      EXPECT_FALSE(refused.ok) << window << " " << name;
      EXPECT_EQ(refused.json, R"("Tutorial progress unavailable")") << window << " " << name;
    }
  }
  EXPECT_FALSE(fs::exists(folder()));
  const app::commands::Reply empty =
      call("main", "mark_assistant_tutorial_shown", R"({"accountId":"  "})");
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.json, R"("Tutorial account is required")");
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(ProgressTest, StepAndActionNamesOutsideTheirListsAreArgumentErrors) {
  EXPECT_EQ(parse_step("reminder-typing"), Step::ReminderTyping);
  EXPECT_EQ(parse_action("reminder-exited"), Action::ReminderExited);
  EXPECT_EQ(parse_step("Summon"), std::nullopt);
  EXPECT_EQ(unknown_action_text("nope"),
            "unknown variant `nope`, expected one of `ready`, `reminder-ready`, `got-it`, "
            "`summon`, `typed`, `enter`, `next`, `skip`, `escape`, `interrupted`, `timer`, "
            "`reminder-exited`");
  // Every value from 0 to 14 must survive the trip to its name and back. The bound is written by
  // hand, so a step added after 14 needs it raised.
  for (int i = 0; i <= 14; ++i) {
    const auto step = static_cast<Step>(i);
    EXPECT_EQ(parse_step(step_name(step)), step);
  }
}

} // namespace
} // namespace zorlan::skills::assistant_tutorial
