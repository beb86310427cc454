// A state file that cannot be written leaves memory, the file and the windows as they were.

#include "reminder_builders.h"
#include "reminder_fixture.h"
#include "reminders/reminder_json_write.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace zorlan::reminders {
namespace {

namespace fs = std::filesystem;
using test::ReminderFixture;
using test::uuid;

// Makes every file this process writes stop at its current size plus a little, as a full disk
// would (root ignores folder permissions, so a read-only folder would not stop it).
class FileSizeLimit {
public:
  // The limit applies to the whole process, so an instance should live only around the call under
  // test.
  explicit FileSizeLimit(std::uintmax_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // code under test can report.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    // Restored after the limit, so there is no moment when the low limit is in force and the
    // signal could end the process.
    std::signal(SIGXFSZ, previous_handler_);
  }
  // A copy would restore the limit at its own end, while the other object was still meant to hold
  // it.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit saved_{};
  void (*previous_handler_)(int) = nullptr;
};

std::string create_json(std::size_t content_bytes) {
  return R"({"kind":"create","operationId":")" + uuid("big") + R"(","reminderId":")" + uuid("r") +
         R"(","actor":{"kind":"user"},"content":")" + std::string(content_bytes, 'x') +
         R"(","triggerAt":"2026-03-01T09:30:00Z","source":{"kind":"ask"}})";
}

// A snapshot larger than the file it replaces.
std::string big_snapshot_json() {
  // The long content makes the new state far larger than the 16 spare bytes that the full-disk
  // case allows.
  Reminder big = test::reminder("b");
  big.content = std::string(4096, 'x');
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("reminders");
  w.begin_array();
  write_reminder(w, big);
  w.end_array();
  w.key("modificationRecords");
  w.begin_array();
  w.end_array();
  w.end_object();
  return out;
}

TEST(ReminderWriteFailure, ACommitOrSyncThatCannotBeWrittenChangesNothing) {
  const struct Case {
    const char* name;
    std::function<std::optional<FileSizeLimit>(ReminderFixture&)> block;
  } ways[] = {
      {"the disk is full",
       [](ReminderFixture& t) {
         // Built in place because the limit can be neither copied nor moved. The 16 bytes of slack
         // are far too few for 4096 bytes of content.
         return std::optional<FileSizeLimit>(std::in_place, fs::file_size(t.file()) + 16);
       }},
      {"a folder stands at the file's name",
       [](ReminderFixture& t) {
         fs::remove(t.file());
         // A file cannot replace a directory of the same name. The inner folder lets the test
         // check afterwards that nothing cleared the way.
         fs::create_directories(t.file() / "in-the-way");
         return std::optional<FileSizeLimit>();
       }},
  };
  for (const auto& way : ways) {
    for (const bool sync : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (sync ? ", sync" : ", commit"));
      ReminderFixture t;
      t.start(state_file_text(test::state_with("acct", test::account_with({test::reminder("a")}))));
      ASSERT_TRUE(t.activate(R"("acct")").ok);
      const std::string before = t.file_text();
      const ReminderAccountState account = t.account();
      // Forgets what the activation caused, so an empty list later speaks only for the blocked
      // call.
      t.follow_ups.calls.clear();

      app::commands::Reply reply;
      {
        // The inner scope lifts the limit before the checks read files or report anything.
        auto blocked = way.block(t);
        reply = sync ? t.sync("null", big_snapshot_json()) : t.commit(create_json(4096));
      }
      EXPECT_FALSE(reply.ok);
      // The text shows that the operating system refused the write, not that the request was found
      // invalid.
      EXPECT_NE(reply.json.find("os error"), std::string::npos) << reply.json;
      EXPECT_EQ(t.account(), account);
      EXPECT_TRUE(t.follow_ups.calls.empty());
      if (fs::is_regular_file(t.file())) {
        EXPECT_EQ(t.file_text(), before);
      } else {
        EXPECT_TRUE(fs::exists(t.file() / "in-the-way"));
      }
    }
  }
}

TEST(ReminderWriteFailure, AnActivationThatCannotWriteItsExpirySignsOut) {
  ReminderFixture t;
  ReminderStateFile file = test::state_with("acct", test::account_with({test::reminder("r")}));
  // The reminder is on show with an auto-dismiss time of 1 ms, long past, so activating this
  // account has an expiry to save.
  file.accounts["acct"].delivery.visible = {{uuid("r"), 1}};
  file.accounts["acct"].delivery.auto_dismiss_at_ms = 1;
  const std::string before = state_file_text(file);
  t.start(before);
  // Another account is made active first, so the failed switch has a previous account it could
  // wrongly fall back to.
  ASSERT_TRUE(t.activate(R"("other")").ok);
  t.follow_ups.calls.clear();
  const ReminderStateFile in_memory = (*t.state.reminders.lock())->state;

  app::commands::Reply reply;
  {
    // The test relies on the saved expiry making the file more than 16 bytes longer; otherwise the
    // write would succeed.
    FileSizeLimit full(before.size() + 16);
    reply = t.activate(R"("acct")", 2);
  }
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ((*t.state.reminders.lock())->state, in_memory);
  EXPECT_EQ(t.file_text(), before);
  // Unlike a failed commit, a failed activation still refreshes and emits, since the active
  // account has changed to none.
  EXPECT_EQ(t.follow_ups.calls, (std::vector<std::string>{"refresh", "emit"}));
  // Even the previous account with its own epoch is refused, so the failure leaves nobody signed
  // in.
  EXPECT_EQ(t.call("get_reminder_account_state", R"({"accountId":"other","accountEpoch":1})").json,
            R"("no active reminder account")");
}

} // namespace
} // namespace zorlan::reminders
