/*
 * Checks how a request path becomes a reply from a table of Brotli streams, and which content
 * policy an HTML reply carries. The fixture collects keys and streams, and serve() builds a new
 * table from them for each request, so a test can add or remove entries before asking. The replies
 * are compared by status, headers and body, with the policy meta worked into the expected HTML.
 * The tests without the fixture check where the meta is inserted and what the two policies
 * contain.
 */
#include "app/web/content_security_policy.h"
#include "app/web/page_server.h"
#include "brotli_fixture.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::app::web {
namespace {

using test::brotli_compress;

const std::string kPage = "<!doctype html><html><head><title>t</title></head><body></body></html>";
// The PNG signature is 8 bytes long and starts with a byte that is not valid UTF-8, so this body
// also shows that binary content comes through unchanged.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "logo";
// The length is given because the text starts with zero bytes: built from a plain C string, it
// would end at the first one and be empty.
const std::string kMp4 = std::string("\0\0\0\x18", 4) + "ftypisom video";
// Built from the policy function itself, so the tests of placement keep working when the policy's
// text changes.
const std::string kMeta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                          page_content_security_policy() + "\">";

// Puts the meta right behind the first occurrence of the marker, which must be present in the
// HTML. If it were not, find would return npos, and adding the 6 characters of "<head>" would wrap
// round to position 5, in the middle of the text.
std::string with_policy(const std::string& html, const std::string& after) {
  std::string out = html;
  out.insert(out.find(after) + after.size(), kMeta);
  return out;
}

// A small table shaped like the built interface, plus pages for the ".html" and
// "/index.html" candidates and entries whose streams are corrupt.
class PageServerTest : public ::testing::Test {
protected:
  void add(std::string key, const std::string& plain) {
    add_stream(std::move(key), brotli_compress(plain));
  }
  // Stores the bytes as given, without compressing them, which is how a test gets a corrupt entry
  // into the table.
  void add_stream(std::string key, std::string stream) {
    streams_.emplace_back(std::move(key), std::move(stream));
  }

  SchemeResponse serve(std::string_view url_path) {
    std::vector<EmbeddedAsset> table;
    // Bound by reference, so the entries are made from the strings in streams_, which outlive the
    // call, and not from copies that end with each turn of the loop.
    for (const auto& [key, stream] : streams_) {
      table.push_back({key, stream});
    }
    return serve_page(EmbeddedAssets(table), url_path);
  }

  void SetUp() override {
    // Must stay the first entry: CorruptPageIsNotFound erases streams_.begin() to replace the
    // page.
    add("/index.html", kPage);
    add("/assets/index-A1.js", "console.log('entry')");
    add("/assets/index-B2.css", "body{}");
    add("/assets/app-logo-C3.png", kPng);
    add("/assets/story-D4.mp4", kMp4);
    add("/about.html", "<html><head></head>about</html>");
    add("/docs/index.html", "<html><head></head>docs</html>");
    // Keys hold raw UTF-8. The request /caf%C3%A9.css finds this one after its escapes are
    // decoded.
    add("/caf\xC3\xA9.css", "cafe");
    // These three bytes are U+FFFD, the key that the request /%FF.css ends up at.
    add("/\xEF\xBF\xBD.css", "replacement");
    add_stream("/assets/broken-E5.js", "not a brotli stream");
    add_stream("/legacy.js", "not a brotli stream");
  }

  std::vector<std::pair<std::string, std::string>> streams_;
};

// A path that is not a key may still name a file: /about finds /about.html and /docs finds
// /docs/index.html. /settings finds neither and gets the page, so the interface can handle its own
// routes. A query is dropped and one trailing slash is ignored.
TEST_F(PageServerTest, ResolvesRequestsToFilesAndTypes) {
  struct Case {
    std::string url_path;
    std::string type;
    std::string body; // without the policy meta, which the next test covers
  };
  const std::vector<Case> cases = {
      {"/", "text/html", kPage},
      {"", "text/html", kPage},
      {"/index.html", "text/html", kPage},
      {"/?pet", "text/html", kPage},
      {"/settings", "text/html", kPage},
      {"/settings/", "text/html", kPage},
      {"/assets/index-A1.js", "text/javascript", "console.log('entry')"},
      {"/assets/index-A1.js/", "text/javascript", "console.log('entry')"},
      {"/assets/index-B2.css", "text/css", "body{}"},
      {"/assets/app-logo-%43%33.png", "image/png", kPng},
      {"/assets/%69ndex-A1.js", "text/javascript", "console.log('entry')"},
      {"/assets/story-D4.mp4", "video/mp4", kMp4},
      {"/about", "text/html", "<html><head></head>about</html>"},
      {"/docs", "text/html", "<html><head></head>docs</html>"},
      {"/docs/", "text/html", "<html><head></head>docs</html>"},
      {"/caf%C3%A9.css", "text/css", "cafe"},
      // A byte that is not UTF-8 becomes U+FFFD before the lookup.
      {"/%FF.css", "text/css", "replacement"},
      // Outside /assets/ a corrupt file or a missing one gets the page, typed by the path.
      {"/legacy.js", "text/javascript", kPage},
      {"/notes.txt", "text/html", kPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url_path);
    const SchemeResponse response = serve(c.url_path);
    EXPECT_EQ(response.status, 200);
    // Asserted, not just expected, because the next lines index both headers.
    ASSERT_EQ(response.headers.size(), 2u);
    EXPECT_EQ(response.headers[0], std::make_pair(std::string("Content-Type"), c.type));
    EXPECT_EQ(response.headers[1], std::make_pair(std::string("Access-Control-Allow-Origin"),
                                                  std::string("zorlan://localhost")));
    // The meta follows the declared type, not the content: the page sent for /legacy.js goes out
    // as text/javascript and is expected without it.
    const std::string expected = c.type == "text/html" ? with_policy(c.body, "<head>") : c.body;
    EXPECT_EQ(response.body, expected);
  }
}

// Under /assets/ the page never replaces a file, so a script or stylesheet request is not answered
// with HTML. A stream that cannot be decompressed counts as missing, and two trailing slashes are
// one more than the lookup ignores.
TEST_F(PageServerTest, MissingFilesUnderAssetsAreNotFound) {
  for (const std::string url_path :
       {"/assets/missing.js", "/assets/missing.css", "/assets/broken-E5.js",
        "/assets/index-A1.js//", "/assets/deep/route"}) {
    SCOPED_TRACE(url_path);
    const SchemeResponse response = serve(url_path);
    EXPECT_EQ(response.status, 404);
    EXPECT_TRUE(response.body.empty());
  }
}

// The page is what other paths fall back to, so once it cannot be decompressed both / and
// /settings have nothing left to send. Files with intact streams are still served.
TEST_F(PageServerTest, CorruptPageIsNotFound) {
  streams_.erase(streams_.begin());
  // A real stream cut after ten bytes is corrupt in another way than the plain text stored by
  // SetUp: it starts correctly and never ends.
  add_stream("/index.html", brotli_compress(kPage).substr(0, 10));
  EXPECT_EQ(serve("/").status, 404);
  EXPECT_EQ(serve("/settings").status, 404);
  EXPECT_EQ(serve("/assets/index-A1.js").status, 200);
}

// The place matters because a policy in a meta element does not govern what stands before it. The
// head tag is matched in any case and with its attributes; with neither head nor document type,
// the meta goes to the very front.
TEST(ContentSecurityPolicy, MetaBecomesTheFirstElementOfHead) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"></head></html>",
       "<!doctype html><html lang=\"en\"><head>" + kMeta +
           "<meta charset=\"UTF-8\"></head></html>"},
      {"<HTML><HEAD data-x=\"1\">\n<TITLE>x</TITLE></HEAD></HTML>",
       "<HTML><HEAD data-x=\"1\">" + kMeta + "\n<TITLE>x</TITLE></HEAD></HTML>"},
      // "<header>" is not a head; without a head the meta follows the document type.
      {"<!DOCTYPE html><body><header>h</header></body>",
       "<!DOCTYPE html>" + kMeta + "<body><header>h</header></body>"},
      {"plain", kMeta + "plain"},
  };
  for (const auto& [html, expected] : cases) {
    EXPECT_EQ(insert_content_security_policy(html), expected);
  }
}

// The report frame's file carries its own policy; every other HTML reply the page's.
TEST_F(PageServerTest, EachHtmlFileCarriesThePolicyOfItsPath) {
  add("/report-frame.html", "<!DOCTYPE html><html><head><title></title></head></html>");
  const std::string frame_meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                                 std::string(kReportFramePolicy) + "\">";
  // The policy goes by the file that is found, not by the path as typed: /report-frame reaches the
  // file through the ".html" candidate and still gets the frame's policy.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/report-frame.html", frame_meta},
      {"/report-frame", frame_meta},
      {"/report-frame.html?x=1", frame_meta},
      {"/index.html", kMeta},
      {"/", kMeta},
      {"/settings/account", kMeta},
      {"/about.html", kMeta},
  };
  for (const auto& [path, meta] : cases) {
    const SchemeResponse response = serve(path);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_NE(response.body.find(meta), std::string::npos) << path;
    // The first and the last occurrence being the same means there is one policy, and the check
    // above shows it is the expected one.
    EXPECT_EQ(response.body.find("Content-Security-Policy"),
              response.body.rfind("Content-Security-Policy"))
        << path << ": one policy only";
  }
}

TEST(ContentSecurityPolicy, TheReportFrameReachesNothingButItsOwnInlineContent) {
  const std::string frame(kReportFramePolicy);
  for (const char* directive :
       {"default-src 'none'", "script-src 'unsafe-inline'", "style-src 'unsafe-inline'",
        "img-src data: blob:", "media-src data: blob:", "font-src data: blob:",
        "connect-src blob: data:"}) {
    EXPECT_NE(frame.find(directive), std::string::npos) << directive;
  }
  // Searched for in the whole policy, so none of these sources may appear under any directive.
  for (const char* reach : {"'self'", "https:", "http:", "wss:", "zorlan:", "corvel-assets:"}) {
    EXPECT_EQ(frame.find(reach), std::string::npos) << reach;
  }
  // The page may frame the report frame's own file and nothing else, its own page included.
  const std::string& page = page_content_security_policy();
  EXPECT_NE(page.find("default-src 'self'"), std::string::npos);
  // The last directive: exactly that one source.
  EXPECT_TRUE(page.ends_with("; frame-src zorlan://localhost/report-frame.html")) << page;
  EXPECT_EQ(page.find("child-src"), std::string::npos);
  EXPECT_EQ(content_security_policy_for("/index.html"), page);
  EXPECT_EQ(content_security_policy_for("/report-frame.html"), kReportFramePolicy);
}

} // namespace
} // namespace zorlan::app::web
