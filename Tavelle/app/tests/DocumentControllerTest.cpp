#include "Tavelle/app/DocumentController.h"

#include "ExcelEngine/tests/document/DocumentFixture.h"
#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/DocumentWindow.h"
#include "Tavelle/app/SettingsWindow.h"
#include "Tavelle/app/ShortcutHelp.h"
#include "Tavelle/app/TavelleApp.h"
#include "Tavelle/app/WindowAlerts.h"
#include "Tavelle/app/WindowPresenter.h"
#include "Tavelle/app/WorkbookView.h"
#include "Tavelle/app/tests/support/WithoutPermissionOverride.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/tests/support/ForgedCRC.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/io/AtomicFileTarget.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tavelle::ChangedFileAnswer;
using tavelle::DocumentController;
using tavelle::DocumentWindow;
using tavelle::EditLock;
using tavelle::FileInUseAnswer;
using tavelle::Preferences;
using tavelle::SaveDestination;
using tavelle::UnsavedChangesAnswer;
using tavelle::WorkbookContentType;
using tavelle::WorkbookFile;
using tavelle::testsupport::WithoutPermissionOverride;

std::string fileBytes(const std::filesystem::path &path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void storeBytes(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

/// A controller over preferences in a scratch INI file, with panels and a close question that
/// answer from fields instead of waiting on a dialog, and alerts recorded.
class ShellTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_preferences = makePreferences();
        tavelle::DocumentPanels panels;
        panels.chooseFileToOpen = [this](QWidget *) { return openAnswer; };
        panels.chooseSaveDestination = [this](QWidget *, const std::string &suggestedName,
                                              const std::vector<WorkbookContentType> &types) {
            offeredTypes = types;
            suggestedNames.push_back(suggestedName);
            return saveAnswer;
        };
        panels.askAboutUnsavedChanges = [this](QWidget *, const std::string &name) {
            askedAbout.push_back(name);
            return closeAnswer;
        };
        panels.askAboutChangedFile = [this](QWidget *, const std::string &sentence) {
            askedAboutChanges.push_back(sentence);
            actWhileAsked();
            return changedAnswer;
        };
        panels.askAboutFileInUse = [this](QWidget *, const std::string &sentence) {
            askedAboutUse.push_back(sentence);
            return inUseAnswer;
        };
        panels.askAboutSavingOverFileInUse = [this](QWidget *, const std::string &sentence) {
            askedAboutSavingOver.push_back(sentence);
            actWhileAsked();
            return savesOverFileInUse;
        };
        panels.askAboutReplacing = [this](QWidget *, const std::string &sentence) {
            askedAboutReplacing.push_back(sentence);
            actWhileAsked();
            if (replaceAnswers.empty())
                return replaces;
            const bool answer = replaceAnswers.front();
            replaceAnswers.erase(replaceAnswers.begin());
            return answer;
        };
        m_controller = std::make_unique<DocumentController>(*m_preferences, std::move(panels));
        tavelle::setAlertRecorder(
            [this](const std::string &sentence) { alerts.push_back(sentence); });
    }
    void TearDown() override {
        m_controller.reset();
        tavelle::setAlertRecorder({});
    }

    std::unique_ptr<Preferences> makePreferences() const {
        return std::make_unique<Preferences>(std::make_unique<QSettings>(
            m_folder.filePath(QStringLiteral("ombrel.ini")), QSettings::IniFormat));
    }
    std::filesystem::path path(const std::string &name) const {
        return m_folder.filePath(QString::fromStdString(name)).toStdString();
    }
    /// A saved new document at `name`, the same declared a macro workbook, or a small CSV
    /// file.
    std::filesystem::path workbookAt(const std::string &name,
                                     WorkbookContentType type = WorkbookContentType::xlsx) {
        const std::filesystem::path location = path(name);
        if (type == WorkbookContentType::csv) {
            storeBytes(location, "item,count\r\npens,3\r\n");
            return location;
        }
        const zedaridev::ByteBuffer bytes =
            DocumentController::newWorkbookFile().write(WorkbookContentType::xlsx);
        if (type == WorkbookContentType::xlsx) {
            storeBytes(location, std::string(bytes.view()));
            return location;
        }
        const zedaridev::ZipArchive package(bytes);
        zedaridev::testsupport::TestArchive macros;
        for (const std::string &entry : package.names()) {
            std::string data(package.read(entry).view());
            if (entry == "[Content_Types].xml") {
                const std::string_view main =
                    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
                const std::size_t at = data.find(main);
                EXPECT_NE(at, std::string::npos);
                data.replace(at, main.size(),
                             "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
            }
            zedaridev::testsupport::TestEntry stored;
            stored.name = entry;
            stored.data = std::move(data);
            macros.entries.push_back(std::move(stored));
        }
        storeBytes(location, macros.build());
        return location;
    }
    /// Enters `text` in A1 through the window's binding, as the view does.
    static void editA1(DocumentWindow &window, const std::string &text) {
        const tavelle::WorkbookBinding binding = window.binding();
        WorkbookFile file = binding.get();
        file.document.editCell(0, zedaridev::CellRef(1, 1), text);
        binding.set(std::move(file));
    }
    /// Writes a workbook whose A1 holds `text` over `location`, as another program would.
    static void storeWithA1(const std::filesystem::path &location, const std::string &text) {
        WorkbookFile file = DocumentController::newWorkbookFile();
        file.document.editCell(0, zedaridev::CellRef(1, 1), text);
        storeBytes(location, std::string(file.write(WorkbookContentType::xlsx).view()));
    }
    /// The window of `location` with A1 edited to "mine", once another program has written
    /// "theirs" into A1 of the file; null when it did not open.
    DocumentWindow *editedAfterTheirs(const std::filesystem::path &location) {
        DocumentWindow *window = controller().openDocument(location);
        if (window) {
            editA1(*window, "mine");
            storeWithA1(location, "theirs");
        }
        return window;
    }
    static void waitForSave(DocumentWindow &window) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isSaving(); }, 10000));
    }
    static std::string savedA1(const std::filesystem::path &location) {
        const excelengine::ExcelDocument saved = excelengine::ExcelDocument::open(location);
        const std::optional<zedaridev::Cell> cell =
            saved.workbook().sheets[0].storedCellAtAddress("A1");
        return cell && cell->value() ? cell->value()->editText() : std::string();
    }

    /// Runs the next of `whileAsked` while a question about a file is open, as another program
    /// would act while the user reads it.
    void actWhileAsked() {
        if (whileAsked.empty())
            return;
        const std::function<void()> act = whileAsked.front();
        whileAsked.erase(whileAsked.begin());
        if (act)
            act();
    }

    DocumentController &controller() { return *m_controller; }
    Preferences &preferences() { return *m_preferences; }

    std::optional<std::filesystem::path> openAnswer;
    std::optional<SaveDestination> saveAnswer;
    std::vector<WorkbookContentType> offeredTypes;
    std::vector<std::string> suggestedNames;
    UnsavedChangesAnswer closeAnswer = UnsavedChangesAnswer::cancel;
    std::vector<std::string> askedAbout;
    ChangedFileAnswer changedAnswer = ChangedFileAnswer::cancel;
    std::vector<std::string> askedAboutChanges;
    FileInUseAnswer inUseAnswer = FileInUseAnswer::openForViewing;
    std::vector<std::string> askedAboutUse;
    bool savesOverFileInUse = false;
    std::vector<std::string> askedAboutSavingOver;
    /// Answers the question before a file at a chosen name is replaced, as the panel's own
    /// question was answered before the program asked its own.
    bool replaces = true;
    /// Answers to the next questions before a file is replaced, first to last; `replaces` once
    /// they are used up.
    std::vector<bool> replaceAnswers;
    std::vector<std::string> askedAboutReplacing;
    /// What happens at the name while each of the next questions about a file is open.
    std::vector<std::function<void()>> whileAsked;
    std::vector<std::string> alerts;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<DocumentController> m_controller;
};

TEST_F(ShellTest, NewDocumentIsOneSheetInEditingModeAtTheDefaultSize) {
    DocumentWindow *window = controller().newDocument();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(1280, 820));
    const zedaridev::Workbook &workbook = window->file().document.workbook();
    ASSERT_EQ(workbook.sheets.size(), 1u);
    EXPECT_EQ(workbook.sheets[0].name, "Sheet1");
    EXPECT_EQ(workbook.sheets[0].sheetFormat.defaultColumnWidth, 16.0);
    EXPECT_EQ(workbook.sheets[0].sheetFormat.defaultRowHeight, 28.0);
    EXPECT_FALSE(window->file().wasReadFromFile);
    EXPECT_FALSE(window->file().pendingEdit);
    EXPECT_EQ(window->documentName(), std::nullopt);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*]"));
    EXPECT_TRUE(window->view().state().display().isEditMode().peek());
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(ShellTest, OpenedFileIsNamedWithoutItsLastExtensionAndViewedUnlessThePreferenceSays) {
    struct Case {
        std::string file;
        WorkbookContentType type;
        bool opensForEditing;
        QString title;
    };
    const Case cases[] = {
        {"a.b.xlsx", WorkbookContentType::xlsx, false, QStringLiteral("a.b[*]")},
        {"Budget 2024.xlsx", WorkbookContentType::xlsx, true, QStringLiteral("Budget 2024[*]")},
        {"report.final.csv", WorkbookContentType::csv, false, QStringLiteral("report.final[*]")},
        // A name's newline and bidirectional override show as their escapes, as in sentences;
        // before, the title showed them raw, reordered and broken.
        {"Q1\u202Exslx.exe\n\u00ADdraft.xlsx", WorkbookContentType::xlsx, false,
         QStringLiteral("Q1\\u202Exslx.exe\\u000A\\u00ADdraft[*]")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.file);
        preferences().opensForEditing.set(test.opensForEditing);
        DocumentWindow *window = controller().openDocument(workbookAt(test.file, test.type));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), test.title);
        EXPECT_EQ(window->contentType(), test.type);
        EXPECT_TRUE(window->file().wasReadFromFile);
        EXPECT_EQ(window->view().state().display().isEditMode().peek(), test.opensForEditing);
        // Opening the same file again shows the window it has already.
        EXPECT_EQ(controller().openDocument(*window->location()), window);
    }
    EXPECT_EQ(controller().windows().size(), std::size(cases));

    // The open panel's choice opens like a file named on the command line, once it is read.
    openAnswer = workbookAt("chosen.xlsx");
    controller().openWithPanel();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller().windows().size() == std::size(cases) + 1; }, 10000));
    EXPECT_EQ(controller().windows().back()->location(), openAnswer);
    EXPECT_TRUE(alerts.empty());
}

// A file is read on a worker while the main thread serves its events: the reading of a large
// workbook is held until a main-thread timer has run, which never happens where the read blocks
// the main thread; a second file opened meanwhile shows its window first, and asking for the
// large one again while it is read gives the same one window.
TEST_F(ShellTest, OpeningReadsOffTheMainThreadAndAnotherFileOpensMeanwhile) {
    constexpr std::int64_t rows = 20'000;
    zedaridev::Sheet sheet("Data");
    for (std::int64_t row = 1; row <= rows; ++row)
        for (std::int64_t column = 1; column <= 10; ++column)
            sheet.setValue(zedaridev::CellValue::integer(row * column), row, column);
    std::vector<zedaridev::Sheet> sheets;
    sheets.push_back(std::move(sheet));
    const WorkbookFile large{
        excelengine::ExcelDocument::initFromWorkbook(zedaridev::Workbook(std::move(sheets))),
        std::nullopt, false};
    const std::filesystem::path largePath = path("large.xlsx");
    storeBytes(largePath, std::string(large.write(WorkbookContentType::xlsx).view()));

    // Shared with the readers, which the controller joins only after this body has ended.
    struct Hold {
        std::promise<void> served;
        std::shared_future<void> servedFuture = served.get_future().share();
        std::atomic<int> reads = 0;
        std::atomic<bool> heldUntilServed = false;
    };
    const auto hold = std::make_shared<Hold>();
    controller().setBeforeRead([hold] {
        if (hold->reads++ == 0)
            hold->heldUntilServed =
                hold->servedFuture.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
    std::vector<DocumentWindow *> largeWindows;
    const auto keep = [&largeWindows](DocumentWindow *window) { largeWindows.push_back(window); };
    controller().beginOpening(largePath, keep);
    controller().beginOpening(largePath, keep);
    EXPECT_TRUE(largeWindows.empty());
    // The small file's reader must not be the first to reach the hold, or it would be the one
    // held and its window would wait for the large one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold->reads == 1; }, 10000));

    DocumentWindow *small = controller().openDocument(workbookAt("small.xlsx"));
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(largeWindows.empty());
    EXPECT_EQ(controller().windows(), std::vector<DocumentWindow *>{small});

    QTimer::singleShot(0, [hold] { hold->served.set_value(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return largeWindows.size() == 2; }, 20000));
    EXPECT_TRUE(hold->heldUntilServed);
    ASSERT_NE(largeWindows[0], nullptr);
    EXPECT_EQ(largeWindows[1], largeWindows[0]);
    EXPECT_EQ(largeWindows[0]->file().document.workbook().sheets[0].value(rows, 10),
              zedaridev::CellValue::integer(rows * 10));
    EXPECT_EQ(controller().windows().size(), 2u);
    EXPECT_EQ(hold->reads, 2);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ShellTest, FileThatCannotBeReadGivesOneAlertAndNoWindow) {
    storeBytes(path("garbage.xlsx"), "this is not a workbook");
    std::filesystem::create_directory(path("folder.xlsx"));
    for (const std::string name : {"garbage.xlsx", "missing.xlsx", "folder.xlsx"}) {
        SCOPED_TRACE(name);
        alerts.clear();
        EXPECT_EQ(controller().openDocument(path(name)), nullptr);
        ASSERT_EQ(alerts.size(), 1u);
        // Each alert names the file once, at its start.
        const std::string named = "“\u2068" + name + "\u2069”";
        EXPECT_TRUE(alerts[0].starts_with(named)) << alerts[0];
        EXPECT_EQ(alerts[0].find(named, named.size()), std::string::npos) << alerts[0];
        EXPECT_GT(alerts[0].size(), named.size() + 20);
        EXPECT_EQ(alerts[0].find("input/output failure"), std::string::npos) << alerts[0];
        EXPECT_TRUE(controller().windows().empty());
    }
    EXPECT_EQ(alerts[0],
              "“\u2068folder.xlsx\u2069” is a folder, not a file, and cannot be opened.");
    alerts.clear();
    EXPECT_EQ(controller().openDocument(path("missing.xlsx")), nullptr);
    EXPECT_EQ(
        alerts,
        std::vector<std::string>{
            "“\u2068missing.xlsx\u2069” cannot be read (No such file or directory). Check that "
            "the file exists and that you may read it."});
}

TEST_F(ShellTest, StartWithOnlyUnreadableFilesLeavesNoWindow) {
    storeBytes(path("garbage.xlsx"), "not a workbook");
    tavelle::TavelleApp app(*qApp, &preferences(), controller().panels());
    EXPECT_EQ(app.start({path("garbage.xlsx")}), 0u);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(app.start({path("garbage.xlsx"), workbookAt("good.xlsx")}), 1u);
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Ombrel"));
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Ombrel"));
    QApplication::setApplicationName(QStringLiteral("OmbrelTests"));
}

// A workbook that cannot be edited never shows a change: no change mark, no question on
// closing, whatever reaches its file.
TEST_F(ShellTest, AWorkbookThatCannotBeEditedNeverShowsAChange) {
    excelengine::testsupport::Parts parts = excelengine::testsupport::workbookParts({""});
    parts["_xmlsignatures/sig1.xml"] = "<x/>";
    const zedaridev::ByteBuffer bytes = excelengine::testsupport::packed(parts);
    const std::filesystem::path location = path("signed.xlsx");
    storeBytes(location, std::string(bytes.view()));
    DocumentWindow *window = controller().openDocument(location);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->file().editingRefused);
    tavelle::WorkbookFile file = window->file();
    tavelle::WorkbookPendingEdit typed;
    typed.input = "typed";
    file.pendingEdit = typed;
    window->binding().set(std::move(file));
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(ShellTest, EscapeAndCtrlWCloseTheSettingsWindow) {
    tavelle::SettingsWindow &settings = controller().settingsWindow();
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        controller().showSettings();
        settings.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings));
        QTest::keyClick(&settings, keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(settings.isVisible()) << QKeySequence(keys).toString().toStdString();
    }
}

TEST_F(ShellTest, SettingsWindowIsFixedAndItsChangesReachEveryWindowAndPersist) {
    DocumentWindow *first = controller().newDocument();
    DocumentWindow *second = controller().openDocument(workbookAt("second.xlsx"));
    ASSERT_NE(second, nullptr);
    tavelle::SettingsWindow &settings = controller().settingsWindow();
    controller().showSettings();
    EXPECT_EQ(settings.size(), QSize(440, 340));
    EXPECT_EQ(settings.minimumSize(), settings.maximumSize());

    // The sheet's background in the middle of each window's grid.
    const auto gridLightness = [](DocumentWindow &window) {
        QWidget *grid = window.view().grid();
        return grid->grab().toImage().pixelColor(grid->rect().center()).lightness();
    };
    settings.form().appearancePicker().setCurrentIndex(int(tavelle::WorkbookAppearance::light));
    for (DocumentWindow *window : {first, second})
        EXPECT_GT(gridLightness(*window), 200);
    QTest::mouseClick(&settings.form().opensForEditingBox(), Qt::LeftButton);
    settings.form().appearancePicker().setCurrentIndex(int(tavelle::WorkbookAppearance::dark));
    // The grid keeps its light tiles on screen until the dark ones are painted.
    for (DocumentWindow *window : {first, second}) {
        for (int turn = 0; turn < 200 && gridLightness(*window) >= 80; ++turn)
            QTest::qWait(5);
        EXPECT_LT(gridLightness(*window), 80);
    }
    EXPECT_TRUE(preferences().opensForEditing.peek());
    EXPECT_EQ(preferences().appearance.peek(), tavelle::WorkbookAppearance::dark);
    // A window opened now reads the changed preference.
    DocumentWindow *third = controller().openDocument(workbookAt("third.xlsx"));
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->view().state().display().isEditMode().peek());
    EXPECT_FALSE(second->view().state().display().isEditMode().peek());

    // Both windows' menus exchange the keys of Cut and Move Cells at once.
    const auto cutKeys = [](DocumentWindow &window) {
        for (QAction *action : window.menuBar()->findChildren<QAction *>()) {
            if (action->text().remove(QLatin1Char('&')) == QStringLiteral("Cut"))
                return action->shortcut();
        }
        return QKeySequence();
    };
    for (DocumentWindow *window : {first, second})
        EXPECT_EQ(cutKeys(*window), QKeySequence(QStringLiteral("Ctrl+X")));
    QTest::mouseClick(&settings.form().swapsCutAndMoveBox(), Qt::LeftButton);
    EXPECT_TRUE(preferences().swapsCutAndMove.peek());
    QApplication::processEvents();
    for (DocumentWindow *window : {first, second})
        EXPECT_EQ(cutKeys(*window), QKeySequence(QStringLiteral("Ctrl+Alt+X")));

    // A change from elsewhere shows in the form; all persist for the next run.
    preferences().opensForEditing.set(false);
    EXPECT_FALSE(settings.form().opensForEditingBox().isChecked());
    preferences().opensForEditing.set(true);
    const std::unique_ptr<Preferences> nextRun = makePreferences();
    EXPECT_TRUE(nextRun->opensForEditing.peek());
    EXPECT_TRUE(nextRun->swapsCutAndMove.peek());
    EXPECT_EQ(nextRun->appearance.peek(), tavelle::WorkbookAppearance::dark);
}

TEST_F(ShellTest, KeyboardShortcutsOpenTheHelpWhichFollowsTheSettings) {
    DocumentWindow *window = controller().newDocument();
    ASSERT_NE(window, nullptr);
    const auto help = [window] {
        return window->findChild<tavelle::ShortcutHelp *>(QStringLiteral("shortcut-help"));
    };
    const auto cutKeys = [&help] {
        for (QLabel *label : help()->findChildren<QLabel *>(QStringLiteral("shortcut-keys")))
            if (label->accessibleName() == QStringLiteral("Cut"))
                return label->text();
        return QString();
    };
    EXPECT_EQ(help(), nullptr);
    tavelle::runCommand(tavelle::CommandId::keyboardShortcuts, window->view().commandHost());
    QApplication::processEvents();
    ASSERT_NE(help(), nullptr);
    EXPECT_TRUE(help()->isVisible());
    EXPECT_EQ(cutKeys(), QStringLiteral("Ctrl+X"));

    // The settings window changes the preference while the help is open.
    QTest::mouseClick(&controller().settingsWindow().form().swapsCutAndMoveBox(), Qt::LeftButton);
    EXPECT_EQ(cutKeys(), QStringLiteral("Ctrl+Alt+X"));

    QTest::mouseClick(help()->findChild<QPushButton *>(QStringLiteral("done")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(window->view().state().panels().showHelp().peek());
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(help(), nullptr);
}

TEST_F(ShellTest, SaveRunsOnAWorkerAndClearsTheMarkOnlyForTheSavedValue) {
    for (const bool editsWhileSaving : {false, true}) {
        SCOPED_TRACE(editsWhileSaving);
        const std::filesystem::path location =
            workbookAt(editsWhileSaving ? "busy.xlsx" : "quiet.xlsx");
        DocumentWindow *window = controller().openDocument(location);
        ASSERT_NE(window, nullptr);
        editA1(*window, "12");
        EXPECT_TRUE(window->isWindowModified());

        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        controller().setBeforeWrite([released] { released.wait(); });
        controller().save(*window);
        ASSERT_TRUE(window->isSaving());

        // The window answers keys while the save is held: the grid moves its focus.
        const zedaridev::CellRef before = window->view().state().sheetSelection().focus().peek();
        QTest::keyClick(window->view().grid(), Qt::Key_Right);
        QApplication::processEvents();
        EXPECT_EQ(window->view().state().sheetSelection().focus().peek(),
                  zedaridev::CellRef(before.row, before.column + 1));
        if (editsWhileSaving)
            editA1(*window, "13");

        release.set_value();
        waitForSave(*window);
        controller().setBeforeWrite({});
        EXPECT_EQ(window->isWindowModified(), editsWhileSaving);
        EXPECT_EQ(savedA1(location), "12");
    }
    // No temporary sibling is left beside the saved files; the open windows' locks are there.
    for (const auto &entry : std::filesystem::directory_iterator(path(""))) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.front() != '.' || name.starts_with(".~ombrel.")
                    || name.starts_with(".~lock."))
            << entry.path();
    }
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ShellTest, NewDocumentAsksWhereToSaveAndTakesThatFile) {
    DocumentWindow *window = controller().newDocument();
    editA1(*window, "7");
    controller().save(*window); // cancelled panel: nothing happens
    EXPECT_FALSE(window->isSaving());
    EXPECT_EQ(offeredTypes, std::vector<WorkbookContentType>{WorkbookContentType::xlsx});

    saveAnswer = SaveDestination{path("made.xlsx"), WorkbookContentType::xlsx};
    controller().save(*window);
    waitForSave(*window);
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("made[*]"));
    EXPECT_EQ(savedA1(path("made.xlsx")), "7");

    // A copy goes elsewhere and leaves the window's file and mark alone.
    editA1(*window, "8");
    saveAnswer = SaveDestination{path("copy.xlsx"), WorkbookContentType::xlsx};
    controller().saveCopy(*window);
    waitForSave(*window);
    EXPECT_EQ(savedA1(path("copy.xlsx")), "8");
    EXPECT_EQ(window->location(), path("made.xlsx"));
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(ShellTest, RefusedSaveLeavesTheFileByteIdenticalAndTheMarkOn) {
    const std::filesystem::path location = path("plain.csv");
    storeBytes(location, "name,amount\r\npens,3\r\n");
    DocumentWindow *window = controller().openDocument(location);
    ASSERT_NE(window, nullptr);
    // A formula does not fit CSV: the save is refused before anything is written.
    editA1(*window, "=1+2");
    controller().save(*window);
    waitForSave(*window);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts[0].empty());
    EXPECT_EQ(fileBytes(location), "name,amount\r\npens,3\r\n");
    EXPECT_TRUE(window->isWindowModified());
}

TEST_F(ShellTest, UnchangedWorkbookSavesItsOwnBytes) {
    const std::filesystem::path source =
        zedaridev::testsupport::corpusPath() / "ClosedXML/GoogleSheets-file1.xlsx";
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "the corpus is not here";
    const std::filesystem::path location = path("unchanged.xlsx");
    std::filesystem::copy_file(source, location);
    DocumentWindow *window = controller().openDocument(location);
    ASSERT_NE(window, nullptr);
    controller().save(*window);
    waitForSave(*window);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(fileBytes(location), fileBytes(source));
}

TEST_F(ShellTest, ClosingWithChangesAsksSaveDiscardOrCancel) {
    struct Case {
        UnsavedChangesAnswer answer;
        bool closes;
        std::string saved;
    };
    const Case cases[] = {
        {UnsavedChangesAnswer::cancel, false, ""},
        {UnsavedChangesAnswer::discard, true, ""},
        {UnsavedChangesAnswer::save, true, "5"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(int(test.answer));
        const std::filesystem::path location = workbookAt("closing.xlsx");
        DocumentWindow *window = controller().openDocument(location);
        ASSERT_NE(window, nullptr);
        QPointer<DocumentWindow> watched(window);
        editA1(*window, "5");
        closeAnswer = test.answer;
        askedAbout.clear();
        window->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull() || !watched->isSaving(); }));
        // A closed window goes at the next turn of the event loop; a kept one stays.
        EXPECT_EQ(QTest::qWaitFor([&] { return watched.isNull(); }, 200), test.closes);
        EXPECT_EQ(askedAbout, std::vector<std::string>{"closing"});
        EXPECT_EQ(savedA1(location), test.saved);
        if (watched) {
            closeAnswer = UnsavedChangesAnswer::discard;
            watched->close();
            EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
        }
    }
    // An unchanged window closes without a question.
    DocumentWindow *window = controller().newDocument();
    QPointer<DocumentWindow> watched(window);
    askedAbout.clear();
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    EXPECT_TRUE(askedAbout.empty());
}

TEST_F(ShellTest, TheChangeMarkAndTheCloseQuestionFollowTheDocument) {
    // Before the fix a draft typed and cancelled with Escape left the mark on, and closing asked
    // about changes that were not there.
    zedaridev::Sheet one("One");
    for (std::int64_t row = 1; row <= 3; ++row)
        one.setValue(zedaridev::CellValue::text("item " + std::to_string(row)), row, 1);
    const std::filesystem::path location = path("marks.xlsx");
    storeBytes(location,
               std::string(WorkbookFile{excelengine::ExcelDocument::initFromWorkbook(
                                            zedaridev::Workbook({one, zedaridev::Sheet("Two")})),
                                        std::nullopt, false}
                               .write(WorkbookContentType::xlsx)
                               .view()));
    preferences().opensForEditing.set(true);
    DocumentWindow *window = controller().openDocument(location);
    ASSERT_NE(window, nullptr);
    tavelle::EditorState &state = window->view().state();
    const auto settle = [] {
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
    };
    // Keys go where the keyboard is, the grid or the cell editor, as a user's would.
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused && window->isAncestorOf(focused) ? focused : window->view().grid(),
                        key, modifiers);
        settle();
    };
    const struct {
        std::string_view name;
        std::function<void()> act;
        bool marked;
    } steps[] = {
        {"opened", [] {}, false},
        {"a selection moved", [&] { press(Qt::Key_Right); }, false},
        {"a sheet shown",
         [&] {
             tavelle::selectSheet(state, 1, window->file().document.workbook());
             tavelle::selectSheet(state, 0, window->file().document.workbook());
         },
         false},
        {"a row flagged", [&] { tavelle::toggleAxisFlags(state, "One", 2, false); }, false},
        {"a filter set",
         [&] {
             state.display().modifyTemporaryFilters([](auto &filters) {
                 filters["One"] = {zedaridev::CellRange(1, 1, 3, 1), {{1, {"item 2"}}}, {}, {}};
             });
             tavelle::applyTemporaryFilter(state, window->file().document.workbook());
         },
         false},
        {"x typed", [&] { press(Qt::Key_X); }, true},
        {"x cancelled with Escape", [&] { press(Qt::Key_Escape); }, false},
        {"5 entered",
         [&] {
             press(Qt::Key_5);
             press(Qt::Key_Return);
         },
         true},
        // Undone back to the document read, nothing is left to save. Before, an undone edit
        // was still a change until the file was saved.
        {"the edit undone", [&] { tavelle::undo(state, window->binding()); }, false},
        {"the edit redone", [&] { tavelle::redo(state, window->binding()); }, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        EXPECT_EQ(window->isWindowModified(), step.marked);
        EXPECT_EQ(state.cellDraft().editing().peek(), step.name == "x typed");
    }

    // Saved while x is typed, the file holds x: cancelling it is a change. Saved again, a draft
    // typed and cancelled leaves none, and the window closes without a question.
    press(Qt::Key_X);
    controller().save(*window);
    waitForSave(*window);
    EXPECT_FALSE(window->isWindowModified());
    press(Qt::Key_Escape);
    EXPECT_TRUE(window->isWindowModified());
    controller().save(*window);
    waitForSave(*window);
    EXPECT_FALSE(window->isWindowModified());
    press(Qt::Key_X);
    press(Qt::Key_Escape);
    QPointer<DocumentWindow> watched(window);
    window->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    EXPECT_TRUE(askedAbout.empty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(ShellTest, QuitClosesEveryWindowUnlessOneIsKept) {
    DocumentWindow *unchanged = controller().newDocument();
    DocumentWindow *changed = controller().openDocument(workbookAt("quitting.xlsx"));
    ASSERT_NE(changed, nullptr);
    editA1(*changed, "1");
    QPointer<DocumentWindow> first(unchanged);
    QPointer<DocumentWindow> second(changed);

    closeAnswer = UnsavedChangesAnswer::cancel;
    controller().quit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(askedAbout, std::vector<std::string>{"quitting"});

    closeAnswer = UnsavedChangesAnswer::discard;
    controller().quit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }));
    EXPECT_TRUE(controller().windows().empty());
}

// A CSV window closed or quit while a typed formula waits (a CSV cannot keep one) asks whether
// to save it in a workbook copy, discard it or stay; the first two close the window, the CSV
// as it was. Before, the question offered only the copy and Cancel, and the copy opened in a
// second window while the close was dropped, so the window asked again on every close.
TEST_F(ShellTest, ClosingACSVWindowWithAFormulaItCannotKeepOffersDiscard) {
    preferences().opensForEditing.set(true);
    struct Case {
        std::string name;
        bool quits;
        std::size_t button;
        bool closes;
        bool copied;
    };
    const std::vector<Case> cases = {
        {"discard", false, 1, true, false},  {"quit, discard", true, 1, true, false},
        {"copy", false, 0, true, true},      {"quit, copy", true, 0, true, true},
        {"cancel", false, 2, false, false},  {"quit, cancel", true, 2, false, false},
    };
    std::vector<std::vector<tavelle::PresentationButton>> asked;
    std::size_t button = 0;
    tavelle::setAlertAnswerer([&](const tavelle::PresentationContent &content, const std::string &) {
        asked.push_back(content.buttons);
        return tavelle::AlertAnswer{button, {}};
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path data = workbookAt(c.name + ".csv", WorkbookContentType::csv);
        const std::string before = fileBytes(data);
        QPointer<DocumentWindow> window = controller().openDocument(data);
        ASSERT_TRUE(window);
        tavelle::EditorState &state = window->view().state();
        tavelle::beginEditing(state, window->file().document.workbook(), "=B2+B3");
        tavelle::syncPendingEdit(state, window->binding());
        ASSERT_TRUE(window->isWindowModified());
        asked.clear();
        button = c.button;
        const std::filesystem::path copy = path(c.name + ".xlsx");
        saveAnswer = SaveDestination{copy, WorkbookContentType::xlsx};
        // As Ctrl+Q and Ctrl+W do it; Close commits the draft first.
        if (c.quits)
            controller().quit();
        else
            tavelle::runCommand(tavelle::CommandId::close, window->view().commandHost());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.empty(); }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(window.isNull(), c.closes);
        EXPECT_EQ(asked, (std::vector<std::vector<tavelle::PresentationButton>>{
                             {{"Save as Excel Workbook…", tavelle::ButtonRole::none},
                              {"Discard", tavelle::ButtonRole::destructive},
                              {"Cancel", tavelle::ButtonRole::cancel}}}));
        EXPECT_EQ(fileBytes(data), before);
        EXPECT_EQ(std::filesystem::exists(copy), c.copied);
        if (c.copied) {
            EXPECT_EQ(savedA1(copy), "=B2+B3");
        }
        // No window of the copy: the user asked to close.
        EXPECT_EQ(controller().windows().size(), c.closes ? 0u : 1u);
        if (!c.closes) {
            // Still holding the draft, and a question raised by an edit offers no Discard.
            EXPECT_TRUE(window->isWindowModified());
            EXPECT_TRUE(state.cellDraft().editing().peek());
            window->closeWithoutAsking();
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
        }
    }
    tavelle::setAlertRecorder({});
    tavelle::setAlertAnswerer({});
}

// An undo or redo back to the document last saved leaves nothing to save (one back to the
// document read is a step of the test above); an edit made after undoing past the save leaves
// no way back. Before, the mark stayed after every undo and redo.
TEST_F(ShellTest, UndoBackToTheSavedDocumentClearsTheChangeMark) {
    preferences().opensForEditing.set(true);
    const std::filesystem::path location = workbookAt("undone.xlsx");
    DocumentWindow *window = controller().openDocument(location);
    ASSERT_NE(window, nullptr);
    tavelle::EditorState &state = window->view().state();
    const tavelle::WorkbookBinding binding = window->binding();
    const auto type = [&](const std::string &text) {
        tavelle::performSetCellInputs(state, binding, 0, {{zedaridev::CellRef(1, 1), text}});
    };
    type("1");
    // Saved with "1": the document before it is now a change.
    controller().save(*window);
    waitForSave(*window);
    EXPECT_FALSE(window->isWindowModified());
    tavelle::undo(state, binding);
    EXPECT_TRUE(window->isWindowModified());
    tavelle::redo(state, binding);
    EXPECT_FALSE(window->isWindowModified());
    // Undone past the save and edited otherwise: the saved document is gone from the history.
    tavelle::undo(state, binding);
    type("2");
    tavelle::undo(state, binding);
    EXPECT_TRUE(window->isWindowModified());
    tavelle::redo(state, binding);
    EXPECT_TRUE(window->isWindowModified());
}

// A save writes the document as it stood when the save began; once written, that document is
// the saved one, whatever was edited, undone or redone while it was written. Driven by the
// keys, with the save held before it writes. Before the fix a save during which an edit came
// left the document read as the saved one: undone back to it, the window showed no change and
// closed without a question while the file held the first deletion.
TEST_F(ShellTest, EditsWhileASaveRunsKeepTheMarkWhereverTheWindowDiffersFromTheFile) {
    preferences().opensForEditing.set(true);
    const auto press = [](DocumentWindow &window, Qt::Key key,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.view().grid(), key, modifiers);
        QApplication::processEvents();
    };
    const auto row1 = [](const WorkbookFile &file) {
        std::string texts;
        for (std::int64_t column = 1; column <= 3; ++column) {
            const std::optional<zedaridev::Cell> cell =
                file.document.workbook().sheets[0].storedCell(1, column);
            texts += cell && cell->value() ? cell->value()->editText() : "-";
        }
        return texts;
    };
    // Each step names what the window shows in A1:C1 after it, "-" for an empty cell.
    struct Step {
        std::string_view act;
        std::string_view shows;
        bool marked;
    };
    struct Case {
        std::string_view name;
        /// Deleted while the save is held, from B1 rightwards.
        int deletedWhileSaving;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"two edits during the save",
         2,
         {{"saved", "---", true},
          {"undo", "--c", true},
          {"undo", "-bc", false},
          {"undo", "abc", true},
          {"redo", "-bc", false},
          {"redo", "--c", true},
          {"redo", "---", true}}},
        {"one edit during the save and one after it",
         1,
         {{"saved", "--c", true},
          {"delete C1", "---", true},
          {"undo", "--c", true},
          {"undo", "-bc", false},
          {"undo", "abc", true}}},
        {"one edit during the save, undone",
         1,
         {{"saved", "--c", true},
          {"undo", "-bc", false},
          {"undo", "abc", true},
          {"redo", "-bc", false}}},
        {"none during the save",
         0,
         {{"saved", "-bc", false}, {"undo", "abc", true}, {"redo", "-bc", false}}},
        // Undone past the save and edited otherwise: no step leads back to the file.
        {"a new edit in place of the saved document",
         1,
         {{"saved", "--c", true},
          {"undo", "-bc", false},
          {"undo", "abc", true},
          {"delete C1", "ab-", true},
          {"undo", "abc", true}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path location = path("overlap.xlsx");
        WorkbookFile written = DocumentController::newWorkbookFile();
        written.document.editCells(0, {{zedaridev::CellRef(1, 1), "a"},
                                       {zedaridev::CellRef(1, 2), "b"},
                                       {zedaridev::CellRef(1, 3), "c"}});
        storeBytes(location, std::string(written.write(WorkbookContentType::xlsx).view()));
        DocumentWindow *window = controller().openDocument(location);
        ASSERT_NE(window, nullptr);
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        tavelle::EditorState &state = window->view().state();
        tavelle::select(state, zedaridev::CellRef(1, 1), false);
        press(*window, Qt::Key_Delete);
        ASSERT_EQ(row1(window->file()), "-bc");
        EXPECT_TRUE(window->isWindowModified());

        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        controller().setBeforeWrite([released] { released.wait(); });
        press(*window, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(window->isSaving());
        for (int deleted = 0; deleted < test.deletedWhileSaving; ++deleted) {
            press(*window, Qt::Key_Right);
            press(*window, Qt::Key_Delete);
        }
        release.set_value();
        waitForSave(*window);
        controller().setBeforeWrite({});
        EXPECT_EQ(savedA1(location), "");

        for (const Step &step : test.steps) {
            SCOPED_TRACE(step.act);
            if (step.act == "undo")
                press(*window, Qt::Key_Z, Qt::ControlModifier);
            else if (step.act == "redo")
                press(*window, Qt::Key_Y, Qt::ControlModifier);
            else if (step.act == "delete C1") {
                tavelle::select(state, zedaridev::CellRef(1, 3), false);
                press(*window, Qt::Key_Delete);
            }
            EXPECT_EQ(row1(window->file()), step.shows);
            EXPECT_EQ(window->isWindowModified(), step.marked);
        }
        // Closing asks while the window differs from the file, and Cancel keeps the window and
        // the file as they are; otherwise it closes without a question.
        const bool differs = test.steps.back().marked;
        askedAbout.clear();
        closeAnswer = UnsavedChangesAnswer::cancel;
        QPointer<DocumentWindow> watched(window);
        EXPECT_EQ(window->close(), !differs);
        EXPECT_EQ(askedAbout,
                  differs ? std::vector<std::string>{"overlap"} : std::vector<std::string>{});
        EXPECT_EQ(savedA1(location), "");
        if (watched)
            watched->closeWithoutAsking();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watched.isNull());
    }
    EXPECT_TRUE(alerts.empty());
}

// A close answered with Save closes once that save has written what the window holds, and asks
// again when the window differs from the file by then. Before, an edit undone while that save
// ran back to the document read cleared the mark, and the window closed unasked over a file
// holding the edit.
TEST_F(ShellTest, SaveAnsweredFromACloseAsksAgainWhenTheWindowNoLongerMatches) {
    preferences().opensForEditing.set(true);
    for (const bool undoneWhileSaving : {false, true}) {
        SCOPED_TRACE(undoneWhileSaving);
        const std::filesystem::path location =
            workbookAt(undoneWhileSaving ? "undone-on-close.xlsx" : "closed.xlsx");
        DocumentWindow *window = controller().openDocument(location);
        ASSERT_NE(window, nullptr);
        QPointer<DocumentWindow> watched(window);
        tavelle::EditorState &state = window->view().state();
        const tavelle::WorkbookBinding binding = window->binding();
        tavelle::performSetCellInputs(state, binding, 0, {{zedaridev::CellRef(1, 1), "1"}});

        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        controller().setBeforeWrite([released] { released.wait(); });
        askedAbout.clear();
        closeAnswer = UnsavedChangesAnswer::save;
        EXPECT_FALSE(window->close());
        ASSERT_TRUE(window->isSaving());
        closeAnswer = UnsavedChangesAnswer::cancel;
        if (undoneWhileSaving)
            tavelle::undo(state, binding);
        release.set_value();
        EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull() || !watched->isSaving(); }));
        controller().setBeforeWrite({});
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(savedA1(location), "1");
        EXPECT_EQ(watched.isNull(), !undoneWhileSaving);
        EXPECT_EQ(askedAbout.size(), undoneWhileSaving ? 2u : 1u);
        if (watched) {
            EXPECT_TRUE(watched->isWindowModified());
            watched->closeWithoutAsking();
        }
    }
}

// A save that fails moves no saved point, and a copy saved elsewhere moves none either: undone
// back to the document read, the window shows no change.
TEST_F(ShellTest, FailedSaveAndSaveCopyLeaveTheSavedDocumentWhereItWas) {
    preferences().opensForEditing.set(true);
    const std::filesystem::path location = workbookAt("kept.xlsx");
    const std::string bytes = fileBytes(location);
    DocumentWindow *window = controller().openDocument(location);
    ASSERT_NE(window, nullptr);
    tavelle::EditorState &state = window->view().state();
    const tavelle::WorkbookBinding binding = window->binding();
    tavelle::performSetCellInputs(state, binding, 0, {{zedaridev::CellRef(1, 1), "1"}});

    controller().setBeforeWrite([] { throw std::runtime_error("The disk is full."); });
    controller().save(*window);
    waitForSave(*window);
    controller().setBeforeWrite({});
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(fileBytes(location), bytes);
    EXPECT_TRUE(window->isWindowModified());

    saveAnswer = SaveDestination{path("copy.xlsx"), WorkbookContentType::xlsx};
    controller().saveCopy(*window);
    waitForSave(*window);
    EXPECT_EQ(savedA1(path("copy.xlsx")), "1");
    EXPECT_TRUE(window->isWindowModified());

    tavelle::undo(state, binding);
    EXPECT_FALSE(window->isWindowModified());
    tavelle::redo(state, binding);
    EXPECT_TRUE(window->isWindowModified());
}

// SIGTERM, SIGHUP and SIGINT (a shutdown, a logout, a closed terminal) close the program as a
// quit whose every question is answered Don't Save would: both locks go, nothing is saved or
// asked, and the status names the signal. Before, the signal ended the program with both
// locks left beside the file.
TEST_F(ShellTest, EndingSignalsCloseWithoutSavingAndReleaseTheLocks) {
    const std::filesystem::path location = workbookAt("signalled.xlsx");
    const std::string before = fileBytes(location);
    for (const int signal : tavelle::TerminationSignals::handled) {
        SCOPED_TRACE(signal);
        tavelle::TavelleApp app(*qApp, &preferences(), controller().panels());
        ASSERT_EQ(app.start({location}), 1u);
        editA1(*app.documents().windows().front(), "unsaved");
        ASSERT_TRUE(std::filesystem::exists(EditLock::lockPath(location)));
        ASSERT_TRUE(std::filesystem::exists(EditLock::officeLockPath(location)));
        QTimer::singleShot(0, [signal] { ::kill(::getpid(), signal); });
        EXPECT_EQ(app.exec(), 128 + signal);
        EXPECT_TRUE(app.documents().windows().empty());
        EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(location)));
        EXPECT_FALSE(std::filesystem::exists(EditLock::officeLockPath(location)));
        EXPECT_EQ(fileBytes(location), before);
    }
    EXPECT_TRUE(askedAbout.empty());
    QApplication::setApplicationName(QStringLiteral("OmbrelTests"));
}

// A signal that comes before the first window (while its file is read, or while the question
// about a file in use waits, its loop ended by the signal as a dialog's is) ends the program as
// it would later: with 128 plus its number, nothing saved and no lock left. Before, the start
// found no window and the program ended with status 1.
TEST_F(ShellTest, EndingSignalBeforeTheFirstWindowEndsWithItsStatus) {
    const std::filesystem::path location = workbookAt("signalled-early.xlsx");
    const std::string before = fileBytes(location);
    struct Case {
        const char *name;
        int signal;
        bool inUse;
    };
    const Case cases[] = {
        {"terminated while read", SIGTERM, false},
        {"interrupted while read", SIGINT, false},
        {"hung up while asked", SIGHUP, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The other holder of the file, for the question.
        std::optional<tavelle::LockClaim> other;
        if (c.inUse) {
            other = EditLock::take(location);
            ASSERT_TRUE(other->lock);
        }
        bool asked = false;
        tavelle::DocumentPanels panels = controller().panels();
        panels.askAboutFileInUse = [&](QWidget *, const std::string &) {
            asked = true;
            ::kill(::getpid(), c.signal);
            QEventLoop().exec();
            return FileInUseAnswer::cancel;
        };
        {
            tavelle::TavelleApp app(*qApp, &preferences(), panels);
            if (!c.inUse)
                app.documents().setDuringRead([&] {
                    ::kill(::getpid(), c.signal);
                    // The main thread ends its wait for the read before the read ends.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                });
            EXPECT_EQ(app.run({location}), 128 + c.signal);
            EXPECT_TRUE(app.documents().windows().empty());
        }
        // Only a full run of the application's loop clears the quit the signal asked for.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QApplication::exec();
        other.reset();
        EXPECT_EQ(asked, c.inUse);
        EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(location)));
        EXPECT_FALSE(std::filesystem::exists(EditLock::officeLockPath(location)));
        EXPECT_EQ(fileBytes(location), before);
    }
    QApplication::setApplicationName(QStringLiteral("OmbrelTests"));
}

TEST_F(ShellTest, QuitGoesOnOnceAWindowAnsweredWithSaveHasSaved) {
    const std::filesystem::path location = workbookAt("saved-on-quit.xlsx");
    DocumentWindow *saved = controller().openDocument(location);
    ASSERT_NE(saved, nullptr);
    editA1(*saved, "9");
    DocumentWindow *next = controller().newDocument();
    editA1(*next, "10");
    QPointer<DocumentWindow> first(saved);
    QPointer<DocumentWindow> second(next);

    // The first window saves and closes; the quit then asks about the second, which is kept.
    closeAnswer = UnsavedChangesAnswer::save;
    askedAbout.clear();
    controller().quit();
    closeAnswer = UnsavedChangesAnswer::cancel;
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    EXPECT_EQ(savedA1(location), "9");
    EXPECT_TRUE(QTest::qWaitFor([&] { return askedAbout.size() == 2; }));
    EXPECT_EQ(askedAbout, (std::vector<std::string>{"saved-on-quit", "Untitled"}));
    ASSERT_FALSE(second.isNull());

    // A cancelled save panel ends the quit: the window stays and nothing asks again.
    closeAnswer = UnsavedChangesAnswer::save;
    saveAnswer.reset();
    askedAbout.clear();
    controller().quit();
    QTest::qWait(100);
    EXPECT_EQ(askedAbout, std::vector<std::string>{"Untitled"});
    EXPECT_FALSE(second.isNull());
    closeAnswer = UnsavedChangesAnswer::discard;
    second->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }));
}

// Between open and save another program rewrote the file: the save asks first, and each answer
// keeps the other program's version unless the user chose to overwrite it.
TEST_F(ShellTest, SaveAsksBeforeOverwritingAFileChangedOnDisk) {
    struct Case {
        std::string name;
        ChangedFileAnswer answer;
        std::string onDisk;
        bool modified;
    };
    const Case cases[] = {
        {"cancelled", ChangedFileAnswer::cancel, "theirs", true},
        {"overwritten", ChangedFileAnswer::overwrite, "mine", false},
        {"saved-as", ChangedFileAnswer::saveAs, "theirs", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path location = workbookAt(c.name + ".xlsx");
        const std::filesystem::path copy = path(c.name + "-mine.xlsx");
        DocumentWindow *window = editedAfterTheirs(location);
        ASSERT_NE(window, nullptr);
        changedAnswer = c.answer;
        saveAnswer = SaveDestination{copy, WorkbookContentType::xlsx};
        askedAboutChanges.clear();
        controller().save(*window);
        waitForSave(*window);
        ASSERT_EQ(askedAboutChanges.size(), 1u);
        EXPECT_TRUE(askedAboutChanges[0].starts_with("“\u2068" + c.name
                                                     + ".xlsx\u2069” was changed on disk"))
            << askedAboutChanges[0];
        EXPECT_EQ(savedA1(location), c.onDisk);
        EXPECT_EQ(window->isWindowModified(), c.modified);
        if (c.answer == ChangedFileAnswer::saveAs) {
            EXPECT_EQ(savedA1(copy), "mine");
            EXPECT_EQ(window->location(), copy);
        } else {
            EXPECT_FALSE(std::filesystem::exists(copy));
        }
        // The next save asks again only while the file still holds what the window did not
        // write.
        editA1(*window, "again");
        controller().save(*window);
        waitForSave(*window);
        EXPECT_EQ(askedAboutChanges.size(), c.answer == ChangedFileAnswer::cancel ? 2u : 1u);
    }
    EXPECT_TRUE(alerts.empty());
}

// Two processes on one file, as two controllers: the second is told who holds it and opens for
// viewing, or for editing when the user says so; the first then no longer overwrites what the
// second saved without asking.
TEST_F(ShellTest, FileOpenForEditingElsewhereIsSaidAndOpensForViewing) {
    const std::filesystem::path location = workbookAt("shared.xlsx");
    DocumentWindow *first = controller().openDocument(location);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->holdsLock());
    ASSERT_TRUE(std::filesystem::exists(EditLock::lockPath(location)));

    preferences().opensForEditing.set(true);
    std::vector<std::string> asked;
    FileInUseAnswer answer = FileInUseAnswer::cancel;
    tavelle::DocumentPanels panels = controller().panels();
    panels.askAboutFileInUse = [&](QWidget *, const std::string &sentence) {
        asked.push_back(sentence);
        return answer;
    };
    auto other = std::make_unique<DocumentController>(preferences(), panels);
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    struct Case {
        FileInUseAnswer answer;
        bool opens;
        bool editing;
    };
    const Case cases[] = {
        {FileInUseAnswer::cancel, false, false},
        {FileInUseAnswer::openForViewing, true, false},
        {FileInUseAnswer::edit, true, true},
    };
    DocumentWindow *second = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        answer = c.answer;
        asked.clear();
        if (second) {
            QPointer<DocumentWindow> watched(second);
            second->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
        }
        second = other->openDocument(location);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].starts_with("“\u2068shared.xlsx\u2069” is already open, by "))
            << asked[0];
        EXPECT_NE(asked[0].find(std::string(" on \u2068") + host + "\u2069 since "),
                  std::string::npos)
            << asked[0];
        ASSERT_EQ(second != nullptr, c.opens);
        if (second) {
            EXPECT_EQ(second->view().state().display().isEditMode().peek(), c.editing);
            EXPECT_FALSE(second->holdsLock());
        }
    }
    // The second saves; the first's save then asks, and cancelling keeps the second's edit.
    editA1(*second, "second");
    other->save(*second);
    waitForSave(*second);
    editA1(*first, "first");
    controller().save(*first);
    waitForSave(*first);
    EXPECT_EQ(askedAboutChanges.size(), 1u);
    EXPECT_EQ(savedA1(location), "second");

    // The lock goes with the window that took it, whatever the other window does.
    QPointer<DocumentWindow> watched(first);
    closeAnswer = UnsavedChangesAnswer::discard;
    first->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(location)));
    other.reset();
    EXPECT_TRUE(alerts.empty());
}

/// The names in `folder`, sorted.
std::vector<std::string> entriesOf(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string hostName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

// Whatever stands at the lock's name, through the real open: a lock with a live holder is said
// with its holder's words as written; a stale one of this host is replaced; anything else
// cannot serve as a lock, so the file opens for viewing with a sentence, and nothing there or
// elsewhere is created, written or removed. A window shows in every case, without waiting.
TEST_F(ShellTest, PlantedLockEntriesAreReadSafelyAndLeftAsTheyAre) {
    enum Outcome { taken, held, cannotLock };
    const std::string host = hostName();
    const std::filesystem::path elsewhere = path("elsewhere");
    std::filesystem::create_directory(elsewhere);
    const std::filesystem::path precious = elsewhere / "thesis.txt";
    const std::string markup = "<h1 style=color:red>Mallory</h1><img src=/etc/x.png>";
    const std::string longUser(1000, 'u');
    // The descriptor through which a planted lock's file lock is held, closed at the end.
    const auto closeHeld = [](int *descriptor) {
        ::close(*descriptor);
        delete descriptor;
    };
    std::unique_ptr<int, decltype(closeHeld)> holder(nullptr, closeHeld);
    struct Case {
        std::string name;
        /// Plants the entry beside `book`; returns the path planted.
        std::function<void(const std::filesystem::path &lock, const std::filesystem::path &book)>
            plant;
        Outcome outcome;
        /// Who the sentence names, for a held lock.
        std::string who;
    };
    const auto line = [](const std::string &text) {
        return [text](const std::filesystem::path &lock, const std::filesystem::path &) {
            storeBytes(lock, text);
        };
    };
    const std::vector<Case> cases = {
        {"link to a file elsewhere",
         [&](const std::filesystem::path &lock, const std::filesystem::path &) {
             std::filesystem::create_symlink(precious, lock);
         },
         cannotLock, ""},
        {"dangling link",
         [&](const std::filesystem::path &lock, const std::filesystem::path &) {
             std::filesystem::create_symlink(elsewhere / "nothing.txt", lock);
         },
         cannotLock, ""},
        {"directory",
         [](const std::filesystem::path &lock, const std::filesystem::path &) {
             std::filesystem::create_directory(lock);
         },
         cannotLock, ""},
        {"FIFO",
         [](const std::filesystem::path &lock, const std::filesystem::path &) {
             ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
         },
         cannotLock, ""},
        {"2 GiB sparse file",
         [](const std::filesystem::path &lock, const std::filesystem::path &) {
             storeBytes(lock, "");
             std::filesystem::resize_file(lock, std::uintmax_t(2) << 30);
         },
         cannotLock, ""},
        {"binary", line(std::string("\x00\x01\xff,\x80\n", 6)), cannotLock, ""},
        {"line past 1,024 bytes", line(std::string(2000, 'x') + ",1,h,t\n"), cannotLock, ""},
        {"negative pid", line("ann,-4," + host + ",2026-12-16 09:00\n"), cannotLock, ""},
        {"pid not a number", line("ann,4x," + host + ",2026-12-16 09:00\n"), cannotLock, ""},
        {"long user", line(longUser + ",1,d,2026-12-16 09:00\n"), held, longUser},
        {"markup user", line(markup + ",1,desk.example,2026-12-16 09:00\n"), held, markup},
        // A holder proves itself alive by its file lock, not by its pid.
        {"held by its file lock",
         [&](const std::filesystem::path &lock, const std::filesystem::path &) {
             storeBytes(lock, "ann,99999999," + host + ",2026-12-16 09:00\n");
             holder.reset(new int(::open(lock.c_str(), O_RDWR | O_CLOEXEC)));
             struct flock region {};
             region.l_type = F_WRLCK;
             ASSERT_EQ(::fcntl(*holder, F_OFD_SETLK, &region), 0);
         },
         held, "ann"},
        {"live pid of this host without its file lock",
         line("ann," + std::to_string(::getpid()) + "," + host + ",2026-12-16 09:00\n"), taken, ""},
        {"another user's lock elsewhere", line("bob,77,far.example,2026-12-16 09:00\n"), held,
         "bob"},
        {"dead pid of this host", line("ann,99999999," + host + ",2026-12-16 09:00\n"), taken, ""},
        {"pid past the range", line("ann,4294967295," + host + ",2026-12-16 09:00\n"), taken, ""},
        // As LibreOffice writes it, with no line end.
        {"LibreOffice's lock",
         [](const std::filesystem::path &, const std::filesystem::path &book) {
             storeBytes(tavelle::EditLock::officeLockPath(book),
                        ",carol,desk.example,16.12.2026 22:49,file:///home/carol/.config/"
                        "libreoffice/4;");
         },
         held, "carol"},
    };
    preferences().opensForEditing.set(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeBytes(precious, "precious words");
        const std::filesystem::path folder = path(c.name);
        std::filesystem::create_directory(folder);
        const std::filesystem::path book = folder / "book.xlsx";
        storeBytes(book, fileBytes(workbookAt("template.xlsx")));
        const std::filesystem::path lock = EditLock::lockPath(book);
        c.plant(lock, book);
        const std::vector<std::string> before = entriesOf(folder);
        // The 2 GiB file is compared by its size.
        const bool small = std::filesystem::is_regular_file(std::filesystem::symlink_status(lock))
                           && std::filesystem::file_size(lock) < 4096;
        const std::string lockBytes = small ? fileBytes(lock) : std::string();
        std::error_code noSize;
        const std::uintmax_t lockSize = std::filesystem::file_size(lock, noSize);
        askedAboutUse.clear();
        const auto started = std::chrono::steady_clock::now();
        DocumentWindow *window = controller().openDocument(book);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->holdsLock(), c.outcome == taken);
        EXPECT_EQ(window->view().state().display().isEditMode().peek(), c.outcome == taken);
        if (c.outcome == taken) {
            // LibreOffice's lock stands beside ours until the window closes.
            EXPECT_TRUE(std::filesystem::is_regular_file(EditLock::officeLockPath(book)));
            EXPECT_TRUE(askedAboutUse.empty());
            EXPECT_NE(fileBytes(lock).find("," + std::to_string(::getpid()) + ","),
                      std::string::npos);
        } else {
            ASSERT_EQ(askedAboutUse.size(), 1u);
            if (c.outcome == held) {
                EXPECT_TRUE(askedAboutUse[0].starts_with(
                    "“\u2068book.xlsx\u2069” is already open, by \u2068" + c.who + "\u2069 on "))
                    << askedAboutUse[0];
            } else {
                EXPECT_EQ(
                    askedAboutUse[0],
                    "“\u2068book.xlsx\u2069” opens for viewing because no lock can be kept on it: "
                    "“\u2068.~ombrel.book.xlsx\u2069” beside it is not a lock file this program "
                    "can "
                    "use. Edit it only when no one else is changing it, or choose File > "
                    "Save Copy to keep your changes.");
            }
            // What was planted is as it was, and nothing was added beside it.
            EXPECT_EQ(entriesOf(folder), before);
            if (small) {
                EXPECT_EQ(fileBytes(lock), lockBytes);
            }
            std::error_code noSizeAfter;
            EXPECT_EQ(std::filesystem::file_size(lock, noSizeAfter), lockSize);
        }
        EXPECT_EQ(fileBytes(precious), "precious words");
        EXPECT_EQ(entriesOf(elsewhere), std::vector<std::string>{"thesis.txt"});
        // Closing leaves what it did not write.
        QPointer<DocumentWindow> watched(window);
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
        if (c.outcome == taken)
            EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"book.xlsx"});
        else
            EXPECT_EQ(entriesOf(folder), before);
    }
    EXPECT_TRUE(alerts.empty());
}

// Two processes that open one file at once: taking the lock is the check, so one edits and the
// other is told who has it.
TEST_F(ShellTest, TwoOpenersAtOnceOneEditsTheOtherIsTold) {
    preferences().opensForEditing.set(true);
    const std::filesystem::path location = workbookAt("race.xlsx");
    auto other = std::make_unique<DocumentController>(preferences(), controller().panels());
    // Both readers wait for each other, so the two claims come as close as they can.
    const auto gate = std::make_shared<std::atomic<int>>(0);
    const auto meet = [gate] {
        ++*gate;
        for (int spin = 0; *gate < 2 && spin < 5000; ++spin)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    controller().setBeforeRead(meet);
    other->setBeforeRead(meet);
    std::vector<DocumentWindow *> opened;
    const auto keep = [&opened](DocumentWindow *window) { opened.push_back(window); };
    controller().beginOpening(location, keep);
    other->beginOpening(location, keep);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 10000));
    ASSERT_NE(opened[0], nullptr);
    ASSERT_NE(opened[1], nullptr);
    EXPECT_NE(opened[0]->holdsLock(), opened[1]->holdsLock());
    ASSERT_EQ(askedAboutUse.size(), 1u);
    EXPECT_TRUE(askedAboutUse[0].starts_with("“\u2068race.xlsx\u2069” is already open, by "))
        << askedAboutUse[0];
    other.reset();
}

// A window opened for viewing that starts editing takes the lock, or says once who holds it;
// Save As asks who holds the new file's lock as an open does, and takes it.
TEST_F(ShellTest, EditingAndSaveAsTakeTheLockOrSayWhoHoldsIt) {
    const std::filesystem::path location = workbookAt("viewed.xlsx");
    DocumentWindow *window = controller().openDocument(location);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->holdsLock());
    QPointer<DocumentWindow> watched(window);
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));

    // Held elsewhere: viewing, then editing says who holds it, once.
    storeBytes(EditLock::lockPath(location), "bob,77,far.example,2026-12-16 09:00\n");
    window = controller().openDocument(location);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(askedAboutUse.size(), 1u);
    for (int round = 0; round < 2; ++round) {
        window->view().state().display().setIsEditMode(true);
        QTest::qWait(20);
        window->view().state().display().setIsEditMode(false);
        QTest::qWait(20);
    }
    EXPECT_EQ(alerts, std::vector<std::string>{
                          "“\u2068viewed.xlsx\u2069” is also open, by \u2068bob\u2069 on "
                          "\u2068far.example\u2069 since \u20682026-12-16 09:00\u2069, so your "
                          "changes and theirs may overwrite each other. Save only "
                          "when they have closed it, or choose File > Save Copy to keep your "
                          "changes in a file of your own."});
    EXPECT_FALSE(window->holdsLock());
    // Freed meanwhile, the next window that starts editing takes it.
    std::filesystem::remove(EditLock::lockPath(location));
    watched = window;
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    storeBytes(EditLock::lockPath(location), "bob,77,far.example,2026-12-16 09:00\n");
    window = controller().openDocument(location);
    std::filesystem::remove(EditLock::lockPath(location));
    window->view().state().display().setIsEditMode(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->holdsLock(); }, 2000));
    EXPECT_TRUE(std::filesystem::exists(EditLock::lockPath(location)));

    // Save As over a file someone holds: asked; Cancel saves nothing.
    const std::filesystem::path taken = workbookAt("taken.xlsx");
    const std::string theirs = "carol,78,far.example,2026-12-16 10:00\n";
    storeBytes(EditLock::lockPath(taken), theirs);
    const std::string before = fileBytes(taken);
    editA1(*window, "mine");
    askedAboutUse.clear();
    window->save(SaveDestination{taken, WorkbookContentType::xlsx}, true);
    waitForSave(*window);
    EXPECT_TRUE(askedAboutUse.empty());
    ASSERT_EQ(askedAboutSavingOver.size(), 1u);
    EXPECT_EQ(askedAboutSavingOver[0],
              "“\u2068taken.xlsx\u2069” is open in an Ombrel started separately, by "
              "\u2068carol\u2069 on \u2068far.example\u2069 since \u20682026-12-16 10:00\u2069. "
              "Saving over it may overwrite the changes made there, and that window will then "
              "find its file changed on disk. Choose Save Anyway to save over it all the same.");
    EXPECT_EQ(fileBytes(taken), before);
    EXPECT_EQ(window->location(), location);
    // A free destination: the window moves there with its lock, and leaves the old one.
    const std::filesystem::path moved = path("moved.xlsx");
    window->save(SaveDestination{moved, WorkbookContentType::xlsx}, true);
    waitForSave(*window);
    EXPECT_EQ(window->location(), moved);
    EXPECT_TRUE(window->holdsLock());
    EXPECT_TRUE(std::filesystem::exists(EditLock::lockPath(moved)));
    EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(location)));
    EXPECT_EQ(fileBytes(EditLock::lockPath(taken)), theirs);
    // Save Anyway writes over it, and their lock stays theirs.
    savesOverFileInUse = true;
    window->save(SaveDestination{taken, WorkbookContentType::xlsx}, true);
    waitForSave(*window);
    EXPECT_NE(fileBytes(taken), before);
    EXPECT_EQ(window->location(), taken);
    EXPECT_EQ(fileBytes(EditLock::lockPath(taken)), theirs);
}

// The stamp misses no change: other bytes of the same size and time, a change while the file is
// read (it is read again), and one made after the new file is written, just before it replaces
// the old (nothing is replaced, and no temporary file stays).
TEST_F(ShellTest, StampCatchesChangesAtEveryStep) {
    // Same size and time, other bytes, as touch -r or cp -p leave it.
    const std::filesystem::path location = workbookAt("stamped.csv", WorkbookContentType::csv);
    DocumentWindow *window = controller().openDocument(location);
    ASSERT_NE(window, nullptr);
    const auto time = std::filesystem::last_write_time(location);
    storeBytes(location, "item,count\r\npins,4\r\n");
    std::filesystem::last_write_time(location, time);
    editA1(*window, "mine");
    controller().save(*window);
    waitForSave(*window);
    EXPECT_EQ(askedAboutChanges.size(), 1u);
    EXPECT_EQ(fileBytes(location), "item,count\r\npins,4\r\n");

    // Changed during the read: the window holds what the file holds at the end.
    const std::filesystem::path during = workbookAt("during.csv", WorkbookContentType::csv);
    const auto reads = std::make_shared<std::atomic<int>>(0);
    controller().setDuringRead([reads, during] {
        if ((*reads)++ == 0)
            storeBytes(during, "item,count\r\nnew,99\r\n");
    });
    window = controller().openDocument(during);
    controller().setDuringRead({});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(*reads, 2);
    const std::optional<zedaridev::Cell> read =
        window->file().document.workbook().sheets[0].storedCellAtAddress("A2");
    ASSERT_TRUE(read && read->value());
    EXPECT_EQ(read->value()->editText(), "new");
    editA1(*window, "mine");
    askedAboutChanges.clear();
    controller().save(*window);
    waitForSave(*window);
    EXPECT_TRUE(askedAboutChanges.empty());

    // Changed after the new file is written, before the rename.
    const std::filesystem::path late = workbookAt("late.xlsx");
    window = controller().openDocument(late);
    ASSERT_NE(window, nullptr);
    editA1(*window, "mine");
    controller().setBeforeReplace([late] { storeWithA1(late, "theirs"); });
    askedAboutChanges.clear();
    controller().save(*window);
    waitForSave(*window);
    controller().setBeforeReplace({});
    EXPECT_EQ(askedAboutChanges.size(), 1u);
    EXPECT_EQ(savedA1(late), "theirs");
    EXPECT_TRUE(window->isWindowModified());
    for (const auto &entry : std::filesystem::directory_iterator(path("")))
        EXPECT_EQ(entry.path().filename().string().find(".corvane-"), std::string::npos)
            << entry.path();
    EXPECT_TRUE(alerts.empty());
}

// A workbook of the size and CRC-32 of the one the window read, another program's, forged with
// four bytes chosen in its ZIP comment: the save asks before it overwrites it.
TEST_F(ShellTest, StampCatchesAForgedSameSizeSameCRCWorkbook) {
    namespace support = tavelle::testsupport;
    const std::filesystem::path location = path("forged.xlsx");
    storeWithA1(location, "first");
    const std::string original = support::withZipComment(fileBytes(location), 200);
    storeBytes(location, original);
    DocumentWindow *window = controller().openDocument(location);
    ASSERT_NE(window, nullptr);
    editA1(*window, "mine");

    storeWithA1(location, "theirs");
    const std::string forged =
        support::forgedPackage(fileBytes(location), original.size(), support::crc32Of(original));
    ASSERT_EQ(forged.size(), original.size());
    ASSERT_EQ(support::crc32Of(forged), support::crc32Of(original));
    storeBytes(location, forged);
    ASSERT_EQ(savedA1(location), "theirs"); // a workbook that opens

    controller().save(*window);
    waitForSave(*window);
    EXPECT_EQ(askedAboutChanges.size(), 1u);
    EXPECT_EQ(fileBytes(location), forged);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(alerts.empty());
}

namespace {

/// What stands at a name, without following a link: its kind, permission bits and bytes (a
/// link's target for a link).
struct SavedEntry {
    char kind = '?';
    mode_t mode = 0;
    std::string content;
    friend bool operator==(const SavedEntry &, const SavedEntry &) = default;
};

std::ostream &operator<<(std::ostream &out, const SavedEntry &entry) {
    return out << entry.kind << ' ' << std::oct << entry.mode << std::dec << ' '
               << entry.content.size() << " bytes";
}

SavedEntry savedEntryAt(const std::filesystem::path &path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return {'-', 0, {}};
    if (S_ISLNK(status.st_mode))
        return {'l', 0, std::filesystem::read_symlink(path).string()};
    if (S_ISREG(status.st_mode))
        return {'f', status.st_mode & 07777, fileBytes(path)};
    return {'d', status.st_mode & 07777, {}};
}

std::map<std::string, SavedEntry> entriesIn(const std::filesystem::path &folder) {
    std::map<std::string, SavedEntry> entries;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        entries[entry.path().filename().string()] = savedEntryAt(entry.path());
    return entries;
}

/// Makes saves create named temporary files, as on a file system without unnamed ones, while it
/// lives.
class ScopedNamedFiles {
public:
    explicit ScopedNamedFiles(bool named) {
        zedaridev::AtomicFileTarget::setUnnamedFilesAllowed(!named);
    }
    ~ScopedNamedFiles() { zedaridev::AtomicFileTarget::setUnnamedFilesAllowed(true); }
};

} // namespace

// The save races, acted out on the real save path at a step of the commit: the temporary file
// swapped for a link to a private file (or for another file, or removed) before the sync
// (named temporary files only: an unnamed one has no name then), before the last check and just
// after it, before the exchange; another program writing the workbook at each of those steps;
// and the folder swapped for a link to another folder during the sync. Afterwards every file
// holds what it should: the private file its bytes and mode, the workbook, a regular file, its
// old bytes and mode with the save refused in a sentence, or the other program's bytes with
// the question asked, or the edit when nothing happened meanwhile, in the folder the window
// opened even when its path now leads elsewhere.
TEST_F(ShellTest, SaveRacesKeepEveryFileAsItWas) {
    using Step = zedaridev::AtomicFileTarget::Step;
    enum class Outcome { saved, refused, asked };
    using Act = std::function<void(const std::filesystem::path &temporary,
                                   const std::filesystem::path &book,
                                   const std::filesystem::path &secret)>;
    const auto swapIn = [](const std::filesystem::path &at, const auto &make) {
        const std::filesystem::path side = at.parent_path() / "swapped-in";
        make(side);
        std::filesystem::rename(side, at);
    };
    const Act linkToSecret = [&](const std::filesystem::path &temporary,
                                 const std::filesystem::path &, const std::filesystem::path &secret) {
        swapIn(temporary,
               [&](const std::filesystem::path &side) { std::filesystem::create_symlink(secret, side); });
    };
    const Act otherFile = [&](const std::filesystem::path &temporary, const std::filesystem::path &,
                              const std::filesystem::path &) {
        swapIn(temporary, [](const std::filesystem::path &side) { storeBytes(side, "theirs"); });
    };
    const Act removed = [](const std::filesystem::path &temporary, const std::filesystem::path &,
                           const std::filesystem::path &) { std::filesystem::remove(temporary); };
    const Act theirs = [](const std::filesystem::path &, const std::filesystem::path &book,
                          const std::filesystem::path &) { storeWithA1(book, "theirs"); };
    // The folder moved aside and a link to the private file's folder put at its path.
    const Act folderToLink = [](const std::filesystem::path &, const std::filesystem::path &book,
                                const std::filesystem::path &secret) {
        const std::filesystem::path folder = book.parent_path();
        std::filesystem::rename(folder, folder.string() + "-moved");
        std::filesystem::create_directory_symlink(secret.parent_path(), folder);
    };
    struct Case {
        std::string name;
        Step step;
        Act act;
        Outcome outcome;
        std::string found;
        bool named = false;
    };
    const std::vector<Case> cases = {
        {"link-before-sync", Step::sync, linkToSecret, Outcome::refused,
         "was replaced by a symbolic link", true},
        {"link-before-last-check", Step::lastCheck, linkToSecret, Outcome::refused,
         "was replaced by a symbolic link"},
        {"file-before-last-check", Step::lastCheck, otherFile, Outcome::refused,
         "was replaced by another file"},
        {"removed-before-sync", Step::sync, removed, Outcome::refused, "was removed", true},
        {"link-before-exchange", Step::exchange, linkToSecret, Outcome::refused,
         "was replaced by a symbolic link"},
        {"file-before-exchange", Step::exchange, otherFile, Outcome::refused,
         "was replaced by another file"},
        {"writer-during-sync", Step::sync, theirs, Outcome::asked, {}},
        {"writer-before-last-check", Step::lastCheck, theirs, Outcome::asked, {}},
        {"writer-before-exchange", Step::exchange, theirs, Outcome::asked, {}},
        {"writer-before-exchange-named", Step::exchange, theirs, Outcome::asked, {}, true},
        {"folder-swapped-during-sync", Step::sync, folderToLink, Outcome::saved, {}},
        {"nothing-meanwhile", Step::lastCheck, {}, Outcome::saved, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedNamedFiles mode(c.named);
        const std::filesystem::path folder = path(c.name);
        const std::filesystem::path elsewhere = path(c.name + "-elsewhere");
        std::filesystem::create_directory(folder);
        std::filesystem::create_directory(elsewhere);
        const std::filesystem::path secret = elsewhere / "secret.txt";
        storeBytes(secret, "secret words\n");
        ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
        const std::filesystem::path book = folder / "Report in EUR.xlsx";
        storeWithA1(book, "first");
        ASSERT_EQ(::chmod(book.c_str(), 0644), 0);
        const std::string original = fileBytes(book);
        DocumentWindow *window = controller().openDocument(book);
        ASSERT_NE(window, nullptr);
        editA1(*window, "mine");
        const std::map<std::string, SavedEntry> before = entriesIn(folder);

        auto temporary = std::make_shared<std::filesystem::path>();
        zedaridev::AtomicFileTarget::setStepHook(
            [&c, book, secret, temporary](Step step, const zedaridev::AtomicFileTarget &target) {
                if (target.destination() != book || step != c.step)
                    return;
                *temporary = target.url();
                if (c.act)
                    c.act(target.url(), book, secret);
            });
        alerts.clear();
        askedAboutChanges.clear();
        controller().save(*window);
        waitForSave(*window);
        zedaridev::AtomicFileTarget::setStepHook({});

        EXPECT_EQ(savedEntryAt(secret), (SavedEntry{'f', 0600, "secret words\n"}));
        EXPECT_EQ(entriesIn(elsewhere).size(), 1u);
        // The folder the window opened, wherever it now is.
        const std::filesystem::path home =
            std::filesystem::is_symlink(folder) ? path(c.name + "-moved") : folder;
        const std::filesystem::path saved = home / book.filename();
        std::map<std::string, SavedEntry> expected = before;
        const SavedEntry shown = savedEntryAt(saved);
        EXPECT_EQ(shown.kind, 'f');
        EXPECT_EQ(shown.mode, 0644u);
        switch (c.outcome) {
        case Outcome::saved:
            EXPECT_TRUE(alerts.empty());
            EXPECT_TRUE(askedAboutChanges.empty());
            EXPECT_EQ(savedA1(saved), "mine");
            EXPECT_FALSE(window->isWindowModified());
            expected[book.filename().string()] = shown;
            break;
        case Outcome::refused: {
            const std::string sentence =
                "“\u2068Report in EUR.xlsx\u2069” was not saved because the temporary file written "
                "beside it "
                + c.found
                + " before it could take the file's place; another program or user may be "
                  "changing that folder. The file on disk is unchanged; save again, or choose "
                  "File > Save Copy to save your changes in another folder.";
            EXPECT_EQ(alerts, std::vector<std::string>{sentence});
            EXPECT_TRUE(askedAboutChanges.empty());
            EXPECT_EQ(shown.content, original);
            EXPECT_TRUE(window->isWindowModified());
            // What was put at the temporary name is left to whoever put it there.
            if (c.found != "was removed")
                expected[temporary->filename().string()] = savedEntryAt(*temporary);
            EXPECT_EQ(expected.size(), before.size() + (c.found != "was removed" ? 1 : 0));
            break;
        }
        case Outcome::asked:
            EXPECT_TRUE(alerts.empty());
            ASSERT_EQ(askedAboutChanges.size(), 1u);
            EXPECT_TRUE(askedAboutChanges[0].starts_with(
                "“\u2068Report in EUR.xlsx\u2069” was changed on disk"))
                << askedAboutChanges[0];
            EXPECT_EQ(savedA1(book), "theirs");
            EXPECT_TRUE(window->isWindowModified());
            expected[book.filename().string()] = shown;
            break;
        }
        EXPECT_EQ(entriesIn(home), expected);
        if (c.found == "was replaced by a symbolic link") {
            EXPECT_EQ(savedEntryAt(*temporary), (SavedEntry{'l', 0, secret.string()}));
        }
    }
}

// A destination chosen in the save panel is stamped as it was then, no file at all included:
// what another program makes or changes there while the save is held at its exchange is asked
// about, and replaced only when the user says so; a folder or a pipe put there stops the save
// with a sentence and stays. Before the fix a file made at a new workbook's name was taken
// for the one to replace and removed without a word.
TEST_F(ShellTest, ChosenDestinationIsReplacedOnlyAsItWasChosen) {
    using Step = zedaridev::AtomicFileTarget::Step;
    using Make = std::function<void(const std::filesystem::path &)>;
    const Make theirs = [](const std::filesystem::path &at) { storeWithA1(at, "theirs"); };
    const Make folder = [](const std::filesystem::path &at) {
        std::filesystem::create_directory(at);
        storeBytes(at / "inside.txt", "theirs");
    };
    const Make pipe = [](const std::filesystem::path &at) {
        std::filesystem::remove(at);
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    };
    struct Case {
        std::string name;
        bool existed;
        Make make;
        ChangedFileAnswer answer;
        /// What stands at the name afterwards: 'f' a workbook whose A1 is `onDisk`, 'd', 'p'.
        char kind;
        std::string onDisk;
        std::string alert;
    };
    const std::vector<Case> cases = {
        {"made", false, theirs, ChangedFileAnswer::cancel, 'f', "theirs", {}},
        {"changed", true, theirs, ChangedFileAnswer::cancel, 'f', "theirs", {}},
        {"made-overwritten", false, theirs, ChangedFileAnswer::overwrite, 'f', "mine", {}},
        // Where no file was, the folder is not said to stand where the file was; the new
        // workbook is saved with File > Save, which asks for a name again.
        {"folder", false, folder, ChangedFileAnswer::cancel, 'd', {},
         "“\u2068folder.xlsx\u2069” was not saved because a folder has that name. The folder is "
         "unchanged; choose File > Save to save your changes under another name or in another "
         "folder."},
        {"pipe", true, pipe, ChangedFileAnswer::cancel, 'p', {},
         "“\u2068pipe.xlsx\u2069” was not saved because a pipe, a device or another special file "
         "of that name is now where the file was. It is unchanged; choose File > Save to save "
         "your changes under another name or in another folder."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path book = path(c.name + ".xlsx");
        if (c.existed)
            storeWithA1(book, "old");
        DocumentWindow *window = controller().newDocument();
        editA1(*window, "mine");
        // Once, at the first save's exchange: the overwrite that follows finds it as asked.
        auto acted = std::make_shared<std::atomic<bool>>(false);
        zedaridev::AtomicFileTarget::setStepHook(
            [&c, book, acted](Step step, const zedaridev::AtomicFileTarget &target) {
                if (step == Step::exchange && target.destination() == book
                    && !acted->exchange(true))
                    c.make(book);
            });
        saveAnswer = SaveDestination{book, WorkbookContentType::xlsx};
        changedAnswer = c.answer;
        alerts.clear();
        askedAboutChanges.clear();
        controller().save(*window);
        waitForSave(*window);
        zedaridev::AtomicFileTarget::setStepHook({});

        const bool asked = c.alert.empty();
        EXPECT_EQ(askedAboutChanges,
                  asked ? std::vector<std::string>{"“\u2068" + c.name
                                                   + ".xlsx\u2069” was made or changed by another "
                                                     "program after you chose to save there. "
                                                     "Overwrite it with your version, losing that "
                                                     "program’s file, or save your version as a "
                                                     "new file?"}
                        : std::vector<std::string>{});
        EXPECT_EQ(alerts, asked ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
        const bool saved = c.answer == ChangedFileAnswer::overwrite;
        EXPECT_EQ(window->isWindowModified(), !saved);
        EXPECT_EQ(window->location(), saved ? std::optional(book) : std::nullopt);
        struct stat found {};
        ASSERT_EQ(::lstat(book.c_str(), &found), 0);
        if (c.kind == 'f') {
            EXPECT_TRUE(S_ISREG(found.st_mode));
            EXPECT_EQ(savedA1(book), c.onDisk);
        } else if (c.kind == 'd') {
            EXPECT_TRUE(S_ISDIR(found.st_mode));
            EXPECT_EQ(fileBytes(book / "inside.txt"), "theirs");
        } else {
            EXPECT_TRUE(S_ISFIFO(found.st_mode));
        }
        for (const auto &entry : std::filesystem::directory_iterator(path("")))
            EXPECT_EQ(entry.path().filename().string().find(".corvane-"), std::string::npos)
                << entry.path();
        window->closeWithoutAsking();
    }
}

// An entry at the chosen name that is not a file the save could stamp by its bytes (a link to
// a file elsewhere, a dangling link, a pipe, a file this user may not read) is stamped as it
// was: a workbook another program puts in its place while the save is held (before its first
// check) is asked about and kept; an entry still there stops the save with a sentence that
// names it, and a file that could not be read, still the very file chosen, is replaced as the
// panel asked, the new file taking its owner and mode. Before the fix no stamp was taken of any
// of them, and the workbook put in its place was replaced without a word.
TEST_F(ShellTest, ChosenEntryThatIsNotAFileIsCheckedAgain) {
    const std::filesystem::path elsewhere = path("elsewhere");
    std::filesystem::create_directory(elsewhere);
    const std::filesystem::path precious = elsewhere / "precious.xlsx";
    storeWithA1(precious, "precious");
    using Make = std::function<void(const std::filesystem::path &)>;
    const Make link = [&](const std::filesystem::path &at) {
        std::filesystem::create_symlink(precious, at);
    };
    const Make dangling = [&](const std::filesystem::path &at) {
        std::filesystem::create_symlink(elsewhere / "nothing.xlsx", at);
    };
    const Make pipe = [](const std::filesystem::path &at) {
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    };
    // Another user's private workbook.
    const Make unreadable = [](const std::filesystem::path &at) {
        storeWithA1(at, "private");
        ASSERT_EQ(::chown(at.c_str(), 4201, 4201), 0);
        ASSERT_EQ(::chmod(at.c_str(), 0600), 0);
    };
    struct Case {
        std::string name;
        Make make;
        /// Another program puts its workbook in the entry's place during the save.
        bool replaced;
        /// The alert when the save stops; none when it is asked about or saved.
        std::string alert;
    };
    const std::vector<Case> cases = {
        {"link", link, true, {}},
        {"dangling", dangling, true, {}},
        {"pipe", pipe, true, {}},
        {"unreadable", unreadable, true, {}},
        {"link-kept", link, false,
         "“\u2068link-kept.xlsx\u2069” is a link to another file, so nothing was saved over it. "
         "The link and the file it points to are unchanged; choose another name or folder."},
        // Before, named "a link to another file", "the file it points to" unchanged.
        {"dangling-kept", dangling, false,
         "“\u2068dangling-kept.xlsx\u2069” is a link that points to nothing, so nothing was "
         "saved over it. The link is unchanged; choose another name or folder, or remove the "
         "link and save again."},
        {"pipe-kept", pipe, false, "a pipe, a device or another special file"},
        {"unreadable-kept", unreadable, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Another user's file takes root to make.
        if (c.name.starts_with("unreadable") && ::geteuid() != 0)
            continue;
        const std::filesystem::path book = path(c.name + ".xlsx");
        c.make(book);
        DocumentWindow *window = controller().newDocument();
        editA1(*window, "mine");
        if (c.replaced)
            controller().setBeforeWrite([book] {
                std::filesystem::remove(book);
                storeWithA1(book, "theirs");
            });
        saveAnswer = SaveDestination{book, WorkbookContentType::xlsx};
        changedAnswer = ChangedFileAnswer::cancel;
        alerts.clear();
        askedAboutChanges.clear();
        {
            // As a user, whom permission bits stop: root would read the unreadable file.
            const WithoutPermissionOverride asUser;
            controller().save(*window);
            waitForSave(*window);
        }
        controller().setBeforeWrite({});

        struct stat found {};
        ASSERT_EQ(::lstat(book.c_str(), &found), 0);
        if (c.replaced) {
            EXPECT_EQ(askedAboutChanges,
                      std::vector<std::string>{"“\u2068" + c.name
                                               + ".xlsx\u2069” was made or changed by another "
                                                 "program after you chose to save there. "
                                                 "Overwrite it with your version, losing that "
                                                 "program’s file, or save your version as a new "
                                                 "file?"});
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(savedA1(book), "theirs");
            EXPECT_EQ(window->location(), std::nullopt);
        } else if (!c.alert.empty()) {
            EXPECT_TRUE(askedAboutChanges.empty());
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find(c.alert), std::string::npos) << alerts[0];
            EXPECT_EQ(window->location(), std::nullopt);
            EXPECT_TRUE(S_ISLNK(found.st_mode) || S_ISFIFO(found.st_mode));
        } else {
            EXPECT_TRUE(askedAboutChanges.empty());
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(savedA1(book), "mine");
            EXPECT_EQ(window->location(), book);
            EXPECT_EQ(found.st_uid, 4201u);
            EXPECT_EQ(found.st_mode & 07777, 0600u);
        }
        EXPECT_EQ(window->isWindowModified(), window->location() != book);
        EXPECT_EQ(savedA1(precious), "precious");
        EXPECT_EQ(entriesIn(elsewhere).size(), 1u);
        for (const auto &entry : std::filesystem::directory_iterator(path("")))
            EXPECT_EQ(entry.path().filename().string().find(".corvane-"), std::string::npos)
                << entry.path();
        window->closeWithoutAsking();
    }
}

// A save gives the new file the owner and mode of the file it stamped, the window's own or one
// chosen, never of a file someone who may write the folder puts in its place meanwhile with the
// same bytes (which the stamp cannot tell apart). Before the fix a save run as root handed the
// new file to the owner of the planted file, with its mode.
TEST_F(ShellTest, NewFileTakesTheOwnerOfTheFileStamped) {
    using Step = zedaridev::AtomicFileTarget::Step;
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner takes root";
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "chosen" : "own file");
        const std::filesystem::path book = path(chosen ? "chosen.xlsx" : "own.xlsx");
        storeWithA1(book, "first");
        ASSERT_EQ(::chown(book.c_str(), 4301, 4301), 0);
        ASSERT_EQ(::chmod(book.c_str(), 0640), 0);
        DocumentWindow *window =
            chosen ? controller().newDocument() : controller().openDocument(book);
        ASSERT_NE(window, nullptr);
        editA1(*window, "mine");
        zedaridev::AtomicFileTarget::setStepHook(
            [book](Step step, const zedaridev::AtomicFileTarget &target) {
                if (step != Step::sync || target.destination() != book)
                    return;
                const std::filesystem::path planted = book.parent_path() / "planted";
                std::filesystem::copy_file(book, planted);
                ASSERT_EQ(::chown(planted.c_str(), 4302, 4302), 0);
                ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
                std::filesystem::rename(planted, book);
            });
        saveAnswer = SaveDestination{book, WorkbookContentType::xlsx};
        controller().save(*window);
        waitForSave(*window);
        zedaridev::AtomicFileTarget::setStepHook({});
        EXPECT_TRUE(alerts.empty());
        EXPECT_TRUE(askedAboutChanges.empty());
        EXPECT_EQ(savedA1(book), "mine");
        struct stat found {};
        ASSERT_EQ(::lstat(book.c_str(), &found), 0);
        EXPECT_EQ(found.st_uid, 4301u);
        EXPECT_EQ(found.st_gid, 4301u);
        EXPECT_EQ(found.st_mode & 07777, 0640u);
        window->closeWithoutAsking();
    }
}

// A workbook open for editing in another process whose ".~ombrel." lock the user removed is
// still in use: LibreOffice's lock beside it, whose file lock that process holds, is honoured,
// and a second opener is told who has the file. Before the fix the opener took that lock for
// one its own program had left, removed it, and both processes edited the file.
TEST_F(ShellTest, WorkbookWhosePrivateLockWasRemovedIsStillInUse) {
    const std::filesystem::path book = workbookAt("shared.xlsx");
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);
        tavelle::LockClaim claim = EditLock::take(book);
        const char taken = claim.lock ? 'y' : 'n';
        char go = 0;
        if (::write(ready[1], &taken, 1) == 1)
            (void)!::read(done[0], &go, 1);
        claim.lock.reset();
        ::_exit(0);
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');
    std::filesystem::remove(EditLock::lockPath(book));
    const std::filesystem::path office = EditLock::officeLockPath(book);
    struct stat before {};
    ASSERT_EQ(::lstat(office.c_str(), &before), 0);

    DocumentWindow *window = controller().openDocument(book);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(askedAboutUse.size(), 1u);
    EXPECT_TRUE(
        askedAboutUse[0].starts_with("“\u2068shared.xlsx\u2069” is already open, by \u2068"))
        << askedAboutUse[0];
    EXPECT_NE(askedAboutUse[0].find(" (Ombrel)\u2069 on \u2068" + hostName() + "\u2069 since "),
              std::string::npos)
        << askedAboutUse[0];
    EXPECT_FALSE(window->holdsLock());
    struct stat after {};
    ASSERT_EQ(::lstat(office.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(book)));

    const char go = 'g';
    ASSERT_EQ(::write(done[1], &go, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const int descriptor : {ready[0], ready[1], done[0], done[1]})
        ::close(descriptor);
    // Its holder gone, the lock goes with it.
    EXPECT_FALSE(std::filesystem::exists(office));
    window->closeWithoutAsking();
}

// A file's name is shown and opened as the bytes it was given: a "[*]" in it is text in the
// title, not the place of the change mark, and bytes that are not UTF-8 show as escapes. Before,
// "x[*]y.xlsx" was titled "xy" with the mark in the middle.
TEST_F(ShellTest, NamesAreTitledAsTheyAre) {
    struct Case {
        std::string file;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"x[*]y.xlsx", "x[*]y"},
        {"[*].xlsx", "[*]"},
        {"a\377\376b.xlsx", "a\\xFF\\xFEb"},
        {"c\xFF.csv", "c\\xFF"},
    };
    const auto title = [](DocumentWindow &window) {
        return window.windowHandle()->title().toStdString();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const std::filesystem::path location = path("") / c.file;
        const bool csv = c.file.ends_with(".csv");
        if (csv)
            storeBytes(location, "item,count\r\npens,3\r\n");
        else
            storeWithA1(location, "first");
        DocumentWindow *window = controller().openDocument(location);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->windowHandle(), nullptr);
        EXPECT_EQ(title(*window), c.title);
        const std::string sheet = window->file().document.workbook().sheets[0].name;
        EXPECT_TRUE(zedaridev::isValidUTF8(sheet)) << sheet;
        window->view().state().display().setIsEditMode(true);
        editA1(*window, "mine");
        EXPECT_EQ(title(*window), c.title + "*");
        controller().save(*window);
        waitForSave(*window);
        EXPECT_EQ(title(*window), c.title);
        EXPECT_TRUE(alerts.empty());
        if (!csv) {
            EXPECT_EQ(savedA1(location), "mine");
        }
        window->closeWithoutAsking();
    }
}

// A second save to the same chosen name, asked for while the first runs, was stamped before the
// first wrote the file there: it replaces that file, the window's own, without a question.
TEST_F(ShellTest, SaveQueuedBehindOneToTheSameNameIsNotAskedAbout) {
    DocumentWindow *window = controller().newDocument();
    editA1(*window, "first");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    controller().setBeforeWrite([released] { released.wait(); });
    saveAnswer = SaveDestination{path("twice.xlsx"), WorkbookContentType::xlsx};
    controller().save(*window);
    ASSERT_TRUE(window->isSaving());
    editA1(*window, "second");
    // No file yet: the panel is asked again, and the lock the first save holds is saved over.
    savesOverFileInUse = true;
    controller().save(*window);
    release.set_value();
    waitForSave(*window);
    controller().setBeforeWrite({});
    EXPECT_TRUE(askedAboutChanges.empty());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(savedA1(path("twice.xlsx")), "second");
    EXPECT_TRUE(alerts.empty());
}

// A save killed between making its temporary file and putting it in place leaves that file;
// the next opening of the workbook, which finds its writer gone, removes it.
TEST_F(ShellTest, KilledSaveLeavesNoTemporaryFileAfterTheNextOpen) {
    using Step = zedaridev::AtomicFileTarget::Step;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const ScopedNamedFiles mode(named);
        const std::filesystem::path book = workbookAt(named ? "killed-named.xlsx" : "killed.xlsx");
        const std::string original = fileBytes(book);
        const auto temporaries = [&] {
            std::vector<std::string> found;
            for (const auto &entry : std::filesystem::directory_iterator(book.parent_path()))
                if (entry.path().filename().string().find(".corvane-") != std::string::npos)
                    found.push_back(entry.path().filename().string());
            return found;
        };
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            zedaridev::AtomicFileTarget::setStepHook([](Step step, const auto &) {
                if (step == Step::exchange)
                    ::raise(SIGKILL);
            });
            try {
                zedaridev::storeAtomically(book, zedaridev::ByteBuffer::copyOf("new bytes"));
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ASSERT_EQ(temporaries().size(), 1u);

        DocumentWindow *window = controller().openDocument(book);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(temporaries().empty());
        EXPECT_EQ(fileBytes(book), original);
        QPointer<DocumentWindow> watched(window);
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    }
    EXPECT_TRUE(alerts.empty());
}

// A program killed while it takes or releases its lock leaves the lock's contents under a
// private name (".~ombrel-" and eight digits) beside the workbook; the next open removes it,
// and once the window closes the folder holds no file of any lock. Before, that file stayed
// for good.
TEST_F(ShellTest, KilledLockHolderLeavesNoPrivateFileAfterTheNextOpen) {
    const std::filesystem::path book = workbookAt("locked-and-killed.xlsx");
    const auto lockFiles = [&] {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(book.parent_path()))
            if (std::string name = entry.path().filename().string(); name.starts_with(".~"))
                found.push_back(std::move(name));
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto isPrivate = [](const std::string &name) { return name.starts_with(".~ombrel-"); };
    for (const bool releasing : {false, true}) {
        SCOPED_TRACE(releasing ? "killed releasing" : "killed taking");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(20);
            const auto end = [](const std::string &) { ::raise(SIGKILL); };
            // Taking: between the private file's writing and its linking to the lock's name.
            // Releasing: once LibreOffice's lock is moved aside to be removed.
            if (!releasing)
                EditLock::setWhilePrivate(end);
            tavelle::LockClaim claim = EditLock::take(book);
            EditLock::setWhilePrivate(end);
            claim.lock.reset();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const std::vector<std::string> left = lockFiles();
        ASSERT_EQ(std::count_if(left.begin(), left.end(), isPrivate), 1);

        DocumentWindow *window = controller().openDocument(book);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->holdsLock());
        EXPECT_EQ(lockFiles(),
                  (std::vector<std::string>{EditLock::officeLockPath(book).filename().string(),
                                            EditLock::lockPath(book).filename().string()}));
        QPointer<DocumentWindow> watched(window);
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
        EXPECT_TRUE(lockFiles().empty());
    }
    EXPECT_TRUE(alerts.empty());
}

// A save that finds no file at its place, but a folder, or whose folder cannot be looked into,
// says which, not that another program changed the file.
TEST_F(ShellTest, SaveSaysWhatStandsInTheFilesPlace) {
    const std::filesystem::path folder = path("project");
    std::filesystem::create_directory(folder);
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path &)> change;
        std::string sentence;
        bool withoutFolder = false;
    };
    const std::vector<Case> cases = {
        {"folder.xlsx",
         [](const std::filesystem::path &file) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         "“\u2068folder.xlsx\u2069” was not saved because a folder of that name is now where the "
         "file was. "
         "The folder is unchanged; choose File > Save Copy to save your changes under another "
         "name or in another folder."},
        // A window whose folder could not be opened when it read the file opens it at the save;
        // root enters any folder, but a folder turned into a file cannot be looked into either.
        {"unreachable.xlsx",
         [&](const std::filesystem::path &) {
             std::filesystem::rename(folder, path("project-moved"));
             storeBytes(folder, "not a folder");
         },
         "“\u2068unreachable.xlsx\u2069” was not saved because its folder “\u2068project\u2069” "
         "cannot be opened (Not a "
         "directory). The file on disk is unchanged; check that you may open that folder, or "
         "choose File > Save Copy to save your changes elsewhere.",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path location = folder / c.name;
        storeBytes(location, fileBytes(workbookAt("template.xlsx")));
        DocumentWindow *window = controller().openDocument(location);
        ASSERT_NE(window, nullptr);
        editA1(*window, "mine");
        if (c.withoutFolder)
            window->setFolder({});
        c.change(location);
        alerts.clear();
        controller().save(*window);
        waitForSave(*window);
        EXPECT_EQ(alerts, std::vector<std::string>{c.sentence});
        EXPECT_TRUE(askedAboutChanges.empty());
        EXPECT_TRUE(window->isWindowModified());
    }
}

// A workbook opened through a link is the file the link points at: its lock lies beside that
// file, a save writes it and the link stays a link, and the link and the real path are one
// window.
TEST_F(ShellTest, WorkbookOpenedThroughALinkIsEditedAsItsTarget) {
    preferences().opensForEditing.set(true);
    const std::filesystem::path synced = path("synced");
    std::filesystem::create_directory(synced);
    const std::filesystem::path real = synced / "book.xlsx";
    storeBytes(real, fileBytes(workbookAt("template.xlsx")));
    const std::filesystem::path home = path("home");
    std::filesystem::create_directory(home);
    std::filesystem::create_directory_symlink(synced, home / "synced");
    std::filesystem::create_symlink(real, home / "linked.xlsx");
    for (const std::filesystem::path &link :
         {home / "linked.xlsx", home / "synced" / "book.xlsx"}) {
        SCOPED_TRACE(link);
        DocumentWindow *window = controller().openDocument(link);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->holdsLock());
        EXPECT_TRUE(std::filesystem::exists(EditLock::lockPath(real)));
        EXPECT_EQ(controller().openDocument(real), window);
        editA1(*window, link.filename().string());
        controller().save(*window);
        waitForSave(*window);
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_EQ(savedA1(real), link.filename().string());
        EXPECT_TRUE(std::filesystem::is_symlink(home / "linked.xlsx"));
        EXPECT_TRUE(std::filesystem::is_symlink(home / "synced"));
        QPointer<DocumentWindow> watched(window);
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
        EXPECT_EQ(entriesOf(synced), std::vector<std::string>{"book.xlsx"});
    }
    EXPECT_EQ(entriesOf(home), (std::vector<std::string>{"linked.xlsx", "synced"}));
    EXPECT_TRUE(alerts.empty());
}

// Names up to the file system's limit save; the temporary file fits beside them.
TEST_F(ShellTest, LongNamesSave) {
    for (const std::size_t length : {200u, 215u, 230u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 5, 'n') + ".xlsx";
        const std::filesystem::path location = workbookAt(name);
        DocumentWindow *window = controller().openDocument(location);
        ASSERT_NE(window, nullptr);
        editA1(*window, "long");
        controller().save(*window);
        waitForSave(*window);
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_EQ(savedA1(location), "long");
    }
    EXPECT_TRUE(alerts.empty());
}

// Root writes whatever the permission bits say, so the check is the controller's seam here.
TEST_F(ShellTest, FileOrFolderThatCannotBeWrittenOpensForViewingWithASentence) {
    preferences().opensForEditing.set(true);
    struct Case {
        std::string name;
        bool fileWritable;
        bool folderWritable;
        std::string sentence;
    };
    const std::string folder = path("x").parent_path().filename().string();
    const Case cases[] = {
        {"read-only.xlsx", false, true,
         "“\u2068read-only.xlsx\u2069” is read-only, so it opens for viewing. To keep changes, "
         "choose File > "
         "Save Copy and save them in a file of your own."},
        {"in-read-only-folder.xlsx", true, false,
         "“\u2068in-read-only-folder.xlsx\u2069” opens for viewing because its folder “\u2068"
             + folder
             + "\u2069” cannot be written to. To keep changes, choose File > Save Copy and save "
               "them "
               "in another folder."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path location = workbookAt(c.name);
        controller().setWritableCheck([&](const std::filesystem::path &checked) {
            return checked == location ? c.fileWritable : c.folderWritable;
        });
        alerts.clear();
        DocumentWindow *window = controller().openDocument(location);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(alerts, std::vector<std::string>{c.sentence});
        EXPECT_FALSE(window->view().state().display().isEditMode().peek());
        EXPECT_FALSE(window->holdsLock());
        EXPECT_FALSE(std::filesystem::exists(EditLock::lockPath(location)));
    }
    // Edited all the same, the read-only file is not replaced: the save says what to do.
    const std::filesystem::path location = path("read-only.xlsx");
    controller().setWritableCheck(
        [&](const std::filesystem::path &checked) { return checked != location; });
    DocumentWindow *window = controller().openDocument(location);
    const std::string before = fileBytes(location);
    editA1(*window, "changed");
    alerts.clear();
    controller().save(*window);
    waitForSave(*window);
    EXPECT_EQ(
        alerts,
        std::vector<std::string>{
            "“\u2068read-only.xlsx\u2069” is read-only, so it was not saved and is unchanged. "
            "Choose File > Save Copy to save your changes in a file of your own."});
    EXPECT_EQ(fileBytes(location), before);
    EXPECT_TRUE(window->isWindowModified());
}

// A write that fails half-way (here the process may write no file larger than the old one)
// leaves the old file as it was and tells the user what to do, and the program goes on. Before,
// the program was ended by SIGXFSZ at the first byte past the limit, its locks left. Run in a
// process of its own, which that signal would end, with the signal's default action, as a
// program started under "ulimit -f" has it.
TEST_F(ShellTest, FailedSaveKeepsTheOldFileAndSaysWhatToDo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto saveUnderTheLimit = [this] {
        std::signal(SIGXFSZ, SIG_DFL);
        const std::filesystem::path location = workbookAt("big.xlsx");
        const std::string before = fileBytes(location);
        std::string failed = "the workbook did not open";
        {
            tavelle::TavelleApp app(*qApp, &preferences(), controller().panels());
            if (app.start({location}) == 1) {
                DocumentWindow &window = *app.documents().windows().front();
                const tavelle::WorkbookBinding binding = window.binding();
                WorkbookFile file = binding.get();
                std::vector<excelengine::ExcelDocument::CellEntry> entries;
                for (std::int64_t row = 1; row <= 2000; ++row)
                    entries.push_back(
                        {zedaridev::CellRef(row, 1), "text " + std::to_string(row * 7919)});
                file.document.editCells(0, entries);
                binding.set(std::move(file));
                const rlimit limited{static_cast<rlim_t>(before.size()), RLIM_INFINITY};
                ::setrlimit(RLIMIT_FSIZE, &limited);
                app.documents().save(window);
                waitForSave(window);
                // The limit, not the disk, is named (LocalizedDiagnosticTest has the whole
                // sentence).
                const std::string named = "“\u2068big.xlsx\u2069” could not be saved because "
                                          "it would be larger than ";
                const std::string limit = ", the limit on the size of the files this program "
                                          "may write, set where it was started (ulimit -f).";
                failed.clear();
                if (alerts.size() != 1 || !alerts[0].starts_with(named)
                    || alerts[0].find(limit) == std::string::npos
                    || alerts[0].find("--pid " + std::to_string(::getpid()) + "”")
                           == std::string::npos)
                    failed = "the alerts were not the sentence: "
                             + (alerts.empty() ? std::string("none") : alerts[0]);
                else if (fileBytes(location) != before)
                    failed = "the file changed";
                else if (!window.isWindowModified())
                    failed = "the edit was marked saved";
                for (const auto &entry :
                     std::filesystem::directory_iterator(location.parent_path()))
                    if (entry.path().filename().string().starts_with(".big.xlsx"))
                        failed = "a temporary file was left";
            }
        }
        std::filesystem::remove_all(location.parent_path());
        if (!failed.empty())
            std::fputs((failed + "\n").c_str(), stderr);
        std::_Exit(failed.empty() ? 0 : 1);
    };
    EXPECT_EXIT(saveUnderTheLimit(), testing::ExitedWithCode(0), "");
}

// A workbook in a folder that may be entered and written but not listed (mode 0333, a drop
// box) opens for editing, saves and closes, leaving no file of its lock or save. Before, the
// window could not open its folder for reading, and every save was refused as if the folder
// could not be opened.
TEST_F(ShellTest, WorkbookInAFolderThatCannotBeListedOpensForEditingAndSaves) {
    preferences().opensForEditing.set(true);
    const std::filesystem::path folder = path("drop box");
    std::filesystem::create_directory(folder);
    const std::filesystem::path location = folder / "inbox.xlsx";
    std::filesystem::rename(workbookAt("inbox.xlsx"), location);
    ASSERT_EQ(::chmod(folder.c_str(), 0333), 0);
    {
        const WithoutPermissionOverride unprivileged;
        const int listing = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing >= 0)
            ::close(listing);
        ASSERT_LT(listing, 0) << "the folder can be listed all the same";
        DocumentWindow *window = controller().openDocument(location);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->view().state().display().isEditMode().peek());
        EXPECT_TRUE(window->holdsLock());
        editA1(*window, "dropped");
        controller().save(*window);
        waitForSave(*window);
        EXPECT_FALSE(window->isWindowModified());
        QPointer<DocumentWindow> watched(window);
        window->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(savedA1(location), "dropped");
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"inbox.xlsx"});
}

// The name typed in the save panel is decided as the file written before anything is asked:
// the question names that file, the window's title too, and nothing is replaced unasked. A
// name that leaves no file name is refused. Before, "report" typed where report.xlsx stood was
// asked about as "report" (which did not exist) and replaced report.xlsx without a word;
// "book.csv" was asked about as book.csv and written as book.csv.xlsx, over a file of that
// name; a macro workbook's copy typed "book.xlsx" became book.xlsx.xlsm and a CSV window's
// book.xlsx.csv; "book." and "book " became "book..xlsx" and "book .xlsx".
TEST_F(ShellTest, TypedNamesSaveTheFileTheQuestionNames) {
    enum class Window { untitled, workbook, macros, csv };
    struct Case {
        std::string name;
        Window window;
        bool copy;
        std::string typed;
        WorkbookContentType chosen;
        /// The file written; empty for a name refused with an alert.
        std::string written;
        /// Whether something stands at that name, asked about before it is replaced.
        bool exists;
    };
    using Type = WorkbookContentType;
    const std::vector<Case> cases = {
        {"none", Window::untitled, false, "report", Type::xlsx, "report.xlsx", true},
        {"own", Window::untitled, false, "report.xlsx", Type::xlsx, "report.xlsx", true},
        {"another's", Window::untitled, false, "book.csv", Type::xlsx, "book.xlsx", true},
        {"doubled", Window::untitled, false, "book.xlsx.xlsx", Type::xlsx, "book.xlsx", true},
        {"dot", Window::untitled, false, "book.", Type::xlsx, "book.xlsx", true},
        {"space", Window::untitled, false, "book ", Type::xlsx, "book.xlsx", true},
        {"free", Window::untitled, false, "fresh", Type::xlsx, "fresh.xlsx", false},
        {"copy none", Window::workbook, true, "report", Type::xlsx, "report.xlsx", true},
        {"copy another's", Window::workbook, true, "book.csv", Type::xlsx, "book.xlsx", true},
        {"copy untitled", Window::untitled, true, "report", Type::xlsx, "report.xlsx", true},
        {"macros another's", Window::macros, true, "book.xlsx", Type::xlsm, "book.xlsm", true},
        {"macros none", Window::macros, true, "book", Type::xlsm, "book.xlsm", true},
        {"csv another's", Window::csv, true, "book.xlsx", Type::csv, "book.xlsx", true},
        {"csv none", Window::csv, true, "book", Type::csv, "book.csv", true},
        {"csv dot", Window::csv, true, "book.", Type::xlsx, "book.xlsx", true},
        {"no name", Window::untitled, false, ".xlsx", Type::xlsx, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = path(c.name);
        std::filesystem::create_directory(folder);
        // Every name a typed one might become, each with bytes of its own.
        for (const char *name : {"report.xlsx", "book.xlsx", "book.xlsm", "book.csv"})
            storeBytes(folder / name, std::string("theirs ") + name);
        DocumentWindow *window = nullptr;
        switch (c.window) {
        case Window::untitled:
            window = controller().newDocument();
            break;
        case Window::workbook:
            window = controller().openDocument(workbookAt(c.name + ".xlsx"));
            break;
        case Window::macros:
            window = controller().openDocument(workbookAt(c.name + ".xlsm", Type::xlsm));
            break;
        case Window::csv:
            window = controller().openDocument(workbookAt(c.name + ".csv", Type::csv));
            break;
        }
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->writableTypes().front(), c.window == Window::macros ? Type::xlsm
                                                   : c.window == Window::csv  ? Type::csv
                                                                              : Type::xlsx);
        const std::optional<std::filesystem::path> ownFile = window->location();
        editA1(*window, "mine");
        const std::map<std::string, SavedEntry> before = entriesIn(folder);
        const std::filesystem::path written = folder / c.written;
        saveAnswer = SaveDestination{folder / c.typed, c.chosen};
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(replacing);
            replaces = replacing;
            askedAboutReplacing.clear();
            alerts.clear();
            if (c.copy)
                controller().saveCopy(*window);
            else
                controller().save(*window);
            waitForSave(*window);
            if (c.written.empty()) {
                EXPECT_EQ(alerts, std::vector<std::string>{
                                      "“\u2068.xlsx\u2069” is not a name a file can be saved "
                                      "under. Save again and type a name for the file."});
                EXPECT_TRUE(askedAboutReplacing.empty());
                EXPECT_EQ(entriesIn(folder), before);
                break;
            }
            EXPECT_TRUE(alerts.empty()) << alerts.front();
            EXPECT_EQ(askedAboutReplacing,
                      c.exists ? std::vector<std::string>{"“\u2068" + c.written
                                                          + "\u2069” already exists. Do you want "
                                                            "to replace it?"}
                               : std::vector<std::string>{});
            const bool saved = replacing || !c.exists;
            // One file, the one named, is written, and only when the answer allows it.
            std::map<std::string, SavedEntry> expected = before;
            if (saved)
                expected[c.written] = savedEntryAt(written);
            std::map<std::string, SavedEntry> found = entriesIn(folder);
            // The window that moved there holds its locks; a copy let them go.
            if (saved && !c.copy) {
                EXPECT_EQ(found.erase(EditLock::lockPath(written).filename().string()), 1u);
                found.erase(EditLock::officeLockPath(written).filename().string());
            }
            EXPECT_EQ(found, expected);
            if (saved && written.extension() == ".csv") {
                EXPECT_NE(fileBytes(written).find("mine"), std::string::npos);
            } else if (saved) {
                EXPECT_EQ(savedA1(written), "mine");
            }
            EXPECT_EQ(window->location(), c.copy || !saved ? ownFile : std::optional(written));
            if (!c.copy && saved) {
                EXPECT_EQ(window->windowTitle().toStdString(), written.stem().string() + "[*]");
            }
            EXPECT_EQ(window->isWindowModified(), c.copy || !saved);
            if (saved)
                break;
        }
        window->closeWithoutAsking();
    }

    // The CSV window's export as a workbook asks the same, before anything is written.
    DocumentWindow *data =
        controller().openDocument(workbookAt("exported.csv", WorkbookContentType::csv));
    ASSERT_NE(data, nullptr);
    saveAnswer = SaveDestination{path("none") / "book.csv", WorkbookContentType::xlsx};
    for (const bool replacing : {false, true}) {
        replaces = replacing;
        askedAboutReplacing.clear();
        const auto chosen = data->view().presenter().savePanel(data, "exported.xlsx");
        EXPECT_EQ(chosen ? std::optional(chosen->location) : std::nullopt,
                  replacing ? std::optional(path("none") / "book.xlsx") : std::nullopt);
        EXPECT_EQ(askedAboutReplacing,
                  std::vector<std::string>{
                      "“\u2068book.xlsx\u2069” already exists. Do you want to replace it?"});
    }
}

// A name the extension makes longer than a file name may be is refused by its length, before
// anything is asked or written; one that just fits is saved. Before, a 253-byte name typed
// without its extension was refused as a path "longer than the system allows", to be saved
// "in a folder with a shorter path".
TEST_F(ShellTest, TypedNameTooLongWithItsExtensionIsRefusedByItsLength) {
    struct Case {
        std::size_t length;
        bool saved;
    };
    for (const Case c : {Case{253, false}, Case{250, true}}) {
        SCOPED_TRACE(c.length);
        const std::string typed(c.length, 'n');
        DocumentWindow *window = controller().newDocument();
        editA1(*window, "mine");
        saveAnswer = SaveDestination{path(typed), WorkbookContentType::xlsx};
        alerts.clear();
        controller().save(*window);
        waitForSave(*window);
        EXPECT_TRUE(askedAboutReplacing.empty());
        if (c.saved) {
            EXPECT_TRUE(alerts.empty()) << alerts.front();
            EXPECT_EQ(savedA1(path(typed + ".xlsx")), "mine");
        } else {
            EXPECT_EQ(alerts, std::vector<std::string>{
                                  "“\u2068" + typed + ".xlsx\u2069” is not a name a file can be "
                                  "saved under: with its extension it is 258 bytes long, 3 more "
                                  "than the 255 a file name may have here. Save again and type a "
                                  "shorter name."});
            for (const auto &entry : std::filesystem::directory_iterator(path("")))
                EXPECT_FALSE(entry.path().filename().string().find("nnnnnnnn")
                             != std::string::npos)
                    << entry.path();
            EXPECT_TRUE(window->isWindowModified());
        }
        window->closeWithoutAsking();
    }
}

// A name another window of the program has open is refused, for a copy, a first save and the
// CSV export alike, and a copy under the window's own name, once asked, is a save of it.
// Before, a copy replaced the other window's file under it with only the panel's question, and
// that window's next save then said another program had changed it; a copy over the window's
// own file left the window marked unsaved, so closing without saving kept what was no longer on
// disk.
TEST_F(ShellTest, SaveCopyOverAWorkbookOpenHereIsRefusedOrASave) {
    preferences().opensForEditing.set(true);
    DocumentWindow *mine = controller().openDocument(workbookAt("mine.xlsx"));
    DocumentWindow *other = controller().openDocument(workbookAt("other.xlsx"));
    DocumentWindow *data =
        controller().openDocument(workbookAt("data.csv", WorkbookContentType::csv));
    ASSERT_TRUE(mine && other && data);
    editA1(*mine, "mine");
    editA1(*other, "other");
    const std::string otherBefore = fileBytes(path("other.xlsx"));
    const std::string refusal = "“\u2068other.xlsx\u2069” is open in another window of this "
                                "Ombrel, so nothing was saved over it. Save under another name, "
                                "or close that window and save again.";
    // Typed as the panel returns it, without the extension.
    saveAnswer = SaveDestination{path("other"), WorkbookContentType::xlsx};
    const std::vector<std::pair<std::string, std::function<void()>>> attempts = {
        {"copy", [&] { controller().saveCopy(*mine); }},
        {"first save", [&] { controller().save(*controller().newDocument()); }},
        {"export",
         [&] { EXPECT_FALSE(data->view().presenter().savePanel(data, "data.xlsx")); }},
    };
    for (const auto &[name, attempt] : attempts) {
        SCOPED_TRACE(name);
        alerts.clear();
        attempt();
        QTest::qWait(50);
        EXPECT_EQ(alerts, std::vector<std::string>{refusal});
        EXPECT_TRUE(askedAboutReplacing.empty());
        EXPECT_EQ(fileBytes(path("other.xlsx")), otherBefore);
    }
    EXPECT_TRUE(mine->isWindowModified());
    // The other window's file is still its own: its save asks nothing.
    controller().save(*other);
    waitForSave(*other);
    EXPECT_TRUE(askedAboutChanges.empty());
    EXPECT_EQ(savedA1(path("other.xlsx")), "other");

    // Under its own name, a copy is a save once the user has said to replace the file, and the
    // mark clears (SaveCopyUnderTheOwnNameAsksAndAnotherNameOfTheFileIsNotIt has the rest).
    alerts.clear();
    saveAnswer = SaveDestination{path("mine"), WorkbookContentType::xlsx};
    controller().saveCopy(*mine);
    waitForSave(*mine);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(askedAboutReplacing, std::vector<std::string>{tavelle::copyOverOwnFileSentence(
                                       path("mine.xlsx"))});
    askedAboutReplacing.clear();
    EXPECT_EQ(savedA1(path("mine.xlsx")), "mine");
    EXPECT_FALSE(mine->isWindowModified());
    EXPECT_EQ(mine->location(), path("mine.xlsx"));

    // Held by another program, a copy asks as a file in use, once; one this user may not write
    // is asked about as read-only.
    const std::filesystem::path held = workbookAt("held.xlsx");
    storeBytes(EditLock::lockPath(held), "bob,77,far.example,2026-12-16 09:00\n");
    const std::filesystem::path locked = workbookAt("locked.xlsx");
    controller().setWritableCheck(
        [locked](const std::filesystem::path &at) { return at != locked; });
    const std::string heldBefore = fileBytes(held);
    editA1(*mine, "copied");
    replaces = false;
    saveAnswer = SaveDestination{path("held"), WorkbookContentType::xlsx};
    controller().saveCopy(*mine);
    saveAnswer = SaveDestination{path("locked"), WorkbookContentType::xlsx};
    controller().saveCopy(*mine);
    waitForSave(*mine);
    EXPECT_EQ(askedAboutSavingOver,
              std::vector<std::string>{
                  "“\u2068held.xlsx\u2069” is open in an Ombrel started separately, by "
                  "\u2068bob\u2069 on \u2068far.example\u2069 since \u20682026-12-16 09:00\u2069. "
                  "Saving over it may overwrite the changes made there, and that window will "
                  "then find its file changed on disk. Choose Save Anyway to save over it all "
                  "the same."});
    EXPECT_EQ(askedAboutReplacing,
              std::vector<std::string>{"“\u2068locked.xlsx\u2069” already exists and is "
                                       "read-only. Do you want to replace it?"});
    EXPECT_EQ(fileBytes(held), heldBefore);
    EXPECT_EQ(savedA1(locked), "");
    EXPECT_TRUE(alerts.empty());
}

// Each answer about a chosen name covers what stood there when it was asked: a workbook another
// program renames onto the name while "File Already Exists" is open is asked about again, and
// kept when that second question is escaped, for a first save, a copy and the CSV window's
// export alike; replaced only when the second question is answered too. Without the race,
// Replace writes the new workbook. Before, the name was stamped only after the answer, and the
// other program's workbook was replaced on the earlier one.
TEST_F(ShellTest, ReplaceAnswersCoverOnlyWhatStoodThereWhenAsked) {
    enum class Saving { first, copy, exported };
    struct Case {
        std::string name;
        Saving saving;
        bool raced;
        std::vector<bool> answers;
        /// A1 of the workbook at the name afterwards.
        std::string onDisk;
        /// Another program holds the name's lock: asked as a file in use, `answers` by Save
        /// Anyway, the last for every question.
        bool held = false;
    };
    const std::vector<Case> cases = {
        {"first", Saving::first, false, {true}, "mine"},
        {"first-raced", Saving::first, true, {true, false}, "theirs"},
        {"first-raced-replaced", Saving::first, true, {true, true}, "mine"},
        {"copy-raced", Saving::copy, true, {true, false}, "theirs"},
        {"export-raced", Saving::exported, true, {true, false}, "theirs"},
        {"export-raced-replaced", Saving::exported, true, {true, true}, "theirs"},
        {"held-raced", Saving::first, true, {true, true}, "mine", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = path(c.name);
        std::filesystem::create_directory(folder);
        const std::filesystem::path taken = folder / "taken.xlsx";
        storeWithA1(taken, "old");
        if (c.held)
            storeBytes(EditLock::lockPath(taken), "bob,77,far.example,2026-12-16 09:00\n");
        DocumentWindow *window =
            c.saving == Saving::first  ? controller().newDocument()
            : c.saving == Saving::copy ? controller().openDocument(workbookAt(c.name + ".xlsx"))
                                       : controller().openDocument(workbookAt(
                                             c.name + ".csv", WorkbookContentType::csv));
        ASSERT_NE(window, nullptr);
        editA1(*window, "mine");
        saveAnswer = SaveDestination{folder / "taken", WorkbookContentType::xlsx};
        replaceAnswers = c.answers;
        savesOverFileInUse = c.answers.back();
        askedAboutReplacing.clear();
        askedAboutSavingOver.clear();
        if (c.raced)
            whileAsked = {[taken] {
                // Made whole beside it, then renamed onto the name, as programs save.
                const std::filesystem::path side = taken.parent_path() / "theirs.tmp";
                storeWithA1(side, "theirs");
                std::filesystem::rename(side, taken);
            }};
        std::optional<tavelle::ExportDestination> exported;
        if (c.saving == Saving::exported)
            exported = window->view().presenter().savePanel(window, c.name + ".xlsx");
        else if (c.saving == Saving::copy)
            controller().saveCopy(*window);
        else
            controller().save(*window);
        waitForSave(*window);
        whileAsked.clear();

        // Asked again, the question says why. Before, a file in use was asked about again in
        // the very words of the first question.
        const std::string question =
            c.held
                ? "“\u2068taken.xlsx\u2069” is open in an Ombrel started separately, by "
                  "\u2068bob\u2069 on \u2068far.example\u2069 since \u20682026-12-16 09:00\u2069. "
                  "Saving over it may overwrite the changes made there, and that window will "
                  "then find its file changed on disk. Choose Save Anyway to save over it all "
                  "the same."
                : "“\u2068taken.xlsx\u2069” already exists. Do you want to replace it?";
        std::vector<std::string> asked = {question};
        if (c.raced)
            asked.push_back("Another program made or changed “\u2068taken.xlsx\u2069” while you "
                            "were deciding. "
                            + question);
        EXPECT_EQ(c.held ? askedAboutSavingOver : askedAboutReplacing, asked);
        EXPECT_TRUE((c.held ? askedAboutReplacing : askedAboutSavingOver).empty());
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(savedA1(taken), c.onDisk);
        const bool replaced = c.answers.back();
        if (c.saving == Saving::exported) {
            // The export writes over nothing but the file of the last answer.
            ASSERT_EQ(exported.has_value(), replaced);
            if (exported) {
                EXPECT_EQ(exported->found, tavelle::FileStamp::take(taken));
            }
        } else {
            EXPECT_EQ(window->isWindowModified(), !replaced || c.saving == Saving::copy);
        }
        window->closeWithoutAsking();
    }
    savesOverFileInUse = false;
}

// "Save As…", the default answer to "File Changed on Disk", typed with the workbook's own name
// (with or without its extension) asks before the other program's version is replaced, and says
// that it is that version; Escape keeps it. A change made while a question is open is asked
// about again, the Overwrite answer included. Before, the own name skipped the question and was
// stamped as it stood then: the other program's version was replaced unasked.
TEST_F(ShellTest, SaveAsOverTheFileChangedOnDiskAsksAgain) {
    struct Case {
        std::string name;
        std::string typed;
        ChangedFileAnswer answer;
        std::vector<bool> replacing;
        /// Another program writes its A1 again while the first replace question is open.
        bool writesAgain;
        std::string onDisk;
    };
    const std::vector<Case> cases = {
        {"stem", "stem", ChangedFileAnswer::saveAs, {false}, false, "theirs"},
        {"whole", "whole.xlsx", ChangedFileAnswer::saveAs, {false}, false, "theirs"},
        {"replaced", "replaced", ChangedFileAnswer::saveAs, {true}, false, "mine"},
        {"again", "again", ChangedFileAnswer::saveAs, {true, false}, true, "again"},
        {"overwrite", "", ChangedFileAnswer::overwrite, {}, true, "again"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path book = workbookAt(c.name + ".xlsx");
        DocumentWindow *window = editedAfterTheirs(book);
        ASSERT_NE(window, nullptr);
        changedAnswer = c.answer;
        saveAnswer = SaveDestination{path(c.typed), WorkbookContentType::xlsx};
        replaceAnswers = c.replacing;
        askedAboutReplacing.clear();
        askedAboutChanges.clear();
        const auto writeAgain = [book] { storeWithA1(book, "again"); };
        if (c.answer == ChangedFileAnswer::overwrite)
            // The first Overwrite answers for "theirs"; the second question is cancelled.
            whileAsked = {writeAgain, [this] { changedAnswer = ChangedFileAnswer::cancel; }};
        else if (c.writesAgain)
            whileAsked = {{}, writeAgain};
        controller().save(*window);
        waitForSave(*window);
        whileAsked.clear();

        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(savedA1(book), c.onDisk);
        EXPECT_EQ(window->location(), book);
        EXPECT_EQ(window->isWindowModified(), c.onDisk != "mine");
        if (c.answer == ChangedFileAnswer::overwrite) {
            // Asked again, the question says why. Before, it was word for word the first.
            EXPECT_EQ(askedAboutChanges,
                      (std::vector<std::string>{
                          tavelle::changedOnDiskSentence(book),
                          "“\u2068overwrite.xlsx\u2069” was changed again while you were "
                          "deciding. Overwrite it with your version, losing what it holds now, or "
                          "save your version as a new file?"}));
            EXPECT_TRUE(askedAboutReplacing.empty());
            continue;
        }
        EXPECT_EQ(askedAboutChanges.size(), 1u);
        std::vector<std::string> asked = {tavelle::replaceChangedOwnFileSentence(book)};
        EXPECT_EQ(asked[0], "“\u2068" + c.name
                                + ".xlsx\u2069” is this workbook’s own file, which another "
                                  "program changed since you opened or last saved it. Do you "
                                  "want to replace it with your version, losing that program’s "
                                  "changes?");
        if (c.writesAgain)
            asked.push_back(tavelle::replaceFileSentence(book, {}, true));
        EXPECT_EQ(askedAboutReplacing, asked);
        window->closeWithoutAsking();
    }
}

// A copy typed with the window's own name, as typed or once the typed-name rule has made it so,
// asks before the original is written, and Escape leaves it and the change mark as they were;
// another name of the same file is any other name: a hard link is asked about and written as
// the name typed, leaving the window's file and mark alone, and a symbolic link is refused.
// Before, each of them was taken for the window's own file and saved over it unasked.
TEST_F(ShellTest, SaveCopyUnderTheOwnNameAsksAndAnotherNameOfTheFileIsNotIt) {
    const std::filesystem::path report = workbookAt("report.xlsx");
    DocumentWindow *window = controller().openDocument(report);
    ASSERT_NE(window, nullptr);
    editA1(*window, "mine");
    const std::string original = fileBytes(report);
    replaces = false;
    for (const std::string typed : {"report", "report.csv", "report.xlsx", "report.xlsx.xlsx"}) {
        SCOPED_TRACE(typed);
        askedAboutReplacing.clear();
        saveAnswer = SaveDestination{path(typed), WorkbookContentType::xlsx};
        controller().saveCopy(*window);
        waitForSave(*window);
        EXPECT_EQ(askedAboutReplacing,
                  std::vector<std::string>{tavelle::copyOverOwnFileSentence(report)});
        EXPECT_EQ(fileBytes(report), original);
        EXPECT_TRUE(window->isWindowModified());
    }

    std::filesystem::create_hard_link(report, path("hard.xlsx"));
    std::filesystem::create_symlink(report, path("soft.xlsx"));
    replaces = true;
    askedAboutReplacing.clear();
    saveAnswer = SaveDestination{path("hard"), WorkbookContentType::xlsx};
    controller().saveCopy(*window);
    waitForSave(*window);
    EXPECT_EQ(askedAboutReplacing,
              std::vector<std::string>{
                  "“\u2068hard.xlsx\u2069” already exists. Do you want to replace it?"});
    EXPECT_EQ(savedA1(path("hard.xlsx")), "mine");
    EXPECT_EQ(fileBytes(report), original);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->location(), report);

    askedAboutReplacing.clear();
    saveAnswer = SaveDestination{path("soft"), WorkbookContentType::xlsx};
    controller().saveCopy(*window);
    waitForSave(*window);
    EXPECT_TRUE(askedAboutReplacing.empty());
    EXPECT_EQ(alerts, std::vector<std::string>{
                          "“\u2068soft.xlsx\u2069” is a link to another file, so nothing was "
                          "saved over it. The link and the file it points to are unchanged; "
                          "choose another name or folder."});
    EXPECT_TRUE(std::filesystem::is_symlink(path("soft.xlsx")));
    EXPECT_EQ(fileBytes(report), original);
    EXPECT_TRUE(window->isWindowModified());
}

// What would stop the save is said before the user is asked about the file there: a CSV export
// onto a workbook someone has open is refused in one alert, never first asked "already exists";
// a folder this user cannot write, and a sticky folder holding another user's file, are refused
// with their sentences and no Replace question. Before, each asked "Replace?" first.
TEST_F(ShellTest, WhatStopsASaveIsSaidBeforeAnyReplaceQuestion) {
    DocumentWindow *data =
        controller().openDocument(workbookAt("data.csv", WorkbookContentType::csv));
    ASSERT_NE(data, nullptr);
    const std::filesystem::path held = workbookAt("held.xlsx");
    storeBytes(EditLock::lockPath(held), "bob,77,far.example,2026-12-16 09:00\n");
    saveAnswer = SaveDestination{path("held"), WorkbookContentType::xlsx};
    EXPECT_FALSE(data->view().presenter().savePanel(data, "data.xlsx"));
    EXPECT_TRUE(askedAboutReplacing.empty());
    EXPECT_TRUE(askedAboutSavingOver.empty());
    EXPECT_EQ(alerts, std::vector<std::string>{tavelle::exportHeldSentence(
                          held, {"bob", 77, "far.example", "2026-12-16 09:00"})});

    DocumentWindow *window = controller().openDocument(workbookAt("mine.xlsx"));
    ASSERT_NE(window, nullptr);
    editA1(*window, "mine");
    const std::filesystem::path shut = path("shut");
    const std::filesystem::path sticky = path("sticky");
    std::filesystem::create_directory(shut);
    std::filesystem::create_directory(sticky);
    storeWithA1(shut / "book.xlsx", "theirs");
    storeWithA1(sticky / "book.xlsx", "theirs");
    ASSERT_EQ(::chmod(shut.c_str(), 0555), 0);
    const bool othersFile = ::chown((sticky / "book.xlsx").c_str(), 4201, 4201) == 0
                            && ::chown(sticky.c_str(), 4202, 4202) == 0
                            && ::chmod(sticky.c_str(), 01777) == 0;
    const auto refused = [&](const std::filesystem::path &folder, const std::string &alert) {
        SCOPED_TRACE(folder);
        alerts.clear();
        askedAboutReplacing.clear();
        saveAnswer = SaveDestination{folder / "book", WorkbookContentType::xlsx};
        {
            const WithoutPermissionOverride asUser(true);
            controller().saveCopy(*window);
            waitForSave(*window);
        }
        EXPECT_TRUE(askedAboutReplacing.empty());
        EXPECT_EQ(alerts, std::vector<std::string>{alert});
        EXPECT_EQ(savedA1(folder / "book.xlsx"), "theirs");
    };
    refused(shut, "“\u2068book.xlsx\u2069” cannot be saved because the folder “\u2068shut\u2069” "
                  "cannot be written to (Permission denied). The file on disk is unchanged; "
                  "choose File > Save Copy to save your changes in another folder.");
    ::chmod(shut.c_str(), 0700);
    if (!othersFile)
        GTEST_SKIP() << "The sticky folder's case needs a file of another user in a folder of a "
                        "third, and chown was refused here (it needs root).";
    refused(sticky, "“\u2068book.xlsx\u2069” could not be replaced by the saved version "
                    "(Operation not permitted). The file on disk is unchanged; choose File > "
                    "Save Copy to save your changes elsewhere.");
}

// A refused save says what to do next as fits the workbook: one never saved is saved with File >
// Save, which asks for a name again, where a saved one's changes go elsewhere with File > Save
// Copy; a folder at a name where no file was is named as a folder there. Before, both were told
// to choose File > Save Copy, and the folder was said to be "now where the file was".
TEST_F(ShellTest, SaveRefusalsAdviseWhatFitsTheWorkbook) {
    std::filesystem::create_directory(path("taken.xlsx"));
    DocumentWindow *saved = controller().openDocument(workbookAt("saved.xlsx"));
    ASSERT_NE(saved, nullptr);
    struct Case {
        std::string name;
        bool neverSaved;
        std::filesystem::path typed;
        std::string sentence;
    };
    // Where no file stood, no file on disk is said to be unchanged. Before, both of these said
    // so.
    const std::string missingFolder =
        "“\u2068book.xlsx\u2069” was not saved because its folder “\u2068missing\u2069” cannot be "
        "opened (No such file or directory). Check that you may open that folder, or choose "
        "File > ";
    std::filesystem::path deep = path("");
    for (int depth = 0; depth < 25; ++depth)
        deep /= std::string(200, 'd');
    const std::string pathTooLong =
        "“\u2068book.xlsx\u2069” cannot be saved because the path to it is longer than the "
        "system allows, so no file was made there. Choose File > ";
    const std::string folderThere =
        "“\u2068taken.xlsx\u2069” was not saved because a folder has that name. The folder is "
        "unchanged; choose File > ";
    const std::vector<Case> cases = {
        {"new, missing folder", true, path("missing") / "book.xlsx",
         missingFolder + "Save to save your changes elsewhere."},
        {"saved, missing folder", false, path("missing") / "book.xlsx",
         missingFolder + "Save Copy to save your changes elsewhere."},
        {"new, path too long", true, deep / "book.xlsx",
         pathTooLong + "Save and save it in a folder with a shorter path."},
        {"saved, path too long", false, deep / "book.xlsx",
         pathTooLong + "Save Copy and save it in a folder with a shorter path."},
        {"new, folder there", true, path("taken.xlsx"),
         folderThere + "Save to save your changes under another name or in another folder."},
        {"saved, folder there", false, path("taken.xlsx"),
         folderThere + "Save Copy to save your changes under another name or in another folder."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentWindow *window = c.neverSaved ? controller().newDocument() : saved;
        editA1(*window, "mine");
        saveAnswer = SaveDestination{c.typed, WorkbookContentType::xlsx};
        alerts.clear();
        if (c.neverSaved)
            controller().save(*window);
        else
            controller().saveCopy(*window);
        waitForSave(*window);
        // A new workbook is first told that no lock can be made in a missing folder.
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back(), c.sentence);
        EXPECT_TRUE(window->isWindowModified());
    }
}

TEST_F(ShellTest, SavePanelsStartInTheFolderOfTheFile) {
    DocumentWindow *window =
        controller().openDocument(workbookAt("data.csv", WorkbookContentType::csv));
    ASSERT_NE(window, nullptr);
    // The CSV's "Save as Excel Workbook" panel, and Save Copy.
    EXPECT_FALSE(window->view().presenter().savePanel(window, "data.xlsx"));
    controller().saveCopy(*window);
    // The extension is known in any case, and however often it is repeated.
    EXPECT_EQ(window->view().presenter().savePanel(window, "data.XLSX.xlsx"), std::nullopt);
    EXPECT_EQ(suggestedNames, (std::vector<std::string>{path("data").string(), path("data").string(),
                                                        path("data").string()}));
    // A document never saved has no folder of its own.
    suggestedNames.clear();
    controller().save(*controller().newDocument());
    EXPECT_EQ(suggestedNames, std::vector<std::string>{"Untitled"});
}

} // namespace
