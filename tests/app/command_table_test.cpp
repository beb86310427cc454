#include "app/commands/app_commands.h"
#include "app/commands/args_limit.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "app/commands/pet_asset_commands.h"
#include "app/commands/pet_profile_commands.h"
#include "app/commands/user_pet_cache_commands.h"
#include "core/json.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>
#include <set>

namespace zorlan::app::commands {
namespace {

TEST(CommandTable, HoldsTheWholeContract) {
  const auto table = command_table();
  std::size_t sync = 0;
  std::set<std::string_view> names;
  for (const CommandSpec& spec : table) {
    sync += spec.mode == Mode::Sync ? 1 : 0;
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name << " listed twice";
    EXPECT_GE(spec.name.size(), 8U) << spec.name;
    EXPECT_LE(spec.name.size(), 43U) << spec.name;
    EXPECT_GE(spec.subsystem, 1);
    EXPECT_LE(spec.subsystem, 13);
    EXPECT_EQ(spec.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos)
        << spec.name;
    std::set<std::string_view> keys;
    for (const ArgSpec& arg : spec.args) {
      EXPECT_TRUE(keys.insert(arg.key).second) << spec.name << " repeats " << arg.key;
      EXPECT_EQ(arg.type == ArgType::Record, !arg.record.empty()) << spec.name << " " << arg.key;
    }
  }
  // Our own grant and photo commands, and the Ask panel's expansion query, come on top of the
  // contract's. Commands that touch files run off the main thread: the file tools, the reminder
  // account commands, the assistant tutorial's progress, the Ask panel's settings writes, the
  // assistant's script and location switches, the account purge, and opening a pet's file, which
  // listens for the desktop's verdict. The skill cursor waits for its panel on the main thread, so
  // it runs off it too, and reports of up to 20 MiB are read and written off it. The pet page
  // puts the pet back where a wellness break found it.
  EXPECT_EQ(table.size(), 179U);
  EXPECT_EQ(sync, 101U);
  EXPECT_EQ(table.size() - sync, 78U);
}

// A record one command stores whole is answered whole by others (a reminder account's state is
// the answer of each command that changes it): their answers must carry at least what the
// writer accepts, or a large account stores what it can never read.
TEST(CommandTable, WhatOneCommandStoresWholeItsReaderMayAnswer) {
  const auto spec_of = [](std::string_view name) -> const CommandSpec& {
    for (const CommandSpec& spec : command_table()) {
      if (spec.name == name) {
        return spec;
      }
    }
    ADD_FAILURE() << name << " is not in the table";
    return command_table().front();
  };
  const struct {
    std::string_view writer;
    std::string_view reader;
  } pairs[] = {
      {"apply_reminder_sync_response", "get_reminder_account_state"},
      {"apply_reminder_sync_response", "activate_reminder_account"},
      {"apply_reminder_sync_response", "commit_reminder_operation"},
      {"apply_reminder_sync_response", "commit_reminder_delivery_action"},
      {"open_report_window", "take_report_payload"},
  };
  for (const auto& pair : pairs) {
    const std::size_t stored = effective_args_limit(spec_of(pair.writer).max_args_bytes);
    EXPECT_GT(stored, kMaxAnswerBytes) << pair.writer << " takes more than the default answer";
    EXPECT_GE(answer_limit(spec_of(pair.reader)), stored) << pair.reader;
  }
}

TEST(CommandTable, WindowBits) {
  EXPECT_EQ(window_bit("main"), kMain);
  EXPECT_EQ(window_bit("assistant-tutorial"), kAssistantTutorial);
  EXPECT_EQ(window_bit("Main"), 0);
  EXPECT_EQ(window_bit(""), 0);
}

// A JSON value of the wrong kind for an argument type; nullptr where every value is accepted.
const char* wrong_value_for(ArgType type) {
  switch (type) {
  case ArgType::Text:
  case ArgType::Record:
    return "5";
  case ArgType::Bool:
  case ArgType::I32:
  case ArgType::I64:
  case ArgType::U32:
  case ArgType::U64:
  case ArgType::F64:
  case ArgType::TextList:
    return "\"text\"";
  case ArgType::Json:
    return nullptr;
  }
  return nullptr;
}

const char* good_value_for(ArgType type) {
  switch (type) {
  case ArgType::Text:
    return "\"text\"";
  case ArgType::Bool:
    return "true";
  case ArgType::I32:
  case ArgType::I64:
  case ArgType::U32:
  case ArgType::U64:
    return "1";
  case ArgType::F64:
    return "1.5";
  case ArgType::TextList:
    return "[]";
  case ArgType::Json:
  case ArgType::Record:
    return "{}";
  }
  return "null";
}

std::string text_of(const Reply& reply) {
  auto parsed = core::json::parse(reply.json);
  return parsed && parsed->is_string() ? parsed->as_string() : reply.json;
}

// Every command through the real dispatcher: bound ones read their arguments by the table,
// unbound ones answer exactly like an unknown name so the pages' fallbacks run.
TEST(CommandTable, EveryCommandReadsItsArgumentsOrAnswersNotFound) {
  test::AppFixture f;
  f.manage(Settings{});
  core::ManualExecutor runtime;
  Dispatcher dispatcher(f.app(), runtime, command_table());
  ASSERT_TRUE(bind_app_commands(dispatcher).ok());
  // The window layer binds the asset cache's and the pet commands in the application;
  // their arguments are checked here with the others.
  ASSERT_TRUE(bind_pet_asset_commands(dispatcher).ok());
  ASSERT_TRUE(bind_user_pet_cache_commands(dispatcher).ok());
  ASSERT_TRUE(bind_pet_profile_commands(dispatcher).ok());

  auto call = [&](const CommandSpec& spec, const std::string& body) {
    std::optional<Reply> reply;
    dispatcher.dispatch({std::string(spec.name), "main", body}, [&](Reply r) { reply = r; });
    runtime.run_all();
    EXPECT_TRUE(reply.has_value()) << spec.name;
    return reply.value_or(Reply{});
  };
  // Arguments before `index` given good values, the rest left out.
  auto body_up_to = [](const CommandSpec& spec, std::size_t index, const char* value_at_index) {
    std::string body = "{";
    for (std::size_t i = 0; i < index; ++i) {
      body +=
          "\"" + std::string(spec.args[i].key) + "\":" + good_value_for(spec.args[i].type) + ",";
    }
    if (value_at_index != nullptr) {
      body += "\"" + std::string(spec.args[index].key) + "\":" + value_at_index;
    } else if (body.size() > 1) {
      body.pop_back();
    }
    return body + "}";
  };

  std::size_t bound = 0;
  for (const CommandSpec& spec : command_table()) {
    if (!dispatcher.is_bound(spec.name)) {
      const Reply reply = call(spec, "{}");
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(text_of(reply), "Command " + std::string(spec.name) + " not found");
      continue;
    }
    ++bound;
    for (std::size_t i = 0; i < spec.args.size(); ++i) {
      const ArgSpec& arg = spec.args[i];
      const std::string prefix = "invalid args `" + std::string(arg.key) + "` for command `" +
                                 std::string(spec.name) + "`: ";
      if (!arg.optional) {
        EXPECT_EQ(text_of(call(spec, body_up_to(spec, i, nullptr))),
                  prefix + "command " + std::string(spec.name) + " missing required key " +
                      std::string(arg.key));
      } else {
        // Null is the same as leaving the key out: reading goes on to the next argument.
        const Reply with_null = call(spec, body_up_to(spec, i, "null"));
        EXPECT_EQ(text_of(with_null).find(prefix), std::string::npos) << text_of(with_null);
      }
      if (const char* wrong = wrong_value_for(arg.type)) {
        const std::string text = text_of(call(spec, body_up_to(spec, i, wrong)));
        EXPECT_TRUE(text.starts_with(prefix + "invalid type")) << text;
      }
    }
  }
  EXPECT_EQ(bound, 28U) << "the application's own commands, the account pets', the local "
                           "profiles' and the asset cache's";
}

TEST(CommandTable, ApplicationCommandsAnswer) {
  test::AppFixture f;
  f.manage(Settings{});
  core::ManualExecutor runtime;
  Dispatcher dispatcher(f.app(), runtime, command_table());
  ASSERT_TRUE(bind_app_commands(dispatcher).ok());
  auto call = [&](std::string name, std::string body) {
    Reply out;
    dispatcher.dispatch({std::move(name), "main", std::move(body)}, [&](Reply r) { out = r; });
    return out;
  };

  EXPECT_EQ(text_of(call("set_locale", "{}")),
            "invalid args `locale` for command `set_locale`: command set_locale missing "
            "required key locale");
  const Reply settings = call("get_settings", "{}");
  ASSERT_TRUE(settings.ok);
  EXPECT_TRUE(settings.json.starts_with("{\"activePetId\":")) << settings.json;

  const Reply locale = call("set_locale", R"({"locale":"ko-KR"})");
  ASSERT_TRUE(locale.ok) << locale.json;
  EXPECT_TRUE(locale.json.starts_with(R"({"accountUid":null,"settings":{)")) << locale.json;
  EXPECT_NE(locale.json.find(R"("locale":"ko")"), std::string::npos);

  const Reply saved = call("save_settings", R"({"settings":{"petScale":3,"locale":"ja"}})");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_NE(saved.json.find(R"("petScale":1.8)"), std::string::npos) << saved.json;
  EXPECT_EQ(text_of(call("save_settings", R"({"settings":{"petScale":"big"}})")),
            "invalid args `settings` for command `save_settings`: invalid type: string \"big\", "
            "expected f64");

  f.app().external_open_gate().record_gesture("main", f.clock_.monotonic());
  EXPECT_EQ(call("open_external_url", R"({"url":"https://example.com"})"), resolve_null());
  EXPECT_EQ(f.opener_.opened, std::vector<std::string>{"https://example.com"});
  EXPECT_EQ(text_of(call("open_external_url", R"({"url":"file:///etc"})")),
            "Unsupported URL scheme: file:///etc");

  for (int attempt = 0; attempt < 2; ++attempt) {
    const Reply reset = call("dev_reset_locale", "{}");
    EXPECT_FALSE(reset.ok);
    EXPECT_EQ(text_of(reset), "Language reset is only available in development or staging builds");
    EXPECT_EQ(text_of(reset).size(), 65U);
  }
  const Reply onboarding = call("complete_onboarding", "{}");
  ASSERT_TRUE(onboarding.ok) << onboarding.json;
  EXPECT_NE(onboarding.json.find(R"("onboardingEligible":false)"), std::string::npos);

  const std::string wrong_type = text_of(call("set_launch_at_startup", R"({"enabled":"yes"})"));
  EXPECT_TRUE(wrong_type.starts_with(
      "invalid args `enabled` for command `set_launch_at_startup`: invalid type"))
      << wrong_type;
  EXPECT_TRUE(f.launch_at_login_.calls.empty()) << "a refused argument reaches nothing";
  const Reply launch = call("set_launch_at_startup", R"({"enabled":true})");
  ASSERT_TRUE(launch.ok) << launch.json;
  EXPECT_TRUE(launch.json.starts_with(R"({"accountUid":null,"settings":{)")) << launch.json;
  EXPECT_NE(launch.json.find(R"("launchAtStartup":true)"), std::string::npos) << launch.json;
  EXPECT_TRUE(f.launch_at_login_.registered);
}

} // namespace
} // namespace zorlan::app::commands
