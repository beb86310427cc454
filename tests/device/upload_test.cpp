/*
 * Drives the device upload against an HTTP server on loopback, then checks the name helpers
 * without one. The fixture's upload() parses JSON arguments, points the call at that server and at
 * a clock the test holds still, and hands back the result. The server records what it receives and
 * replies with whatever answer_ holds when the request arrives. A test therefore writes its file
 * first, sets answer_ or before_read_ if it needs another course, calls upload(), and then
 * compares both the returned text and the recorded requests. An empty request list is the proof
 * that a refusal came before sending.
 */
#include "core/digest.h"
#include "core/json.h"
#include "device/upload.h"
#include "device/upload_names.h"
#include "device_fixture.h"
#include "support/loopback_http.h"

#include <cctype>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <optional>

namespace zorlan::device {
namespace {

using test::raw_response;

// The clock stands still here, so the object name's prefix is known beforehand: 1700000000123-, in
// milliseconds.
constexpr std::uint64_t kNow = 1'700'000'000'123ULL;

// Header names have no fixed case, so a head is lowered before it is searched. Values are lowered
// with it, which means the expected text must be lower case too.
std::string lower(std::string s) {
  for (char& c : s) {
    // tolower is undefined for negative values, which a plain char above 0x7F may be; hence the
    // cast to unsigned char first.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

// Member order matters: server_ is declared last, so answer_ exists before the server can ask for
// it and is destroyed after the server.
class UploadTest : public test::DeviceFixture {
protected:
  // The handler captures this and reads answer_ per request, so a test may change the reply
  // between two uploads.
  UploadTest()
      : server_([this](const test::RecordedRequest&) { return std::optional(answer_); }) {}

  FsResult<std::string> upload(const std::string& args_json,
                               UploadIdentity identity = {"demo-bucket", "u1", "tok.en"}) {
    // args_json must be valid JSON, since the parse result is dereferenced unchecked. Bad argument
    // values are not caught here: they come out as the failure of device_fs_upload.
    const auto args = read_fs_upload_args(*core::json::parse(args_json));
    // before_read_ is handed over at the time of the call, so a test has to set it before it calls
    // upload().
    UploadOptions options{server_.url(""), &clock_, std::chrono::seconds(10), before_read_};
    return device_fs_upload(args, documents(), identity, options);
  }

  // Holds two tokens, of which the download URL is expected to carry the first, t1.
  std::string answer_ = raw_response(200, "OK", R"({"name":"x","downloadTokens":"t1,t2"})");
  std::function<void(const std::filesystem::path&)> before_read_;
  core::ManualClock clock_{kNow};
  test::LoopbackHttpServer server_;
};

TEST_F(UploadTest, SendsTheFileWithItsTokenTypeAndNameAndAnswersWhereItLies) {
  write(docs() / "résumé (final).pdf", "%PDF-1.4 body");
  const auto result = upload(R"({"path":"~/Documents/résumé (final).pdf"})");
  const core::json::Value v = test::answer(result);

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1U);
  const test::RecordedRequest& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  // The whole object path is encoded as one query value, so its slashes become %2F. Cleaning comes
  // before encoding: "(final)" turns into "_final_", then the blank into %20 and é into its two
  // UTF-8 bytes, %C3%A9.
  const std::string object = "users%2Fu1%2Fagent-inbox%2F1700000000123-r%C3%A9sum%C3%A9%20_final_.pdf";
  EXPECT_EQ(sent.target, "/v0/b/demo-bucket/o?uploadType=media&name=" + object);
  const std::string head = lower(sent.head);
  // The leading line break ties the match to the start of a header line, so the same text inside
  // another header's value would not pass.
  EXPECT_NE(head.find("\r\nauthorization: firebase tok.en"), std::string::npos) << sent.head;
  EXPECT_NE(head.find("\r\ncontent-type: application/pdf"), std::string::npos) << sent.head;
  EXPECT_EQ(sent.body, "%PDF-1.4 body");

  ASSERT_TRUE(result.ok());
  // objectPath is the readable form, while downloadUrl repeats the encoded one from the request.
  // The size counts bytes: "%PDF-1.4" is 8, the blank 1 and "body" 4, which makes 13.
  EXPECT_EQ(*result,
            R"({"path":"~/Documents/résumé (final).pdf",)"
            R"("objectPath":"users/u1/agent-inbox/1700000000123-résumé _final_.pdf",)"
            R"("downloadUrl":")" + server_.url("/v0/b/demo-bucket/o/" + object) +
                R"(?alt=media&token=t1","size":13,"sha256":")" +
                core::sha256_hex("%PDF-1.4 body") + R"(","contentType":"application/pdf"})");
  EXPECT_TRUE(v.is_object());
}

TEST_F(UploadTest, RefusesBeforeReadingWhatItMayNotSend) {
  write(docs() / "a.txt", "0123456789");
  std::filesystem::create_directories(docs() / "folder");
  struct Case {
    std::string args;
    UploadIdentity identity;
    // Compared as a prefix, so a bare code such as invalid_args leaves the rest of the message
    // open.
    std::string expected;
  };
  // A complete identity, for the cases whose arguments or file are at fault.
  const UploadIdentity ok{"demo-bucket", "u1", "tok"};
  const Case cases[] = {
      // Nothing else is looked at without a user: not even a path outside the grants.
      {R"({"path":"/etc/passwd"})", {"demo-bucket", "u1", ""},
       "unsupported: fs.upload needs a signed-in Firebase user and a storage bucket"},
      {R"({"path":"~/Documents/a.txt"})", {"", "u1", "tok"},
       "unsupported: fs.upload needs a signed-in Firebase user and a storage bucket"},
      {R"({"path":"~/Documents/a.txt"})", {"Demo", "u1", "tok"}, "invalid_args"},
      {R"({"path":"~/Documents/a.txt"})", {"b/../x?y", "u1", "tok"}, "invalid_args"},
      {R"({"path":"~/Documents/a.txt"})", {"demo-bucket", "u1/../u2", "tok"}, "invalid_args"},
      {R"({"path":"~/Documents/a.txt"})", {"demo-bucket", std::string(129, 'a'), "tok"},
       "invalid_args"},
      {R"({"path":"~/Documents/a.txt","folder":""})", ok, "invalid_args"},
      {R"({"path":"~/Documents/a.txt","folder":"a/b"})", ok, "invalid_args"},
      {R"({"path":"~/Documents/a.txt","folder":".."})", ok, "invalid_args"},
      {R"({"path":"~/Documents/a.txt","folder":"in\u0007box"})", ok, "invalid_args"},
      {R"({"path":"~/Documents/folder"})", ok,
       "not_a_file: ~/Documents/folder is not a regular file"},
      {R"({"path":"~/Documents/a.txt","maxBytes":0})", ok,
       "too_large: ~/Documents/a.txt is 10 bytes, limit 0"},
      {R"({"path":"~/Documents/missing.txt"})", ok, "not_found"},
  };
  for (const Case& c : cases) {
    const std::string got = test::failure(upload(c.args, c.identity));
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << c.args << " → " << got;
  }
  // One look after the loop covers every case, because the server keeps its record across uploads.
  EXPECT_TRUE(server_.requests().empty());
}

// The limit is inclusive: 0 bytes are not more than 0, whereas the 10-byte file above is refused
// under the same limit. A name without an extension gets the general binary type.
TEST_F(UploadTest, AnEmptyFileFitsALimitOfNothing) {
  write(docs() / "empty", "");
  const auto result = upload(R"({"path":"~/Documents/empty","maxBytes":0})");
  ASSERT_TRUE(result.ok()) << test::failure(result);
  EXPECT_NE(result->find(R"("size":0,"sha256":")" + core::sha256_hex("")), std::string::npos);
  EXPECT_NE(result->find(R"("contentType":"application/octet-stream")"), std::string::npos);
}

TEST_F(UploadTest, AFileThatGrowsPastTheLimitAfterTheSizeCheckIsRefused) {
  write(docs() / "log.txt", "12345");
  // The hook runs after the size check and before the read. The 5 bytes pass the limit of 10, then
  // the file holds 4096, and the refusal names that new size.
  before_read_ = [](const std::filesystem::path& path) { test::write_text(path, std::string(4096, 'x')); };
  EXPECT_EQ(test::failure(upload(R"({"path":"~/Documents/log.txt","maxBytes":10})")),
            "too_large: ~/Documents/log.txt is 4096 bytes, limit 10");
  EXPECT_TRUE(server_.requests().empty());

  // Within the limit, what is read is what is sent and hashed.
  write(docs() / "log.txt", "12345");
  // Growth alone is no reason to refuse: 7 bytes still fit into 10, and the answer must then give
  // 7 rather than the 5 first measured.
  before_read_ = [](const std::filesystem::path& path) { test::write_text(path, "1234567"); };
  const auto grown = upload(R"({"path":"~/Documents/log.txt","maxBytes":10})");
  ASSERT_TRUE(grown.ok()) << test::failure(grown);
  EXPECT_NE(grown->find(R"("size":7,"sha256":")" + core::sha256_hex("1234567")), std::string::npos);
  // Index 0 is this second upload, since the refused one sent nothing.
  EXPECT_EQ(server_.requests().at(0).body, "1234567");
}

// The HTTP status picks the code: 401 and 403 become permission_required, 413 too_large, and the
// others here internal. The store's own message is quoted when the body has error.message as in
// the 403 case; a plain string under "error", or a body that is not JSON, gives "upload rejected".
// A 200 still fails unless downloadTokens is a string.
TEST_F(UploadTest, TheStoresRefusalsBecomeTheirCodes) {
  write(docs() / "a.txt", "x");
  const struct {
    std::string response;
    std::string expected;
  } cases[] = {
      {raw_response(403, "Forbidden", R"({"error":{"code":403,"message":"Permission denied."}})"),
       "permission_required: Firebase Storage 403 Forbidden: Permission denied."},
      {raw_response(401, "Unauthorized", R"({"error":"nope"})"),
       "permission_required: Firebase Storage 401 Unauthorized: upload rejected"},
      {raw_response(413, "Payload Too Large", "Request Entity Too Large", "Content-Type: text/plain\r\n"),
       "too_large: Firebase Storage 413 Payload Too Large: upload rejected"},
      {raw_response(502, "Bad Gateway", "<html>oops</html>", "Content-Type: text/html\r\n"),
       "internal: Firebase Storage 502 Bad Gateway: upload rejected"},
      {raw_response(599, "Odd", "{}"),
       "internal: Firebase Storage 599 <unknown status code>: upload rejected"},
      {raw_response(200, "OK", R"({"name":"x"})"),
       "internal: upload succeeded but no downloadTokens in response"},
      {raw_response(200, "OK", R"({"downloadTokens":["t"]})"),
       "internal: upload succeeded but no downloadTokens in response"},
  };
  for (const auto& c : cases) {
    answer_ = c.response;
    EXPECT_EQ(test::failure(upload(R"({"path":"~/Documents/a.txt"})")), c.expected);
  }
  // An empty string is still a string, so this upload succeeds with an empty token in its URL,
  // unlike a missing or array value.
  answer_ = raw_response(200, "OK", R"({"downloadTokens":""})");
  const auto empty_token = upload(R"({"path":"~/Documents/a.txt"})");
  ASSERT_TRUE(empty_token.ok());
  EXPECT_NE(empty_token->find("?alt=media&token=\""), std::string::npos) << *empty_token;
}

TEST_F(UploadTest, AStoreThatCannotBeReachedIsAnUploadFailure) {
  write(docs() / "a.txt", "x");
  // Calls device_fs_upload directly, because the fixture's upload() is bound to server_ and would
  // reach it.
  const auto args = read_fs_upload_args(*core::json::parse(R"({"path":"~/Documents/a.txt"})"));
  std::uint16_t port = 0;
  // Listening first yields a port number that was free; closing the listener leaves an address
  // that refuses the connection.
  const int listener = test::listen_on_loopback(port);
  ::close(listener); // nothing listens there now
  UploadOptions options{fmt::format("http://127.0.0.1:{}", port), &clock_, std::chrono::seconds(5), {}};
  const std::string got =
      test::failure(device_fs_upload(args, documents(), {"b", "u1", "secret-token"}, options));
  // rfind from position 0 can match only at the start, so this is a prefix test; the rest of the
  // message is left to the platform.
  EXPECT_EQ(got.rfind("internal: upload failed: ", 0), 0U) << got;
  EXPECT_EQ(got.find("secret-token"), std::string::npos);
}

// A line break in the token would end the Authorization line and begin a header of its own. The
// exact comparison also shows that the message names the header and leaves its value out.
TEST_F(UploadTest, ATokenThatWouldAddHeadersIsRefusedWithoutShowingIt) {
  write(docs() / "a.txt", "x");
  EXPECT_EQ(test::failure(upload(R"({"path":"~/Documents/a.txt"})",
                                 {"demo-bucket", "u1", "tok\r\nX-Injected: 1"})),
            "internal: upload failed: invalid value for the header Authorization");
  EXPECT_TRUE(server_.requests().empty());
}

TEST(UploadNames, SafeFileNames) {
  EXPECT_EQ(safe_file_name("résumé (final).pdf"), "résumé _final_.pdf");
  // Slash, colon, backslash and tab are each replaced by one underscore, so the length in
  // characters stays.
  EXPECT_EQ(safe_file_name("a/b:c\\d\te"), "a_b_c_d_e");
  EXPECT_EQ(safe_file_name("   "), "file");
  // U+3000 is the ideographic space: trimming covers Unicode blanks as well as ASCII ones.
  EXPECT_EQ(safe_file_name("\u3000名前.txt\u3000"), "名前.txt");
  // 120 characters, not bytes; the blank the cut leaves at the end stays.
  const std::string long_name = std::string(119, 'a') + " " + std::string(80, 'b');
  // 119 letters and the blank make 120. Trimming comes before the cut, so a blank that the cut
  // exposes is not removed.
  EXPECT_EQ(safe_file_name(long_name), std::string(119, 'a') + " ");
  // The cut does not spare the extension: ".pdf" lies past character 120 and is lost.
  EXPECT_EQ(safe_file_name(std::string(200, 'x') + ".pdf"), std::string(120, 'x'));
  std::string accents;
  for (int i = 0; i < 130; ++i) {
    accents += "é";
  }
  // é takes two bytes in UTF-8, so 120 of them are 240 bytes.
  EXPECT_EQ(safe_file_name(accents).size(), 240U);
}

TEST(UploadNames, PercentEncodingAndContentTypes) {
  EXPECT_EQ(percent_encode_object("users/u1/a b~é.txt"), "users%2Fu1%2Fa%20b~%C3%A9.txt");
  // The type follows what comes after the last dot of the last path component, whatever its case.
  // A leading dot, as in .bashrc, a trailing one, or a dot in a folder's name gives no extension.
  const std::pair<const char*, const char*> types[] = {
      {"README", "application/octet-stream"},
      {"/x/PHOTO.JPG", "image/jpeg"},
      {"notes.Md", "text/plain"},
      {".bashrc", "application/octet-stream"},
      {"ends.", "application/octet-stream"},
      {"/dir.pdf/file", "application/octet-stream"},
      {"deck.pptx",
       "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"clip.mov", "video/quicktime"},
      {"a.tar.zip", "application/zip"},
  };
  for (const auto& [path, type] : types) {
    EXPECT_EQ(guess_content_type(path), type) << path;
  }
}

TEST(UploadNames, SafeDownloadNames) {
  EXPECT_EQ(safe_download_name("   "), "download");
  EXPECT_EQ(safe_download_name("a/b:c"), "a_b_c");
  EXPECT_EQ(safe_download_name("Report.pdf"), "Report.pdf");
  // The explicit length 5 keeps the NUL inside the string; without it the text would end after
  // "x".
  EXPECT_EQ(safe_download_name(std::string("x\0y\r\n", 5)), "x_y__");
  // The blanks are trimmed and the backslash is replaced, so one underscore remains and the
  // fallback "download" is not used.
  EXPECT_EQ(safe_download_name(" \\ "), "_");
}

} // namespace
} // namespace zorlan::device
