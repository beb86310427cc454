/*
 * Pins the values the application is configured with: identity, main window, security, bundle and
 * updater. Most checks read the shared record from app_config(), while the updater tests also
 * build separate records with make_app_config(), with and without replaced settings, to tell
 * defaults from overrides. Endpoints are stored as templates and only filled in on request, so the
 * tests look at both forms. A local Base64 decoder unwraps the default update key twice, first the
 * key file and then the key line inside it.
 */
#include "app/config/app_config.h"
#include "app/web/content_security_policy.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace zorlan::app::config {
namespace {

// Strict standard Base64 (with padding) to bytes; nullopt for anything else.
std::optional<std::string> decode_base64(std::string_view text) {
  // Padded Base64 comes in groups of four characters, so any other length is refused before
  // decoding. Empty text has length 0 and passes this check.
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  // Four characters decode to three bytes, and the block decoder writes all three even for a
  // padded group, so the buffer must have room for them: 152 characters need 114 bytes.
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) {
    return std::nullopt;
  }
  // The block decoder keeps the padding's zero bytes.
  std::size_t size = static_cast<std::size_t>(n);
  // One byte is dropped for each trailing '='. For "TQ==", n is 3 and the two signs bring the size
  // down to 1.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
    --size;
  }
  out.resize(size);
  return out;
}

TEST(AppConfig, IdentityAndPackageInformation) {
  const AppConfig& config = app_config();
  EXPECT_EQ(config.identity.product_name, "Corvelle");
  EXPECT_EQ(config.identity.main_binary_name, "Corvelle");
  EXPECT_EQ(config.identity.version, "3.1.1");
  EXPECT_EQ(config.identity.identifier, "com.corvelle.tovrin");
  EXPECT_EQ(config.package.name, "Corvelle");
  EXPECT_EQ(config.package.version, (SemanticVersion{3, 1, 1, "", ""}));
  EXPECT_EQ(config.package.authors, "you");
  EXPECT_EQ(config.package.description, "Corvelle");
  EXPECT_EQ(config.package.code_name, "zorlan");
}

TEST(AppConfig, MainWindowOpensHiddenWithItsTitleUndrawn) {
  const WindowConfig& w = app_config().main_window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_TRUE(w.create_at_startup);
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.focus);
  // The title is compared with the product name rather than a literal, so the two have to change
  // together.
  EXPECT_EQ(w.title, app_config().identity.product_name);
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::Overlay);
  EXPECT_TRUE(w.hidden_title);
  EXPECT_TRUE(w.decorations);
  EXPECT_EQ(w.inner_size.width, 1280);
  EXPECT_EQ(w.inner_size.height, 832);
  // This must stop the test when the minimum is absent, because the next two lines dereference the
  // optional.
  ASSERT_TRUE(w.min_inner_size.has_value());
  EXPECT_EQ(w.min_inner_size->width, 860);
  EXPECT_EQ(w.min_inner_size->height, 680);
  EXPECT_FALSE(w.max_inner_size.has_value());
  EXPECT_FALSE(w.position.has_value());
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.accept_first_mouse);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.background_throttling);
  EXPECT_FALSE(w.private_browsing);
  EXPECT_FALSE(w.transparent);
  EXPECT_FALSE(w.always_on_top);
  EXPECT_FALSE(w.content_protected);
}

TEST(AppConfig, SecurityBuildAndBundleFacts) {
  const AppConfig& config = app_config();
  // The record says what every page carries.
  EXPECT_EQ(config.security.csp, web::page_content_security_policy());
  EXPECT_FALSE(config.security.dev_csp.has_value());
  EXPECT_TRUE(config.security.extra_headers.empty());
  EXPECT_TRUE(config.security.capabilities.empty());
  EXPECT_EQ(config.security.asset_protocol_scope,
            (std::vector<std::string>{"$RESOURCE/**", "$APPDATA/**"}));
  EXPECT_TRUE(config.switches.transparent_webviews);
  EXPECT_FALSE(config.switches.inject_global_object);
  EXPECT_EQ(config.build.dev_url, "http://localhost:1420/");
  // Calling front() on an empty vector is undefined, so an empty icon list has to end the test
  // here.
  ASSERT_FALSE(config.bundle.icons.empty());
  EXPECT_EQ(config.bundle.icons.front(), "icons/32x32.png");
  EXPECT_EQ(config.bundle.icons.size(), 5u);
  EXPECT_EQ(config.bundle.external_binaries, std::vector<std::string>{"binaries/ffmpeg"});
}

// The stored endpoint keeps its placeholders; update_endpoint() fills them for the built feed, and
// expand_update_endpoint() for a given template. The last check passes values that look like
// placeholders: the target "{{arch}}" lands in both {{target}} places and stays as text, while
// only the template's own {{arch}} becomes "a".
TEST(AppConfig, UpdateEndpointFillsTargetArchAndRunningVersion) {
  auto defaults = make_app_config();
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->updater.endpoints,
            std::vector<std::string>{
                "https://api.corvelle.app/api/app/update/{{target}}/{{arch}}/{{current_version}}"});
  EXPECT_EQ(defaults->updater.pubkey, kDefaultUpdatePubkey);
  // This build's own feed, at the running version.
  const std::string base = built_update_settings().base_url;
  EXPECT_EQ(update_endpoint("linux", "x86_64"), base + "/api/app/update/linux/x86_64/3.1.1");
  EXPECT_EQ(update_endpoint(kUpdateTarget, kUpdateArch),
            base + "/api/app/update/linux/" + std::string(kUpdateArch) + "/3.1.1");
  EXPECT_TRUE(kUpdateArch == "x86_64" || kUpdateArch == "aarch64") << kUpdateArch;

  // A substituted value is never expanded again.
  EXPECT_EQ(expand_update_endpoint("x/{{target}}/{{arch}}/{{current_version}}/{{target}}",
                                   "{{arch}}", "a", "{{current_version}}"),
            "x/{{arch}}/a/{{current_version}}/{{arch}}");
}

// The replacement base address ends in a slash, yet the expected endpoint has a single slash
// before "api", so joining must not double it.
TEST(AppConfig, UpdateServiceSettingsReplaceBaseAddressAndKey) {
  auto config =
      make_app_config({.base_url = "https://updates.example.test/", .pubkey = "other-key"});
  ASSERT_TRUE(config.ok());
  ASSERT_EQ(config->updater.endpoints.size(), 1u);
  EXPECT_EQ(expand_update_endpoint(config->updater.endpoints.front(), "linux", "aarch64", "3.1.1"),
            "https://updates.example.test/api/app/update/linux/aarch64/3.1.1");
  EXPECT_EQ(config->updater.pubkey, "other-key");
  // Building a record with other settings must leave the shared one with the key it was built
  // with.
  EXPECT_EQ(app_config().updater.pubkey, built_update_settings().pubkey);
}

TEST(AppConfig, DefaultUpdateKeyIsABase64MinisignPublicKeyFile) {
  ASSERT_EQ(kDefaultUpdatePubkey.size(), 152u);
  const auto file = decode_base64(kDefaultUpdatePubkey);
  ASSERT_TRUE(file.has_value());
  const std::size_t newline = file->find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_TRUE(file->starts_with("untrusted comment: ")) << *file;
  ASSERT_TRUE(file->ends_with("\n"));
  // Takes what lies between the first newline and the final one. For "c\nK\n" the size is 4 and
  // the newline is at 1, so one character from position 2 is taken: "K".
  const std::string key_line = file->substr(newline + 1, file->size() - newline - 2);
  // Key line: "Ed", an 8-byte key id and a 32-byte Ed25519 public key.
  const auto key = decode_base64(key_line);
  ASSERT_TRUE(key.has_value()) << key_line;
  // 2 + 8 + 32 bytes make 42, which is 56 Base64 characters without padding.
  EXPECT_EQ(key->size(), 42u);
  EXPECT_TRUE(key->starts_with("Ed"));
}

} // namespace
} // namespace zorlan::app::config
