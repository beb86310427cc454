/*
 * Runs the mail, calendar, browser and script-dictionary tools against fake programs and checks
 * both ends of a call: the JSON reply and the argument list the program received. A test sets the
 * script switch where it matters, gives the fakes their answers, makes the calls and then looks up
 * the recorded ones by position, so the order of calls within a test counts. Two plain tests cover
 * the rules that turn script errors into codes. The last fixture has no fakes and shows what the
 * tools answer where the programs are absent.
 */
#include "core/base64.h"
#include "core/json.h"
#include "device/browser_tools.h"
#include "device/pim_tool.h"
#include "device/sdef_tool.h"
#include "program_tools_fixture.h"
#include "support/fake_program.h"

#include <gtest/gtest.h>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
using Reply = test::Answer;
using Calls = std::vector<std::vector<std::string>>;

// The reply is compared as text, so the order of the two fields matters here. The code goes in as
// it stands, while the message is quoted because it may hold characters that JSON must escape.
std::string error_reply(std::string_view code, std::string_view message) {
  return R"({"code":")" + std::string(code) + R"(","message":)" + test::quoted(message) + "}";
}

// The mail, calendar, reminders and browser scripts' runner and the capture programs, faked.
// They exist before the fixture binds the commands to them.
struct FakeAutomationPrograms {
  // Declared first because the fakes below take its path in their initialisers, and members are
  // built in the order of their declaration. It is also destroyed last, after the programs that
  // live in it.
  test::TempDir programs_;
  // The action is the fifth argument: -l JavaScript -e {script} {action} {json}.
  test::FakeProgram osascript_{programs_.path(), "osascript", 5};
  // The tests give this fake and the two below one answer for any arguments, through answer_all;
  // the script runner above can also be answered by action.
  test::FakeProgram screencapture_{programs_.path(), "screencapture", 0};
  test::FakeProgram sips_{programs_.path(), "sips", 0};
  test::FakeProgram sdef_{programs_.path(), "sdef", 0};

  // The fixture gets this table in its constructor, and the dictionary test passes it straight to
  // device_sdef_get.
  ProgramTable fakes() const {
    ProgramTable table;
    table.osascript = osascript_.path();
    table.screencapture = screencapture_.path();
    table.sips = sips_.path();
    table.sdef = sdef_.path();
    return table;
  }
};

// The order of the bases matters: C++ builds them from left to right, so the fakes are complete
// when fakes() is called for the second base. Swapped, the table would read paths of objects that
// do not exist yet.
class AutomationToolsTest : public FakeAutomationPrograms, public test::ProgramToolsFixture {
protected:
  AutomationToolsTest() : ProgramToolsFixture(fakes()) {}
  // Stores an access record without any granted folder; `on` is the switch for script execution.
  void scripts(bool on) { store_access({{}, on, false}); }
  // `params` is pasted in as raw JSON, so the caller must pass valid JSON. Left empty, the whole
  // field is missing from the request, which is a case of its own: the script then gets `null`.
  Reply pim(const std::string& action, const std::string& params = "") {
    const std::string extra = params.empty() ? "" : R"(,"params":)" + params;
    return call("device_pim", R"({"args":{"action":")" + action + "\"" + extra + "}}");
  }
  // `command` is the end of the tool's name, so "tabs" calls device_browser_tabs. `args` is raw
  // JSON, which lets a test send duplicate keys or wrong values.
  Reply browser(const std::string& command, const std::string& args) {
    return call("device_browser_" + command, R"({"args":)" + args + "}");
  }
  // The arguments the script runner got for `action` with `json`.
  static std::vector<std::string> script_call(std::string_view script, std::string action,
                                              std::string json) {
    // The script text sits at index 3, the action at 4 and the JSON at 5; the tests below use
    // these positions.
    return {"-l", "JavaScript", "-e", std::string(script), std::move(action), std::move(json)};
  }
};

// The number decides before the text: "is required" with -1728 is not_found, although "to is
// required" without a number is invalid_args. A number without a rule of its own, such as -10000,
// leaves the decision to the text. The text is matched with its case, so "NO SUCH thing" stays
// internal.
TEST(PimRules, ErrorCodesAndTimeouts) {
  struct Case {
    const char* text;
    // Empty when the script reported no error number.
    std::optional<std::int64_t> number;
    std::string_view code;
  };
  const Case cases[] = {
      {"Not allowed", -1743, codes::kPermissionRequired},
      {"is required", -1728, codes::kNotFound},
      {"x", -609, codes::kUnsupported},
      {"x", -600, codes::kUnsupported},
      {"no such account: work", -10000, codes::kNotFound},
      {"message not found: a::b::1", std::nullopt, codes::kNotFound},
      {"to is required", std::nullopt, codes::kInvalidArgs},
      {"bad date: soon", std::nullopt, codes::kInvalidArgs},
      {"bad message ref (expect account::mailbox::id): x", std::nullopt, codes::kInvalidArgs},
      {"Not authorized to send Apple events", std::nullopt, codes::kPermissionRequired},
      {"NO SUCH thing", std::nullopt, codes::kInternal},
      {"bad params json", std::nullopt, codes::kInternal},
      {"Mail has no enabled accounts", std::nullopt, codes::kInternal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pim_error_code(c.text, c.number), c.code) << c.text;
  }
  // The long limit goes to names that end in ".list", dot included, and to names that start with
  // "mail.messages.find". So "reminders.lists" and a bare "list" keep 60 seconds, while
  // "mail.messages.findX" gets 120.
  const std::pair<const char*, std::uint64_t> timeouts[] = {
      {"reminders.lists", 60},      {"reminders.list", 120}, {"calendar.events.list", 120},
      {"mail.messages.find", 120},  {"mail.messages.findX", 120}, {"mail.messages.get", 60},
      {"mail.send", 60},            {".list", 120},          {"list", 60}};
  for (const auto& [action, secs] : timeouts) {
    EXPECT_EQ(pim_timeout_secs(action), secs) << action;
  }
}

// The family of the action is judged first: with scripts off, "notes.list" is answered as unknown
// and not as disabled. After that, the switch stops the actions that send, move or delete.
TEST_F(AutomationToolsTest, PimChecksTheFamilyAndTheSwitchBeforeTheScript) {
  scripts(false);
  osascript_.answer_all({R"({"ok":true})"});
  EXPECT_EQ(pim("notes.list"), (Reply{false, error_reply("invalid_args", "unknown action notes.list")}));
  for (const char* action : {"mail.send", "mail.reply", "mail.forward", "mail.messages.move",
                             "mail.messages.delete", "calendar.events.delete", "reminders.delete"}) {
    EXPECT_EQ(pim(action, R"({"to":"a@b.c"})"),
              (Reply{false, error_reply("capability_not_allowed",
                                        "script execution is disabled in settings")}))
        << action;
  }
  // Nothing has reached the runner yet, so the indices used below start at the first accepted
  // call.
  EXPECT_TRUE(osascript_.calls().empty());

  // The switch is still off here. Marking, creating and completing change data too, yet they pass
  // without it.
  for (const char* action : {"mail.messages.mark", "calendar.events.create", "reminders.complete"}) {
    EXPECT_EQ(pim(action, R"({"id":"r1"})"), (Reply{true, R"({"ok":true})"})) << action;
  }
  scripts(true);
  // The blank after "to": is there on purpose: it is gone in the recorded call, which shows that
  // the parameters are parsed and written again with their keys in the same order.
  EXPECT_EQ(pim("mail.send", R"({"to": ["a@b.c"], "subject":"hi"})"),
            (Reply{true, R"({"ok":true})"}));
  EXPECT_EQ(pim("mail.accounts.list"), (Reply{true, R"({"ok":true})"}));
  const Calls calls = osascript_.calls();
  // Three calls from the loop and two after the switch was turned on. The assertion stops the test
  // before an index could run past the end.
  ASSERT_EQ(calls.size(), 5U);
  EXPECT_EQ(calls[0], script_call(kPimScript, "mail.messages.mark", R"({"id":"r1"})"));
  EXPECT_EQ(calls[3], script_call(kPimScript, "mail.send", R"({"to":["a@b.c"],"subject":"hi"})"));
  EXPECT_EQ(calls[4], script_call(kPimScript, "mail.accounts.list", "null"));
}

// A reply counts as failed when `error` holds text; null or a number there passes through
// unchanged. Blank space around the JSON does no harm. When the program itself exits with an
// error, its trimmed error output becomes the message and the code is internal, even if -1728
// stands in that text.
TEST_F(AutomationToolsTest, PimReadsTheScriptsAnswer) {
  scripts(true);
  // Longer than the 200 characters of output that the message may quote.
  const std::string long_text(250, 'n');
  struct Case {
    const char* action;
    test::FakeAnswer answer;
    Reply reply;
  };
  const Case cases[] = {
      {"mail.archive", {R"({"error":"unknown action mail.archive","errorNumber":null})"},
       {false, error_reply("internal", "unknown action mail.archive")}},
      {"mail.mailboxes.list", {R"({"error":"no such account: work"})"},
       {false, error_reply("not_found", "no such account: work")}},
      {"calendar.list", {"\n {\"error\":\"Calendar got an error\",\"errorNumber\":-1743}\n"},
       {false, error_reply("permission_required", "Calendar got an error")}},
      {"reminders.get", {R"({"error":null,"id":"r"})"}, {true, R"({"error":null,"id":"r"})"}},
      {"reminders.lists", {R"({"error":5})"}, {true, R"({"error":5})"}},
      {"calendar.events.get", {"", 1, "  execution error: -1728  \n"},
       {false, error_reply("internal", osascript_.path() + " exited 1: execution error: -1728")}},
  };
  for (const Case& c : cases) {
    // The fake picks its answer by the fifth argument, the action, so the answers of earlier
    // rounds do not get in the way.
    osascript_.answer(c.action, c.answer);
    EXPECT_EQ(pim(c.action), c.reply) << c.action;
  }
  // The quote starts after the leading blanks and stops at 200 characters: of the 250 letters 50
  // are cut, and "tail" with them.
  osascript_.answer("mail.messages.get", {"  " + long_text + "tail"});
  const Reply not_json = pim("mail.messages.get");
  ASSERT_FALSE(not_json.ok);
  const std::string message =
      core::json::parse(not_json.json)->find("message")->as_string();
  EXPECT_TRUE(message.starts_with("pim output not JSON: ")) << message;
  EXPECT_TRUE(message.ends_with(": " + std::string(200, 'n'))) << message;
}

// Browser errors are judged by text alone here, as no number is passed. "is not installed" is
// unsupported but "is not running" is internal, and the case of the letters counts: "No Such Tab"
// matches no rule.
TEST(BrowserRules, ErrorCodesAndTheArgumentText) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"read needs: Chrome → View → Developer → Allow JavaScript from Apple Events (x)",
       codes::kPermissionRequired},
      {"Safari is not authorized", codes::kPermissionRequired},
      {"Firefox is not installed", codes::kUnsupported},
      {"unsupported browser: arc (use Safari, Chrome, Edge, Brave or Arc)", codes::kUnsupported},
      {"no such tab", codes::kNotFound},
      {"Safari is not running; pass url to open a page", codes::kInternal},
      {"No Such Tab", codes::kInternal},
  };
  for (const auto& [text, code] : cases) {
    EXPECT_EQ(browser_error_code(text, std::nullopt), code) << text;
  }
  // Unknown keys are dropped and a null counts as absent. The fields come out in one fixed order,
  // whatever order they came in, and absent ones are written as null, so the script gets the same
  // nine keys.
  const BrowserArgs args = read_browser_args(
      *core::json::parse(R"({"maxWidth":9,"extra":[1],"url":null,"app":"chrome","window":2})"));
  EXPECT_EQ(browser_args_json(args),
            R"({"app":"chrome","url":null,"newTab":null,"js":null,"window":2,"tab":null,)"
            R"("maxChars":null,"waitSecs":null,"maxWidth":9})");
  EXPECT_EQ(browser_args_json({}),
            R"({"app":null,"url":null,"newTab":null,"js":null,"window":null,"tab":null,)"
            R"("maxChars":null,"waitSecs":null,"maxWidth":null})");
}

// The checks differ in order between commands. `open` asks for its url first; `eval` looks at the
// switch first, so even a call without `js` is answered as disabled while scripts are off.
TEST_F(AutomationToolsTest, BrowserChecksComeBeforeTheScript) {
  scripts(false);
  osascript_.answer_all({R"({"app":"Safari"})"});
  const std::string url_required = error_reply("invalid_args", "url is required");
  const std::string disabled =
      error_reply("capability_not_allowed", "script execution is disabled in settings");
  const std::string web_only = error_reply("invalid_args", "url must be http or https");
  // The scheme is compared without regard to case, and it is checked for `read` and `screenshot`
  // too, not just for `open`. The two javascript rows need the J delimiter because their text
  // contains a closing parenthesis followed by a quote, which would end a plain raw string.
  const std::pair<std::pair<const char*, const char*>, std::string> refused[] = {
      {{"open", R"({})"}, url_required},
      {{"open", R"({"url":""})"}, url_required},
      {{"eval", R"({})"}, disabled},
      {{"eval", R"({"js":"1"})"}, disabled},
      {{"open", R"J({"url":"javascript:alert(1)"})J"}, web_only},
      {{"open", R"J({"url":"JavaScript:alert(1)"})J"}, web_only},
      {{"read", R"({"url":"file:///etc/passwd"})"}, web_only},
      {{"screenshot", R"({"url":"data:text/html,hi"})"}, web_only},
      {{"read", R"({"url":"about:config"})"}, web_only},
  };
  for (const auto& [call_of, reply] : refused) {
    EXPECT_EQ(browser(call_of.first, call_of.second), (Reply{false, reply})) << call_of.second;
  }
  // A duplicate key and a negative window are refused while the arguments are read. These two
  // lines check the refusal itself, not its wording.
  EXPECT_FALSE(browser("tabs", R"({"app":"a","app":"b"})").ok);
  EXPECT_FALSE(browser("tabs", R"({"window":-1})").ok);
  EXPECT_TRUE(osascript_.calls().empty());

  // With the switch on, `eval` gets as far as its own arguments: empty `js` counts as missing, and
  // its url must pass the same scheme check.
  scripts(true);
  EXPECT_EQ(browser("eval", R"({"js":""})"), (Reply{false, error_reply("invalid_args", "js is required")}));
  EXPECT_EQ(browser("eval", R"({"js":"1","url":"file:///x"})"), (Reply{false, web_only}));
  EXPECT_TRUE(osascript_.calls().empty());

  // "about:blank" is the exception to the http and https rule; "about:config" was refused above.
  for (const char* url : {"https://example.com", "HTTP://example.com/a", "about:blank"}) {
    EXPECT_EQ(browser("open", std::string(R"({"url":")") + url + "\"}"),
              (Reply{true, R"({"app":"Safari"})"}))
        << url;
  }
  EXPECT_TRUE(browser("eval", R"({"js":"document.title","window":1})").ok);
  EXPECT_TRUE(browser("tabs", R"({})").ok);
  EXPECT_TRUE(browser("close", R"({"tab":2})").ok);
  const Calls calls = osascript_.calls();
  // Three opens from the loop, then eval, tabs and close, which puts `eval` at index 3.
  ASSERT_EQ(calls.size(), 6U);
  EXPECT_EQ(calls[3], script_call(kBrowserScript, "eval",
                                  R"({"app":null,"url":null,"newTab":null,"js":"document.title",)"
                                  R"("window":1,"tab":null,"maxChars":null,"waitSecs":null,)"
                                  R"("maxWidth":null})"));
  EXPECT_EQ(calls[4][4], "tabs");
  EXPECT_EQ(calls[5][4], "close");
}

// The same reading as for the mail script: text in `error` is a failure and is given a code, while
// null or a number leaves the answer as a success.
TEST_F(AutomationToolsTest, BrowserReadsTheScriptsAnswer) {
  const std::pair<test::FakeAnswer, Reply> cases[] = {
      {{R"({"error":"no such tab"})"}, {false, error_reply("not_found", "no such tab")}},
      {{R"({"error":"Arc is not installed"})"},
       {false, error_reply("unsupported", "Arc is not installed")}},
      {{R"({"app":"Safari","error":null})"}, {true, R"({"app":"Safari","error":null})"}},
      {{R"({"error":3})"}, {true, R"({"error":3})"}},
  };
  for (const auto& [answer, reply] : cases) {
    // Replaces the answer for "read" in each round, as the cases share one action.
    osascript_.answer("read", answer);
    EXPECT_EQ(browser("read", "{}"), reply) << answer.stdout_text;
  }
  // Valid output of the program but not JSON. It is shorter than the quoting limit, so the message
  // ends with all of it.
  osascript_.answer("read", {"<html>"});
  const Reply not_json = browser("read", "{}");
  EXPECT_FALSE(not_json.ok);
  const std::string message = core::json::parse(not_json.json)->find("message")->as_string();
  EXPECT_TRUE(message.starts_with("browser output not JSON: ")) << message;
  EXPECT_TRUE(message.ends_with(": <html>")) << message;
}

// Follows one screenshot through its steps: open the page if there is a url, ask for the window's
// id, capture that window into a file, scale the file, and answer with its bytes as base64. The
// file's folder must be gone afterwards.
TEST_F(AutomationToolsTest, TheScreenshotOpensFindsTheWindowCapturesAndScales) {
  osascript_.answer("open", {R"({"app":"Google Chrome","loaded":true})"});
  osascript_.answer("windowId", {R"({"app":"Google Chrome","windowId":42})"});
  // The capture writes its PNG to its last argument.
  screencapture_.answer_all({"", 0, "", R"(eval "last=\${$#}"; printf 'PNG\001\002' > "$last")"});
  // Scaling fails in each case and the screenshot still succeeds, with the picture as it was
  // captured: the five bytes "PNG", 1 and 2.
  sips_.answer_all({"", 1, "sips: cannot scale"});
  struct Case {
    const char* args;
    // The width handed to the scaler: 1280 when none is given, otherwise kept between 320 and
    // 4000, so 100 becomes 320 and 5000 becomes 4000.
    const char* size;
  };
  const Case cases[] = {
      {R"({"url":"https://example.com","app":"chrome","js":"x","waitSecs":5})", "1280"},
      {R"({"maxWidth":100})", "320"},
      {R"({"maxWidth":5000})", "4000"},
  };
  // The fake's recorded calls add up over the cases, so the expected number grows by one per
  // round.
  std::size_t capture = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Reply shot = browser("screenshot", c.args);
    EXPECT_EQ(shot, (Reply{true, R"({"app":"Google Chrome","mime":"image/png","base64":")" +
                                     core::encode_base64("PNG\x01\x02") + R"(","bytes":5})"}));
    const Calls captures = screencapture_.calls();
    ASSERT_EQ(captures.size(), ++capture);
    const std::vector<std::string>& taken = captures.back();
    ASSERT_EQ(taken.size(), 5U);
    // 42 is the id from the script's answer; `-l` makes screencapture take that one window.
    EXPECT_EQ((std::vector<std::string>(taken.begin(), taken.begin() + 4)),
              (std::vector<std::string>{"-x", "-o", "-l", "42"}));
    const fs::path file = taken[4];
    EXPECT_TRUE(file.filename().native().starts_with("corvel-browser-")) << file;
    EXPECT_EQ(file.extension(), ".png");
    // The folder is checked as well as the file, as the picture gets a folder of its own.
    EXPECT_FALSE(fs::exists(file.parent_path())) << "the capture's folder is left behind";
    // The scaler works on the captured file itself, with no second file name in its arguments.
    EXPECT_EQ(sips_.calls().back(), (std::vector<std::string>{"-Z", c.size, file.native()}));
  }
  const Calls scripts = osascript_.calls();
  // Two calls for the first case and one for each of the others: without a url there is no "open".
  ASSERT_EQ(scripts.size(), 4U);
  // The page is opened with only the fields that opening uses, then the window is asked for.
  EXPECT_EQ(scripts[0], script_call(kBrowserScript, "open",
                                    R"({"app":"chrome","url":"https://example.com","newTab":null,)"
                                    R"("js":null,"window":null,"tab":null,"maxChars":null,)"
                                    R"("waitSecs":5,"maxWidth":null})"));
  // Unlike "open", this call gets the caller's fields in full, `js` included.
  EXPECT_EQ(scripts[1][4], "windowId");
  EXPECT_NE(scripts[1][5].find(R"("js":"x")"), std::string::npos);
}

// A null id and a negative one both mean that there is no window. When the answer has no app name,
// the message says "browser" in its place.
TEST_F(AutomationToolsTest, AFailedScreenshotLeavesNoFileBehind) {
  osascript_.answer("windowId", {R"({"app":"Safari","windowId":null})"});
  EXPECT_EQ(browser("screenshot", "{}"),
            (Reply{false, error_reply("not_found", "Safari has no window to capture")}));
  osascript_.answer("windowId", {R"({"windowId":-3})"});
  EXPECT_EQ(browser("screenshot", "{}"),
            (Reply{false, error_reply("not_found", "browser has no window to capture")}));
  EXPECT_TRUE(screencapture_.calls().empty());

  // From here on the id is valid, so the capture program does run.
  osascript_.answer("windowId", {R"({"app":"Safari","windowId":7})"});
  screencapture_.answer_all({"", 1, "could not create image from window"});
  EXPECT_EQ(browser("screenshot", "{}"),
            (Reply{false, error_reply("internal", screencapture_.path() +
                                                      " exited 1: could not create image from "
                                                      "window")}));
  // The capture ends well but writes nothing (no permission to record the screen).
  screencapture_.answer_all({});
  const Reply empty = browser("screenshot", "{}");
  EXPECT_FALSE(empty.ok);
  // An exit code of 0 is not enough: without a picture, the answer is a missing permission
  // together with the setting to change.
  EXPECT_NE(empty.json.find(R"("code":"permission_required","message":"screen capture failed ()"),
            std::string::npos)
      << empty.json;
  EXPECT_NE(empty.json.find("allow Screen Recording for Corvel in System Settings"),
            std::string::npos);
  // One call for the failed capture and one for the empty one; the two rounds without a window add
  // none.
  ASSERT_EQ(screencapture_.calls().size(), 2U);
  for (const auto& taken : screencapture_.calls()) {
    EXPECT_FALSE(fs::exists(fs::path(taken.back()).parent_path())) << taken.back();
  }
}

// Calls device_sdef_get directly, as the test needs its own search folders and grants. An app
// given by name is looked up in the folder patterns in order; one given by path must lie inside a
// grant.
TEST_F(AutomationToolsTest, TheDictionaryIsFoundCutAndFreedOfTheMarker) {
  test::TempDir apps;
  // The folder "first" does not exist yet, so Mail is found through the second pattern.
  fs::create_directories(apps / "second" / "Mail.app");
  fs::create_directories(apps / "third" / "Finder.app");
  // These strings must outlive `folders`, which holds views of them.
  const std::string pattern_first = (apps / "first" / "{}.app").native();
  const std::string pattern_second = (apps / "second" / "{}.app").native();
  const std::string pattern_third = (apps / "third" / "{}.app").native();
  const std::string_view folders[] = {pattern_first, pattern_second, pattern_third};
  const Confinement granted = confinement({apps / "third"});
  // Turns a failure into the same JSON that the command would answer, so that both outcomes can be
  // compared as text.
  const auto get = [&](std::string args) {
    auto result =
        device_sdef_get(read_sdef_args(*core::json::parse(args)), fakes(), folders, granted);
    return result ? *result : error_reply(result.error().code, result.error().message);
  };

  sdef_.answer_all({"<dictionary/>"});
  EXPECT_EQ(get(R"({"app":"Mail"})"),
            R"({"app":"Mail","path":)" + test::quoted((apps / "second" / "Mail.app").native()) +
                R"(,"sdef":"<dictionary/>","truncated":false})");
  // Now two folders have a Mail.app, and the earlier pattern wins.
  fs::create_directories(apps / "first" / "Mail.app");
  EXPECT_NE(get(R"({"app":"Mail"})").find((apps / "first" / "Mail.app").native()),
            std::string::npos);
  EXPECT_NE(get(R"({"app":"Finder"})").find("third"), std::string::npos);
  EXPECT_EQ(get(R"({"app":"Notes"})"), error_reply("not_found", "no such file or directory: Notes"));
  EXPECT_EQ(get(R"({"app":"Mail.app"})"),
            error_reply("not_found", "no such file or directory: Mail.app"));
  // A bundle path is looked at only inside the grants: elsewhere, one that exists and one that
  // does not answer alike.
  const std::string inside = (apps / "third" / "Finder.app").native();
  get(R"({"app":)" + test::quoted(inside) + "}");
  // The program gets the resolved path as its one argument. The expected value is resolved too,
  // since the temporary folder may itself lie behind a link.
  EXPECT_EQ(sdef_.calls().back(), (std::vector<std::string>{fs::canonical(inside).native()}));
  // Kept to show that the refusals below run no program.
  const std::size_t runs = sdef_.calls().size();
  for (const fs::path& outside_grants :
       {apps / "second" / "Mail.app", apps / "second" / "Missing.app", fs::path("/etc/passwd")}) {
    EXPECT_EQ(get(R"({"app":)" + test::quoted(outside_grants.native()) + "}"),
              error_reply("not_found", "no such file or directory: " + outside_grants.native()));
  }
  // Put into the first pattern, this name would lead to the Mail.app in "second". It is refused,
  // so a name cannot climb out of its folder.
  EXPECT_EQ(get(R"({"app":"../second/Mail"})"),
            error_reply("not_found", "no such file or directory: ../second/Mail"));
  EXPECT_EQ(sdef_.calls().size(), runs);

  // Three letters of two bytes each. `maxChars` counts characters, so a limit of 2 keeps four
  // bytes and does not split a letter.
  sdef_.answer_all({"\xC3\xA9\xC3\xA9\xC3\xA9"});
  EXPECT_NE(get(R"({"app":"Mail","maxChars":2})").find("\"sdef\":\"\xC3\xA9\xC3\xA9\",\"truncated\":true"),
            std::string::npos);
  EXPECT_NE(get(R"({"app":"Mail","maxChars":0})").find(R"("sdef":"","truncated":true)"),
            std::string::npos);

  // Longer than the runner's cap: the marker never reaches the dictionary text.
  sdef_.answer_all({"", 0, "", "head -c 200001 /dev/zero | tr '\\0' d"});
  // The output is one character longer than 200,000. Asking for 300,000 does not lift the cap, and
  // both answers are marked as truncated.
  for (const char* max : {"200000", "300000"}) {
    auto answer = core::json::parse(get(std::string(R"({"app":"Mail","maxChars":)") + max + "}"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->find("sdef")->as_string(), std::string(200'000, 'd')) << max;
    EXPECT_TRUE(answer->find("truncated")->as_bool()) << max;
  }
  // The newline at the end of the error output is dropped from the message.
  sdef_.answer_all({"", 1, "no scripting dictionary\n"});
  EXPECT_EQ(get(R"({"app":"Mail"})"),
            error_reply("internal", sdef_.path() + " exited 1: no scripting dictionary"));
}

// This system has none of the programs: every call that passes the checks says so.
class LinuxProgramsTest : public test::ProgramToolsFixture {
protected:
  // Scripts are switched on so that the switch does not hide the answer under test.
  LinuxProgramsTest() { store_access({{}, true, false}); }
};

TEST_F(LinuxProgramsTest, EveryToolAnswersUnsupported) {
  const std::string osascript =
      error_reply("unsupported", "/usr/bin/osascript not available on this device");
  EXPECT_EQ(call("device_pim", R"({"args":{"action":"mail.send","params":{"to":"a@b.c"}}})"),
            (Reply{false, osascript}));
  EXPECT_EQ(call("device_pim", R"({"args":{"action":"calendar.list"}})"), (Reply{false, osascript}));
  // `screenshot` names the script runner too and not the capture program, because it asks for the
  // window first.
  for (const char* command : {"tabs", "read", "close", "screenshot"}) {
    EXPECT_EQ(call(std::string("device_browser_") + command, R"({"args":{}})"),
              (Reply{false, osascript}))
        << command;
  }
  EXPECT_EQ(call("device_browser_open", R"({"args":{"url":"https://example.com"}})"),
            (Reply{false, osascript}));
  EXPECT_EQ(call("device_browser_eval", R"({"args":{"js":"1"}})"), (Reply{false, osascript}));
  EXPECT_EQ(call("device_script_jxa", R"({"args":{"script":"1"},"grantedRoots":[]})"),
            (Reply{false, osascript}));
  // The path must exist inside a grant, or the answer would be not_found before the missing
  // program is noticed.
  store_access({{docs()}, true, false});
  EXPECT_EQ(call("device_sdef_get", R"({"args":{"app":)" + test::quoted(docs().native()) + "}}"),
            (Reply{false, error_reply("unsupported", "/usr/bin/sdef not available on this device")}));
  // The app is searched for before the program is, so an unknown name is answered as not_found
  // here as well.
  EXPECT_EQ(call("device_sdef_get", R"({"args":{"app":"Mail"}})"),
            (Reply{false, error_reply("not_found", "no such file or directory: Mail")}));
  EXPECT_FALSE(call("device_pim", R"({"args":{"action":"mail.send"}})", "pet").ok);
}

} // namespace
} // namespace zorlan::device
