/*
 * Checks which files on disk the page may read through an address that holds an absolute path. The
 * fixture sets up two allowed folders, resources and data, beside two folders out of scope, with
 * links that cross between them. The cases expect ".." and links to be resolved before the path is
 * compared with the scope. A path that leaves the scope is a 403, and one that stays inside but
 * names no file is a 404.
 */
#include "app/web/local_file_server.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::app::web {
namespace {
namespace fs = std::filesystem;

// What the page's local-file address holds: every byte outside the unreserved set escaped,
// "/" included.
std::string url_for(const std::string& path) {
  // This slash belongs to the URL; the path's own first slash follows it escaped, so "/a b"
  // becomes "/%2Fa%20b".
  std::string out = "/";
  for (const char c : path) {
    // isalnum is undefined for negative values, which the bytes of "é" have where char is signed.
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(c);
    } else {
      out += fmt::format("%{:02X}", b);
    }
  }
  return out;
}

// The EBML signature and the start of a header.
const std::string kWebmBytes("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01", 9);

class LocalFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::write_text(resources() / "pic.png", "png bytes");
    test::write_text(data() / "pets/clip.webm", "webm bytes");
    test::write_text(data() / "pets/notes.TXT", "notes");
    test::write_text(data() / "pets/raw.bin", "raw");
    test::write_text(data() / "pets/idle.mov", kWebmBytes);
    test::write_text(data() / "pets/walk.mov", "not webm");
    test::write_text(data() / "my file é.json", "{}");
    test::write_text(root() / "outside/secret.txt", "secret");
    // The name starts with the text "data", so comparing paths as plain text prefixes would let
    // this folder in.
    test::write_text(root() / "data-other/x.txt", "neighbour");
    // The first two links lead out of the scope; the third goes from data into resources and so
    // stays within it.
    fs::create_symlink(root() / "outside/secret.txt", data() / "leak.txt");
    fs::create_symlink(root() / "outside", data() / "outside-dir");
    fs::create_symlink(resources() / "pic.png", data() / "pic-link.png");
    scope_ = {resources(), data()};
  }

  // The temporary folder may itself lie behind a link. Resolving it here lets the tests compare
  // their paths directly with the resolved ones the server returns.
  fs::path root() const { return fs::canonical(temp_.path()); }
  fs::path resources() const { return root() / "resources"; }
  fs::path data() const { return root() / "data"; }
  std::string path_text(const fs::path& path) const { return path.string(); }

  test::TempDir temp_;
  LocalFileScope scope_;
};

TEST_F(LocalFileTest, ServesFilesInsideResourcesAndData) {
  struct Case {
    std::string url_path;
    std::string type;
    std::string body;
  };
  // A path used without url_for begins with its own slash, so that address has a single "/" where
  // the others start with "/%2F".
  const std::vector<Case> cases = {
      {url_for(path_text(resources() / "pic.png")), "image/png", "png bytes"},
      {url_for(path_text(data() / "pets/clip.webm")), "video/webm", "webm bytes"},
      {url_for(path_text(data() / "pets/notes.TXT")), "text/plain", "notes"},
      {url_for(path_text(data() / "pets/raw.bin")), "application/octet-stream", "raw"},
      {url_for(path_text(data() / "my file é.json")), "application/json", "{}"},
      // Unescaped separators and a query work too.
      {path_text(data() / "pets/clip.webm") + "?t=1", "video/webm", "webm bytes"},
      // ".." that stays inside, and a link that points into the other allowed folder.
      {url_for(path_text(data() / "pets/../pets/clip.webm")), "video/webm", "webm bytes"},
      {url_for(path_text(data() / "pic-link.png")), "image/png", "png bytes"},
      // The content decides for WebM: keyed videos keep their ".mov" names.
      {url_for(path_text(data() / "pets/idle.mov")), "video/webm", kWebmBytes},
      {url_for(path_text(data() / "pets/walk.mov")), "video/quicktime", "not webm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url_path);
    const SchemeResponse response = serve_local_file(scope_, c.url_path);
    EXPECT_EQ(response.status, 200);
    ASSERT_NE(response.header("Content-Type"), nullptr);
    EXPECT_EQ(*response.header("Content-Type"), c.type);
    EXPECT_EQ(response.body, c.body);
  }
}

TEST_F(LocalFileTest, RefusesEverythingOutsideTheScopeAndReportsMissingFiles) {
  struct Case {
    std::string url_path;
    int status;
  };
  // The data folder itself is a 403, while the folder "pets" inside it is a 404. An empty address
  // and a relative one name no absolute path. "%00" decodes to a zero byte, at which C file
  // functions would end the name, so clip.webm would be opened under a name ending in ".png".
  const std::vector<Case> cases = {
      {url_for(path_text(data() / "../outside/secret.txt")), 403},
      {url_for(path_text(resources() / "../../etc/passwd")), 403},
      {url_for(path_text(data() / "leak.txt")), 403},
      {url_for(path_text(data() / "outside-dir/secret.txt")), 403},
      // Missing behind a link that leaves: refused, so nothing is learnt about outside.
      {url_for(path_text(data() / "outside-dir/missing.png")), 403},
      {url_for(path_text(root() / "data-other/x.txt")), 403},
      {url_for(path_text(root() / "outside/missing.png")), 403},
      {url_for(path_text(data() / "none.png")), 404},
      {url_for(path_text(resources() / "missing/deeper.png")), 404},
      // A folder is not a file.
      {url_for(path_text(data() / "pets")), 404},
      {url_for(path_text(data())), 403},
      {"", 403},
      {"relative.png", 403},
      {url_for(path_text(data() / "pets/clip.webm")) + "%00.png", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url_path);
    const SchemeResponse response = serve_local_file(scope_, c.url_path);
    EXPECT_EQ(response.status, c.status);
    // Some of the requested paths contain "secret" too, so an error text that repeats the path
    // fails here just as leaked content would.
    EXPECT_EQ(response.body.find("secret"), std::string::npos);
  }
}

TEST_F(LocalFileTest, ScopeFoldersAreComparedAfterResolvingTheirLinks) {
  // The scope now names the folder through a link while the request uses its real path. Without
  // resolving the scope as well, the two would not match and the file would be refused.
  fs::create_directory_symlink(resources(), root() / "resources-link");
  const LocalFileScope linked = {root() / "resources-link", fs::path()};

  // Looks at the decision alone: the target carries the status, the resolved path and the type,
  // but no content is compared.
  const LocalFileTarget target =
      resolve_local_file(linked, url_for(path_text(resources() / "pic.png")));
  EXPECT_EQ(target.status, 200);
  EXPECT_EQ(target.file, resources() / "pic.png");
  EXPECT_EQ(target.content_type, "image/png");
  // An unset data folder allows nothing.
  EXPECT_EQ(resolve_local_file(linked, url_for(path_text(data() / "pets/clip.webm"))).status, 403);
}

} // namespace
} // namespace zorlan::app::web
