/*
 * Checks what window alerts and message boxes show and which answer they give back. The calls
 * under test block while their dialog is open, so each helper first queues a zero timer that acts
 * on the dialog from inside its event loop, and only then is the dialog opened. The answer reaches
 * the test as the return value once the dialog closes.
 */
#include "Tavelle/app/WindowAlerts.h"

#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/DocumentPanels.h"
#include "Tavelle/document/FileAccess.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using tavelle::ButtonRole;
using tavelle::PresentationContent;

/// Runs `answer` on the alert once it is shown, then returns what `askAlert` gave.
tavelle::AlertAnswer ask(const PresentationContent &content, const std::string &field,
                         const std::function<void(QDialog &)> &answer) {
    // Has to be queued before askAlert, which returns only when the alert closes. The answer
    // callback must therefore close the alert itself, by a key or a button.
    QTimer::singleShot(0, [answer] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget);
                dialog && dialog->isVisible()
                && dialog->objectName() == QStringLiteral("window-alert")) {
                answer(*dialog);
                return;
            }
        ADD_FAILURE() << "no alert is shown";
    });
    return tavelle::askAlert(nullptr, content, field);
}

// Compares the whole button text, so a mnemonic ampersand would count as a difference. Gives null
// when nothing matches, which lets a test assert that a button exists.
QPushButton *button(QDialog &dialog, const QString &title) {
    for (QPushButton *shown : dialog.findChildren<QPushButton *>())
        if (shown->text() == title)
            return shown;
    return nullptr;
}

TEST(WindowAlerts, AnswersWithTheChosenButtonOrNoneWhenDismissed) {
    PresentationContent question;
    question.title = "Save as an Excel Workbook?";
    question.message = "CSV keeps only the text of one sheet.";
    // An answer is an index into this list: 0 for saving, 1 for Cancel.
    question.buttons = {{"Save as Excel Workbook\u2026", ButtonRole::none},
                        {"Cancel", ButtonRole::cancel}};
    // Return chooses the ordinary button; Escape and Cancel dismiss.
    EXPECT_EQ(
        ask(question, {}, [](QDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Return); }).button,
        0u);
    // Escape gives no index even though the list has a cancel button; clicking that button, as
    // below, gives its index 1.
    EXPECT_EQ(
        ask(question, {}, [](QDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }).button,
        std::nullopt);
    EXPECT_EQ(ask(question, {}, [](QDialog &dialog) { button(dialog, "Cancel")->click(); }).button,
              1u);

    // A confirmation brings a cancel action of its own besides its destructive button.
    PresentationContent confirmation;
    // The Cancel button added for this kind is not in the list, so it has no index and choosing it
    // gives nullopt. Delete Sheets is the only listed button and answers 0.
    confirmation.kind = PresentationContent::Kind::confirmation;
    confirmation.title = "Delete selected sheets?";
    confirmation.buttons = {{"Delete Sheets", ButtonRole::destructive}};
    EXPECT_EQ(ask(confirmation, {},
                  [](QDialog &dialog) {
                      ASSERT_NE(button(dialog, "Cancel"), nullptr);
                      button(dialog, "Cancel")->click();
                  })
                  .button,
              std::nullopt);
    EXPECT_EQ(
        ask(confirmation, {}, [](QDialog &dialog) { button(dialog, "Delete Sheets")->click(); })
            .button,
        0u);
}

TEST(WindowAlerts, RenameFieldStartsWithTheDraftSelectedAndReturnRenames) {
    PresentationContent rename;
    rename.title = "Rename Sheet";
    rename.fieldPlaceholder = "Sheet Name";
    // Cancel comes first here, so Rename is index 1. Return must still pick Rename, which shows
    // that the choice does not simply fall on the first button.
    rename.buttons = {{"Cancel", ButtonRole::cancel}, {"Rename", ButtonRole::none}};
    const auto answer = ask(rename, "Data", [](QDialog &dialog) {
        auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("alert-field"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("Data"));
        EXPECT_EQ(field->placeholderText(), QStringLiteral("Sheet Name"));
        // The name opens selected, so what is typed replaces it. Before, typing appended to it.
        EXPECT_EQ(field->selectedText(), QStringLiteral("Data"));
        // Asks the dialog for its own focus widget, which does not depend on the window being
        // active on the desktop.
        EXPECT_EQ(dialog.focusWidget(), field);
        // The spaces around the name are deliberate: the field text comes back untrimmed, as the
        // check on the answer shows.
        QTest::keyClicks(field, QStringLiteral(" Q2 "));
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(answer.button, 1u) << "Return in the field chooses Rename";
    EXPECT_EQ(answer.fieldText, " Q2 ");
    // Escape in the field still cancels.
    EXPECT_EQ(ask(rename, "Data",
                  [](QDialog &dialog) {
                      QTest::keyClick(dialog.findChild<QLineEdit *>(QStringLiteral("alert-field")),
                                      Qt::Key_Escape);
                  })
                  .button,
              std::nullopt);
}

} // namespace

namespace {

/// Runs `inspect` on the message box shown next, then closes it with Escape.
void onNextMessageBox(const std::function<void(QMessageBox &)> &inspect) {
    // Serves one box only, so it is called again before each call that opens one. The inspection
    // runs before Escape, while the box is still open.
    QTimer::singleShot(0, [inspect] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box is shown";
            return;
        }
        inspect(*box);
        QTest::keyClick(box, Qt::Key_Escape);
    });
}

// Text from a file, a lock or the file system is drawn as written: markup in a sheet name or in
// a lock's user field is never read as HTML (which would fetch a local image, say).
TEST(WindowAlerts, FileTextIsShownAsPlainText) {
    const std::string markup = "<h1 style=color:red>x<img src=/tmp/a.png>";
    PresentationContent alert;
    alert.title = "Rename “<b>Q1</b>”";
    alert.message = "The sheet “" + markup + "” is damaged and cannot be read.";
    alert.details = markup;
    alert.buttons = {{"OK", ButtonRole::none}};
    ask(alert, {}, [&](QDialog &dialog) {
        // Each label is checked for plain text, and the comparison adds 1 for a label holding
        // exactly the message. The total of 1 proves the message was among the labels checked and
        // appears once, unaltered.
        int shown = 0;
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            shown += label->text().toStdString() == alert.message;
        }
        EXPECT_EQ(shown, 1);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });

    tavelle::EditLock::Owner owner{markup, 4242, "<i>host</i>", "2026-12-16 18:40"};
    const std::string inUse = tavelle::viewingReasonSentence(
        tavelle::ViewingReason::inUse, std::filesystem::path("/tmp/<b>book</b>.xlsx"), owner);
    // Makes sure the markup really reached the sentence; without it the plain text checks below
    // would prove nothing.
    ASSERT_NE(inUse.find(markup), std::string::npos);
    const auto plainBox = [](const std::string &sentence) {
        // The sentence is captured by copy because the inner function runs later, from the timer,
        // after the outer call has returned.
        return [sentence](QMessageBox &box) {
            EXPECT_EQ(box.textFormat(), Qt::PlainText);
            EXPECT_EQ(box.text().toStdString(), sentence);
        };
    };
    onNextMessageBox(plainBox(inUse));
    EXPECT_EQ(tavelle::DocumentPanels::dialogs().askAboutFileInUse(nullptr, inUse),
              tavelle::FileInUseAnswer::cancel);
    // Escape saves nothing over a file in use.
    onNextMessageBox(plainBox(inUse));
    EXPECT_FALSE(tavelle::DocumentPanels::dialogs().askAboutSavingOverFileInUse(nullptr, inUse));
    // The box text must equal the message alone, so the markup passed as the third argument may
    // not be joined to it.
    onNextMessageBox(plainBox(alert.message));
    tavelle::showAlert(nullptr, alert.message, markup);
}

} // namespace
