/*
 * Exercises the analyze_certificate_portrait command through a real dispatcher, from JSON
 * arguments to JSON reply. The fixture binds the command to a temporary resource folder and a
 * fixed storage host; tests write portraits into that folder and compare whole replies. A
 * successful reply carries a placement object or null, while a failed one carries its message as a
 * JSON string. The last test binds a second dispatcher, because its trusted host has to differ.
 */
#include "app/commands/certificate_portrait_commands.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "support/app_fixture.h"
#include "support/dispatch_reply.h"
#include "support/png_image.h"

#include <gtest/gtest.h>

namespace zorlan::app::commands {
namespace {
namespace fs = std::filesystem;

// The answer for a plain figure in columns 300 to 699 and rows 200 to 899 of 1000².
constexpr std::string_view kExamplePlacement =
    R"({"scale":1.8518518518518516,"translateXPercent":-42.59259259259258,)"
    R"("translateYPercent":-22.03703703703703})";

// Adds quotes without escaping, so it suits only text free of quotes, backslashes and control
// characters; that includes the temporary path used in one expected message.
std::string json_string(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

class CertificatePortraitCommandsTest : public ::testing::Test {
protected:
  CertificatePortraitCommandsTest() : dispatcher_(fixture_.app(), runtime_, command_table()) {
    fixture_.manage(Settings{});
    CertificatePortraitCommandOptions options;
    // Runs when a command needs the folder, not at binding, so a test can set resources_error_
    // after construction and still change the outcome.
    options.resources_dir = [this]() -> core::Result<fs::path> {
      if (resources_error_) {
        return core::err(*resources_error_);
      }
      return resources_.path();
    };
    options.storage_host = "storage.example.com";
    EXPECT_TRUE(bind_certificate_portrait_commands(dispatcher_, std::move(options)).ok());
  }

  Reply analyze(const std::string& body) {
    return test::dispatch_and_run(dispatcher_, runtime_,
                                  {"analyze_certificate_portrait", "main", body});
  }

  // Only builds the path; a test that skips package() gets the path of a file that does not exist.
  fs::path portrait(const std::string& companion) const {
    return resources_ / "companions" / companion / "standing.png";
  }
  void package(const std::string& companion, const std::string& bytes) const {
    fs::create_directories(portrait(companion).parent_path());
    test::write_text(portrait(companion), bytes);
  }

  // Declaration order matters: dispatcher_ is constructed from fixture_ and runtime_, so both must
  // come before it.
  test::AppFixture fixture_;
  core::ManualExecutor runtime_;
  Dispatcher dispatcher_;
  test::TempDir resources_;
  std::optional<std::string> resources_error_;
};

TEST_F(CertificatePortraitCommandsTest, BothResourceNamesReadTheOnePackagedPortrait) {
  package("fox_01", test::encode_png(test::Rgba(1000, 1000).fill(300, 699, 200, 899)));
  // Only the "companions" folder exists on disk, so the staging name must resolve to it too. The
  // plain http address would be refused if it were read, which shows that resourceDir takes
  // precedence over url.
  for (const char* dir : {"companions", "companions-staging"}) {
    const Reply reply = analyze(R"({"companionId":"fox_01","resourceDir":")" + std::string(dir) +
                                R"(","url":"http://elsewhere.test/x.png"})");
    // Columns 300 to 699 centre on 50% of the width, and 50 - 50 × 1.85185 gives the expected
    // -42.59. The top edge at 20% becomes 37.04 when scaled, and -22.04 brings it to 15.
    EXPECT_EQ(reply, (Reply{true, std::string(kExamplePlacement)})) << dir;
  }
}

TEST_F(CertificatePortraitCommandsTest, UnmeasurableOrAbsentPortraitsAnswerNull) {
  package("opaque", test::encode_opaque_png(64, 64));
  EXPECT_EQ(analyze(R"({"companionId":"opaque","resourceDir":"companions"})"),
            (Reply{true, "null"}));
  // With neither a folder nor an address there is nothing to measure, so the answer is null even
  // though fox_01 was never packaged. Explicit nulls count as absent.
  EXPECT_EQ(analyze(R"({"companionId":"fox_01"})"), (Reply{true, "null"}));
  EXPECT_EQ(analyze(R"({"companionId":"fox_01","resourceDir":null,"url":null})"),
            (Reply{true, "null"}));
}

TEST_F(CertificatePortraitCommandsTest, FailuresAnswerTheirSentenceAsAJsonString) {
  package("text", "not a picture at all, just words");
  const std::string missing = portrait("ghost").string();
  struct Case {
    std::string body;
    std::string error;
  };
  // Folder names match by exact case. Among the addresses, one has the wrong scheme, one an
  // unexpected port, and in the last the storage host is merely user info before the @, the real
  // host being 127.0.0.1.
  const Case cases[] = {
      {R"({"companionId":"fox/01"})", "Invalid companion id: fox/01"},
      {R"({"companionId":""})", "Invalid companion id: "},
      {R"({"companionId":"fox 01","resourceDir":"companions"})", "Invalid companion id: fox 01"},
      {R"({"companionId":"fox_01","resourceDir":"Companions"})",
       "Invalid companion resource directory: Companions"},
      {R"({"companionId":"fox_01","resourceDir":"../companions"})",
       "Invalid companion resource directory: ../companions"},
      {R"({"companionId":"ghost","resourceDir":"companions"})",
       "Failed to inspect companion portrait " + missing +
           ": No such file or directory (os error 2)"},
      {R"({"companionId":"text","resourceDir":"companions"})",
       "Companion portrait must be a valid PNG"},
      {R"({"companionId":"fox_01","url":"http://storage.example.com/fox.png"})",
       "Companion portrait URL is not trusted"},
      {R"({"companionId":"fox_01","url":"https://storage.example.com:8443/fox.png"})",
       "Companion portrait URL is not trusted"},
      {R"({"companionId":"fox_01","url":"https://storage.example.com@127.0.0.1/fox.png"})",
       "Companion portrait URL is not trusted"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(analyze(c.body), (Reply{false, json_string(c.error)})) << c.body;
  }

  // Only the start of the message is checked, so the parser's own wording after it may vary.
  const Reply unparsable = analyze(R"({"companionId":"fox_01","url":"no address"})");
  EXPECT_FALSE(unparsable.ok);
  EXPECT_TRUE(unparsable.json.starts_with("\"Invalid companion portrait URL: ")) << unparsable.json;

  // The id and folder name are valid here, so the call gets as far as the resource callback, whose
  // error must come back unchanged.
  resources_error_ = "resource folder unavailable";
  EXPECT_EQ(analyze(R"({"companionId":"fox_01","resourceDir":"companions"})"),
            (Reply{false, json_string("resource folder unavailable")}));
}

TEST_F(CertificatePortraitCommandsTest, ATrustedUrlIsFetched) {
  // Nothing serves https on this loopback port: the trusted URL reaches the fetch, which fails.
  CertificatePortraitCommandOptions options;
  // The address below spells out port 443 and still passes the host check, unlike port 8443 in the
  // failure cases.
  options.storage_host = "127.0.0.1";
  core::ManualExecutor runtime;
  Dispatcher dispatcher(fixture_.app(), runtime, command_table());
  ASSERT_TRUE(bind_certificate_portrait_commands(dispatcher, std::move(options)).ok());
  std::optional<Reply> reply;
  dispatcher.dispatch({"analyze_certificate_portrait", "main",
                       R"({"companionId":"fox_01","url":"https://127.0.0.1:443/fox.png"})"},
                      [&](Reply r) { reply = std::move(r); });
  // The reply may arrive only once queued work has run, so the optional is checked after this.
  runtime.run_all();
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->ok);
  EXPECT_TRUE(reply->json.starts_with("\"Failed to download companion portrait: ")) << reply->json;
}

} // namespace
} // namespace zorlan::app::commands
