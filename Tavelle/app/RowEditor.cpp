/*
 * Shows one sheet row as pages of text fields in a dialog, gathers what is typed, and hands the
 * changed fields to a callback. The constructor fixes the list of columns once; showPage then
 * builds the widgets of a single page from the sheet and the drafts and discards the page before
 * it. Typed text therefore passes from field to drafts on every change, and saving reads the
 * drafts, not the widgets. Saving changes does not itself close the dialog: the callback made by
 * windowRowEditor does so, once it sees that the edit history has moved on.
 */
#include "Tavelle/app/RowEditor.h"

#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelEngine/numberformat/ExcelFormulaTextFormatter.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorHistory.h"
#include "Tavelle/state/EditorState.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <utility>

namespace tavelle {
namespace {

// The context is named outright because the class has no Q_OBJECT, so tr() would look its texts up
// under the base class.
QString rowEditorText(const char *text) {
    return QCoreApplication::translate("RowEditor", text);
}

QString qText(const std::string &text) {
    return QString::fromStdString(text);
}

// The size never goes below 6 points: 7 less 2 gives 6. The floor also covers a font sized in
// pixels, whose point size reads as -1.
QFont smallerFont(QFont font, int smaller) {
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - smaller));
    return font;
}

// Only the size comes from `base`; the family is the system's fixed-width one.
QFont fixedFont(const QFont &base, int smaller) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(std::max(6.0, base.pointSizeF() - smaller));
    return font;
}

QLabel *secondaryLabel(const QString &text, const QFont &font, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Cell texts and titles can contain something that looks like markup; plain format shows it
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

/// A plain-text field that grows with its text from one line to five, then scrolls.
class GrowingField : public QPlainTextEdit {
public:
    explicit GrowingField(QWidget *parent)
        : QPlainTextEdit(parent) {
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Tab moves on to the next field instead of typing a tab character.
        setTabChangesFocus(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The signal also comes when a new width wraps the text differently, so the height follows
        // resizing as well as typing.
        QObject::connect(document()->documentLayout(),
                         &QAbstractTextDocumentLayout::documentSizeChanged, this,
                         [this](const QSizeF &) { fitLines(); });
        fitLines();
    }

    void fitLines() {
        // A plain-text document's height is counted in lines, wrapped lines included.
        const int wanted = static_cast<int>(std::ceil(document()->size().height()));
        // Seven lines show as five with a scroll bar; an empty field still shows one line.
        const int lines = std::clamp(wanted, 1, 5);
        setVerticalScrollBarPolicy(wanted > 5 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Both the document margin and the frame count twice, top and bottom. Three lines of 18
        // pixels with a margin of 4 and a frame of 1 give 54 + 8 + 2 = 64.
        const int margins = static_cast<int>(2 * document()->documentMargin()) + 2 * frameWidth();
        const int height = lines * fontMetrics().lineSpacing() + margins;
        // Runs on each layout change, so an unchanged height is left alone to avoid another round
        // of layout.
        if (height != this->height())
            setFixedHeight(height);
    }
};

} // namespace

struct RowEditor::Parts {
    Inputs inputs;
    // Typed texts by column. A column gets an entry only once its field has been edited, and keeps
    // it when its page is replaced.
    RowEditorFields::Drafts drafts;
    // The columns that pages are cut from, fixed at construction.
    std::vector<std::int64_t> listed;
    std::int64_t page = 0;
    // The two buttons and the range label stay null together when all fields fit on one page, so
    // showPage tests one of them for all three.
    QPushButton *previous = nullptr;
    QPushButton *next = nullptr;
    QLabel *range = nullptr;
    QScrollArea *scroll = nullptr;
};

RowEditor::RowEditor(Inputs inputs, QWidget *parent)
    : QDialog(parent)
    , d(std::make_unique<Parts>()) {
    assert(inputs.pageSize >= 1 && "a page holds at least one field");
    d->inputs = std::move(inputs);
    // From here on the stored copy must be used; the parameter has been moved from.
    const Inputs &in = d->inputs;
    const auto span = RowEditorFields::span(in.sheet, in.row, in.selection);
    d->listed =
        RowEditorFields::listedColumns(span, in.focusedColumns ? &*in.focusedColumns : nullptr);

    setObjectName(QStringLiteral("row-editor"));
    setWindowTitle(rowEditorText("Row %1").arg(in.row));
    setMinimumSize(340, 420);
    resize(420, 640);

    auto *layout = new QVBoxLayout(this);
    // With a page size of 20, twenty columns need no paging row and twenty-one do.
    if (d->listed.size() > static_cast<std::size_t>(in.pageSize)) {
        auto *paging = new QHBoxLayout;
        d->previous = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft),
                                      rowEditorText("Previous Fields"), this);
        d->previous->setObjectName(QStringLiteral("previous-fields"));
        // An auto-default button would take over as the dialog's default when focused; turning
        // this off here, on "Next Fields" and on "Cancel" leaves that role to "Save Row".
        d->previous->setAutoDefault(false);
        d->range = new QLabel(this);
        d->range->setObjectName(QStringLiteral("page-range"));
        d->range->setTextFormat(Qt::PlainText);
        // The caption size; the interface font's digits are of equal width.
        d->range->setFont(smallerFont(font(), 2));
        d->next = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight),
                                  rowEditorText("Next Fields"), this);
        d->next->setObjectName(QStringLiteral("next-fields"));
        // Puts the arrow to the right of the text.
        d->next->setLayoutDirection(Qt::RightToLeft);
        d->next->setAutoDefault(false);
        paging->addWidget(d->previous);
        paging->addStretch(1);
        paging->addWidget(d->range);
        paging->addStretch(1);
        paging->addWidget(d->next);
        layout->addLayout(paging);
        QObject::connect(d->previous, &QPushButton::clicked, this,
                         [this] { showPage(d->page - 1); });
        QObject::connect(d->next, &QPushButton::clicked, this, [this] { showPage(d->page + 1); });
    }

    d->scroll = new QScrollArea(this);
    // The page takes the width of the scroll area, so long text wraps in its field and no
    // horizontal bar is needed.
    d->scroll->setWidgetResizable(true);
    d->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(d->scroll, 1);
    auto *footer = secondaryLabel(
        rowEditorText("Edit values and formulas together, then save the row in one step."),
        smallerFont(font(), 2), this);
    footer->setWordWrap(true);
    layout->addWidget(footer);

    auto *buttons = new QDialogButtonBox(this);
    auto *cancel = buttons->addButton(rowEditorText("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    auto *saveRow = buttons->addButton(rowEditorText("Save Row"), QDialogButtonBox::AcceptRole);
    saveRow->setObjectName(QStringLiteral("save-row"));
    QFont bold = saveRow->font();
    bold.setWeight(QFont::DemiBold);
    saveRow->setFont(bold);
    saveRow->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // The button box's accepted signal is left unconnected, since save() decides whether the form
    // closes.
    QObject::connect(saveRow, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(buttons);

    // Needs the scroll area and any paging controls to exist already, as it fills them.
    showPage(RowEditorFields::firstPage(d->listed, in.selection.minColumn, in.pageSize));
    // The keys start in the selected column's field, else in the page's first, rather than on
    // the scroll area or a button, which come before the fields in the focus chain.
    QWidget *page = d->scroll->widget();
    // The name must match the one showPage gives the field. Nothing is found when the selected
    // column is not on the page or shows a spill result, and a page with spill results only leaves
    // the focus where it was.
    auto *start = page->findChild<QPlainTextEdit *>(
        QStringLiteral("row-field-")
        + qText(zedaridev::CellRef(in.row, in.selection.minColumn).description()));
    if (!start)
        start = page->findChild<QPlainTextEdit *>();
    if (start)
        start->setFocus();
}

// Defined here, where Parts is complete, because the unique_ptr has to be able to delete it.
RowEditor::~RowEditor() = default;

std::int64_t RowEditor::page() const {
    return d->page;
}

const RowEditorFields::Drafts &RowEditor::drafts() const {
    return d->drafts;
}

// Pages below 0 become 0. The upper end is not clamped; "Next Fields" is enabled only while
// hasNextPage reports another page.
void RowEditor::showPage(std::int64_t page) {
    const Inputs &in = d->inputs;
    d->page = std::max<std::int64_t>(0, page);
    const auto columns = RowEditorFields::pageColumns(d->listed, d->page, in.pageSize);
    if (d->range) {
        d->range->setText(qText(RowEditorFields::pageRangeText(columns)));
        d->previous->setEnabled(d->page > 0);
        d->next->setEnabled(RowEditorFields::hasNextPage(d->listed.size(), d->page, in.pageSize));
    }

    // The page's entries are made anew; what was typed lives in the drafts, not in the fields.
    auto *entries = new QWidget;
    auto *list = new QVBoxLayout(entries);
    list->setSpacing(0);
    QFont titleFont = smallerFont(font(), 1);
    titleFont.setWeight(QFont::DemiBold);
    const QFont addressFont = fixedFont(font(), 2);
    const QFont bodyFont = fixedFont(font(), 0);
    const QFont captionFont = smallerFont(font(), 2);
    for (const std::int64_t column : columns) {
        const zedaridev::CellRef cell(in.row, column);
        const QString address = qText(cell.description());
        auto *entry = new QWidget(entries);
        auto *lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 6, 0, 6);
        lines->setSpacing(8);

        auto *titleLine = new QHBoxLayout;
        auto *title = new QLabel(qText(RowEditorFields::title(in.sheet, in.row, column)), entry);
        title->setTextFormat(Qt::PlainText);
        title->setFont(titleFont);
        titleLine->addWidget(title);
        titleLine->addStretch(1);
        titleLine->addWidget(secondaryLabel(address, addressFont, entry));
        lines->addLayout(titleLine);

        const auto origin = in.spillOrigin ? in.spillOrigin(cell) : std::nullopt;
        // Called only for spill results and stored formulas, so a plain value or an empty cell
        // asks for no calculation.
        const auto calculated = [&] {
            const auto value = in.value ? in.value(cell) : std::nullopt;
            return qText(excelengine::ExcelFormulaTextFormatter::displayText(
                value, in.sheet.style(cell.row, cell.column).numberFormat, in.epoch));
        };
        // The origin of a spill stays editable because it holds the formula. If B2 spills over
        // B2:D2, B2 gets a field while C2 and D2 show read-only results.
        if (origin && *origin != cell) {
            auto *shown = new QLabel(calculated(), entry);
            shown->setObjectName(QStringLiteral("row-spill-") + address);
            shown->setTextFormat(Qt::PlainText);
            shown->setFont(bodyFont);
            lines->addWidget(shown);
            lines->addWidget(secondaryLabel(
                rowEditorText("Spill result from %1").arg(qText(origin->description())),
                captionFont, entry));
        } else {
            auto *field = new GrowingField(entry);
            field->setObjectName(QStringLiteral("row-field-") + address);
            field->setPlaceholderText(rowEditorText("Value or formula"));
            field->setFont(bodyFont);
            // The text is set before textChanged is connected; the other way round, merely showing
            // a page would record a draft for each of its fields.
            field->setPlainText(
                qText(RowEditorFields::fieldText(in.sheet, in.row, column, d->drafts)));
            // Called directly because a one-line text may leave the document size as it was and
            // send no signal, although the new font has changed the line height.
            field->fitLines();
            QObject::connect(field, &QPlainTextEdit::textChanged, this, [this, field, column] {
                d->drafts[column] = field->toPlainText().toStdString();
            });
            lines->addWidget(field);
        }
        // Looks at the stored value, not the draft, so the result line belongs to the formula in
        // the sheet and does not follow typing.
        const auto stored = in.sheet.value(in.row, column);
        if (stored && stored->kind() == zedaridev::CellValue::Kind::formula) {
            auto *result = secondaryLabel(calculated(), captionFont, entry);
            result->setObjectName(QStringLiteral("row-result-") + address);
            lines->addWidget(result);
        }
        list->addWidget(entry);
    }
    // Keeps the entries of a short page together at the top.
    list->addStretch(1);
    // The scroll area deletes the page it showed before.
    d->scroll->setWidget(entries);
}

void RowEditor::save() {
    const Inputs &in = d->inputs;
    const auto changes = RowEditorFields::changes(in.sheet, in.row, d->drafts);
    if (changes.empty()) {
        accept();
        return;
    }
    // The callback may accept the dialog during this call, so nothing is done after it. If it does
    // not, the form stays open with its drafts intact.
    if (in.apply)
        in.apply(changes);
}

// The sheet, row, selection and focus flags are read once here, so the form keeps showing the row
// it was opened on even if the selection moves later.
std::unique_ptr<RowEditor> windowRowEditor(EditorState &state, WorkbookBinding file,
                                           QWidget *parent) {
    const std::int64_t sheetIndex = state.sheetSelection().sheetIndex().peek();
    // Held in a local so that `workbook` stays valid to the end of the function.
    const auto document = file.get().document;
    const zedaridev::Workbook &workbook = document.workbook();
    assert(sheetIndex >= 0 && static_cast<std::size_t>(sheetIndex) < workbook.sheets.size()
           && "the shown sheet exists");
    RowEditor::Inputs inputs;
    inputs.sheet = workbook.sheets[static_cast<std::size_t>(sheetIndex)];
    const auto filter = state.display().temporaryFilters().peek().find(inputs.sheet.name);
    // An entry without a display sheet leaves the workbook's own sheet in place.
    if (filter != state.display().temporaryFilters().peek().end() && filter->second.displaySheet)
        inputs.sheet = *filter->second.displaySheet;
    if (state.display().focusFlags().peek()) {
        const auto &flags = state.display().columnFlags().peek();
        const auto flagged = flags.find(inputs.sheet.name);
        // An empty set of flags leaves focusedColumns absent, which shows every column of the span
        // instead of none.
        if (flagged != flags.end() && !flagged->second.empty())
            inputs.focusedColumns = flagged->second;
    }
    inputs.epoch = workbook.epoch;
    // The row comes from the focused cell and the columns from the selection: with C4 focused in
    // B2:D5, row 4 is edited and B to D are passed on as the columns.
    inputs.row = state.sheetSelection().focus().peek().row;
    inputs.selection = state.sheetSelection().selection();
    // The session belongs to the state and is replaced by every edit: it is looked up on each
    // call, over the workbook of this presentation (an edit that takes effect closes the form).
    const auto shown = std::make_shared<const zedaridev::Workbook>(workbook);
    inputs.value = [&state, shown, sheetIndex](zedaridev::CellRef cell) {
        return calculationSession(state, *shown).value(cell.row, cell.column, sheetIndex);
    };
    inputs.spillOrigin = [&state, shown, sheetIndex](zedaridev::CellRef cell) {
        return calculationSession(state, *shown).spillOwner(cell.row, cell.column, sheetIndex);
    };
    // The apply callback needs the dialog, which can only be made from the finished inputs. This
    // shared holder is filled after construction, and its QPointer turns null if the dialog is
    // deleted.
    auto made = std::make_shared<QPointer<RowEditor>>();
    // `shownSheet` is copied here, before `inputs` is moved into the dialog.
    inputs.apply = [&state, file, sheetIndex, made, shownSheet = inputs.sheet](
                       const std::vector<RowEditorFields::Change> &changes) {
        // The revision shows whether the save took effect: going from 7 to 8 closes the form,
        // staying at 7 leaves it open.
        const std::int64_t before = state.history().revision().peek();
        performSaveRow(state, file, sheetIndex, changes, shownSheet);
        if (state.history().revision().peek() != before) {
            state.panels().setShowRowEditor(false);
            // Checked after the flag is turned off, so a dialog deleted in response to that is not
            // touched.
            if (*made)
                (*made)->accept();
        }
    };
    auto editor = std::make_unique<RowEditor>(std::move(inputs), parent);
    *made = editor.get();
    // Covers accepting and cancelling alike. After a successful save the flag is already off and
    // is merely set again.
    QObject::connect(editor.get(), &QDialog::finished, editor.get(),
                     [&state](int) { state.panels().setShowRowEditor(false); });
    return editor;
}

} // namespace tavelle
