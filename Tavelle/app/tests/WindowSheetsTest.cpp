/*
 * Checks the window's modal sheets (find, go to, palette, sheet list) and the presenter's dialogs,
 * including the export of an edited CSV file to a new workbook. A SheetWindow stands in for the
 * user: it answers alerts from a script, gives the save panel's destination and records what was
 * asked, proposed and opened. Tests fill `answers` and `saveTo` before the action that needs them,
 * then settle and compare the records, the editor state and, for exports, the files on disk. The
 * alert answerer and the file step hook are set through static calls, so their lifetimes matter.
 */
#include "Tavelle/app/WindowSheets.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/app/Alerts.h"
#include "Tavelle/app/SheetTabBar.h"
#include "Tavelle/app/WindowAlerts.h"
#include "Tavelle/app/WindowPresenter.h"
#include "Tavelle/app/WorkbookView.h"
#include "Tavelle/app/tests/support/PanelGolden.h"
#include "Tavelle/app/tests/support/WithoutPermissionOverride.h"
#include "Tavelle/document/FileAccess.h"
#include "Tavelle/panels/SheetManagerState.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorHistory.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/io/AtomicFileTarget.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using tavelle::AlertAnswer;
using tavelle::ExportDestination;
using tavelle::ModalSheet;
using tavelle::PresentationContent;
using tavelle::WorkbookBinding;
using tavelle::WorkbookFile;
using tavelle::WorkbookView;
using zedaridev::CellRef;
using zedaridev::CellValue;

// Arguments are row, then column: "apple" stands in B2 and "Apple pie" in D5. The differing case
// lets a search show that it ignores case, and the empty second sheet gives the navigation and tab
// tests somewhere to go.
zedaridev::Workbook fruitBook() {
    zedaridev::Sheet sheet("Sheet1");
    sheet.setValue(CellValue::text("apple"), 2, 2);
    sheet.setValue(CellValue::text("Apple pie"), 5, 4);
    return zedaridev::Workbook({sheet, zedaridev::Sheet("Data")});
}

/// A shown window over its own document. Questions go to `answer`, which records each and
/// gives the next scripted answer (a dismissal when none is left); the save panel answers
/// `saveTo`.
struct SheetWindow {
    // Declared first because the preferences take their path from it, and so removed last, after
    // the view and the file are gone.
    QTemporaryDir directory;
    tavelle::Preferences preferences{std::make_unique<QSettings>(
        directory.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat)};
    WorkbookFile file;
    std::vector<PresentationContent> asked;
    // Used up from the front, one for each question, so the order has to match the order in which
    // the questions come.
    std::vector<AlertAnswer> answers;
    std::vector<std::string> proposedNames;
    // Left empty, the save panel answers as if the user had cancelled it.
    std::optional<std::filesystem::path> saveTo;
    // Paths the window asked to have opened. They are only recorded; no second window is made.
    std::vector<std::string> opened;
    std::unique_ptr<WorkbookView> view;

    explicit SheetWindow(WorkbookFile initial, bool editing = true,
                         std::optional<std::string> fileName = std::nullopt)
        : file(std::move(initial)) {
        // Set before the view is built, so a question asked during construction is recorded too.
        // The lambda holds `this`, and the latest answerer set takes the questions, so with two
        // windows alive they go to the newer one.
        tavelle::setAlertAnswerer([this](const PresentationContent &content, const std::string &) {
            asked.push_back(content);
            if (answers.empty())
                return AlertAnswer{};
            AlertAnswer next = answers.front();
            answers.erase(answers.begin());
            return next;
        });
        view = std::make_unique<WorkbookView>(WorkbookBinding::to(file), editing, fileName,
                                              preferences);
        // As the document window's panel hands it over once the user has answered: the folder
        // opened, the name's lock taken and what stands there stamped.
        view->presenter().savePanel =
            [this](QWidget *, const std::string &proposed) -> std::optional<ExportDestination> {
            // Recorded before the cancel check, so a proposed name is seen even when the panel
            // then gives no destination.
            proposedNames.push_back(proposed);
            if (!saveTo)
                return std::nullopt;
            // The folder is opened once and the handle shared: the lock, the stamp and the
            // returned destination all work from the same opened folder, not from three separate
            // lookups of its path.
            auto folder = std::make_shared<zedaridev::FolderHandle>(
                zedaridev::FolderHandle::open(saveTo->parent_path()));
            tavelle::LockClaim claim = tavelle::EditLock::take(*saveTo, folder->descriptor());
            // The lock moves into a shared optional, so copies of the destination share one lock,
            // and emptying the optional destroys it for all of them.
            return ExportDestination{
                *saveTo, folder, tavelle::FileStamp::take(*folder, saveTo->filename().string()),
                std::make_shared<std::optional<tavelle::EditLock>>(std::move(claim.lock))};
        };
        view->viewState().dialogs().setOpenDocument([this](const std::string &path) {
            opened.push_back(path);
            // True reports the workbook as opened, so the presenter goes on as after a success.
            return true;
        });
        view->resize(900, 600);
        view->show();
        settle();
    }
    explicit SheetWindow(zedaridev::Workbook book, bool editing = true)
        : SheetWindow(WorkbookFile{excelengine::ExcelDocument::initFromWorkbook(std::move(book)),
                                   std::nullopt, false},
                      editing) {}
    ~SheetWindow() {
        // The view goes first, so that a question asked while it closes still reaches this object;
        // then the answerer, which holds `this`, is taken away. A window made earlier must not be
        // destroyed while a newer one is in use, or this would remove the newer one's answerer.
        view.reset();
        tavelle::setAlertAnswerer({});
    }

    tavelle::EditorState &state() { return view->state(); }
    static void settle() {
        for (int turn = 0; turn < 4; ++turn) {
            QApplication::processEvents();
            // processEvents() called outside a running event loop leaves objects given to
            // deleteLater() alive. Sending these events by hand removes closed dialogs before the
            // next check looks for them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Null while that sheet is not open, which the tests use to check that it has closed.
    QDialog *sheet(ModalSheet which) const { return view->sheetDialog(which); }
    template <typename Widget>
    Widget *in(ModalSheet which, const char *name) const {
        // Null both when the sheet is closed and when it has no child of that name and type.
        QDialog *shown = sheet(which);
        return shown ? shown->findChild<Widget *>(QString::fromLatin1(name)) : nullptr;
    }
    std::vector<std::string> paletteTitles() const {
        std::vector<std::string> titles;
        // The palette has to be open, since its dialog is used without a check. The titles are
        // read afresh on each call, so a call after typing sees the filtered list.
        for (QPushButton *button :
             sheet(ModalSheet::palette)
                 ->findChildren<QPushButton *>(QStringLiteral("palette-command")))
            titles.push_back(button->text().toStdString());
        return titles;
    }
};

TEST(WindowSheets, OpenAtTheirSizesAndEveryDismissalClearsTheFlag) {
    SheetWindow window(fruitBook());
    // Runs over the program's own table of frames, so a sheet added there is tested without a
    // change here.
    for (const tavelle::ModalSheetFrame &frame : tavelle::modalSheetFrames()) {
        if (frame.sheet == ModalSheet::help)
            continue;
        SCOPED_TRACE(static_cast<int>(frame.sheet));
        // The second round also shows that a sheet dismissed with Escape can be opened again.
        for (int round = 0; round < 2; ++round) {
            window.view->openSheet(frame.sheet);
            window.settle();
            QDialog *shown = window.sheet(frame.sheet);
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->isVisible());
            // Only frames marked as titled containers are held to the table's minimum size.
            if (frame.titledContainer) {
                EXPECT_EQ(shown->minimumSize(), QSize(frame.minimumWidth, frame.minimumHeight));
            }
            // Escape on the first round, the window's close on the second.
            if (round == 0)
                QTest::keyClick(shown, Qt::Key_Escape);
            else
                shown->reject();
            window.settle();
            // The flag in the view state and the dialog itself are checked separately, because one
            // could be cleared while the other stayed.
            EXPECT_FALSE(tavelle::isSheetShown(window.view->viewState(), frame.sheet));
            EXPECT_EQ(window.sheet(frame.sheet), nullptr);
        }
    }
    EXPECT_TRUE(window.asked.empty());
}

TEST(WindowSheets, FindSelectsTheNextMatchOrReportsNone) {
    SheetWindow window(fruitBook(), /*editing=*/false);
    // Starts on D5, the last match, so the next one can only be found by going round to the start
    // of the sheet.
    select(window.state(), CellRef(5, 4), false);
    window.view->openSheet(ModalSheet::find);
    window.settle();
    auto *field = window.in<QLineEdit>(ModalSheet::find, "find-text");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Find in this sheet"));
    QTest::keyClicks(field, QStringLiteral("APPLE"));
    EXPECT_EQ(window.state().panels().findText().get(), "APPLE");
    // Return is Find Next.
    QTest::keyClick(field, Qt::Key_Return);
    window.settle();
    // The search goes on from D5, wraps round and stops at B2; "APPLE" matches "apple" there. A
    // match closes the sheet.
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(2, 2));
    EXPECT_EQ(window.sheet(ModalSheet::find), nullptr);

    // The text stays for the next time, selected, so typing replaces it; no match keeps the
    // sheet open behind the alert.
    window.view->openSheet(ModalSheet::find);
    window.settle();
    // Looked up again because the earlier field went with its dialog, and the old pointer must not
    // be used.
    field = window.in<QLineEdit>(ModalSheet::find, "find-text");
    EXPECT_EQ(field->text(), QStringLiteral("APPLE"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("APPLE"));
    // The keys replace the selected text, so the state holds "plum" and not "APPLEplum".
    QTest::keyClicks(field, QStringLiteral("plum"));
    EXPECT_EQ(window.state().panels().findText().get(), "plum");
    window.in<QPushButton>(ModalSheet::find, "find-next")->click();
    window.settle();
    ASSERT_EQ(window.asked.size(), 1u);
    EXPECT_EQ(window.asked[0].title, "Unable to Complete the Edit");
    EXPECT_EQ(window.asked[0].message, "No matching cells.");
    // The alert has taken the error over, so it is no longer in the history to be shown a second
    // time.
    EXPECT_FALSE(window.state().history().error().get());
    EXPECT_NE(window.sheet(ModalSheet::find), nullptr);
}

TEST(WindowSheets, GoToSelectsTheRangeOrKeepsTheTextAfterARefusal) {
    SheetWindow window(fruitBook());
    window.view->openSheet(ModalSheet::goTo);
    window.settle();
    auto *field = window.in<QLineEdit>(ModalSheet::goTo, "go-to-text");
    // A range of whole columns has no row numbers and is refused.
    QTest::keyClicks(field, QStringLiteral("A:C"));
    QTest::keyClick(field, Qt::Key_Return);
    window.settle();
    ASSERT_EQ(window.asked.size(), 1u);
    EXPECT_EQ(window.asked[0].message, "Enter an Excel cell or range, such as B4 or A1:D10.");
    ASSERT_NE(window.sheet(ModalSheet::goTo), nullptr);
    // Cleared by hand, so the next keys cannot join on to the refused text, whatever is selected
    // in the field.
    field->setText(QString());
    // The sheet name is written in lower case but finds "Data" at index 1; C7 is row 7, column 3.
    QTest::keyClicks(field, QStringLiteral("data!C7"));
    window.in<QPushButton>(ModalSheet::goTo, "go")->click();
    window.settle();
    EXPECT_EQ(window.sheet(ModalSheet::goTo), nullptr);
    EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 1);
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(7, 3));

    // Opened again, the kept address is selected: typing replaces it.
    window.view->openSheet(ModalSheet::goTo);
    window.settle();
    field = window.in<QLineEdit>(ModalSheet::goTo, "go-to-text");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->selectedText(), QStringLiteral("data!C7"));
    QTest::keyClicks(field, QStringLiteral("B2"));
    QTest::keyClick(field, Qt::Key_Return);
    window.settle();
    EXPECT_EQ(window.sheet(ModalSheet::goTo), nullptr);
    EXPECT_EQ(window.state().sheetSelection().focus().get(), CellRef(2, 2));
}

TEST(WindowSheets, PaletteListsByModeFiltersAndClosesBeforeItsCommand) {
    SheetWindow viewing(fruitBook(), /*editing=*/false);
    viewing.view->openSheet(ModalSheet::palette);
    viewing.settle();
    // Viewing mode offers only the commands that change nothing in the workbook.
    EXPECT_EQ(viewing.paletteTitles(), (std::vector<std::string>{"Find", "Go to Cell"}));
    // The first entry is Find. The palette has to be gone when the command runs, because the
    // command opens a sheet of its own.
    viewing.sheet(ModalSheet::palette)->findChildren<QPushButton *>("palette-command")[0]->click();
    viewing.settle();
    EXPECT_EQ(viewing.sheet(ModalSheet::palette), nullptr);
    EXPECT_NE(viewing.sheet(ModalSheet::find), nullptr);

    SheetWindow editing(fruitBook());
    editing.view->openSheet(ModalSheet::palette);
    editing.settle();
    EXPECT_EQ(editing.paletteTitles().size(), 12u);
    // The list follows each key at once, so the titles are read without a settle; "ins" matches
    // "Insert" whatever the case.
    QTest::keyClicks(editing.in<QLineEdit>(ModalSheet::palette, "palette-query"), "ins");
    EXPECT_EQ(editing.paletteTitles(),
              (std::vector<std::string>{"Insert Rows Above", "Insert Columns Before"}));
    // Close keeps the query; a command empties it.
    editing.in<QPushButton>(ModalSheet::palette, "close")->click();
    editing.settle();
    EXPECT_EQ(editing.state().panels().commandQuery().get(), "ins");
    editing.view->openSheet(ModalSheet::palette);
    editing.settle();
    // The kept query "ins" still filters the reopened palette, so the first button is Insert Rows
    // Above, not Find.
    editing.sheet(ModalSheet::palette)->findChildren<QPushButton *>("palette-command")[0]->click();
    editing.settle();
    EXPECT_EQ(editing.state().panels().commandQuery().get(), "");
    // The selection is still on A1, so the new row goes in above row 1 and "apple" moves from B2
    // to B3.
    EXPECT_EQ(editing.file.document.workbook().sheets[0].value(3, 2)->editText(), "apple");
}

TEST(WindowSheets, SheetListShowsItsErrorAndTheAlertFollowsWhenItCloses) {
    SheetWindow window(fruitBook());
    // A draft for more cells than an edit may write: choosing another sheet commits it first,
    // the commit is refused, and the list stays open on the old sheet with the refusal.
    select(window.state(), CellRef(1, 1), false);
    // Extends the selection from A1 to A100001: 100,001 cells, one more than an edit may write.
    select(window.state(), CellRef(100001, 1), true);
    beginEditing(window.state(), window.file.document.workbook(), "x");
    window.view->openSheet(ModalSheet::sheets);
    window.settle();
    // Calls the list's action directly, without a click on a row; the commit of the draft is tried
    // inside it.
    tavelle::windowSheetManagerActions(window.state(), window.view->viewState().file()).select(1);
    window.settle();
    EXPECT_EQ(window.state().sheetSelection().sheetIndex().get(), 0);
    EXPECT_NE(window.sheet(ModalSheet::sheets), nullptr);
    EXPECT_EQ(window.state().history().error().get(),
              "Select up to 100,000 cells for this operation.");
    // While the list is open it shows the error itself, so no alert is raised yet.
    EXPECT_TRUE(window.asked.empty());
    window.sheet(ModalSheet::sheets)->reject();
    window.settle();
    ASSERT_EQ(window.asked.size(), 1u);
    EXPECT_EQ(window.asked[0].message, "Select up to 100,000 cells for this operation.");
    EXPECT_FALSE(window.state().history().error().get());
    // Another round of events must not bring the same alert up again.
    window.settle();
    EXPECT_EQ(window.asked.size(), 1u);
}

TEST(WindowPresenter, CSVEditIsSavedAsANewWorkbookOrLeftAlone) {
    // Makes a new file on each call, because a SheetWindow takes its file over by moving it.
    const auto csv = [] {
        return WorkbookFile::read(zedaridev::ByteBuffer::copyOf(std::string_view("a,b\n1,2\n")),
                                  "data.csv", tavelle::WorkbookContentType::csv);
    };
    // CSV text has no place for a bold font, so this small edit is enough to raise the question
    // about saving as a workbook.
    const auto makeBold = [](SheetWindow &window) {
        performEdit(window.state(), 
            window.view->viewState().file(), false, [](excelengine::ExcelDocument &document) {
                document.updateCellStyles(
                    0, zedaridev::CellRange(1, 1, 1, 1),
                    [](zedaridev::CellStyle &style) { style.font.bold = true; });
            });
        window.settle();
    };
    {
        // In a block of its own, so this window is destroyed and its answerer removed before the
        // next window sets one.
        SheetWindow window(csv(), true, "data");
        // Button 1 turns the conversion down: the save panel is not reached and the edit is not
        // kept, so the document counts as unchanged.
        window.answers = {AlertAnswer{1, {}}};
        makeBold(window);
        ASSERT_EQ(window.asked.size(), 1u);
        EXPECT_EQ(window.asked[0].title, "Save as an Excel Workbook?");
        EXPECT_TRUE(window.proposedNames.empty());
        EXPECT_FALSE(window.state().history().csvConversion().get());
        EXPECT_FALSE(window.file.document.isChanged());
    }
    SheetWindow window(csv(), true, "data");
    window.saveTo = std::filesystem::path(window.directory.filePath("out.xlsx").toStdString());
    // Button 0 agrees to the conversion, which leads on to the save panel and `saveTo`.
    window.answers = {AlertAnswer{0, {}}};
    makeBold(window);
    EXPECT_EQ(window.proposedNames, std::vector<std::string>{"data.xlsx"});
    EXPECT_EQ(window.opened, std::vector<std::string>{window.saveTo->string()});
    EXPECT_FALSE(window.state().history().csvConversion().get());
    EXPECT_FALSE(window.view->viewState().dialogs().exportedWorkbook());
    // The bold font goes into the exported file only; the document in this window stays as it was
    // read.
    EXPECT_FALSE(window.file.document.isChanged());
    // Read back from disk, so the check covers what was written and not what is held in memory.
    const auto written = excelengine::ExcelDocument::open(*window.saveTo);
    const auto &sheet = written.workbook().sheets[0];
    EXPECT_EQ(sheet.value(1, 1)->editText(), "a");
    EXPECT_TRUE(sheet.style(1, 1).font.bold);

    // A file another program makes at the chosen name while the export is held at its
    // exchange is left as it is, and the export says so. Before the fix it was removed.
    SheetWindow raced(csv(), true, "data");
    const std::filesystem::path theirs = raced.directory.filePath("made.xlsx").toStdString();
    raced.saveTo = theirs;
    raced.answers = {AlertAnswer{0, {}}};
    // The hook is set for every atomic write, not for one target, and refers to locals of this
    // test, so it is cleared as soon as the edit is done.
    zedaridev::AtomicFileTarget::setStepHook(
        [&](zedaridev::AtomicFileTarget::Step step, const zedaridev::AtomicFileTarget &) {
            // By this step the panel has already stamped the name as having no file, so the file
            // made here is one the export did not know of.
            if (step == zedaridev::AtomicFileTarget::Step::exchange)
                std::ofstream(theirs, std::ios::binary) << "theirs";
        });
    makeBold(raced);
    zedaridev::AtomicFileTarget::setStepHook({});
    EXPECT_TRUE(raced.opened.empty());
    // The first question is the conversion, the second the refusal, so the message is read from
    // index 1.
    ASSERT_EQ(raced.asked.size(), 2u);
    EXPECT_EQ(raced.asked[1].message,
              "“\u2068made.xlsx\u2069” was not saved because another program made or changed a "
              "file of that name after you chose it. That file is unchanged; save the workbook "
              "again and choose the name once more to replace it, or choose another name.");
    std::ifstream kept(theirs, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "theirs");
    // The refused export must also leave no working file of its own beside the other program's
    // file.
    for (const auto &entry : std::filesystem::directory_iterator(theirs.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".corvane-"), std::string::npos);
}

// The export to a chosen name follows a save's rules: the name's lock is held while the file
// is written and let go before the workbook opens, what stood at the name is stamped, a
// file that could not be read and is replaced meanwhile by another program's is kept, and a
// folder that cannot be looked into at the last check stops it (what the export made in it
// then stays until the folder can be entered again). Before, the export took no lock, stamped
// nothing it could not read, and went past a folder it could not look into.
TEST(WindowPresenter, ExportToAChosenNameKeepsWhatOthersHold) {
    using Step = zedaridev::AtomicFileTarget::Step;
    const auto csv = [] {
        return WorkbookFile::read(zedaridev::ByteBuffer::copyOf(std::string_view("a,b\n1,2\n")),
                                  "data.csv", tavelle::WorkbookContentType::csv);
    };
    // A file that cannot be opened gives an empty string, not a failure.
    const auto bytesAt = [](const std::filesystem::path &path) {
        std::ifstream stream(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    };
    struct Case {
        // Names the folder, the file in it and the trace: "shut" gives shut/shut.xlsx. The
        // expected alerts contain it, so a new name has to be changed there too.
        std::string name;
        /// Makes what stands at the chosen name, or beside it, before the export.
        std::function<void(const std::filesystem::path &chosen)> before;
        Step step;
        /// Acts at `step` of the export's commit.
        std::function<void(const std::filesystem::path &chosen)> during;
        /// The alert; none when the workbook is written.
        std::string alert;
        // Set for a case that gives a file to another user, which an ordinary user may not do.
        bool needsRoot = false;
    };
    const std::vector<Case> cases = {
        {"unreadable",
         [](const std::filesystem::path &chosen) {
             // The file then belongs to another user with mode 0600, so the export, running as an
             // ordinary user, cannot read it. An ASSERT that fails in this lambda leaves only the
             // lambda, not the test.
             std::ofstream(chosen, std::ios::binary) << "private";
             ASSERT_EQ(::chown(chosen.c_str(), 4201, 4201), 0);
             ASSERT_EQ(::chmod(chosen.c_str(), 0600), 0);
         },
         Step::exchange,
         [](const std::filesystem::path &chosen) {
             // Removing the file and writing a new one puts a different file at the name, instead
             // of changing the bytes of the one that was stamped.
             std::filesystem::remove(chosen);
             std::ofstream(chosen, std::ios::binary) << "theirs";
         },
         "“\u2068unreadable.xlsx\u2069” was not saved because another program made or changed a "
         "file of that name after you chose it. That file is unchanged; save the workbook again "
         "and choose the name once more to replace it, or choose another name.",
         true},
        {"shut",
         {},
         Step::lastCheck,
         [](const std::filesystem::path &chosen) {
             // With mode 0 an ordinary user can neither list the folder nor reach anything in it,
             // so the last check cannot see what stands at the name.
             ASSERT_EQ(::chmod(chosen.parent_path().c_str(), 0), 0);
         },
         // No file stood at the name: none is said to be unchanged.
         "“\u2068shut.xlsx\u2069” was not saved because its folder “\u2068shut\u2069” cannot be "
         "opened (Permission denied). Check that you may open that folder, or choose File > "
         "Save Copy to save your changes elsewhere."},
        {"free", {}, Step::exchange, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without root the case is passed over and the other cases still run.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        SheetWindow window(csv(), true, "data");
        const std::filesystem::path folder =
            std::filesystem::path(window.directory.path().toStdString()) / c.name;
        std::filesystem::create_directory(folder);
        const std::filesystem::path chosen = folder / (c.name + ".xlsx");
        // An empty std::function is false and throws when called, so both optional steps are
        // tested before use.
        if (c.before)
            c.before(chosen);
        // What stood in the folder before the export, by file name and contents; after a refusal
        // the folder is compared with this.
        const std::map<std::string, std::string> kept = [&] {
            std::map<std::string, std::string> entries;
            for (const auto &entry : std::filesystem::directory_iterator(folder))
                entries[entry.path().filename().string()] = bytesAt(entry.path());
            return entries;
        }();
        bool lockedWhileWritten = false;
        zedaridev::AtomicFileTarget::setStepHook(
            [&](Step step, const zedaridev::AtomicFileTarget &target) {
                // Other files may be written atomically as well, and one write passes through
                // several steps; only the chosen step of the export itself counts.
                if (target.destination() != chosen || step != c.step)
                    return;
                // Looked up before `during` runs, because the "shut" case closes the folder and
                // the lock file could not be seen afterwards.
                lockedWhileWritten = std::filesystem::exists(tavelle::EditLock::lockPath(chosen));
                if (c.during)
                    c.during(chosen);
            });
        window.saveTo = chosen;
        window.answers = {AlertAnswer{0, {}}};
        {
            // As a user, whom permission bits stop.
            const tavelle::testsupport::WithoutPermissionOverride asUser;
            // Edit and settle both stay inside this scope, so export work queued by the edit also
            // runs without root's right to pass permission bits.
            performEdit(window.state(), window.view->viewState().file(), false,
                        [](excelengine::ExcelDocument &document) {
                            document.updateCellStyles(
                                0, zedaridev::CellRange(1, 1, 1, 1),
                                [](zedaridev::CellStyle &style) { style.font.bold = true; });
                        });
            window.settle();
        }
        // The hook refers to locals of this round, so it goes before they do. The folder then gets
        // its mode back, since an ordinary user could otherwise neither list it below nor remove
        // it with the temporary directory.
        zedaridev::AtomicFileTarget::setStepHook({});
        ::chmod(folder.c_str(), 0700);

        // Guards the back() below, which must not be called on an empty vector.
        ASSERT_FALSE(window.asked.empty());
        if (c.alert.empty()) {
            // Only the conversion was asked; a second entry would be an alert about the export.
            EXPECT_EQ(window.asked.size(), 1u);
            EXPECT_EQ(window.opened, std::vector<std::string>{chosen.string()});
            EXPECT_TRUE(lockedWhileWritten);
            EXPECT_TRUE(excelengine::ExcelDocument::open(chosen)
                            .workbook()
                            .sheets[0]
                            .style(1, 1)
                            .font.bold);
        } else {
            EXPECT_EQ(window.asked.size(), 2u);
            EXPECT_EQ(window.asked.back().message, c.alert);
            EXPECT_TRUE(window.opened.empty());
            // What the export made may still be in this folder, so its contents are not compared;
            // only the chosen name has to be free.
            if (c.name == "shut") {
                EXPECT_FALSE(std::filesystem::exists(chosen));
                continue;
            }
            std::map<std::string, std::string> found;
            for (const auto &entry : std::filesystem::directory_iterator(folder))
                found[entry.path().filename().string()] = bytesAt(entry.path());
            // Starts from the earlier contents and changes only what the other program did: for
            // "unreadable", "private" becomes "theirs". Anything else the export left behind makes
            // the maps differ.
            std::map<std::string, std::string> expected = kept;
            if (c.during && c.name == "unreadable")
                expected[chosen.filename().string()] = "theirs";
            EXPECT_EQ(found, expected);
        }
        // Its own lock is gone before the workbook opens in a window of its own.
        if (c.alert.empty()) {
            EXPECT_FALSE(std::filesystem::exists(tavelle::EditLock::lockPath(chosen)));
        }
    }
}

TEST(WindowPresenter, SheetTabRenameAndDeleteGoThroughTheirDialogs) {
    SheetWindow window(fruitBook());
    std::vector<std::string> fieldTexts;
    // Replaces the window's own answerer, which ignores its second argument, because this test
    // also checks the text the field starts with.
    tavelle::setAlertAnswerer([&](const PresentationContent &content, const std::string &field) {
        window.asked.push_back(content);
        fieldTexts.push_back(field);
        // Button 1 confirms the rename here, and the text is what the user typed into the field.
        return AlertAnswer{1, " Q2 "};
    });
    window.view->requestSheetRename("Data", 1);
    window.settle();
    ASSERT_EQ(window.asked.size(), 1u);
    EXPECT_EQ(window.asked[0].title, "Rename Sheet");
    EXPECT_EQ(fieldTexts, std::vector<std::string>{"Data"});
    // The spaces round the name are kept, not trimmed.
    EXPECT_EQ(window.file.document.workbook().sheets[1].name, " Q2 ");
    EXPECT_FALSE(window.view->viewState().dialogs().renameSheetIndex());

    // The confirmation's own cancel deletes nothing; "Delete Sheets" deletes that one sheet.
    for (const std::optional<std::size_t> button : {std::optional<std::size_t>(), {0}}) {
        // Set again on each round: the first answers with no button, a dismissal, and the second
        // with button 0, which deletes.
        tavelle::setAlertAnswerer([&](const PresentationContent &content, const std::string &) {
            window.asked.push_back(content);
            return AlertAnswer{button, {}};
        });
        window.view->requestSheetDeletion(0);
        window.settle();
        EXPECT_EQ(window.asked.back().title, "Delete selected sheets?");
        // The waiting request is cleared after either answer, so the same question does not come
        // back.
        EXPECT_FALSE(window.view->viewState().dialogs().deleteSheetIndex());
    }
    ASSERT_EQ(window.file.document.workbook().sheets.size(), 1u);
    // With Sheet1 gone, the renamed sheet moves from index 1 to index 0.
    EXPECT_EQ(window.file.document.workbook().sheets[0].name, " Q2 ");
}

TEST(WindowPresenter, DoubleClickOnASheetTabRenamesItInEditingModeOnly) {
    for (const bool editing : {true, false}) {
        SCOPED_TRACE(editing ? "editing" : "viewing");
        SheetWindow window(fruitBook(), editing);
        std::vector<std::string> fieldTexts;
        // Set in both modes, so that in viewing mode a question asked by mistake would be recorded
        // and would rename the sheet, failing both checks below.
        tavelle::setAlertAnswerer(
            [&](const PresentationContent &content, const std::string &field) {
                window.asked.push_back(content);
                fieldTexts.push_back(field);
                return AlertAnswer{1, "Q3"};
            });
        // Index 1 is "Data", which is not the selected sheet when the window opens.
        QWidget *tab = window.view->sheetTabBar()->tab(1);
        ASSERT_NE(tab, nullptr);
        QTest::mouseDClick(tab, Qt::LeftButton);
        window.settle();
        if (editing) {
            ASSERT_EQ(window.asked.size(), 1u);
            EXPECT_EQ(window.asked[0].title, "Rename Sheet");
            EXPECT_EQ(fieldTexts, std::vector<std::string>{"Data"});
            EXPECT_EQ(window.file.document.workbook().sheets[1].name, "Q3");
        } else {
            EXPECT_TRUE(window.asked.empty());
            EXPECT_EQ(window.file.document.workbook().sheets[1].name, "Data");
        }
    }
}

TEST(WindowSheetsGolden, PaletteAndDetails) {
    // Opened for editing, so the picture shows the full list of commands and not the two of
    // viewing mode.
    SheetWindow window(fruitBook());
    window.view->openSheet(ModalSheet::palette);
    window.settle();
    QDialog *palette = window.sheet(ModalSheet::palette);
    tavelle::paneltest::showForGolden(*palette, 320, 440);
    tavelle::paneltest::expectPanelGolden(*palette, "command-palette");

    // Built directly from a fixed line of text, with no window or workbook behind it, so the
    // picture depends only on the sheet itself.
    auto details = tavelle::workbookDetailsSheet(
        tavelle::workbookDetails({"Formulas in 3 cells use functions that are not calculated."},
                                 {}),
        {});
    tavelle::paneltest::showForGolden(*details, 320, 400);
    tavelle::paneltest::expectPanelGolden(*details, "workbook-details");
}

} // namespace
