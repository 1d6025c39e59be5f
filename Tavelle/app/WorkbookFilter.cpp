/*
 * Lets the user pick which displayed texts of one column stay visible, and connects that dialog to
 * the editor's state. `loadSelection` reads the column's texts and derives the starting selection;
 * a search then narrows only the positions shown, while toggles change only the selection. Apply
 * turns the selection into a decision and hands it to a closure, so the dialog itself never
 * touches the stored filter. `windowWorkbookFilter` supplies the closures that read cells and
 * write the temporary filter. The list model refers to the dialog's own data and must be refreshed
 * after that data is replaced.
 */
#include "Tavelle/app/WorkbookFilter.h"

#include "Tavelle/panels/WindowPanels.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace tavelle {
namespace {

QString filterText(const char *text) {
    return QCoreApplication::translate("WorkbookFilter", text);
}

/// The toggles of the shown values: a check box per text, "Blanks" for the empty one. The
/// list and selection belong to the panel; the model reads them and turns a toggle into an
/// insertion or removal.
class FilterValuesModel : public QAbstractListModel {
public:
    // Keeps references, not copies: `Parts` must replace the contents of these three objects in
    // place, and call `refresh` afterwards.
    FilterValuesModel(const FilterValueList &list, const std::vector<std::size_t> &shown,
                      FilterSelection &selected, QObject *parent)
        : QAbstractListModel(parent)
        , m_list(list)
        , m_shown(shown)
        , m_selected(selected) {}

    int rowCount(const QModelIndex &parent) const override {
        // The list is flat, so a valid parent, meaning an entry, has no children.
        return parent.isValid() ? 0 : int(m_shown.size());
    }

    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || std::size_t(index.row()) >= m_shown.size())
            return {};
        // A row counts shown entries, not all of them. With `m_shown` holding 2 and 5, row 1 is
        // the text at position 5 of the list.
        const std::string &text = m_list.texts()[m_shown[std::size_t(index.row())]];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // Values are shown verbatim; only the blank entry has a (translated) name.
            return text.empty() ? filterText("Blanks") : QString::fromStdString(text);
        case Qt::CheckStateRole:
            // The check follows the text, not the row, so it survives a search that hides or moves
            // the entry.
            return m_selected.contains(text) ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override {
        if (role != Qt::CheckStateRole || !index.isValid()
            || std::size_t(index.row()) >= m_shown.size())
            return false;
        const std::string &text = m_list.texts()[m_shown[std::size_t(index.row())]];
        if (value.value<Qt::CheckState>() == Qt::Checked)
            m_selected.insert(text);
        else
            m_selected.erase(text);
        // Reports just this row's check mark; a full reset would make the view lose its current
        // entry on every toggle.
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                               : Qt::NoItemFlags;
    }

    /// After the shown list or the selection changed as a whole.
    void refresh() {
        beginResetModel();
        endResetModel();
    }

private:
    const FilterValueList &m_list;
    const std::vector<std::size_t> &m_shown;
    FilterSelection &m_selected;
};

} // namespace

struct WorkbookFilter::Parts {
    Inputs inputs;
    // A sheet column, not an index into the picker; the picker's index is this minus the range's
    // first column.
    std::int64_t column = 1;
    FilterValueList list;
    // Positions in `list.texts()`, valid only for the present list, so a newly read list needs
    // these computed again.
    std::vector<std::size_t> shown;
    FilterSelection selected;
    QString query;
    QComboBox *columns = nullptr;
    QLineEdit *search = nullptr;
    FilterValuesModel *model = nullptr;
    // Shared by Apply and Clear Filters: once either has reported, neither reports again.
    bool reported = false;
};

WorkbookFilter::WorkbookFilter(Inputs inputs, QWidget *parent)
    : QDialog(parent)
    , d(std::make_unique<Parts>()) {
    d->inputs = std::move(inputs);
    // Taken after the move, so that it refers to the dialog's own inputs rather than the emptied
    // argument.
    const zedaridev::CellRange &range = d->inputs.range;
    // For a range of columns 3 to 6, a request for 9 starts on 6. The range must not be reversed,
    // since `std::clamp` requires ordered bounds.
    d->column = std::clamp(d->inputs.column, range.minColumn, range.maxColumn);
    setObjectName(QStringLiteral("workbook-filter"));
    setWindowTitle(filterText("Filter"));
    setMinimumSize(300, 400);
    resize(340, 520);

    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(
        filterText("Filters are temporary and do not change the file’s saved filters."), this);
    note->setWordWrap(true);
    QFont callout = note->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.9);
    note->setFont(callout);
    layout->addWidget(note);

    auto *columnRow = new QHBoxLayout;
    columnRow->addWidget(new QLabel(filterText("Column"), this));
    d->columns = new QComboBox(this);
    d->columns->setObjectName(QStringLiteral("filter-column"));
    for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column) {
        QString title = QString::fromStdString(zedaridev::CellRef::columnLetters(column));
        // The header is the cell in the range's first row. Column 2 with the header "Price" is
        // listed as "B — Price", and with an empty header as "B". `value` is called without a
        // check, so it has to be set.
        const std::string header = d->inputs.value(zedaridev::CellRef(range.minRow, column));
        if (!header.empty())
            title += QStringLiteral(" — ") + QString::fromStdString(header);
        d->columns->addItem(title);
    }
    // Done before the picker's signal is connected, so it does not start a column change. In a
    // range starting at 3, column 5 is index 2.
    d->columns->setCurrentIndex(int(d->column - range.minColumn));
    columnRow->addWidget(d->columns, 1);
    layout->addLayout(columnRow);

    auto *values = new QGroupBox(filterText("Values"), this);
    auto *valuesLayout = new QVBoxLayout(values);
    auto *bulk = new QHBoxLayout;
    auto *selectAll = new QPushButton(filterText("Select All"), values);
    selectAll->setObjectName(QStringLiteral("select-all-values"));
    auto *deselectAll = new QPushButton(filterText("Deselect All"), values);
    deselectAll->setObjectName(QStringLiteral("deselect-all-values"));
    bulk->addWidget(selectAll);
    bulk->addStretch(1);
    bulk->addWidget(deselectAll);
    valuesLayout->addLayout(bulk);
    d->search = new QLineEdit(values);
    d->search->setObjectName(QStringLiteral("search-values"));
    d->search->setPlaceholderText(filterText("Search Values"));
    valuesLayout->addWidget(d->search);
    auto *list = new QListView(values);
    list->setObjectName(QStringLiteral("filter-values"));
    // Rows of one height let the view lay out ten thousand values without measuring each.
    list->setUniformItemSizes(true);
    d->model = new FilterValuesModel(d->list, d->shown, d->selected, list);
    list->setModel(d->model);
    valuesLayout->addWidget(list, 1);
    layout->addWidget(values, 1);

    auto *clear = new QPushButton(filterText("Clear Filters"), this);
    clear->setObjectName(QStringLiteral("clear-filters"));
    layout->addWidget(clear);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(filterText("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    QPushButton *apply = buttons->addButton(filterText("Apply"), QDialogButtonBox::AcceptRole);
    apply->setObjectName(QStringLiteral("apply-filter"));
    apply->setDefault(true);
    // Push buttons in a dialog otherwise become the default while focused, and Enter would press
    // them instead of Apply.
    for (QPushButton *button : {selectAll, deselectAll, clear, cancel})
        button->setAutoDefault(false);
    layout->addWidget(buttons);

    // The index is negative when the picker has no current entry. Otherwise it is turned back into
    // a sheet column: index 2 in a range starting at 3 is column 5.
    QObject::connect(d->columns, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            chooseColumn(d->inputs.range.minColumn + index);
    });
    QObject::connect(selectAll, &QPushButton::clicked, this, [this] {
        d->selected = d->list.all();
        d->model->refresh();
    });
    // Empties the whole selection, including values that the current search hides.
    QObject::connect(deselectAll, &QPushButton::clicked, this, [this] {
        d->selected.clear();
        d->model->refresh();
    });
    // Searches the full list again on every edit, so shortening the query brings entries back. The
    // selection is left alone.
    QObject::connect(d->search, &QLineEdit::textChanged, this, [this](const QString &query) {
        d->query = query;
        d->shown = d->list.shownPositions(query.toStdString());
        d->model->refresh();
    });
    // The decision covers the whole selection, whether or not a search hides part of it. The flag
    // is set before the closure runs, so a second click arriving during the call cannot report
    // again. The dialog closes even without a closure.
    QObject::connect(apply, &QPushButton::clicked, this, [this] {
        if (!d->reported && d->inputs.apply) {
            d->reported = true;
            d->inputs.apply(d->column, d->list.decision(d->selected));
        }
        accept();
    });
    // Ignores the toggles and the chosen column, as the closure takes no arguments.
    QObject::connect(clear, &QPushButton::clicked, this, [this] {
        if (!d->reported && d->inputs.clear) {
            d->reported = true;
            d->inputs.clear();
        }
        accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last because it writes to the search field and the list model, which must exist by
    // then.
    loadSelection();
}

// Defined here because destroying the `unique_ptr` needs the complete `Parts`, which the header
// only declares.
WorkbookFilter::~WorkbookFilter() = default;

std::int64_t WorkbookFilter::column() const {
    return d->column;
}

// Refers to the live selection, which later toggles and column changes alter; copy it to keep a
// snapshot.
const FilterSelection &WorkbookFilter::selected() const {
    return d->selected;
}

// Returns the raw texts, so the blank entry is an empty string here, not "Blanks".
std::vector<std::string> WorkbookFilter::shownTexts() const {
    std::vector<std::string> texts;
    texts.reserve(d->shown.size());
    for (const std::size_t at : d->shown)
        texts.push_back(d->list.texts()[at]);
    return texts;
}

void WorkbookFilter::chooseColumn(std::int64_t column) {
    const zedaridev::CellRange &range = d->inputs.range;
    column = std::clamp(column, range.minColumn, range.maxColumn);
    // Choosing the current column again keeps its toggles and search, and this also ends the call
    // that comes back from the picker below.
    if (column == d->column)
        return;
    d->column = column;
    // Showing the column again does not come back here: the column is already current.
    d->columns->setCurrentIndex(int(column - range.minColumn));
    loadSelection();
}

void WorkbookFilter::loadSelection() {
    // The list must be read first, since both the selection and the shown positions are derived
    // from it.
    d->list = FilterValueList::read(d->inputs.range, d->column, d->inputs.value);
    // A null pointer stands for a sheet without a temporary filter.
    d->selected = d->list.loadSelection(d->inputs.filter ? &*d->inputs.filter : nullptr, d->column);
    d->query.clear();
    {
        // Clearing the search must not show the old column's filtered list first.
        const QSignalBlocker quiet(d->search);
        d->search->clear();
    }
    // Computed here because the blocked signal leaves the search handler out.
    d->shown = d->list.shownPositions({});
    d->model->refresh();
}

std::unique_ptr<WorkbookFilter> windowWorkbookFilter(EditorState &state, WorkbookBinding file,
                                                     QWidget *parent) {
    const WorkbookFile current = file.get();
    const zedaridev::Workbook &workbook = current.document.workbook();
    // The caller must expect null for a workbook without sheets. The check also keeps the upper
    // bound of the clamp below from becoming -1.
    if (workbook.sheets.size() == 0)
        return nullptr;
    // A stored index may lie outside the workbook: with three sheets, 7 becomes 2 and -1 becomes
    // 0.
    const std::size_t index = std::size_t(std::clamp<std::int64_t>(
        state.sheetSelection().sheetIndex().peek(), 0, std::int64_t(workbook.sheets.size()) - 1));
    const zedaridev::Sheet &sheet = workbook.sheets[index];
    // Copied for the closures, which outlive this function. Temporary filters are keyed by sheet
    // name, not by position.
    const std::string name = sheet.name;
    const auto &filters = state.display().temporaryFilters().peek();
    const auto existing = filters.find(name);

    WorkbookFilter::Inputs inputs;
    inputs.range =
        filterRange(sheet, existing == filters.end()
                               ? std::nullopt
                               : std::optional<zedaridev::CellRange>(existing->second.range));
    if (existing != filters.end())
        inputs.filter = existing->second.columns;
    // Texts are read from the document as it is when the panel reads them.
    inputs.value = [&state, file, name](zedaridev::CellRef cell) {
        const WorkbookFile now = file.get();
        const zedaridev::Workbook &book = now.document.workbook();
        for (std::size_t at = 0; at < book.sheets.size(); ++at)
            if (book.sheets[at].name == name)
                return displayedText(state, cell, book.sheets[at], book);
        return std::string();
    };
    // The range is copied into the closure because `inputs` is moved away at the end of the
    // function.
    inputs.apply = [&state, file, name, range = inputs.range](std::int64_t column,
                                                              std::optional<FilterSelection> kept) {
        state.display().modifyTemporaryFilters([&](ByName<TemporaryFilter> &all) {
            // If the sheet's filter keeps columns 2 and 4, applying column 4 with no kept set
            // leaves only column 2. Doing the same for column 2 then empties the filter, and the
            // sheet's entry goes too.
            auto entry = all.find(name);
            if (entry == all.end())
                entry = all.emplace(name, TemporaryFilter{range, {}, {}, std::nullopt}).first;
            // A kept set replaces the column's earlier one, even when it is empty; only a missing
            // set removes the column.
            if (kept)
                entry->second.columns[column] = std::move(*kept);
            else
                entry->second.columns.erase(column);
            if (entry->second.columns.empty())
                all.erase(entry);
        });
        // Runs after the change is stored, and also when the entry was dropped, with the workbook
        // as it is at that moment.
        applyTemporaryFilter(state, file.get().document.workbook());
    };
    inputs.clear = [&state, name] {
        state.display().modifyTemporaryFilters(
            [&](ByName<TemporaryFilter> &all) { all.erase(name); });
        // Clearing does not go through `applyTemporaryFilter`, so it raises the revision itself,
        // for example from 4 to 5.
        state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
    };
    // Needs `inputs.range` already set, and must come before the move below.
    inputs.column = filterStartColumn(inputs.range, state.sheetSelection().focus().peek().column);
    return std::make_unique<WorkbookFilter>(std::move(inputs), parent);
}

} // namespace tavelle
