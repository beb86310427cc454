// The table compiled from web/dist: the page is there and is served as the windows get it.

#include "app/web/content_security_policy.h"
#include "app/web/embedded_asset.h"
#include "app/web/page_server.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace zorlan::app::web {
namespace {

TEST(BuiltPage, TableHoldsThePageAndServesItWithThePolicyFirstInHead) {
  const EmbeddedAssets assets(embedded_web_assets());
  const std::optional<std::string> page = assets.lookup("/index.html");
  ASSERT_TRUE(page.has_value());
  // This fixed piece of markup shows that the decoded entry is the page and not some other text.
  EXPECT_NE(page->find("<div id=\"root\"></div>"), std::string::npos);

  const SchemeResponse response = serve_page(assets, "/");
  ASSERT_EQ(response.status, 200);
  ASSERT_NE(response.header("Content-Type"), nullptr);
  EXPECT_EQ(*response.header("Content-Type"), "text/html");
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                           page_content_security_policy() + "\">";
  const std::size_t head = response.body.find("<head>");
  ASSERT_NE(head, std::string::npos);
  // "<head>" is 6 characters long, so head + 6 is the first position inside the element. The tag
  // has to start right there, because a browser applies a meta policy just to what comes after it.
  EXPECT_EQ(response.body.substr(head + 6, meta.size()), meta);
  // Apart from the policy, the page is served as built.
  std::string without_meta = response.body;
  without_meta.erase(head + 6, meta.size());
  EXPECT_EQ(without_meta, *page);
}

TEST(BuiltPage, EveryFileThePageNamesIsServedWithItsType) {
  const EmbeddedAssets assets(embedded_web_assets());
  // A missing page turns into an empty text with no matches, so the count at the end fails instead
  // of the loop passing unnoticed.
  const std::string page = assets.lookup("/index.html").value_or("");
  // Group 1 is the whole path and group 2 its extension: src="/assets/app.js" gives
  // "/assets/app.js" and "js".
  const std::regex reference(R"re((?:src|href)="(/assets/[^"]+\.(js|css|png))")re");
  int seen = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), reference);
       it != std::sregex_iterator(); ++it, ++seen) {
    const std::string path = (*it)[1];
    const std::string extension = (*it)[2];
    SCOPED_TRACE(path);
    const SchemeResponse response = serve_page(assets, path);
    EXPECT_EQ(response.status, 200);
    const std::string expected = extension == "js"    ? "text/javascript"
                                 : extension == "css" ? "text/css"
                                                      : "image/png";
    // ASSERT leaves the test here, so the null pointer is not followed on the next line.
    ASSERT_NE(response.header("Content-Type"), nullptr);
    EXPECT_EQ(*response.header("Content-Type"), expected);
    EXPECT_FALSE(response.body.empty());
  }
  // The entry script, its style sheet and the icon.
  EXPECT_EQ(seen, 3);
}

} // namespace
} // namespace zorlan::app::web
