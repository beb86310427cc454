/*
 * Runs asset commands on real thread pools while a server trickles its answers, to check that slow
 * transfers neither block short commands nor outlive a quit. The test thread dispatches, pool
 * threads answer into two mutex-guarded collectors, and the test waits on those with a time limit.
 */
#include "app/commands/command_pools.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "app/commands/pet_asset_commands.h"
#include "core/main_thread.h"
#include "pet_assets/asset_cache_fixture.h"
#include "support/app_fixture.h"
#include "support/trickling_http.h"

#include <chrono>
#include <condition_variable>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace zorlan::app::commands {
namespace {
using namespace std::chrono_literals;

// Generous: a command that is not starved answers in milliseconds.
constexpr auto kAnswerLimit = 10s;

// Replies arriving on the pools' threads, waited for by the test.
class Replies {
public:
  // The callback keeps this object's address, so the collector must outlive each command it was
  // given to.
  ReplyFn collect() {
    return [this](Reply reply) {
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(reply));
      arrived_.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The condition is tested under the mutex before sleeping, so replies that came earlier count.
    // Running out of time gives false.
    return arrived_.wait_for(lock, kAnswerLimit, [&] { return replies_.size() >= count; });
  }
  std::vector<Reply> all() {
    std::lock_guard lock(mutex_);
    return replies_;
  }

private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Reply> replies_;
};

// The application's own pools and lanes, with downloads from a server that trickles.
class PetAssetTransferLaneTest : public ::testing::Test {
protected:
  PetAssetTransferLaneTest() {
    fixture_.manage(Settings{});
    policy_.loopback_origins = {server_.origin()};
    PetAssetCommandOptions options;
    options.policy = &policy_;
    options.keyer = &keyer_;
    EXPECT_TRUE(bind_pet_asset_commands(dispatcher_, std::move(options)).ok());
  }
  // Whatever a failed check left under way ends before the dispatcher and the replies go.
  void TearDown() override {
    // The server goes first, so transfers waiting for more bytes fail and release their threads.
    // dispatcher_ still points into the pools, so nothing may be dispatched after the reset.
    server_.stop();
    pools_.reset();
  }

  test::AppFixture fixture_;
  test::TricklingHttpServer server_;
  pet_assets::DownloadPolicy policy_;
  test::FakeKeyer keyer_;
  Replies downloads_;
  Replies other_;
  // Must stay above dispatcher_, which takes addresses inside the pools.
  std::unique_ptr<CommandPools> pools_ = std::make_unique<CommandPools>();
  Dispatcher dispatcher_{fixture_.app(), pools_->runtime, command_table(), &pools_->short_work,
                         &pools_->transfer};

  // Each download gets its own pet, so none waits for another's folder.
  void start_downloads(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      dispatcher_.dispatch({"cache_remote_pet_asset", "main",
                            fmt::format(R"({{"petId":"pet-{}","url":"{}","kind":"pose_image",)"
                                        R"("operationId":"op-{}","slot":"sit","extension":"png",)"
                                        R"("version":1}})",
                                        i, server_.url("/sit"), i)},
                           downloads_.collect());
    }
  }
};

TEST_F(PetAssetTransferLaneTest, SlowDownloadsLeaveTheShortLaneToOtherCommands) {
  // As many as the transfer lane has threads, and more than the short lane has.
  constexpr std::size_t kDownloads = CommandPools::kTransferThreads;
  // If downloads ran on the short lane, this many would fill it and the invalidation below could
  // not answer.
  static_assert(kDownloads > CommandPools::kShortThreads);
  start_downloads(kDownloads);
  ASSERT_TRUE(server_.wait_for_requests(CommandPools::kTransferThreads, kAnswerLimit))
      << "the downloads did not start";

  dispatcher_.dispatch({"invalidate_cached_pet_asset", "main",
                        R"({"petId":"pet-other","kind":"pose_image","slot":"sit",)"
                        R"("reason":"media_error"})"},
                       other_.collect());
  ASSERT_TRUE(other_.wait_for(1)) << "a short command waited for the downloads";
  EXPECT_TRUE(other_.all()[0].ok) << other_.all()[0].json;
  // Without this check, the short command might have been answered only after a download gave up
  // its thread.
  EXPECT_TRUE(downloads_.all().empty()) << "the downloads were still under way";

  server_.stop();
  ASSERT_TRUE(downloads_.wait_for(kDownloads));
  for (const Reply& reply : downloads_.all()) {
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.json.starts_with(R"({"stage":"download","code":"network",)")) << reply.json;
  }
}

TEST_F(PetAssetTransferLaneTest, QuittingCancelsDownloadsInFlightAndRefusesNewOnes) {
  constexpr std::size_t kDownloads = 3;
  start_downloads(kDownloads);
  // Waits until the requests have reached the server, so the cancellation meets running transfers
  // and not queued ones.
  ASSERT_TRUE(server_.wait_for_requests(kDownloads, kAnswerLimit)) << "the downloads did not start";

  // The server keeps trickling: only the cancellation can end these transfers.
  pools_->cancel_long_work();
  ASSERT_TRUE(downloads_.wait_for(kDownloads)) << "a download outlived the quit";
  for (const Reply& reply : downloads_.all()) {
    EXPECT_FALSE(reply.ok);
  }
  start_downloads(1);
  ASSERT_TRUE(downloads_.wait_for(kDownloads + 1));
  // The three cancelled replies were counted before this dispatch, so the last one belongs to the
  // new download.
  EXPECT_EQ(downloads_.all().back(), reject(core::kQuittingText));
  // A zero wait is enough, as the refusal has already arrived.
  EXPECT_EQ(server_.wait_for_requests(kDownloads + 1, 0ms), false) << "a new download went out";
}

} // namespace
} // namespace zorlan::app::commands
