// The bridge and the save dialog on the offscreen platform: an oversized call is refused
// before anything reads it, and the save dialog answers when it closes without anyone waiting.

#include "shell/bridge.h"
#include "shell/qt_folder_dialog.h"
#include "shell/shell_context.h"
#include "shell/window_registry.h"

#include <QApplication>
#include <QFileDialog>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zorlan::shell {
namespace {

// Every part of the shell fails the test when reached: the refusal must come first.
class UntouchableShell final : public ShellContext {
public:
  // Being noreturn lets the overrides that return references end without a return statement. The
  // failure is recorded before the throw, so the test fails even if something catches the
  // exception.
  [[noreturn]] static void touched(const char* what) {
    ADD_FAILURE() << what << " was reached";
    throw std::logic_error(what);
  }
  app::App& app() override { touched("the application"); }
  app::commands::Dispatcher& dispatcher() override { touched("the dispatcher"); }
  core::Executor& runtime() override { touched("the runtime pool"); }
  PluginCommands& plugins() override { touched("the plugins"); }
  WindowRegistry& windows() override { touched("the windows"); }
  QtPetPanelSurface& pet_surface() override { touched("the pet surface"); }
  windows::PetWindowHooks& pet_window_hooks() override { touched("the pet hooks"); }
  ask::AskWindowState& ask() override { touched("the Ask state"); }
  ask::ReportWindows& reports() override { touched("the reports"); }
  ShellSkills& skills() override { touched("the skills"); }
  platform::KeyMonitor& keys() override { touched("the keys"); }
  updates::UpdateService& updates() override { touched("the updates"); }
  reminders::ReminderCardWindow& reminder_card_window() override { touched("the card"); }
  void follow_system_state(std::string_view) override { touched("the system state"); }
  const std::filesystem::path& resources_dir() override { touched("the resources"); }
};

TEST(Bridge, ACallWithAnOversizedIdOrNameIsRefusedBeforeAnythingReadsIt) {
  UntouchableShell shell;
  Bridge bridge(QStringLiteral("pet"), shell, nullptr);
  std::vector<std::pair<bool, QString>> answered;
  QObject::connect(&bridge, &Bridge::answered, [&](const QString&, bool ok, const QString& json) {
    answered.emplace_back(ok, json);
  });
  // 52,428,800 characters, two bytes each. QString shares its data between copies, so using the
  // text in two cases does not double the memory.
  const QString long_text(50 * 1024 * 1024, QLatin1Char('x'));
  struct Case {
    QString id;
    QString name;
  };
  // In each case only one field is too long. The first two are far over, the last two exceed their
  // limit by a single character, which pins down where refusal begins.
  const Case cases[] = {
      {long_text, QStringLiteral("get_settings")},
      {QStringLiteral("call-1"), long_text},
      {QString(kMaxCallIdChars + 1, QLatin1Char('7')), QStringLiteral("get_settings")},
      {QStringLiteral("call-2"), QString(kMaxCommandNameChars + 1, QLatin1Char('n'))},
  };
  for (const Case& c : cases) {
    bridge.invoke(c.id, c.name, QStringLiteral("{}"));
  }
  // No event loop has run, so four answers mean that each invoke() answered before it returned.
  ASSERT_EQ(answered.size(), 4U);
  for (const auto& [ok, json] : answered) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(json, QStringLiteral("\"Command refused: its id or name is too long\""));
  }
}

class SaveDialogTest : public testing::Test {
protected:
  // The one save dialog on screen, over whichever window was active.
  static QFileDialog* open_dialog() {
    // Returns null when no dialog is visible and also when more than one is, so a caller's null
    // check catches both.
    QFileDialog* shown = nullptr;
    for (QWidget* widget : QApplication::allWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(widget);
          dialog != nullptr && dialog->isVisible()) {
        if (shown != nullptr) {
          return nullptr;
        }
        shown = dialog;
      }
    }
    return shown;
  }

  // Must stay above dialogs_, which is constructed with it: members are built in this order and
  // destroyed in reverse.
  WindowRegistry windows_;
  QtFolderDialog dialogs_{windows_, [] { return std::string("Folder"); }};
  QWidget window_;
};

TEST_F(SaveDialogTest, TheSaveDialogAnswersWhenItClosesAndNothingWaitsMeanwhile) {
  window_.show();
  using Answer = core::Result<std::optional<platform::Dialogs::SaveLocation>>;
  std::optional<Answer> chosen;
  // The callback writes to a local variable by reference, so that variable has to outlive the
  // dialog.
  dialogs_.save_file("report.html", [&](Answer answer) { chosen = std::move(answer); });
  // save_file() returned with the dialog open: nothing was held waiting for the user.
  QFileDialog* dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(chosen.has_value());
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  // Closes the dialog as Cancel would. The answer must have arrived by the time reject() returns,
  // as no event loop runs here.
  dialog->reject();
  ASSERT_TRUE(chosen.has_value());
  ASSERT_TRUE(chosen->ok());
  // Cancelling is not an error: the outer result is ok and the location inside it is empty.
  EXPECT_FALSE(chosen->value().has_value()) << "cancelled";

  // A dialog that goes with its window still answers, as cancelled.
  std::optional<Answer> orphaned;
  dialogs_.save_file("other.html", [&](Answer answer) { orphaned = std::move(answer); });
  // Also shows that the cancelled dialog is no longer visible, since two would make open_dialog()
  // return null.
  ASSERT_NE(open_dialog(), nullptr);
  // Deletes the dialog without accepting or rejecting it, as happens when Qt destroys a parent
  // window along with its children. The callback must still be called, or the caller would never
  // get an answer.
  delete open_dialog();
  ASSERT_TRUE(orphaned.has_value());
  ASSERT_TRUE(orphaned->ok());
  EXPECT_FALSE(orphaned->value().has_value());
}

} // namespace
} // namespace zorlan::shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Has to be set before QApplication is constructed, because Qt picks its platform plugin then.
  // Offscreen lets the widgets run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widgets need a living QApplication, so it stays in scope while all tests run.
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
