/*
 * Checks the texts, percentages and scales that the tray menu and its display-size slider show.
 * Tables feed the number functions values inside the range, past both ends and not finite.
 * Expected strings are spelled out in English, Japanese and Korean, so a changed translation fails
 * here too. The last tests join the pieces: settings are read out of an `AppState` through its
 * lock, and a `FakeTray` records what the slider is configured with.
 */
#include "app/app_state.h"
#include "app/tray/scale_slider.h"
#include "app/tray/tray_texts.h"
#include "support/log_capture.h"
#include "support/tray_fakes.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace zorlan::app::tray {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The range is 25 to 180 percent, so 0.1 becomes 10 and then 25. Infinities are not clamped to an
// end: like NaN, they give 100.
TEST(ScalePercent, ClampsRoundsAndFallsBackToOneHundred) {
  const struct {
    double scale;
    std::uint16_t percent;
  } cases[] = {
      {1.0, 100},  {0.5, 50},   {0.1, 25},   {2.5, 180},   {0.25, 25},
      {1.8, 180},  {0.625, 63}, // 62.5: halves go away from zero
      {0.624, 62}, {kNaN, 100}, {kInf, 100}, {-kInf, 100}, {-3.0, 25},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scale_percent(c.scale), c.percent) << "scale " << c.scale;
  }
}

TEST(ScaleItemText, IsTheScaleTextAndThePercentage) {
  EXPECT_EQ(scale_item_text(locale_config::tray_messages("en"), 1.0), "Display size 100%");
  EXPECT_EQ(scale_item_text(locale_config::tray_messages("ja"), 0.1), "表示サイズ 25%");
  EXPECT_EQ(scale_item_text(locale_config::tray_messages("ko"), kNaN), "표시 크기 100%");
}

// Takes a percentage, not a scale, and differs from `scale_percent` on infinities: they clamp to
// 25 or 180 here, and only NaN gives 100.
TEST(SliderValues, WholePercentClampsAndRoundsHalvesAway) {
  const struct {
    double value;
    std::uint16_t percent;
  } cases[] = {
      {62.5, 63}, {62.49, 62},  {100.0, 100}, {24.0, 25},  {181.0, 180},
      {25.0, 25}, {180.0, 180}, {-kInf, 25},  {kInf, 180}, {kNaN, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whole_percent(c.value), c.percent) << "value " << c.value;
  }
}

// A scale in range must come back exactly, since the doubles are compared with `EXPECT_EQ`.
// Infinities give 1.0, in line with `scale_percent`.
TEST(SliderValues, ScaleHandedToTheSliderIsKeptInRange) {
  const struct {
    double given;
    double shown;
  } cases[] = {{0.7, 0.7}, {0.1, 0.25}, {2.5, 1.8}, {kNaN, 1.0}, {kInf, 1.0}, {-kInf, 1.0}};
  for (const auto& c : cases) {
    EXPECT_EQ(slider_scale(c.given), c.shown) << "given " << c.given;
  }
}

// Without a label the caption falls back to English. The number goes through the same rounding and
// clamping: 62.5 shows 63, 250 shows 180.
TEST(SliderValues, CaptionUsesTheLabelOnceHandedOver) {
  EXPECT_EQ(slider_caption(std::nullopt, 100.0), "Display size 100%");
  EXPECT_EQ(slider_caption(std::string("表示サイズ"), 62.5), "表示サイズ 63%");
  EXPECT_EQ(slider_caption(std::string("Display size"), 250.0), "Display size 180%");
}

TEST(ItemTexts, FollowTheState) {
  const auto& en = locale_config::tray_messages("en");
  EXPECT_EQ(open_app_text(en, false), "Open Corvelle");
  EXPECT_EQ(open_app_text(en, true), "Close Corvelle");
  EXPECT_EQ(toggle_pet_text(en, true), "Hide Pet");
  EXPECT_EQ(toggle_pet_text(en, false), "Show Pet");
}

// A state that could not be read counts as not visible, so the item still offers to open.
TEST(ItemTexts, AskClosesOnlyWhenAvailableAndKnownVisible) {
  const auto& en = locale_config::tray_messages("en");
  const core::Result<AskNativeState> visible = AskNativeState{true, true};
  const core::Result<AskNativeState> hidden = AskNativeState{true, false};
  const core::Result<AskNativeState> failed = core::err("cannot read");
  const struct {
    bool available;
    const core::Result<AskNativeState>* state;
    const char* text;
  } cases[] = {
      {true, &visible, "Close Ask"}, {true, &hidden, "Open Ask"},  {true, &failed, "Open Ask"},
      {false, &visible, "Open Ask"}, {false, &hidden, "Open Ask"}, {false, &failed, "Open Ask"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask_text(en, c.available, *c.state), c.text)
        << "available " << c.available << ", state "
        << (c.state == &visible  ? "visible"
            : c.state == &hidden ? "hidden"
                                 : "failed");
  }
}

TEST(TraySnapshot, CopiesTheSettingsOrFallsBackWhenTheLockIsPoisoned) {
  Settings settings;
  settings.locale = "ko";
  settings.pet_enabled = false;
  settings.pet_scale = 0.5;
  AppState state(settings);
  const TraySnapshot read = tray_snapshot(state);
  EXPECT_EQ(read.locale, "ko");
  EXPECT_FALSE(read.pet_enabled);
  EXPECT_EQ(read.pet_scale, 0.5);

  // Throwing while the guard is held poisons the lock. The settings above differ from the fallback
  // in all three fields, so stale values cannot pass for it.
  try {
    auto guard = state.settings.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  const TraySnapshot fallback = tray_snapshot(state);
  EXPECT_EQ(fallback.locale, "en");
  EXPECT_TRUE(fallback.pet_enabled);
  EXPECT_EQ(fallback.pet_scale, 1.0);
}

TEST(ConfigureScaleSlider, HandsOverTheTextsAndTheScaleInRange) {
  test::FakeTray tray;
  // The first two texts are passed on as given, the other two come from the messages, and 2.5 is
  // cut to 1.8.
  configure_scale_slider(tray, locale_config::tray_messages("ja"), "open", "toggle", 2.5);
  const auto configured = tray.slider_configurations();
  ASSERT_EQ(configured.size(), 1U);
  EXPECT_EQ(configured[0].texts.open_app, "open");
  EXPECT_EQ(configured[0].texts.toggle_pet, "toggle");
  EXPECT_EQ(configured[0].texts.scale, "表示サイズ");
  EXPECT_EQ(configured[0].texts.quit, "終了");
  EXPECT_EQ(configured[0].scale, 1.8);
}

TEST(ConfigureScaleSlider, ATextWithANulByteKeepsThePreviousTexts) {
  test::FakeTray tray;
  test::LogCapture log;
  // The explicit length of 5 keeps the NUL byte inside the string; without it the text would end
  // at "op".
  configure_scale_slider(tray, locale_config::tray_messages("en"), std::string("op\0en", 5),
                         "toggle", 1.0);
  EXPECT_TRUE(tray.slider_configurations().empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[tray] failed to encode tray labels"});
}

} // namespace
} // namespace zorlan::app::tray
