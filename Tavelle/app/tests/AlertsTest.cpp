#include "Tavelle/app/Alerts.h"

#include "Tavelle/app/DocumentPanels.h"
#include "Tavelle/document/FileAccess.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(Alerts, RecorderReceivesTheSentenceInsteadOfADialog) {
    std::vector<std::string> shown;
    tavelle::setAlertRecorder([&](const std::string &sentence) { shown.push_back(sentence); });
    tavelle::showAlert(nullptr, "The file could not be read.");
    tavelle::setAlertRecorder({});
    EXPECT_EQ(shown, std::vector<std::string>{"The file could not be read."});
}

// The questions about a file (File in Use, File Changed on Disk, Save changes?) and the alerts
// show a long name cut in its middle, and Ctrl+C copies the sentence whole. Before, the
// questions copied nothing.
TEST(Alerts, CtrlCCopiesQuestionsAndAlertsWhole) {
    const std::string name = std::string(120, 'n') + "\u202E.xlsx";
    const std::filesystem::path file = std::filesystem::path("/books") / name;
    const tavelle::EditLock::Owner owner{"ann", 42, "desk", "2026-12-16 09:00"};
    const std::string inUse =
        tavelle::viewingReasonSentence(tavelle::ViewingReason::inUse, file, owner);
    const std::string changed = tavelle::changedOnDiskSentence(file);
    const tavelle::DocumentPanels panels = tavelle::DocumentPanels::dialogs();
    struct Case {
        const char *name;
        std::function<void()> ask;
        std::string copied;
    };
    const std::vector<Case> cases = {
        {"file in use", [&] { panels.askAboutFileInUse(nullptr, inUse); }, inUse},
        {"changed on disk", [&] { panels.askAboutChangedFile(nullptr, changed); }, changed},
        {"saving over", [&] { panels.askAboutSavingOverFileInUse(nullptr, inUse); }, inUse},
        {"save changes", [&] { panels.askAboutUnsavedChanges(nullptr, name); },
         "Do you want to save the changes you made to “" + tavelle::isolatedName(name)
             + "”?\n\nYour changes will be lost if you don’t save them."},
        {"alert", [&] { tavelle::showAlert(nullptr, changed); }, changed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::clipboard()->clear();
        QString shown;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            QApplication::setActiveWindow(box);
            QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
            box->reject();
        });
        c.ask();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.copied);
        EXPECT_TRUE(shown.contains(QStringLiteral("nnnnnnnn\u2026nnnnnnnn")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("\\u202E.xlsx\u2069"))) << shown.toStdString();
    }
}

} // namespace
