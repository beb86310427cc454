// The dialogs pages ask for, on the offscreen platform: answered when they close, one per
// window, and never left unanswered when their window goes first.

#include "shell/page_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zorlan::shell {
namespace {

using app::commands::Reply;

// A test's local answers are gone before the fixture's members, so each test has to get every
// dialog answered before its body ends; a window closed later by the fixture would write into a
// dead optional.
class PageDialogsTest : public testing::Test {
protected:
  PageDialogsTest() {
    main_->setWindowTitle(QStringLiteral("Corvelle"));
    main_->show();
    pet_->show();
  }

  // The reply lands in `into` when it comes.
  static PageDialogs::ReplyFn keep(std::optional<Reply>& into) {
    // Holds a reference, so `into` must outlive the dialog. It stays empty until the reply comes,
    // which lets a test tell an open dialog from an answered one.
    return [&into](Reply r) { into = std::move(r); };
  }

  // Finds a dialog by its place among the window's children, at any depth. Null for none and also
  // for more than one, so a non-null result proves there is exactly one.
  template <class Dialog> static Dialog* shown_in(QWidget& window) {
    const auto found = window.findChildren<Dialog*>();
    return found.size() == 1 ? found.front() : nullptr;
  }

  // Has no cancel label, so the box gets the single button Fine.
  static MessageRequest message(const char* title) {
    return MessageRequest{QStringLiteral("Your text"), QString::fromUtf8(title),
                          QStringLiteral("warning"), QStringLiteral("Fine"), QString()};
  }

  // Declared before the windows and so destroyed after them: a dialog that goes with its window in
  // the fixture's teardown still finds this object alive.
  PageDialogs dialogs_;
  std::unique_ptr<QWidget> main_ = std::make_unique<QWidget>();
  std::unique_ptr<QWidget> pet_ = std::make_unique<QWidget>();
};

TEST_F(PageDialogsTest, AMessageIsModalToItsWindowAndAnsweredWhenItCloses) {
  std::optional<Reply> answer;
  dialogs_.show_message(*main_, QStringLiteral("main"), message("Heads up"), keep(answer));

  auto* box = shown_in<QMessageBox>(*main_);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(answer) << "no answer while it is open";
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text(), QStringLiteral("Your text"));
  // With Qt's automatic format, text that looks like markup would be rendered; plain text shows a
  // page's words as they were sent.
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  // The page's title, then the title of the window that asked; no label of our own.
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Heads up — Corvelle"));

  auto* fine = qobject_cast<QPushButton*>(box->buttons().front());
  ASSERT_NE(fine, nullptr);
  EXPECT_EQ(fine->text(), QStringLiteral("Fine"));
  // A click runs its handlers before it returns, so the answer can be checked without turning the
  // event loop.
  fine->click();
  ASSERT_TRUE(answer);
  // The raw string keeps its inner quotes: the reply is the JSON string "Ok", whatever label the
  // button carries.
  EXPECT_EQ(*answer, (Reply{true, R"("Ok")"}));
}

TEST_F(PageDialogsTest, AMessageWithACancelLabelAnswersCancelFromThatButton) {
  std::optional<Reply> answer;
  MessageRequest request = message("Update paused");
  request.cancel_label = QStringLiteral("Later");
  dialogs_.show_message(*main_, QStringLiteral("main"), request, keep(answer));

  auto* box = shown_in<QMessageBox>(*main_);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->buttons().size(), 2);
  QPushButton* later = nullptr;
  // Looks the button up by its label, so the test doesn't depend on the order in which the box
  // lists its buttons.
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == QStringLiteral("Later")) {
      later = qobject_cast<QPushButton*>(button);
    }
  }
  ASSERT_NE(later, nullptr);
  later->click();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, (Reply{true, R"("Cancel")"}));
}

TEST_F(PageDialogsTest, OneDialogPerWindowWhileOtherWindowsMayShowTheirs) {
  std::optional<Reply> first, second, pets;
  dialogs_.show_message(*main_, QStringLiteral("main"), message("One"), keep(first));
  dialogs_.show_message(*main_, QStringLiteral("main"), message("Two"), keep(second));
  // The refusal arrives within the call itself, as a reply with `ok` false and the reason as a
  // JSON string.
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->ok);
  EXPECT_EQ(second->json, R"("the window main already shows a dialog")");

  dialogs_.show_message(*pet_, QStringLiteral("pet"), message(""), keep(pets));
  auto* pet_box = shown_in<QMessageBox>(*pet_);
  ASSERT_NE(pet_box, nullptr) << "another window's dialog is not refused";
  EXPECT_EQ(pet_box->windowTitle(), QString()) << "neither the page nor the window has a title";

  // Closed without the page's button: a cancel, and the window may ask again.
  shown_in<QMessageBox>(*main_)->reject();
  // Rejecting the box counts as an answer, not an error: `ok` is true and the value is the same
  // "Cancel" that a cancel button gives, though this request had none.
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (Reply{true, R"("Cancel")"}));
  std::optional<Reply> again;
  dialogs_.show_message(*main_, QStringLiteral("main"), message("Three"), keep(again));
  EXPECT_FALSE(again) << "open again, not refused";
  // Answered before the replies' holders go.
  main_.reset();
  EXPECT_TRUE(again);
  pet_box->reject();
  EXPECT_TRUE(pets);
}

TEST_F(PageDialogsTest, ADialogClosedWithItsWindowStillAnswersAndFreesTheLabel) {
  std::optional<Reply> message_answer, open_answer;
  dialogs_.show_message(*main_, QStringLiteral("main"), message("Bye"), keep(message_answer));
  dialogs_.show_open(*pet_, QStringLiteral("pet"), OpenRequest{}, keep(open_answer));
  ASSERT_NE(shown_in<QFileDialog>(*pet_), nullptr);

  // Deleting a window deletes its child dialogs, and both replies must come out of that deletion,
  // since no event loop runs here.
  main_.reset();
  pet_.reset();
  ASSERT_TRUE(message_answer);
  EXPECT_EQ(*message_answer, (Reply{true, R"("Cancel")"}));
  ASSERT_TRUE(open_answer);
  // An open dialog that ends without a choice answers JSON null, where a message answers "Cancel".
  EXPECT_EQ(*open_answer, (Reply{true, "null"}));

  std::optional<Reply> later;
  QWidget reopened; // destroyed first: it answers into `later`
  dialogs_.show_message(reopened, QStringLiteral("main"), message("Back"), keep(later));
  // A refusal would have filled `later` at once, so an empty one means the dialog really opened.
  EXPECT_FALSE(later) << "a window made again under the same label may ask";
}

} // namespace
} // namespace zorlan::shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Qt picks its platform plugin while the application object is constructed, so this has to be
  // set before it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
