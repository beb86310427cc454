/*
 * Turns two embedded JSON documents into tables at first use and answers from them which locale
 * and which native text fit a language tag. A tag is cut down to its language, looked up in the
 * manifest by normalize_locale, then held against the released flag by display_locale; the tray
 * texts and titles start from that result. A tag that fails either step ends at the manifest's
 * default locale. The parsed tables live in function statics, so references to them stay valid
 * after the call.
 */
#include "app/locale_config.h"

#include "app/app_state.h"
#include "app/embedded_documents.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/text.h"

#include <array>
#include <string>

namespace zorlan::app::locale_config {
namespace json = core::json;

namespace {

// The position carries the meaning: read_locale tells the fields apart by index alone, so
// "released" must stay at 0.
constexpr std::array<std::string_view, 2> kLocaleFields{"released", "preview"};
constexpr std::array<std::string_view, 2> kManifestFields{"defaultLocale", "locales"};
// The order must match the slots array in read_messages, which pairs names with members by index:
// "openAsk" at 2 fills open_ask.
constexpr std::array<std::string_view, 8> kMessageFields{
    "openApp", "closeApp", "openAsk", "closeAsk", "show", "hide", "quit", "scale"};

// A field that a document must name; missing ones are read errors.
void require_all(const json::Value& v, std::string_view struct_name, std::size_t count,
                 const std::vector<bool>& seen) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen[i]) {
      json::fail(v, "missing field in struct " + std::string(struct_name));
    }
  }
}

Locale read_locale(const json::Value& v) {
  Locale locale;
  std::vector<bool> seen(kLocaleFields.size(), false);
  json::read_record(v, "Locale", kLocaleFields, [&](std::size_t field, const json::Value& value) {
    seen[field] = true;
    (field == 0 ? locale.released : locale.preview) = json::read_bool(value);
  });
  require_all(v, "Locale", kLocaleFields.size(), seen);
  return locale;
}

// Object members in document order; a code given twice is refused like a repeated field.
template <class T, class ReadOne>
std::map<std::string, T> read_keyed(const json::Value& v, ReadOne read_one) {
  if (!v.is_object()) {
    json::fail_type(v, "a map");
  }
  std::map<std::string, T> out;
  for (const json::Member& member : v.as_object()) {
    // Checked before the emplace, which would otherwise keep the first value and drop the second
    // without a word.
    if (out.contains(member.key)) {
      throw json::ReadError("duplicate field `" + member.key + "`", member.key_offset);
    }
    out.emplace(member.key, read_one(member.value));
  }
  return out;
}

NativeMessages read_messages(const json::Value& v) {
  NativeMessages messages;
  // One target per entry of kMessageFields, in the same order. The pointers aim into the local
  // result, so they must not outlive this function.
  std::array<std::string*, 8> slots{&messages.open_app,  &messages.close_app, &messages.open_ask,
                                    &messages.close_ask, &messages.show,      &messages.hide,
                                    &messages.quit,      &messages.scale};
  std::vector<bool> seen(kMessageFields.size(), false);
  json::read_record(v, "NativeMessages", kMessageFields,
                    [&](std::size_t field, const json::Value& value) {
                      seen[field] = true;
                      *slots[field] = json::read_string(value);
                    });
  require_all(v, "NativeMessages", kMessageFields.size(), seen);
  return messages;
}

const std::map<std::string, NativeMessages>& messages() {
  // The initialiser runs once even when several threads make the first call together; the others
  // wait for it.
  static const std::map<std::string, NativeMessages> parsed = [] {
    auto result = parse_native_messages(embedded::kNativeMessages);
    if (!result) {
      core::fatal("bundled native messages must be valid: " + result.error().to_string());
    }
    return std::move(result).value();
  }();
  return parsed;
}

// The language of a tag: what precedes the first "-" or "_", trimmed, ASCII lower-cased.
std::string language_of(std::string_view tag) {
  // "KO_kr" is cut at index 2 and gives "ko". Without a separator find_first_of returns npos, so
  // substr keeps the whole tag; "-JP" gives an empty language.
  std::string_view trimmed = core::trim_white_space(tag);
  return core::ascii_lowercase(trimmed.substr(0, trimmed.find_first_of("-_")));
}

} // namespace

core::Result<Manifest, json::Error> parse_manifest(std::string_view text) {
  return json::read_document<Manifest>(text, [](const json::Value& v) {
    Manifest manifest;
    std::vector<bool> seen(kManifestFields.size(), false);
    json::read_record(v, "Manifest", kManifestFields,
                      [&](std::size_t field, const json::Value& value) {
                        seen[field] = true;
                        if (field == 0) {
                          manifest.default_locale = json::read_string(value);
                        } else {
                          manifest.locales = read_keyed<Locale>(value, read_locale);
                        }
                      });
    require_all(v, "Manifest", kManifestFields.size(), seen);
    return manifest;
  });
}

core::Result<std::map<std::string, NativeMessages>, json::Error>
parse_native_messages(std::string_view text) {
  return json::read_document<std::map<std::string, NativeMessages>>(
      text, [](const json::Value& v) { return read_keyed<NativeMessages>(v, read_messages); });
}

const Manifest& manifest() {
  static const Manifest parsed = [] {
    auto result = parse_manifest(embedded::kLocaleManifest);
    if (!result) {
      core::fatal("bundled locale manifest must be valid: " + result.error().to_string());
    }
    return std::move(result).value();
  }();
  return parsed;
}

std::string normalize_locale(std::string_view tag) {
  std::string language = language_of(tag);
  const Manifest& m = manifest();
  // An empty language goes straight to the default, which is returned as the manifest spells it,
  // without a check that it is listed among the locales.
  if (!language.empty() && m.locales.contains(language)) {
    return language;
  }
  return m.default_locale;
}

std::string display_locale(std::string_view tag) {
  std::string code = normalize_locale(tag);
  const Manifest& m = manifest();
  // Looked up with find because the code may be the default, which need not have an entry. Only
  // the released flag counts: a locale with just preview set is replaced by the default, and the
  // default is returned whatever its own flag says.
  const auto found = m.locales.find(code);
  if (found != m.locales.end() && found->second.released) {
    return code;
  }
  return m.default_locale;
}

const NativeMessages& tray_messages(std::string_view tag) {
  const auto& all = messages();
  const auto found = all.find(display_locale(tag));
  // Every released locale needs an entry in the native messages, as does the default: there is no
  // second fallback to the default's texts here.
  if (found == all.end()) {
    core::fatal("default native messages must exist");
  }
  return found->second;
}

std::string_view window_title(std::string_view tag, std::string_view label) {
  struct Titles {
    std::string_view label, en, ja, ko;
  };
  // The titles are literals in static storage, so the returned view stays valid although the
  // locale string is local.
  static constexpr std::array<Titles, 4> kTitles{{
      {"pet", "Corvelle Pet", "Corvelleのペット", "Corvelle 반려동물"},
      {"ask", "Ask", "質問", "질문하기"},
      {"reminder", "Corvelle Reminder", "Corvelleのリマインダー", "Corvelle 리마인더"},
      {"assistant-tutorial", "Assistant Tutorial", "アシスタントの使い方", "어시스턴트 사용법"},
  }};
  const std::string locale = display_locale(tag);
  for (const Titles& titles : kTitles) {
    if (titles.label == label) {
      // Any displayable locale other than "ja" and "ko" gets the English title.
      return locale == "ja" ? titles.ja : locale == "ko" ? titles.ko : titles.en;
    }
  }
  return "Corvelle";
}

std::string_view folder_dialog_title(std::string_view tag) {
  const std::string locale = display_locale(tag);
  return locale == "ja"   ? "アシスタントが使うフォルダを選択"
         : locale == "ko" ? "어시스턴트가 사용할 폴더 선택"
                          : "Choose a folder for the assistant";
}

std::string native_locale(AppState& state) {
  // Held until the return, since display_locale reads the settings' own string through a view; the
  // caller gets a separate string.
  auto settings = state.settings.lock();
  if (!settings) {
    return manifest().default_locale;
  }
  return display_locale((*settings)->locale);
}

std::string first_locale(bool fresh_install, std::string_view stored_locale,
                         const std::optional<std::string>& system_language) {
  // Uses normalize_locale, not display_locale, so the released flag plays no part in this choice.
  // "ko-KR" gives "ko", and "fr" gives nothing.
  auto japanese_or_korean = [](std::string_view tag) {
    const std::string code = normalize_locale(tag);
    return code == "ja" || code == "ko" ? std::optional<std::string>(code) : std::nullopt;
  };
  if (!fresh_install && japanese_or_korean(stored_locale)) {
    // The stored text goes back as it was written, not as its code: "ja-JP" stays "ja-JP", whereas
    // the system's "ja-JP" becomes "ja" below.
    return std::string(stored_locale);
  }
  // Also reached when an earlier run stored another language, such as "en": that value is passed
  // over and the system's language decides. Without a system language the default is tested
  // instead.
  if (auto code = japanese_or_korean(system_language.value_or(manifest().default_locale))) {
    return *code;
  }
  return manifest().default_locale;
}

} // namespace zorlan::app::locale_config
