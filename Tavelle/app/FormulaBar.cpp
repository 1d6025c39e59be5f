/*
 * Builds one row of controls over a window's view state and keeps it in step with that state. The
 * constructor creates every control except the editor, and `refresh` then sets texts and
 * visibility from three facts: editing mode, whether a cell is being edited, and whether that edit
 * is in the bar. Each click runs through `Parts::act`, which performs the action, refreshes the
 * bar and then tells `onChange`. The middle column shows either the display label or the editor,
 * and the editor widget exists only while the edit is in the bar.
 */
#include "Tavelle/app/FormulaBar.h"

#include "Tavelle/app/CellEditBinding.h"
#include "Tavelle/app/CellTextInput.h"
#include "Tavelle/app/WindowSymbols.h"
#include "Tavelle/commands/CommandTable.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavelle {

namespace {

// Looks the text up at run time under the context "FormulaBar". Text without a translation comes
// back unchanged, so the English wording is also the key, and changing it detaches its
// translations.
QString barText(const char *text) {
    return QCoreApplication::translate("FormulaBar", text);
}

/// The formula display: two lines of text at most, a button that starts an edit in the bar.
class FormulaDisplayLabel : public QLabel {
public:
    explicit FormulaDisplayLabel(QWidget *parent)
        : QLabel(parent) {
        setObjectName(QStringLiteral("formula-input"));
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Plain text, because a label left to detect the format would render cell text that looks
        // like markup instead of showing its characters.
        setTextFormat(Qt::PlainText);
        setMinimumHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setCursor(Qt::IBeamCursor);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font brings its own size; this gives it the application's default
        // size.
        font.setPointSizeF(QFont().pointSizeF());
        setFont(font);
        // Two lines plus 4 pixels, but never below the minimum height: a line spacing of 17 gives
        // 38, one of 13 gives 30 and so 32. It must follow `setFont`, since the metrics are those
        // of the label's current font.
        setMaximumHeight(std::max(32, fontMetrics().lineSpacing() * 2 + 4));
    }
    std::function<void()> clicked;
    // A word longer than the bar is clipped at its edge: the label never asks for the width of
    // its text, which would stretch the window.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    // Acts on release, so a press dragged off the label and let go elsewhere starts nothing. A
    // disabled label, as in viewing mode, ignores the click as well.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->pos())
            && clicked)
            clicked();
    }
};

// Why the display's formula cannot be edited in the focus cell, for its tool tip and
// accessibility description; empty when it can.
QString ownerNote(const CellEditBinding::FormulaDisplay &shown) {
    const QString place = QString::fromStdString(shown.ownerRange.description());
    switch (shown.owner) {
    case CellEditBinding::FormulaOwner::cell:
        break;
    case CellEditBinding::FormulaOwner::arrayFormula:
        // An array formula over one cell is that cell's own, and is refused all the same.
        if (shown.ownerRange.minRow == shown.ownerRange.maxRow
            && shown.ownerRange.minColumn == shown.ownerRange.maxColumn)
            return barText("This cell holds an array formula and cannot be edited.");
        return barText("This cell belongs to the array formula over %1 and cannot be edited on "
                       "its own.")
            .arg(place);
    case CellEditBinding::FormulaOwner::spill:
        return barText("This cell shows part of the result of the formula in %1; edit that cell "
                       "to change it.")
            .arg(place);
    }
    // Reached only when the cell owns its formula; the empty note is what lets `refresh` use the
    // normal text colour.
    return {};
}

// The button shows only an icon, so `label` serves as both its tool tip and its accessible name.
// The icon is coloured from the parent's palette at the time of the call.
QToolButton *symbolButton(const char *symbol, const char *label, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setIcon(WindowSymbols::icon(symbol, parent->palette().color(QPalette::ButtonText)));
    button->setAccessibleName(barText(label));
    button->setToolTip(barText(label));
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    return button;
}

} // namespace

// The widgets are children of the bar and are deleted by Qt; the pointers here do not own them.
// `editor` is null whenever the edit is not in the bar.
struct FormulaBar::Parts {
    FormulaBar &bar;
    WorkbookViewState &view;
    QToolButton *address = nullptr;
    QToolButton *functions = nullptr;
    FormulaDisplayLabel *display = nullptr;
    CellTextEditor *editor = nullptr;
    QToolButton *cancel = nullptr;
    QToolButton *apply = nullptr;
    QToolButton *editCell = nullptr;
    QLabel *caption = nullptr;
    QVBoxLayout *middle = nullptr;

    // The bar is refreshed before `onChange` is told, so a listener already finds it matching the
    // new state. An empty `onChange` is allowed.
    void act(const std::function<void()> &action) {
        action();
        bar.refresh();
        if (bar.onChange)
            bar.onChange();
    }
};

FormulaBar::FormulaBar(WorkbookViewState &view, QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Parts>(Parts{*this, view})) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);

    d->address = new QToolButton(this);
    d->address->setAutoRaise(true);
    d->address->setAccessibleName(barText(std::string(commandTitle(CommandId::goToCell)).c_str()));
    d->address->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QObject::connect(d->address, &QToolButton::clicked, this, [this] {
        d->act([this] {
            // The Go to Cell text is filled with the current selection before the panel is turned
            // on, so the panel opens with it in place.
            const std::string text = d->view.state().sheetSelection().selection().description();
            d->view.state().panels().setGoToText(text);
            d->view.state().panels().setShowGoTo(true);
        });
    });
    row->addWidget(d->address, 0, Qt::AlignTop);

    d->functions = new QToolButton(this);
    d->functions->setObjectName(QStringLiteral("open-functions"));
    d->functions->setAccessibleName(barText("Insert Function"));
    d->functions->setText(QStringLiteral("ƒx"));
    d->functions->setAutoRaise(true);
    d->functions->setFixedSize(44, 44);
    QFont serif(QStringLiteral("serif"));
    serif.setStyleHint(QFont::Serif);
    // Relative to the default font: 10 points give 14.
    serif.setPointSizeF(QFont().pointSizeF() * 1.4);
    d->functions->setFont(serif);
    QObject::connect(d->functions, &QToolButton::clicked, this, [this] {
        d->act([this] { d->view.state().panels().setShowFunctions(true); });
    });
    row->addWidget(d->functions, 0, Qt::AlignTop);

    d->middle = new QVBoxLayout;
    d->middle->setSpacing(4);
    d->display = new FormulaDisplayLabel(this);
    // The display is visible only while no edit is in the bar. If a cell is already being edited,
    // that edit is in the grid and only the flag moves it here; beginning again is left to the
    // case where nothing is being edited.
    d->display->clicked = [this] {
        d->act([this] {
            if (d->view.state().cellDraft().editing().peek())
                d->view.gridFocus().setEditsInFormulaBar(true);
            else
                CellEditBinding::beginEditing(d->view, /*inBar=*/true);
        });
    };
    d->middle->addWidget(d->display);
    // The middle column is the only stretching item, so it takes the width the buttons leave over.
    row->addLayout(d->middle, 1);

    d->cancel = symbolButton("xmark", "Cancel Edit", this);
    QObject::connect(d->cancel, &QToolButton::clicked, this,
                     [this] { d->act([this] { CellEditBinding::cancelEditing(d->view); }); });
    d->apply = symbolButton("checkmark", "Apply Edit", this);
    d->apply->setObjectName(QStringLiteral("apply-edit"));
    // Undoes the flat look `symbolButton` gives, so Apply keeps a visible frame beside Cancel.
    d->apply->setAutoRaise(false);
    QObject::connect(d->apply, &QToolButton::clicked, this,
                     [this] { d->act([this] { CellEditBinding::applyEdit(d->view); }); });
    d->editCell = symbolButton("pencil", "Edit Cell", this);
    QObject::connect(d->editCell, &QToolButton::clicked, this, [this] {
        d->act([this] { CellEditBinding::beginEditing(d->view, /*inBar=*/false); });
    });
    d->caption = new QLabel(barText("Viewing Mode"), this);
    QFont small = d->caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    d->caption->setFont(small);
    d->caption->setForegroundRole(QPalette::PlaceholderText);
    for (QWidget *control :
         {static_cast<QWidget *>(d->cancel), static_cast<QWidget *>(d->apply),
          static_cast<QWidget *>(d->editCell), static_cast<QWidget *>(d->caption)})
        row->addWidget(control, 0, Qt::AlignTop);
    // Gives every control its first text and visibility; without it Cancel, Apply, Edit Cell and
    // the caption would all show at once.
    refresh();
}

// Left to Qt, the editor would be deleted as a child by QWidget's destructor, which runs after `d`
// is gone. Deleting a null editor does nothing.
FormulaBar::~FormulaBar() {
    // The editor's callbacks reach the parts: it goes first.
    delete d->editor;
    d->editor = nullptr;
}

// Can be called at any time and repeated freely, since it derives everything from the current
// state. In viewing mode with no edit it leaves the address, a disabled display and the caption;
// in editing mode with no edit it adds the function button and Edit Cell.
void FormulaBar::refresh() {
    WorkbookViewState &view = d->view;
    EditorState &state = view.state();
    const bool editMode = state.display().isEditMode().peek();
    const bool editing = state.cellDraft().editing().peek();

    d->address->setText(QString::fromStdString(state.sheetSelection().selection().description()));
    d->address->setMinimumWidth(view.layout().compactLayout() ? 52 : 90);
    d->functions->setVisible(editMode);

    // Both are required, so a bar flag still set when no cell is being edited leaves the display
    // in place.
    const bool inBar = editing && view.gridFocus().editsInFormulaBar();
    if (inBar) {
        const CellTextInput input = CellEditBinding::formulaBarInput(view);
        if (!d->editor) {
            // Made once per edit in the bar and kept by later refreshes, which only update it; a
            // new one each time would replace the widget the user is typing in.
            d->editor = new CellTextEditor(input, this);
            d->middle->addWidget(d->editor);
        }
        d->editor->update(input);
        // A draft with a line break gets 70 pixels, any other 36.
        d->editor->setFixedHeight(
            state.cellDraft().draft().peek().find('\n') != std::string::npos ? 70 : 36);
        d->editor->show();
        d->display->hide();
    } else {
        if (d->editor) {
            // Hidden now, deleted later: this may run inside one of the editor's own keys.
            d->editor->hide();
            d->editor->deleteLater();
            // Cleared at once, so `editor()` reports null and a new edit in the bar gets a fresh
            // editor even while the old one still waits for the event loop.
            d->editor = nullptr;
        }
        const CellEditBinding::FormulaDisplay shown = CellEditBinding::formulaDisplay(view);
        // A placeholder is the bar's own wording and is translated; cell content is shown exactly
        // as it is.
        d->display->setText(shown.isPlaceholder ? barText(shown.text.c_str())
                                                : QString::fromStdString(shown.text));
        // A formula the focus cell only shows the result of is secondary, as an empty cell's
        // placeholder is: it cannot be edited there.
        const QString note = ownerNote(shown);
        // Normal colour needs a value and no note: a cell showing part of a spilled result has a
        // value, yet its note keeps it in the placeholder colour.
        d->display->setForegroundRole(shown.hasValue && note.isEmpty() ? QPalette::WindowText
                                                                       : QPalette::PlaceholderText);
        d->display->setToolTip(note);
        d->display->setAccessibleDescription(note);
        d->display->setEnabled(editMode);
        d->display->show();
    }
    // Depends on `editing`, not `inBar`, so Cancel and Apply are offered for an edit in the grid
    // too.
    d->cancel->setVisible(editing);
    d->apply->setVisible(editing);
    d->editCell->setVisible(editMode && !editing);
    d->caption->setVisible(!editMode);
}

// The pointer is good only until the edit leaves the bar, so ask again after a refresh instead of
// keeping it.
CellTextEditor *FormulaBar::editor() const {
    return d->editor;
}

QToolButton *FormulaBar::addressButton() const {
    return d->address;
}

QLabel *FormulaBar::display() const {
    return d->display;
}

} // namespace tavelle
