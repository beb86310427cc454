// The interface's heartbeat commands through the real command table and dispatcher.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/json.h"
#include "diagnostics/heartbeat_commands.h"
#include "heartbeat_fixture.h"
#include "support/dispatch_reply.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zorlan::diagnostics {
namespace {

using app::commands::Reply;
using std::chrono::milliseconds;

// Sends each command as a name, a window and a JSON body, then compares the reply with the
// recorder in memory and with the saved file. Blocking saves makes a command fail at its write,
// which shows whether it puts the recorder back.
class HeartbeatCommands : public test::HeartbeatFixture {
protected:
  // The base class is complete before these members are built, so app() can be used here. The
  // commands must be bound before a test makes its first call.
  HeartbeatCommands() : dispatcher_(app(), runtime_, app::commands::command_table()) {
    auto bound = bind_heartbeat_commands(dispatcher_);
    EXPECT_TRUE(bound.ok()) << bound.error();
    restore();
  }

  Reply call(std::string name, std::string body, std::string window = "main") {
    return test::dispatch_and_run(dispatcher_, runtime_,
                                  {std::move(name), std::move(window), std::move(body)});
  }
  // A refusal carries its message as a JSON string. If the reply is anything else, the raw JSON is
  // returned so that a failed comparison shows it.
  static std::string error_text(const Reply& reply) {
    auto parsed = core::json::parse(reply.json);
    return parsed && parsed->is_string() ? parsed->as_string() : reply.json;
  }
  // Builds one day part that covers the whole sample, so its duration equals the recorded one. The
  // doubled braces are fmt's escape for literal braces in the JSON.
  std::string parts_for(const AppHeartbeatSample& s, const char* date) {
    return fmt::format(R"({{"usageSessionId":"{}","sequence":{},"statisticDate":"{}",)"
                       R"("durationMs":{},"capturedAtMs":{}}})",
                       s.usage_session_id, s.sequence, date, s.duration_ms, s.captured_at_ms);
  }

  // Must stay above dispatcher_, whose constructor takes it.
  core::ManualExecutor runtime_;
  app::commands::Dispatcher dispatcher_;
};

TEST_F(HeartbeatCommands, OnlyTheMainWindowReadsFoldsAndAcknowledges) {
  // The bodies are well formed, so a refusal can come from the window alone.
  for (const auto& [name, body] : std::vector<std::pair<std::string, std::string>>{
           {"read_app_heartbeat_samples", R"({"settle":true})"},
           {"prepare_app_heartbeat_batches",
            R"({"parts":[],"today":"2024-01-01","flushCurrent":true})"},
           {"acknowledge_app_heartbeat_batch", R"({"batchId":"x"})"}}) {
    for (const char* window : {"pet", "screensaver", "ask"}) {
      const Reply reply = call(name, body, window);
      EXPECT_FALSE(reply.ok) << name;
      EXPECT_EQ(error_text(reply), "main window required") << name;
    }
  }
  // Settling and acknowledging would each have saved, so the absent file shows that the nine
  // refused calls stopped before their work.
  EXPECT_FALSE(file_exists());
  // Setting the user is open to other windows too, unlike the three commands above.
  EXPECT_TRUE(call("set_app_heartbeat_user_id", R"({"userId":"u"})", "pet").ok);
  EXPECT_TRUE(call("set_app_heartbeat_user_id", "{}", "main").ok) << "a missing key is null";
  EXPECT_FALSE(call("set_app_heartbeat_user_id", R"({"userId":5})", "main").ok);
}

TEST_F(HeartbeatCommands, ReadingSettlesOnlyWhenAskedAndAFailedSaveUndoesIt) {
  // This second is not yet a sample: a plain read lists what is already pending and leaves the
  // running time alone, hence the empty list below.
  advance(milliseconds(1'000));
  Reply plain = call("read_app_heartbeat_samples", R"({"settle":false})");
  EXPECT_EQ(plain, (Reply{true, "[]"}));
  EXPECT_FALSE(file_exists()) << "a plain read saves nothing";

  const auto before = recorder();
  block_saves();
  Reply failed = call("read_app_heartbeat_samples", R"({"settle":true})");
  EXPECT_FALSE(failed.ok);
  // Settling moves the mark, adds a sample and uses up a sequence number, so all three have to
  // return to their old values when the save fails.
  const auto after = recorder();
  EXPECT_EQ(after.pending_samples, before.pending_samples);
  EXPECT_EQ(after.mark, before.mark);
  EXPECT_EQ(after.next_sequence, before.next_sequence);
  EXPECT_TRUE(ready_payloads().empty());

  unblock_saves();
  // The earlier 1'000 ms and these 500 ms must end up in one sample. Had the failed read kept its
  // new mark, the sample would hold just 500.
  advance(milliseconds(500));
  Reply settled = call("read_app_heartbeat_samples", R"({"settle":true})");
  ASSERT_TRUE(settled.ok) << settled.json;
  const auto samples = recorder().pending_samples;
  ASSERT_EQ(samples.size(), 1U);
  EXPECT_EQ(samples[0].duration_ms, 1'500U) << "the whole time since the old mark";
  EXPECT_EQ(settled.json, samples_json(samples));
  EXPECT_TRUE(ready_payloads().empty()) << "reading never announces";
}

TEST_F(HeartbeatCommands, PrepareWritesOnlyChangesAndRollsBackAFailedWrite) {
  advance(milliseconds(1'800'000));
  ASSERT_TRUE(call("read_app_heartbeat_samples", R"({"settle":true})").ok);
  const AppHeartbeatSample sample = recorder().pending_samples.at(0);
  // The part's day lies before today, so it closes into a batch although flushCurrent is false.
  const std::string body = R"({"parts":[)" + parts_for(sample, "2024-01-01") +
                           R"(],"today":"2024-01-02","flushCurrent":false})";

  block_saves();
  const auto before = recorder();
  Reply failed = call("prepare_app_heartbeat_batches", body);
  EXPECT_FALSE(failed.ok);
  // The sample must be pending again after the failed write, or its time would be lost to the
  // retry below, which sends the same body.
  EXPECT_EQ(recorder().pending_samples, before.pending_samples);
  EXPECT_EQ(recorder().daily, before.daily);
  unblock_saves();

  Reply prepared = call("prepare_app_heartbeat_batches", body);
  ASSERT_TRUE(prepared.ok) << prepared.json;
  const auto daily = recorder().daily;
  ASSERT_EQ(daily.batches.size(), 1U);
  EXPECT_EQ(prepared.json, batches_json(daily.batches));
  EXPECT_TRUE(recorder().pending_samples.empty());
  EXPECT_EQ(saved().daily, daily);

  // With the file removed, any write by the repeated call would show. The sample is no longer
  // pending, so its parts fold nothing and the reply lists the same batch.
  std::filesystem::remove(file());
  EXPECT_EQ(call("prepare_app_heartbeat_batches", body), prepared) << "same parts again";
  EXPECT_FALSE(file_exists()) << "nothing changed, nothing written";

  Reply refused = call("prepare_app_heartbeat_batches",
                       R"({"parts":[],"today":"2024-1-02","flushCurrent":false})");
  EXPECT_EQ(error_text(refused), "invalid heartbeat date");
}

TEST_F(HeartbeatCommands, AcknowledgingRemovesEveryBatchOfTheIdAndAlwaysSaves) {
  {
    // The block releases the recorder's lock before the commands below run, since they change the
    // same recorder.
    auto r = app().state().heartbeat_recorder.lock();
    Batch batch{"2024-01-01", {1, 1, 0.001, AppHeartbeatSampleReason::Quit, 1, "b-1", "u"}};
    // The batch id is the sample's usage_session_id. The list gets "b-1" twice and "b-2" once, so
    // one acknowledgement of "b-1" has to take three batches down to one.
    Batch other = batch;
    other.sample.usage_session_id = "b-2";
    (*r)->daily.batches = {batch, other, batch};
  }
  ASSERT_TRUE(call("acknowledge_app_heartbeat_batch", R"({"batchId":"unknown"})").ok);
  EXPECT_TRUE(file_exists()) << "saved even when nothing matched";
  EXPECT_EQ(recorder().daily.batches.size(), 3U);

  // The batches leave the recorder together with a save, so a failed save has to bring both copies
  // of "b-1" back.
  block_saves();
  EXPECT_FALSE(call("acknowledge_app_heartbeat_batch", R"({"batchId":"b-1"})").ok);
  EXPECT_EQ(recorder().daily.batches.size(), 3U) << "rolled back";
  unblock_saves();

  ASSERT_TRUE(call("acknowledge_app_heartbeat_batch", R"({"batchId":"b-1"})").ok);
  ASSERT_EQ(recorder().daily.batches.size(), 1U);
  EXPECT_EQ(recorder().daily.batches[0].sample.usage_session_id, "b-2");
  EXPECT_EQ(saved().daily.batches.size(), 1U);
}

TEST_F(HeartbeatCommands, IdentityChangesAnnounceTheirSampleAndReportFailedSaves) {
  advance(milliseconds(1'000));
  EXPECT_EQ(call("set_app_heartbeat_user_id", R"({"userId":"u-1"})"), (Reply{true, "null"}));
  // The change of user turns the elapsed second into a pending sample and announces it with the
  // new count.
  EXPECT_EQ(ready_payloads(), (std::vector<std::string>{R"({"pendingCount":1})"}));
  block_saves();
  advance(milliseconds(1'000));
  // Null clears the user. Unlike the reading, folding and acknowledging commands, this one keeps
  // its change when the save fails, and still announces the sample.
  Reply failed = call("set_app_heartbeat_user_id", R"({"userId":null})");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(recorder().user_id, std::nullopt) << "the change stays";
  EXPECT_EQ(ready_payloads().size(), 2U);
}

} // namespace
} // namespace zorlan::diagnostics
