#include "Tavelle/app/Alerts.h"

#include "Tavelle/app/DocumentPanels.h"
#include "Tavelle/document/FileAccess.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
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

// The save panel returns the name as typed, with the type of the filter chosen, and asks
// nothing about a file of that name: the name is not yet the file written ("report" is saved as
// report.xlsx), and the program asks about that one. Before, the panel asked about report.xlsx
// typed whole, and the program then asked nothing of its own; about "report", nothing at all.
TEST(Alerts, SavePanelReturnsTheTypedNameAndLeavesTheQuestionToTheProgram) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::ofstream(folder.filePath(QStringLiteral("report.xlsx")).toStdString()) << "theirs";
    const tavelle::DocumentPanels panels = tavelle::DocumentPanels::dialogs();
    using Type = tavelle::WorkbookContentType;
    struct Case {
        QString typed;
        std::vector<Type> types;
        int filter;
        Type type;
    };
    const std::vector<Case> cases = {
        {"report.xlsx", {Type::xlsx}, 0, Type::xlsx},
        {"report", {Type::csv, Type::xlsx}, 0, Type::csv},
        {"report", {Type::csv, Type::xlsx}, 1, Type::xlsx},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " " + std::to_string(c.filter));
        std::vector<std::string> asked;
        // Any question the panel puts up is noted and dismissed, and then the panel too.
        QTimer dismiss;
        QObject::connect(&dismiss, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                asked.push_back(box->text().toStdString());
                box->reject();
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal);
                       dialog && !asked.empty()) {
                dialog->reject();
            }
        });
        dismiss.start(20);
        QTimer::singleShot(100, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto *filters = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(filters, nullptr);
            filters->setCurrentIndex(c.filter);
            dialog->selectNameFilter(filters->itemText(c.filter));
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(c.typed);
            static_cast<QDialog *>(dialog)->accept();
        });
        const std::optional<tavelle::SaveDestination> chosen = panels.chooseSaveDestination(
            nullptr, (std::filesystem::path(folder.path().toStdString()) / "Untitled").string(),
            c.types);
        dismiss.stop();
        EXPECT_TRUE(asked.empty()) << asked.front();
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->location,
                  std::filesystem::path(folder.path().toStdString()) / c.typed.toStdString());
        EXPECT_EQ(chosen->type, c.type);
    }
}

// The save panel knows names only as text: a folder or name that is not UTF-8 comes back with
// its bytes, beside the workbook. Before, "d\xFF/caf\xE9" went through QString both ways, and a
// Save Copy with the name proposed wrote "caf\uFFFD.xlsx" in the process's current folder.
TEST(Alerts, SavePanelKeepsTheBytesOfTheFolderAndTheNameItProposes) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const std::filesystem::path folder =
        std::filesystem::path(scratch.path().toStdString()) / "d\xFF";
    std::filesystem::create_directory(folder);
    const tavelle::DocumentPanels panels = tavelle::DocumentPanels::dialogs();
    struct Case {
        const char *name;
        /// Typed over the proposed name; none keeps it.
        std::optional<QString> typed;
        std::filesystem::path chosen;
    };
    const std::vector<Case> cases = {
        {"proposed", std::nullopt, folder / "caf\xE9.xlsx"},
        {"typed", QStringLiteral("neu"), folder / "neu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString proposed;
        QTimer::singleShot(100, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            proposed = name->text();
            if (c.typed)
                name->setText(*c.typed);
            static_cast<QDialog *>(dialog)->accept();
        });
        const std::optional<tavelle::SaveDestination> chosen = panels.chooseSaveDestination(
            nullptr, (folder / "caf\xE9").string(), {tavelle::WorkbookContentType::xlsx});
        EXPECT_EQ(proposed, QStringLiteral("caf\uFFFD.xlsx"));
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->location, c.chosen);
        // Qt remembers no descriptor's name for the next panel, in this run or the next, where
        // it means another folder or none: a folder it cannot name is not remembered. Before,
        // the settings kept "lastVisited=file:///proc/self/fd/N".
        const QSettings remembered(QSettings::UserScope, QStringLiteral("QtProject"));
        EXPECT_EQ(
            remembered.value(QStringLiteral("FileDialog/lastVisited")).toString().toStdString(),
            "");
        const QFileDialog next;
        EXPECT_FALSE(next.directory().path().startsWith(QStringLiteral("/proc/self/fd")))
            << next.directory().path().toStdString();
    }
    // A folder the user opened inside the one shown through a descriptor is named from the
    // workbook's folder, not through the descriptor, which is closed once the panel is answered.
    {
        const tavelle::SavePanelStart start((folder / "caf\xE9").string(),
                                            tavelle::WorkbookContentType::xlsx);
        ASSERT_TRUE(start.shown().startsWith(QStringLiteral("/proc/self/fd/")));
        const QString shownFolder = QFileInfo(start.shown()).path();
        EXPECT_EQ(start.answer(shownFolder + QStringLiteral("/sub/neu.xlsx")),
                  folder / "sub" / "neu.xlsx");
        EXPECT_EQ(start.answer(start.shown()), folder / "caf\xE9.xlsx");
    }
    // Qt cannot remove what it cannot name.
    std::filesystem::remove_all(folder);
}

} // namespace
