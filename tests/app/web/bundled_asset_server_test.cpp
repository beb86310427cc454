/*
 * Checks how a URL path turns into a bundled file, a status and a set of headers. The fixture
 * fills a temporary resources folder, and the tests pass that folder, or a failed lookup of it, to
 * serve_bundled_asset. The cases pin down an order of checks: the type, then the path, then the
 * resources folder, then the read. Failures in the last two steps must leave a log line, while
 * refusals in the first two must stay silent.
 */
#include "app/web/bundled_asset_server.h"
#include "core/files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::app::web {
namespace {
namespace fs = std::filesystem;

using Headers = std::vector<std::pair<std::string, std::string>>;

// The 400, 404 and 500 answers share these. Whole lists are compared in order, so a cache header
// that slipped into an error answer would fail the test.
const Headers kErrorHeaders = {{"Content-Type", "text/plain; charset=utf-8"},
                               {"Access-Control-Allow-Origin", "*"}};

// max-age counts seconds, so 31536000 is 365 days.
Headers served_headers(const std::string& type) {
  return {{"Content-Type", type},
          {"Access-Control-Allow-Origin", "*"},
          {"Cross-Origin-Resource-Policy", "cross-origin"},
          {"Cache-Control", "public, max-age=31536000, immutable"}};
}

class BundledAssetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Every file's content is its own name, so a test sees which file was read.
    for (const char* name :
         {"assets/fonts/a.woff2", "assets/a.png", "assets/IMAGE.PNG", "assets/a%20b.png",
          "assets/a b.png", "assets/x.mp4", "assets/x.json", "assets/x.css", "assets/x.js",
          "assets/t.gif", "assets/t.jpg", "assets/t.JPEG", "assets/t.svg", "assets/t.webp",
          "assets/t.webm", "assets/t.otf", "assets/t.ttf", "assets/t.woff", "x.png"}) {
      test::write_text(assets_dir() / name, name);
    }
    // One decoy lies beside resources and one inside it but above frontend-assets. A path that
    // climbs out by one or two levels would therefore find a real file, and the test would see
    // "secret" instead of an accidental 404.
    test::write_text(temp_.path() / "secret.png", "secret");
    test::write_text(resources() / "secret.png", "secret");
    // The name passes the type check, so a request for this folder gets as far as the read and
    // fails there.
    fs::create_directories(assets_dir() / "assets/folder.png");
  }

  fs::path resources() const { return temp_.path() / "resources"; }
  fs::path assets_dir() const { return resources() / "frontend-assets"; }
  SchemeResponse serve(std::string_view url_path) const {
    // The server is given the resources folder and has to add "frontend-assets" by itself.
    return serve_bundled_asset(core::Result<fs::path>(resources()), url_path);
  }

  test::TempDir temp_;
};

TEST_F(BundledAssetTest, ServesKnownTypesWithCacheAndCrossOriginHeaders) {
  struct Case {
    std::string url_path;
    std::string file; // below frontend-assets
    std::string type;
  };
  // A "." segment further in and doubled slashes drop out, so "//assets//a.png" reads
  // assets/a.png. A query must not count towards the extension, or "png?v=2" would match no type.
  const std::vector<Case> cases = {
      {"/assets/fonts/a.woff2", "assets/fonts/a.woff2", "font/woff2"},
      {"/assets/t.gif", "assets/t.gif", "image/gif"},
      {"/assets/t.jpg", "assets/t.jpg", "image/jpeg"},
      {"/assets/t.JPEG", "assets/t.JPEG", "image/jpeg"},
      {"/assets/a.png", "assets/a.png", "image/png"},
      {"/assets/t.svg", "assets/t.svg", "image/svg+xml"},
      {"/assets/t.webp", "assets/t.webp", "image/webp"},
      {"/assets/t.webm", "assets/t.webm", "video/webm"},
      {"/assets/t.otf", "assets/t.otf", "font/otf"},
      {"/assets/t.ttf", "assets/t.ttf", "font/ttf"},
      {"/assets/t.woff", "assets/t.woff", "font/woff"},
      // The type ignores case; the file keeps its own name.
      {"/assets/IMAGE.PNG", "assets/IMAGE.PNG", "image/png"},
      {"/assets/./a.png", "assets/a.png", "image/png"},
      {"//assets//a.png", "assets/a.png", "image/png"},
      {"/x.png", "x.png", "image/png"},
      {"/assets/a.png?v=2", "assets/a.png", "image/png"},
      // Escapes stay as they are: the name holds "%20".
      {"/assets/a%20b.png", "assets/a%20b.png", "image/png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url_path);
    const SchemeResponse response = serve(c.url_path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers, served_headers(c.type));
    // The body names the file that was read. Had "a%20b.png" been decoded, "assets/a b.png" would
    // show up here, since that file exists too.
    EXPECT_EQ(response.body, c.file);
  }
}

TEST_F(BundledAssetTest, RefusesPathsAndTypesOutsideTheTable) {
  struct Case {
    std::string url_path;
    int status;
  };
  // The x.* files exist on disk, so their 404 comes from the type and not from a missing file.
  // "/assets/.." is a 404 rather than a 400 because it has no known type, and ".png" alone is a
  // name without an extension. A leading "/./" is refused, although the same segment further in is
  // dropped.
  const std::vector<Case> cases = {
      {"/../secret.png", 400},
      {"/assets/../x.png", 400},
      {"/./assets/a.png", 400},
      {"/assets/..", 404},
      // The type is checked before the path.
      {"/../secret.txt", 404},
      {"/", 404},
      {"//", 404},
      {"", 404},
      {"/assets", 404},
      {"/assets/.png", 404},
      {"/assets/a.", 404},
      {"/assets/x.mp4", 404},
      {"/assets/x.json", 404},
      {"/assets/x.css", 404},
      {"/assets/x.js", 404},
      {"/assets/a.png.txt", 404},
  };
  const test::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url_path);
    const SchemeResponse response = serve(c.url_path);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.headers, kErrorHeaders);
    EXPECT_EQ(response.body,
              c.status == 400 ? "Invalid bundled asset path" : "Bundled asset not found");
  }
  EXPECT_THAT(log.lines(), ::testing::IsEmpty());
}

TEST_F(BundledAssetTest, UnreadableFilesAreNotFoundAndLogged) {
  const test::LogCapture log;
  // These names have a served type and no plain ".." segment, so they pass both checks and fail on
  // the read. "%2e%2e" is not decoded: it is looked up as a folder of that literal name, which
  // does not exist.
  const std::vector<std::string> names = {"assets/fonts/missing.woff2", "assets/folder.png",
                                          "assets/%2e%2e/secret.png"};
  for (const std::string& name : names) {
    const SchemeResponse response = serve("/" + name);
    EXPECT_EQ(response.status, 404) << name;
    EXPECT_EQ(response.headers, kErrorHeaders);
    EXPECT_EQ(response.body, "Bundled asset not found");
  }
  const std::string base = core::path_to_string(assets_dir());
  // ElementsAre fixes count and order: one line for each request, with the full path. Errors 2 and
  // 21 are the system's codes for a missing file and for a folder read as a file.
  EXPECT_THAT(log.lines(),
              ::testing::ElementsAre(
                  "[bundled-assets] failed to read " + base +
                      "/assets/fonts/missing.woff2: No such file or directory (os error 2)",
                  "[bundled-assets] failed to read " + base +
                      "/assets/folder.png: Is a directory (os error 21)",
                  "[bundled-assets] failed to read " + base +
                      "/assets/%2e%2e/secret.png: No such file or directory (os error 2)"));
}

TEST(BundledAsset, UnresolvableResourcesFolderIsAServerError) {
  const test::LogCapture log;
  const core::Result<std::filesystem::path> unresolved = core::err("no resources here");

  const SchemeResponse response = serve_bundled_asset(unresolved, "/assets/a.png");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.headers, kErrorHeaders);
  EXPECT_EQ(response.body, "Bundled asset directory unavailable");
  // Type and path are judged before the folder is needed.
  EXPECT_EQ(serve_bundled_asset(unresolved, "/assets/a.mp4").status, 404);
  // The folder is still unresolved here, so a 400 instead of a 500 shows that the path was judged
  // first.
  EXPECT_EQ(serve_bundled_asset(unresolved, "/../a.png").status, 400);

  // Three requests were made but a single line is expected, from the one that needed the folder.
  EXPECT_THAT(log.lines(), ::testing::ElementsAre("[bundled-assets] failed to resolve resources "
                                                  "directory: no resources here"));
}

} // namespace
} // namespace zorlan::app::web
