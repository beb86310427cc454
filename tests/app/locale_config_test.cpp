/*
 * Table-driven checks of locale choice and the text that depends on it. A tag is first reduced to
 * a known language code, then to one that may be displayed, and the tray, window and dialog
 * lookups are expected to follow that second result. The last tests cover the manifest that
 * decides which languages are released, and the parsers that must reject malformed input.
 */
#include "app/locale_config.h"

#include <gtest/gtest.h>

namespace zorlan::app::locale_config {
namespace {

// Only the part before '-' or '_' counts, whatever its case, and it must match a whole code:
// "KO_kr" gives "ko", while "ENGLISH", "-ja" and "ja.UTF-8" fall back to "en". Surrounding
// whitespace is dropped, including the ideographic and no-break spaces. "es" is recognised yet
// displays as "en".
TEST(Locales, NormalizeAndDisplay) {
  struct Case {
    const char* tag;
    const char* normalized;
    const char* displayed;
  };
  const Case cases[] = {
      {"ja-JP", "ja", "ja"}, {"ja_JP", "ja", "ja"},     {"ja", "ja", "ja"},
      {"KO_kr", "ko", "ko"}, {" es-419\t", "es", "en"}, {"\u3000es\u00a0", "es", "en"},
      {"fr", "en", "en"},    {"zh-Hant", "en", "en"},   {"ENGLISH", "en", "en"},
      {"", "en", "en"},      {"   ", "en", "en"},       {"-ja", "en", "en"},
      {"pt-BR", "en", "en"}, {"JA", "ja", "ja"},        {"ja.UTF-8", "en", "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_locale(c.tag), c.normalized) << '"' << c.tag << '"';
    EXPECT_EQ(display_locale(c.tag), c.displayed) << '"' << c.tag << '"';
  }
}

TEST(Locales, TrayMessagesFollowTheDisplayableLocale) {
  EXPECT_EQ(tray_messages("es-ES").quit, "Exit");
  EXPECT_EQ(tray_messages("ja").hide, "ペットを非表示にする");
  const NativeMessages& ko = tray_messages("ko-KR");
  EXPECT_EQ(ko.open_app, "앱 열기");
  EXPECT_EQ(ko.scale, "표시 크기");
  // Comparing addresses proves that an unknown tag returns a reference to the same English object,
  // not an equal copy.
  EXPECT_EQ(&tray_messages("en"), &tray_messages("xx")) << "borrowed, not copied";
}

TEST(Locales, WindowTitles) {
  struct Case {
    const char* tag;
    const char* label;
    const char* title;
  };
  // Labels match case-sensitively, so "Pet" gets the plain application title even in Japanese, as
  // "main", "report" and "screensaver" do.
  const Case cases[] = {
      {"en", "main", "Corvelle"},
      {"ja", "report", "Corvelle"},
      {"ko", "screensaver", "Corvelle"},
      {"ko-KR", "pet", "Corvelle 반려동물"},
      {"ja", "ask", "質問"},
      {"es", "reminder", "Corvelle Reminder"},
      {"ja", "assistant-tutorial", "アシスタントの使い方"},
      {"ja", "Pet", "Corvelle"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(window_title(c.tag, c.label), c.title) << c.tag << " " << c.label;
  }
}

TEST(Locales, FolderDialogTitles) {
  EXPECT_EQ(folder_dialog_title("en"), "Choose a folder for the assistant");
  EXPECT_EQ(folder_dialog_title("ja-JP"), "アシスタントが使うフォルダを選択");
  EXPECT_EQ(folder_dialog_title("ko"), "어시스턴트가 사용할 폴더 선택");
  EXPECT_EQ(folder_dialog_title("es"), "Choose a folder for the assistant") << "not released";
}

TEST(Locales, FirstLocale) {
  struct Case {
    bool fresh;
    const char* stored;
    std::optional<std::string> system;
    const char* expected;
  };
  // A fresh start ignores the stored value: "ja" with system "de-DE" gives "en". Otherwise a
  // stored "ja" or "ko_KR" is kept exactly as written, but a stored "en" yields to a displayable
  // system locale, and an undisplayable "es" without a system locale ends at "en".
  const Case cases[] = {
      {true, "en", "ko-KR", "ko"},       {true, "en", "es-ES", "en"},
      {true, "ja", "de-DE", "en"},       {false, "ja", "de-DE", "ja"},
      {false, "ko_KR", "en", "ko_KR"},   {false, "en", "ja-JP", "ja"},
      {false, "es", std::nullopt, "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_locale(c.fresh, c.stored, c.system), c.expected)
        << c.fresh << " " << c.stored << " " << c.system.value_or("-");
  }
}

TEST(Locales, ShippedManifest) {
  const Manifest& m = manifest();
  EXPECT_EQ(m.default_locale, "en");
  // ASSERT stops the test here on a wrong count, before the at() lookups, which throw on a missing
  // key.
  ASSERT_EQ(m.locales.size(), 4U);
  EXPECT_FALSE(m.locales.at("es").released);
  EXPECT_TRUE(m.locales.at("ja").preview);
  EXPECT_EQ(m.locales.begin()->first, "en") << "ordered by code";
}

TEST(Locales, DocumentReadersRefuseIncompleteDocuments) {
  // In order: no default locale, no preview flag, a number where a boolean is required, and the
  // same locale listed twice.
  const char* manifests[] = {
      R"({"locales": {}})",
      R"({"defaultLocale": "en", "locales": {"en": {"released": true}}})",
      R"({"defaultLocale": "en", "locales": {"en": {"released": 1, "preview": false}}})",
      R"({"defaultLocale": "en", "locales": {"en": {"released": true, "preview": false},
          "en": {"released": true, "preview": false}}})",
  };
  for (const char* text : manifests) {
    EXPECT_FALSE(parse_manifest(text).ok()) << text;
  }
  auto unknown_keys_skipped = parse_manifest(
      R"({"defaultLocale": "en", "extra": 1,
          "locales": {"en": {"released": true, "preview": false, "nativeName": "E"}}})");
  EXPECT_TRUE(unknown_keys_skipped.ok());

  EXPECT_FALSE(parse_native_messages(R"({"en": {"openApp": "a"}})").ok());
  EXPECT_FALSE(parse_native_messages(R"([1])").ok());
}

} // namespace
} // namespace zorlan::app::locale_config
