/*
 * Prepares everything a tutorial start looks at, so that a start passes unless the test spoils
 * something first. The constructor takes away the tutorial window the base fixture added, installs
 * a builder that adds it back and binds the run commands to the dispatcher. Tests then start
 * directly through start() or by command through call(); both use the same services_, and so the
 * same machine, window and blur surface.
 */
#pragma once

// A tutorial run machine ready to start: Ask declared available, the pet on screen and drawn,
// the six media files in the data folder, a desktop that builds the tutorial window when asked
// and a compositor whose blur the test decides.

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "skills/assistant_tutorial/run_commands.h"
#include "skills/assistant_tutorial/tutorial_blur.h"
#include "skills/assistant_tutorial/tutorial_start.h"
#include "skills/assistant_tutorial/tutorial_window.h"
#include "support/dispatch_reply.h"
#include "support/temp_dir.h"
#include "tutorial_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zorlan::test {

class FakeBlurSurface final : public tutorial::BlurSurface {
public:
  bool offered = true;
  bool refuse = false;
  std::vector<std::string> calls; // "on" / "off"

  bool blur_behind_offered() override { return offered; }
  core::Status set_blur_behind(std::string_view, bool on) override {
    // Recorded before the refusal is decided, so a refused call shows up in calls too.
    calls.emplace_back(on ? "on" : "off");
    return refuse ? core::err("refused") : core::Status{};
  }
};

class TutorialStartFixture : public TutorialFixture {
public:
  TutorialStartFixture() {
    // With the base's window still there the start would reuse it and the builder would not run.
    desktop_.remove_window(tutorial::kTutorialWindow);
    desktop_.window("pet").visible = true;
    (*app().state().pet_renderer_readiness.lock())->presented = app::PetRendererMark{};
    app().state().ask_shortcut_available.store(true);
    window_.set_builder([this](const tutorial::TutorialWindowSpec& spec) -> core::Status {
      // Recorded ahead of the failure, so built counts attempts, not windows.
      built.push_back(spec);
      if (build_error) {
        return core::err(*build_error);
      }
      desktop_.add_window(spec.label);
      return {};
    });
    std::filesystem::create_directories(media_dir());
    for (const char* name : kMedia) {
      write_text(media_dir() / name, "media");
    }
    bind_commands();
  }

  // target() pairs this list with its fields by index, so the order here and there must match:
  // index 3 puts 05-sit-front.mov in sitting_video.
  static constexpr const char* kMedia[] = {"05-sit-front.png", "01-front.png", "07-lower-left.png",
                                           "05-sit-front.mov", "01-front.mov", "07-lower-left.mov"};

  std::filesystem::path media_dir() { return app().folders()->data / "pet-assets" / "mochi"; }

  tutorial::Target target() {
    tutorial::Target t;
    t.account_id = kAccount;
    t.pet_id = "mochi";
    t.pet_name = "Mochi";
    t.pet_pronoun = tutorial::PetPronoun::She;
    std::string* paths[] = {&t.sitting_image, &t.front_image, &t.lower_left_image,
                            &t.sitting_video, &t.front_video, &t.lower_left_video};
    for (std::size_t i = 0; i < 6; ++i) {
      *paths[i] = (media_dir() / kMedia[i]).string();
    }
    return t;
  }

  // Reads target_ at the call, so a test changes that field beforehand to start with other values.
  core::Result<tutorial::Snapshot> start(std::string_view caller = "main") {
    return tutorial::start_tutorial(services_, caller, target_);
  }

  app::commands::Reply call(const std::string& window, const std::string& name,
                            const std::string& body) {
    return dispatch_and_run(dispatcher_, runtime_pool_, {name, window, body});
  }

  void bind_commands() { EXPECT_TRUE(tutorial::bind_run_commands(dispatcher_, services_).ok()); }

  std::vector<tutorial::TutorialWindowSpec> built;
  std::optional<std::string> build_error;
  FakeBlurSurface blur_;
  // Only its resources subfolder goes to services_, so a file put directly in here lies outside
  // both folders the start is given.
  TempDir outside_;
  tutorial::TutorialWindow window_{app(), machine_, blur_};
  tutorial::StartServices services_{
      app(), machine_, window_, {outside_ / "resources", app().folders()->data}};
  tutorial::Target target_ = target();
  core::ManualExecutor runtime_pool_;
  app::commands::Dispatcher dispatcher_{app(), runtime_pool_, app::commands::command_table()};
};

} // namespace zorlan::test
