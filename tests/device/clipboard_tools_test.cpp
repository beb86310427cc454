/*
 * Pins down the exact JSON that the clipboard read and write tools answer, and which argument
 * records their readers accept. Tests of the tools first fill a FakeClipboard, then call the tool
 * on it. The table tests compare the whole answer as a string, so field order and spelling count
 * too; the test with long texts parses the answer and looks at single fields. The argument test
 * needs no clipboard and goes from JSON text straight to the argument record.
 */
#include "core/json.h"
#include "core/json_read.h"
#include "device/clipboard_tools.h"
#include "support/fake_clipboard.h"

#include <gtest/gtest.h>
#include <string>

namespace zorlan::device {
namespace {

namespace json = core::json;

// The count is of pieces, not bytes: repeat("ab", 75000) is 150000 bytes long.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

json::Value read_with(test::FakeClipboard& clipboard, std::uint64_t max_chars) {
  auto parsed = json::parse(device_clipboard_read({max_chars}, clipboard));
  // This check does not stop the test, so an answer that fails to parse is reported here and a
  // default Value is returned in place of the absent result.
  EXPECT_TRUE(parsed.ok());
  return parsed ? *parsed : json::Value();
}

struct ReadCase {
  const char* name;
  platform::ClipboardContent content;
  std::uint64_t max_chars;
  std::string expected; // the whole answer
};

TEST(ClipboardRead, AnswersTextTypesUrlImageAndCut) {
  const std::string kFour = "\xF0\x9F\x98\x80"; // one character of four bytes
  // Null text alone does not tell an empty clipboard from a cut one; the truncated flag does.
  // Empty text answers null with false, while "abc" with a limit of 0 answers null with true.
  const ReadCase cases[] = {
      {"empty text", {"", {"text/plain"}, {}}, 100000,
       R"({"text":null,"url":null,"types":["text/plain"],"hasImage":false,"truncated":false})"},
      {"an image type", {"", {"image/png", "text/plain"}, {}}, 100000,
       R"({"text":null,"url":null,"types":["image/png","text/plain"],"hasImage":true,"truncated":false})"},
      {"image anywhere in a type", {"x", {"application/x-qt-image"}, {}}, 100000,
       R"({"text":"x","url":null,"types":["application/x-qt-image"],"hasImage":true,"truncated":false})"},
      {"the macOS image prefixes", {"", {"public.tiff"}, {}}, 100000,
       R"({"text":null,"url":null,"types":["public.tiff"],"hasImage":true,"truncated":false})"},
      {"a case-sensitive test", {"", {"Image/PNG"}, {}}, 100000,
       R"({"text":null,"url":null,"types":["Image/PNG"],"hasImage":false,"truncated":false})"},
      {"maxChars 0", {"abc", {"text/plain"}, {}}, 0,
       R"({"text":null,"url":null,"types":["text/plain"],"hasImage":false,"truncated":true})"},
      {"characters, not bytes", {kFour + kFour + kFour, {}, {}}, 3,
       R"({"text":")" + kFour + kFour + kFour +
           R"(","url":null,"types":[],"hasImage":false,"truncated":false})"},
      {"cut inside multi-byte text", {kFour + kFour + kFour, {}, {}}, 2,
       R"({"text":")" + kFour + kFour +
           R"(","url":null,"types":[],"hasImage":false,"truncated":true})"},
      {"the first URL", {"https://a.example/\nhttps://b.example/", {"text/uri-list", "text/plain"},
                         {"https://a.example/", "https://b.example/"}},
       100000,
       R"({"text":"https://a.example/\nhttps://b.example/","url":"https://a.example/","types":["text/uri-list","text/plain"],"hasImage":false,"truncated":false})"},
  };
  for (const auto& c : cases) {
    // A new clipboard for each row keeps the content of one case out of the next.
    test::FakeClipboard clipboard;
    clipboard.put(c.content);
    EXPECT_EQ(device_clipboard_read({c.max_chars}, clipboard), c.expected) << c.name;
  }
}

TEST(ClipboardRead, CutsLongTextsAtTheLimitOnly) {
  test::FakeClipboard clipboard;
  clipboard.put({repeat("ab", 75000), {"text/plain"}, {}});
  auto long_text = read_with(clipboard, 100000);
  // The text is plain ASCII, so its size in bytes equals its characters: 150000 are put in and
  // 100000 come back.
  EXPECT_EQ(long_text.find("text")->as_string().size(), 100000U);
  EXPECT_TRUE(long_text.find("truncated")->as_bool());

  // Exactly at the limit in characters but twice that in bytes, so a limit counted in bytes would
  // cut this text.
  clipboard.put({repeat("é", 100000), {"text/plain"}, {}});
  auto exact = read_with(clipboard, 100000);
  EXPECT_EQ(exact.find("text")->as_string(), repeat("é", 100000));
  EXPECT_FALSE(exact.find("truncated")->as_bool());
  // Two calls of read_with must have led to exactly two reads there.
  EXPECT_EQ(clipboard.reads_on_gui.load(), 2) << "the clipboard is read on its own thread";
}

TEST(ClipboardWrite, PutsTheTextAndCountsCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"({"chars":0})"},
      {"hello", R"({"chars":5})"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", R"({"chars":3})"},
      {"日本語", R"({"chars":3})"},
  };
  for (const auto& [text, expected] : cases) {
    test::FakeClipboard clipboard;
    // Old text is put first so that the row with empty text shows a real replacement, not a
    // clipboard that was empty anyway.
    clipboard.put({"old", {"text/plain"}, {}});
    EXPECT_EQ(device_clipboard_write({text}, clipboard), expected);
    EXPECT_EQ(clipboard.held().text, text);
  }
}

TEST(ClipboardArgs, ReadsDefaultsAndRefusesWhatTheBridgeRefuses) {
  EXPECT_EQ(read_clipboard_read_args(*json::parse("{}")).max_chars, 100000U);
  EXPECT_EQ(read_clipboard_read_args(*json::parse(R"({"maxChars":7,"other":1})")).max_chars, 7U);
  // A null is not taken as a missing field: leaving maxChars out gives 100000, but writing null is
  // refused like a negative, fractional or quoted number.
  for (const char* bad : {R"({"maxChars":null})", R"({"maxChars":-1})", R"({"maxChars":1.5})",
                          R"({"maxChars":"5"})"}) {
    EXPECT_THROW(read_clipboard_read_args(*json::parse(bad)), json::ReadError) << bad;
  }
  EXPECT_EQ(read_clipboard_write_args(*json::parse(R"({"text":"x"})")).text, "x");
  // Caught by hand because the message matters here as well as the exception type; only the part
  // naming the missing field is compared.
  try {
    read_clipboard_write_args(*json::parse("{}"));
    ADD_FAILURE() << "a missing text was accepted";
  } catch (const json::ReadError& e) {
    EXPECT_NE(std::string(e.what()).find("missing field `text`"), std::string::npos) << e.what();
  }
  for (const char* bad : {R"({"text":null})", R"({"text":5})"}) {
    EXPECT_THROW(read_clipboard_write_args(*json::parse(bad)), json::ReadError) << bad;
  }
}

} // namespace
} // namespace zorlan::device
