// Calls are screened before their arguments are read: the caller's window first, then the size
// of the argument text against the command's limit. An oversized call costs a comparison, so a
// hostile page cannot hold the main thread (and with it every window) parsing megabytes.

#include "app/commands/app_commands.h"
#include "app/commands/args_limit.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "core/json_writer.h"
#include "pets/server_pet.h"
#include "support/app_fixture.h"
#include "support/dispatch_reply.h"

#include <any>
#include <chrono>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>

namespace zorlan::app::commands {
namespace {

const CommandSpec& spec_of(std::string_view name) {
  for (const CommandSpec& spec : command_table()) {
    if (spec.name == name) {
      return spec;
    }
  }
  ADD_FAILURE() << name << " is not in the table";
  return command_table().front();
}

// A well-formed argument object for `spec`, padded with an unread member to `size` bytes.
std::string arguments_of_size(const CommandSpec& spec, std::size_t size) {
  std::string body = "{";
  for (const ArgSpec& arg : spec.args) {
    body += fmt::format("\"{}\":", arg.key);
    switch (arg.type) {
    case ArgType::Bool:
      body += "true,";
      break;
    case ArgType::I32:
    case ArgType::I64:
    case ArgType::U32:
    case ArgType::U64:
    case ArgType::F64:
      body += "1,";
      break;
    case ArgType::TextList:
      body += "[],";
      break;
    default:
      body += "\"x\",";
      break;
    }
  }
  body += "\"padding\":\"\"}";
  EXPECT_LE(body.size(), size) << spec.name;
  body.insert(body.size() - 2, size - body.size(), 'p');
  return body;
}

// The real table, each command bound to a stand-in that says it ran; record readers accept
// anything and count how often they were asked to read.
class ArgsLimit : public testing::Test {
protected:
  ArgsLimit() : dispatcher_(fixture_.app(), runtime_, command_table()) {
    fixture_.manage(Settings{});
    for (const CommandSpec& spec : command_table()) {
      for (const ArgSpec& arg : spec.args) {
        if (arg.type == ArgType::Record) {
          dispatcher_.add_record_reader(arg.record, [this](const core::json::Value&) {
            ++records_read_;
            return std::any{};
          });
        }
      }
    }
    for (const CommandSpec& spec : command_table()) {
      EXPECT_TRUE(dispatcher_.bind(spec.name, [](Call&) { return resolve("\"ran\""); }).ok());
    }
  }

  Reply call(std::string_view name, const std::string& window, std::size_t size) {
    return test::dispatch_and_run(
        dispatcher_, runtime_, {std::string(name), window, arguments_of_size(spec_of(name), size)});
  }

  test::AppFixture fixture_;
  core::ManualExecutor runtime_;
  Dispatcher dispatcher_;
  int records_read_ = 0;
};

std::string too_large(std::string_view command, std::size_t limit) {
  return fmt::format("\"Command {} refused: its arguments exceed its limit of {} bytes\"", command,
                     limit);
}

TEST_F(ArgsLimit, EachCommandTakesUpToItsLimitFromTheWindowsItServes) {
  struct Case {
    std::string_view command;
    std::size_t size;
    std::string window;
    std::string answer; // the reply's JSON
  };
  constexpr std::size_t kDefault = kDefaultArgsLimit;
  const std::string ran = "\"ran\"";
  const std::string main_only =
      "\"Command set_user_pets is only available to the main window (called from pet)\"";
  const Case cases[] = {
      // The default, for commands of ids, flags and short texts.
      {"get_settings", kDefault, "pet", ran},
      {"get_settings", kDefault + 1, "pet", too_large("get_settings", kDefault)},
      {"open_external_url", 50 * kMiB, "main", too_large("open_external_url", kDefault)},
      // Settings: a megabyte, from any window.
      {"save_settings", 1 * kMiB, "ask", ran},
      {"save_settings", 1 * kMiB + 1, "ask", too_large("save_settings", 1 * kMiB)},
      {"save_settings", 50 * kMiB, "main", too_large("save_settings", 1 * kMiB)},
      // The account's pets: a long list from main; other windows are turned away whatever
      // the size, before it is looked at.
      {"set_user_pets", 4 * kMiB, "main", ran},
      {"set_user_pets", 4 * kMiB + 1, "main", too_large("set_user_pets", 4 * kMiB)},
      {"set_user_pets", 64, "pet", main_only},
      {"set_user_pets", 50 * kMiB, "pet", main_only},
      // An asynchronous command is screened before it is queued.
      {"reconcile_pet_asset_paths", 1 * kMiB, "pet", ran},
      {"reconcile_pet_asset_paths", 1 * kMiB + 1, "pet",
       too_large("reconcile_pet_asset_paths", 1 * kMiB)},
      // A text file of 8 MiB is written whole.
      {"device_fs_write", 8 * kMiB + 4096, "main", ran},
      {"device_fs_write", 50 * kMiB, "main", too_large("device_fs_write", 10 * kMiB)},
  };
  for (const Case& c : cases) {
    const Reply reply = call(c.command, c.window, c.size);
    EXPECT_EQ(reply.json, c.answer) << c.command << " " << c.size << " from " << c.window;
    EXPECT_EQ(reply.ok, c.answer == ran) << c.command << " " << c.size << " from " << c.window;
  }
}

TEST_F(ArgsLimit, ARefusedCallIsNeverParsed) {
  // A text that would fail to parse: were it read, the answer would be an argument error.
  std::string body = "{\"settings\":" + std::string(2 * kMiB, '[');
  const Reply reply =
      test::dispatch_and_run(dispatcher_, runtime_, {"save_settings", "main", body});
  EXPECT_EQ(reply.json, too_large("save_settings", 1 * kMiB));
  EXPECT_EQ(records_read_, 0);

  // The bridge screens with a lower bound of the size before it converts the page's text.
  const auto early = dispatcher_.screen("save_settings", "main", 1 * kMiB + 1);
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->json, too_large("save_settings", 1 * kMiB));
  EXPECT_FALSE(dispatcher_.screen("save_settings", "main", 1 * kMiB).has_value());
  EXPECT_EQ(dispatcher_.screen("save_settings ", "main", 0)->json,
            "\"Command save_settings  not found\"");
  EXPECT_EQ(records_read_, 0);
}

TEST(ArgsLimitTable, ALongRealPetListFitsWithRoomToSpare) {
  // 100 pets, each with ten signed image addresses of about 2 KiB, written as the page sends
  // them; the limit must hold twice that.
  std::string pets;
  core::json::Writer w(pets, core::json::Style::Compact);
  w.begin_array();
  for (int i = 0; i < 100; ++i) {
    pets::CachedServerPet pet;
    pet.server_id = fmt::format("pet-{:036}", i);
    pet.name = "A fairly long pet name of forty letters.";
    pet.species = "cat";
    pet.updated_at = "2026-01-01T00:00:00.000Z";
    const std::string address =
        "https://storage.example.test/pets/" + std::string(1900, 'a') + "?signature=" + "0f";
    pet.display_image_url = address;
    pet.home_den_image_url = address;
    pet.reference_image_urls.assign(8, address);
    pets::write_cached_server_pet(w, pet);
  }
  w.end_array();
  EXPECT_GT(pets.size(), 1900u * 1000u);
  EXPECT_LE(2 * pets.size(), spec_of("set_user_pets").max_args_bytes);
}

// A report is an assistant file of up to 20 MiB. Handed over as JSON text, each of its quotes
// and line breaks takes two bytes: one made of nothing else must still open.
TEST_F(ArgsLimit, AReportOfTheLargestAssistantFileIsTakenWhateverItsEscapes) {
  std::string html;
  html.reserve(40 * kMiB);
  for (std::size_t i = 0; i < 10 * kMiB; ++i) {
    html += "\\\"\\n";
  }
  const std::string body =
      R"({"payload":{"title":"A quarterly report with a long title of some sixty letters",)"
      R"("fileName":"quarterly-report.html","html":")" +
      html + R"(","sourcePath":"/api/assistant/v2/files/f/versions/v/download?sha256=)" +
      std::string(64, 'a') + R"(","accountId":"uid-0123456789"}})";
  ASSERT_GT(body.size(), 40 * kMiB);
  EXPECT_FALSE(dispatcher_.screen("open_report_window", "ask", body.size()).has_value());
  const Reply reply =
      test::dispatch_and_run(dispatcher_, runtime_, {"open_report_window", "ask", body});
  EXPECT_EQ(reply.json, "\"ran\"");
  EXPECT_EQ(records_read_, 1);
}

// While an oversized call is refused, another window's call is answered at once. Before the
// screen, the 50 MiB text was parsed on the main thread first and held every window 34 s.
TEST(ArgsLimitFreeze, AnotherWindowIsAnsweredWhileAHugeCallIsRefused) {
  test::AppFixture fixture;
  fixture.manage(Settings{});
  core::ManualExecutor runtime;
  Dispatcher dispatcher(fixture.app(), runtime, command_table());
  ASSERT_TRUE(bind_app_commands(dispatcher).ok());
  // 25 million numbers: reading them builds as many values. Made before the clock starts, as
  // copying 50 MiB is the test's cost, not the application's.
  std::string numbers = R"({"settings":[)";
  while (numbers.size() < 50 * kMiB) {
    numbers += "0,";
  }
  numbers += "0]}";
  Invocation huge{"save_settings", "main", std::move(numbers)};

  const auto started = std::chrono::steady_clock::now();
  const Reply refused = test::dispatch_and_run(dispatcher, runtime, std::move(huge));
  const Reply settings = test::dispatch_and_run(dispatcher, runtime, {"get_settings", "pet", "{}"});
  const auto elapsed = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(refused.json, too_large("save_settings", 1 * kMiB));
  EXPECT_TRUE(settings.ok) << settings.json;
  // Generous: the screen is a comparison; reading the text took seconds.
  EXPECT_LT(elapsed, std::chrono::milliseconds(100));
}

} // namespace
} // namespace zorlan::app::commands
