/*
 * Builds the window's modal sheets and keeps the open dialogs in line with the view state's flags.
 * The state decides what is shown: `sync` compares each sheet's flag with the dialog it holds,
 * then makes, keeps or retires that dialog. Closing goes the other way round, as a dialog that
 * finishes clears its flag and calls `changed`, and a later `sync` lets the dialog go. The panels
 * write typed text straight into the state, which is where their commands and the next opening
 * find it. Their handlers hold references to the view or its panels, so these must outlive the
 * dialogs.
 */
#include "Tavelle/app/WindowSheets.h"

#include "Tavelle/app/FormulaGuide.h"
#include "Tavelle/app/RowEditor.h"
#include "Tavelle/app/SheetDataMap.h"
#include "Tavelle/app/SheetManager.h"
#include "Tavelle/app/WorkbookFilter.h"
#include "Tavelle/app/WorkbookSettings.h"
#include "Tavelle/commands/CommandHost.h"
#include "Tavelle/commands/CommandTable.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavelle {

namespace {

QString sheetText(const char *text) {
    return QCoreApplication::translate("WindowSheets", text);
}

/// An empty sheet with its title and the object name tests find it by.
std::unique_ptr<QDialog> titledSheet(std::string_view title, const char *name, QWidget *parent) {
    auto sheet = std::make_unique<QDialog>(parent);
    sheet->setObjectName(QString::fromLatin1(name));
    // The view need not end in a null character, so it is copied into a string before `c_str` is
    // taken.
    sheet->setWindowTitle(sheetText(std::string(title).c_str()));
    return sheet;
}

/// The content Find and Go to Cell share: a field, holding the kept text selected, over a row
/// of the primary button (Return) and Close, leading, spacing 16, padding 24.
struct TextSheet {
    QLineEdit *field;
    QPushButton *primary;
    QPushButton *close;
    QVBoxLayout *layout;
};

// Leaves the primary button unconnected and hands back the layout, so that each caller adds its
// own command and rows. The returned pointers belong to `sheet` and are good only as long as it
// lives.
TextSheet textSheet(QDialog &sheet, const char *placeholder, const std::string &text,
                    const char *fieldName, const char *primaryTitle, const char *primaryName) {
    auto *layout = new QVBoxLayout(&sheet);
    layout->setSpacing(16);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *field = new QLineEdit(QString::fromStdString(text), &sheet);
    field->setObjectName(QString::fromLatin1(fieldName));
    field->setPlaceholderText(sheetText(placeholder));
    // The kept text opens selected and focused, so typing replaces it and Return repeats it.
    field->selectAll();
    field->setFocus();
    layout->addWidget(field);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *primary = new QPushButton(sheetText(primaryTitle), &sheet);
    primary->setObjectName(QString::fromLatin1(primaryName));
    // Return in the field presses this button. Close gives up auto-default below, since a focused
    // auto-default button would otherwise take Return over.
    primary->setDefault(true);
    auto *close = new QPushButton(sheetText("Close"), &sheet);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoDefault(false);
    row->addWidget(primary);
    row->addWidget(close);
    row->addStretch(1);
    layout->addLayout(row);
    // Rejecting emits `finished`, through which `sync` learns that the user closed the sheet.
    QObject::connect(close, &QPushButton::clicked, &sheet, &QDialog::reject);
    return {field, primary, close, layout};
}

} // namespace

// The button closes nothing by itself: what Done means is left to `action`, and without one a
// click has no effect.
QPushButton *doneButton(QWidget *parent, std::function<void()> action) {
    auto *done = new QPushButton(sheetText("Done"), parent);
    done->setObjectName(QStringLiteral("done"));
    QObject::connect(done, &QPushButton::clicked, done, [action = std::move(action)] {
        if (action)
            action();
    });
    return done;
}

std::unique_ptr<QDialog> findPanel(WorkbookViewState &view, std::function<void()> changed,
                                   QWidget *parent) {
    auto sheet = titledSheet(commandTitle(CommandId::find), "find-sheet", parent);
    const TextSheet parts =
        textSheet(*sheet, "Find in this sheet", view.state().panels().findText().peek(),
                  "find-text", "Find Next", "find-next");
    auto *caption = new QLabel(sheetText("Search includes values and formulas."), sheet.get());
    caption->setObjectName(QStringLiteral("find-caption"));
    caption->setForegroundRole(QPalette::PlaceholderText);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    parts.layout->addWidget(caption);
    parts.layout->addStretch(1);
    // Each edit goes to the state at once, because the search below is handed the view and not the
    // field's text. `textEdited` reports the user's typing, not text set by code.
    QObject::connect(
        parts.field, &QLineEdit::textEdited, sheet.get(),
        [&view](const QString &text) { view.state().panels().setFindText(text.toStdString()); });
    // The sheet stays open after a search, so pressing again goes on from there; `changed` lets
    // the window follow the result.
    QObject::connect(parts.primary, &QPushButton::clicked, sheet.get(), [&view, changed] {
        findNext(view);
        if (changed)
            changed();
    });
    return sheet;
}

std::unique_ptr<QDialog> goToPanel(WorkbookViewState &view, std::function<void()> changed,
                                   QWidget *parent) {
    auto sheet = titledSheet(commandTitle(CommandId::goToCell), "go-to-sheet", parent);
    const TextSheet parts = textSheet(
        *sheet, "Cell or range", view.state().panels().goToText().peek(), "go-to-text", "Go", "go");
    parts.layout->addStretch(1);
    // As in the find panel, the state has to hold the text before the button is pressed, since
    // `submitGoTo` receives only the view.
    QObject::connect(
        parts.field, &QLineEdit::textEdited, sheet.get(),
        [&view](const QString &text) { view.state().panels().setGoToText(text.toStdString()); });
    QObject::connect(parts.primary, &QPushButton::clicked, sheet.get(), [&view, changed] {
        submitGoTo(view);
        if (changed)
            changed();
    });
    return sheet;
}

std::unique_ptr<QDialog> commandPalette(PanelState &panels, std::vector<PaletteCommand> commands,
                                        std::function<void()> changed, QWidget *parent) {
    auto sheet = titledSheet(commandTitle(CommandId::commandPalette), "command-palette", parent);
    auto *layout = new QVBoxLayout(sheet.get());
    layout->setSpacing(12);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *query = new QLineEdit(QString::fromStdString(panels.commandQuery().peek()), sheet.get());
    query->setObjectName(QStringLiteral("palette-query"));
    query->setPlaceholderText(sheetText("Type a command"));
    layout->addWidget(query);
    auto *scroll = new QScrollArea(sheet.get());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("palette-list"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    auto *close = new QPushButton(sheetText("Close"), sheet.get());
    close->setObjectName(QStringLiteral("close"));
    close->setAutoDefault(false);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    QObject::connect(close, &QPushButton::clicked, sheet.get(), &QDialog::reject);

    // The fill function and the row handlers are copied into connections; sharing one constant
    // list spares copies of it and keeps the indices the rows hold valid.
    auto shared = std::make_shared<const std::vector<PaletteCommand>>(std::move(commands));
    auto fill = [&panels, shared, rows, list, changed] {
        // Empties the layout from the front, trailing stretch included; the stretch has no widget,
        // and deleting null does nothing. The buttons can be deleted at once because this runs
        // from the query field's signal, not from a row's own click.
        while (QLayoutItem *item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // The indices point into the full list, not the filtered one: if 4 and 9 are listed, the
        // first row runs command 4.
        for (const std::size_t index :
             listedPaletteCommands(*shared, panels.commandQuery().peek())) {
            auto *button = new QPushButton(QString::fromStdString((*shared)[index].title), list);
            button->setObjectName(QStringLiteral("palette-command"));
            button->setFlat(true);
            // With auto-default off here and on Close, Return in the query field presses no
            // button.
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, list,
                             [&panels, shared, index, changed] {
                                 runPaletteCommand(panels, (*shared)[index]);
                                 if (changed)
                                     changed();
                             });
            rows->addWidget(button);
        }
        rows->addStretch(1);
    };
    // Fills the list once before any typing, so that a query kept from last time is already
    // applied when the palette opens.
    fill();
    QObject::connect(query, &QLineEdit::textEdited, sheet.get(),
                     [&panels, fill](const QString &text) {
                         // The query has to be stored before the refill, which reads it from the
                         // panels and not from the field.
                         panels.setCommandQuery(text.toStdString());
                         fill();
                     });
    return sheet;
}

// The sections are read once, while the sheet is built, so an open sheet does not follow later
// changes to them.
std::unique_ptr<QDialog> workbookDetailsSheet(const std::vector<DetailsSection> &sections,
                                              std::function<void()> done, QWidget *parent) {
    auto sheet = titledSheet("Workbook Details", "workbook-details", parent);
    auto *layout = new QVBoxLayout(sheet.get());
    auto *bar = new QHBoxLayout;
    auto *title = new QLabel(sheetText("Workbook Details"), sheet.get());
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    bar->addWidget(title, 1);
    bar->addWidget(doneButton(sheet.get(), std::move(done)));
    layout->addLayout(bar);
    for (const DetailsSection &section : sections) {
        auto *header = new QLabel(QString::fromStdString(section.header), sheet.get());
        header->setObjectName(QStringLiteral("details-header"));
        header->setTextFormat(Qt::PlainText);
        header->setForegroundRole(QPalette::PlaceholderText);
        layout->addSpacing(8);
        layout->addWidget(header);
        for (const std::string &text : section.rows) {
            auto *row = new QLabel(QString::fromStdString(text), sheet.get());
            row->setObjectName(QStringLiteral("details-row"));
            // Plain text keeps anything in the row that looks like markup from being interpreted,
            // which a label would otherwise do by default.
            row->setTextFormat(Qt::PlainText);
            row->setWordWrap(true);
            row->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            layout->addWidget(row);
        }
    }
    layout->addStretch(1);
    return sheet;
}

WindowSheets::WindowSheets(Context context)
    : m_context(std::move(context)) {}

// Dialogs still open are deleted here because their `finished` handlers refer to this object.
// Where the parent widget has already destroyed one, its pointer reads null and the delete does
// nothing.
WindowSheets::~WindowSheets() {
    for (QPointer<QDialog> &shown : m_dialogs)
        delete shown.data();
}

// The enum's value is the slot, as in `sync`. The result is null while the sheet has no dialog.
QDialog *WindowSheets::dialog(ModalSheet sheet) const {
    return m_dialogs[static_cast<std::size_t>(sheet)];
}

// Makes a new, unopened dialog from the state as it is now. Null means there is nothing to show,
// which `sync` answers by clearing the sheet's flag.
std::unique_ptr<QDialog> WindowSheets::make(ModalSheet sheet) {
    WorkbookViewState &view = m_context.view;
    EditorState &state = view.state();
    QWidget *parent = m_context.parent;
    const auto changed = m_context.changed;
    switch (sheet) {
    case ModalSheet::settings:
        return workbookSettingsSheet(m_context.preferences, parent);
    case ModalSheet::filter:
        return windowWorkbookFilter(state, m_context.file, parent);
    case ModalSheet::find:
        return findPanel(view, changed, parent);
    case ModalSheet::goTo:
        return goToPanel(view, changed, parent);
    case ModalSheet::palette:
        if (!m_context.host)
            return nullptr;
        // The commands are gathered from a snapshot at opening, so an open palette keeps the list
        // it started with.
        return commandPalette(state.panels(),
                              paletteCommands(CommandSnapshot::of(state), m_context.host()),
                              changed, parent);
    case ModalSheet::help:
        return nullptr;
    case ModalSheet::details:
        return workbookDetailsSheet(
            workbookDetails(m_context.file.get().document.diagnostics(),
                            view.state().caches().tileNotes().get()),
            [&view, changed] {
                // Done lowers the flag and leaves the dialog alone; `sync` hides and deletes it
                // once it finds the sheet no longer wanted.
                view.dialogs().setShowDetails(false);
                if (changed)
                    changed();
            },
            parent);
    case ModalSheet::sheets:
        return windowSheetManager(state, m_context.file, parent);
    case ModalSheet::dataMap:
        return windowSheetDataMap(state, m_context.file, parent);
    case ModalSheet::functions:
        return windowFormulaGuide(state, m_context.file, parent);
    case ModalSheet::rowEditor:
        if (!state.display().isEditMode().peek())
            return nullptr;
        return windowRowEditor(state, m_context.file, parent);
    }
    return nullptr;
}

// Safe to repeat after each update: a sheet whose flag and dialog already agree is neither rebuilt
// nor reopened.
void WindowSheets::sync() {
    for (const ModalSheetFrame &frame : modalSheetFrames()) {
        QPointer<QDialog> &shown = m_dialogs[static_cast<std::size_t>(frame.sheet)];
        // Help gets no dialog here. Skipping it before the checks also keeps its flag from being
        // cleared as that of a sheet that could not be made.
        if (frame.sheet == ModalSheet::help)
            continue;
        if (!isSheetShown(m_context.view, frame.sheet)) {
            if (shown) {
                // Out of the update, which may run inside one of the sheet's own handlers.
                QDialog *closing = shown;
                // The slot is emptied first, so a nested call no longer finds this dialog. `hide`
                // does not emit `finished`, and `deleteLater` waits for the event loop, so a
                // handler of the dialog that is still running can return.
                shown = nullptr;
                closing->hide();
                closing->deleteLater();
            }
            continue;
        }
        if (shown) {
            // An open sheet is kept as it is, with its fields and focus; the sheet manager alone
            // is told to refresh from here.
            if (auto *manager = dynamic_cast<SheetManager *>(shown.data()))
                manager->refresh();
            continue;
        }
        std::unique_ptr<QDialog> made = make(frame.sheet);
        if (!made) {
            // Nothing to show (no sheet, or a row editor outside editing mode): the flag goes.
            setSheetShown(m_context.view, frame.sheet, false);
            continue;
        }
        if (frame.titledContainer)
            made->setMinimumSize(frame.minimumWidth, frame.minimumHeight);
        made->setWindowModality(Qt::WindowModal);
        const ModalSheet which = frame.sheet;
        // Covers the ways a user can close the dialog, such as Close or Escape. If the flag is
        // already down there is nothing to report. Otherwise it has to be lowered before `changed`
        // runs, or a `sync` started from there would take the hidden dialog for one still shown.
        QObject::connect(made.get(), &QDialog::finished, made.get(), [this, which](int) {
            if (!isSheetShown(m_context.view, which))
                return;
            setSheetShown(m_context.view, which, false);
            if (m_context.changed)
                m_context.changed();
        });
        // Ownership passes to the Qt parent, and the slot only watches the dialog. It is filled
        // before `open`, so a nested `sync` does not make a second one. `open` returns without
        // waiting for an answer, so the loop goes on to the next sheet.
        shown = made.release();
        shown->open();
    }
}

} // namespace tavelle
