/*
 * Shows where a sheet holds data as a heat map in a dialog and turns taps on it into jumps to
 * cells. The constructor lays out the dialog around a placeholder; the first show event builds the
 * model, and showModel() then swaps in the canvas, captions and jump buttons. The canvas works on
 * the model kept in the dialog's parts: it stores its size there on resize, draws the blocks and
 * asks which cell a tap meant. Canvas and buttons both end in jumpTo(), which runs the callback
 * and closes the dialog. windowSheetDataMap() ties all this to the editor state.
 */
#include "Tavelle/app/SheetDataMap.h"

#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/EditorFlags.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavelle {
namespace {

QString mapText(const char *text) {
    return QCoreApplication::translate("SheetDataMap", text);
}

/// The heat map itself: a canvas 1.3 times as wide as high on a rounded, faint background.
/// Its size is the model's canvas size, written on every resize.
class DataMapCanvas : public QWidget {
public:
    // Keeps a reference to the model, not a copy, because resizeEvent() writes into it; the model
    // must stay in place as long as the canvas handles events.
    DataMapCanvas(DataMapModel &model, zedaridev::CellRef selected,
                  std::function<void(std::optional<zedaridev::CellRef>)> tapped, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
        , m_selected(selected)
        , m_tapped(std::move(tapped)) {
        setObjectName(QStringLiteral("sheet-data-map"));
        setAccessibleName(mapText("Sheet Data Map"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMinimumSize(130, 100);
    }

    bool hasHeightForWidth() const override { return true; }
    // The fraction is cut off: a width of 391 gives 300.77 and so a height of 300.
    int heightForWidth(int width) const override { return int(width / aspectRatio); }
    QSize sizeHint() const override { return {390, 300}; }

protected:
    // A tap hands cellAt() a position only, so the size that position is measured against is
    // stored in the model beforehand. Painting passes its size directly.
    void resizeEvent(QResizeEvent *) override {
        m_model.canvasSize =
            DataMapModel::Size{double(mapRect().width()), double(mapRect().height())};
    }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = mapRect();
        QPainterPath background;
        background.addRoundedRect(area, 12, 12);
        QColor faint = palette().color(QPalette::WindowText);
        faint.setAlphaF(0.08);
        painter.fillPath(background, faint);

        const DataMapModel::Size size{area.width(), area.height()};
        // The model counts from the map's own corner, so the painter is moved there.
        // mouseReleaseEvent() subtracts the same corner; the two must stay in step or taps miss
        // the blocks they aim at.
        painter.translate(area.topLeft());
        QColor accent = palette().color(QPalette::Highlight);
        for (const DataMapModel::Block &block : m_model.blocks(size)) {
            accent.setAlphaF(float(block.opacity));
            painter.fillRect(QRectF(block.x, block.y, block.width, block.height), accent);
        }
        // Drawn after the blocks so that the ring lies on top. It is 10 across: a centre of (100,
        // 50) gives a box from (95, 45) to (105, 55).
        const auto centre = m_model.markCentre(m_selected, size);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(centre[0] - 5, centre[1] - 5, 10, 10));
    }

    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton)
            return;
        // A release in the margin beside the map gives a position that is negative or past the
        // map's size. It is passed on unfiltered, and jumpTo() ignores a result without a cell.
        const QPointF at = event->position() - mapRect().topLeft();
        m_tapped(m_model.cellAt(at.x(), at.y()));
    }

private:
    static constexpr double aspectRatio = 1.3;

    /// The largest rectangle of the aspect ratio centred in the widget.
    QRectF mapRect() const {
        // The tighter side decides. A 400 × 200 widget gives min(400, 260) = 260 wide and 200
        // high, starting at x = 70; a 260 × 400 widget gives 260 × 200, starting at y = 100.
        const double width = std::min(double(this->width()), double(height()) * aspectRatio);
        const double height = width / aspectRatio;
        return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
    }

    DataMapModel &m_model;
    zedaridev::CellRef m_selected;
    std::function<void(std::optional<zedaridev::CellRef>)> m_tapped;
};

} // namespace

struct SheetDataMap::Parts {
    explicit Parts(zedaridev::Sheet shown)
        : sheet(std::move(shown)) {}

    zedaridev::Sheet sheet;
    zedaridev::CellRef selected;
    Jump jump;
    // Empty until the first show event, then set once and not replaced, so the canvas's reference
    // into it holds.
    std::optional<DataMapModel> model;
    QVBoxLayout *layout = nullptr;
    // The replaceable part under the hint; the dialog owns it as its parent.
    QWidget *content = nullptr;
};

SheetDataMap::SheetDataMap(zedaridev::Sheet sheet, zedaridev::CellRef selected, Jump jump,
                           QWidget *parent)
    : QDialog(parent)
    , d(std::make_unique<Parts>(std::move(sheet))) {
    d->selected = selected;
    d->jump = std::move(jump);
    setObjectName(QStringLiteral("data-map"));
    setWindowTitle(mapText("Data Map"));
    setMinimumSize(340, 480);
    resize(480, 600);

    d->layout = new QVBoxLayout(this);
    d->layout->setContentsMargins(24, 24, 24, 24);
    d->layout->setSpacing(18);
    auto *name = new QLabel(QString::fromStdString(d->sheet.name), this);
    // Keeps a sheet name that looks like markup from being rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    QFont title = name->font();
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setWeight(QFont::DemiBold);
    name->setFont(title);
    d->layout->addWidget(name);
    auto *hint = new QLabel(mapText("Tap a data block to jump to its first cell."), this);
    hint->setForegroundRole(QPalette::PlaceholderText);
    hint->setWordWrap(true);
    d->layout->addWidget(hint);
    // There is no model yet, so this inserts the placeholder. It must follow the two labels,
    // because showModel() inserts at index 2, and the buttons added afterwards stay below.
    showModel();

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *done = buttons->addButton(mapText("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("done"));
    QObject::connect(done, &QPushButton::clicked, this, &QDialog::accept);
    d->layout->addWidget(buttons);
}

SheetDataMap::~SheetDataMap() = default;

const std::optional<DataMapModel> &SheetDataMap::model() const noexcept {
    return d->model;
}

// The sheet was copied at construction and the model is built only when missing, so hiding the
// dialog and showing it again brings back the same map.
void SheetDataMap::showEvent(QShowEvent *event) {
    if (!d->model) {
        d->model = DataMapModel::build(d->sheet);
        showModel();
    }
    QDialog::showEvent(event);
}

void SheetDataMap::showModel() {
    // Replaces the part under the hint: the placeholder, or the map with its captions.
    const int position = 2;
    // The old content can be deleted at once because the callers are the constructor and the show
    // event, not a signal handler of a widget inside it.
    if (d->content) {
        d->layout->removeWidget(d->content);
        delete d->content;
    }
    d->content = new QWidget(this);
    auto *column = new QVBoxLayout(d->content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // A model not yet built and a sheet without data give the same placeholder, so the model is
    // read below only when it exists and has data.
    if (!d->model || !d->model->hasData()) {
        auto *empty = new QLabel(QStringLiteral("▦\n") + mapText("Empty Sheet"), d->content);
        empty->setObjectName(QStringLiteral("empty-sheet"));
        empty->setAlignment(Qt::AlignCenter);
        QFont big = empty->font();
        big.setPointSizeF(big.pointSizeF() * 1.4);
        big.setWeight(QFont::DemiBold);
        empty->setFont(big);
        column->addStretch(1);
        column->addWidget(empty);
        column->addStretch(1);
    } else {
        DataMapModel &model = *d->model;
        column->addWidget(new DataMapCanvas(
                              model, d->selected,
                              [this](std::optional<zedaridev::CellRef> cell) { jumpTo(cell); },
                              d->content),
                          1);
        auto *captions = new QHBoxLayout;
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        QFont fixedCaption = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixedCaption.setPointSizeF(caption.pointSizeF());
        auto *range = new QLabel(QString::fromStdString(model.range.description()), d->content);
        range->setObjectName(QStringLiteral("data-map-range"));
        range->setFont(fixedCaption);
        auto *count = new QLabel(mapText("%1 populated cells").arg(model.count), d->content);
        count->setObjectName(QStringLiteral("data-map-count"));
        count->setFont(caption);
        count->setForegroundRole(QPalette::PlaceholderText);
        captions->addWidget(range);
        captions->addStretch(1);
        captions->addWidget(count);
        column->addLayout(captions);

        auto *jumps = new QHBoxLayout;
        auto *first = new QPushButton(mapText("First Data Cell"), d->content);
        first->setObjectName(QStringLiteral("first-data-cell"));
        auto *last = new QPushButton(mapText("Last Data Cell"), d->content);
        last->setObjectName(QStringLiteral("last-data-cell"));
        for (QPushButton *button : {first, last}) {
            // Push buttons in a dialog are auto-default unless told otherwise; without this,
            // Return could trigger a jump.
            button->setAutoDefault(false);
            jumps->addWidget(button);
        }
        jumps->addStretch(1);
        QObject::connect(first, &QPushButton::clicked, this, [this] { jumpTo(d->model->first); });
        QObject::connect(last, &QPushButton::clicked, this, [this] { jumpTo(d->model->last); });
        column->addLayout(jumps);
    }
    d->layout->insertWidget(position, d->content, 1);
}

// Without a cell nothing happens and the dialog stays open. Otherwise the jump runs before
// accept(), so the editor state has changed by the time `finished` is emitted.
void SheetDataMap::jumpTo(std::optional<zedaridev::CellRef> cell) {
    if (!cell)
        return;
    if (d->jump)
        d->jump(*cell);
    accept();
}

// Returns null for a workbook without sheets. That check also protects the clamp below, whose
// upper bound would otherwise be -1, under its lower bound of 0.
std::unique_ptr<SheetDataMap> windowSheetDataMap(EditorState &state, WorkbookBinding file,
                                                 QWidget *parent) {
    const WorkbookFile current = file.get();
    const zedaridev::Workbook &workbook = current.document.workbook();
    if (workbook.sheets.size() == 0)
        return nullptr;
    // A stale index is pulled into range: with 3 sheets, 5 becomes 2 and -1 becomes 0.
    const auto index = std::size_t(std::clamp<std::int64_t>(
        state.sheetSelection().sheetIndex().peek(), 0, std::int64_t(workbook.sheets.size()) - 1));
    const zedaridev::Sheet &sheet = workbook.sheets[index];
    // The name is copied into the lambda because `sheet` refers into `current`, which ends with
    // this function, while the jump runs later.
    auto jump = [&state, file, name = sheet.name](zedaridev::CellRef cell) {
        // Committing can leave the cell in editing. The jump is then dropped and the selection
        // stays, though jumpTo() still closes the map.
        commitDraft(state, file);
        if (state.cellDraft().editing().peek())
            return;
        if (state.display().focusFlags().peek()) {
            // A sheet without flagged rows (columns) does not restrict rows (columns).
            const auto outside = [&name, &cell](const ByName<FlagSet> &flags, bool columns) {
                const auto found = flags.find(name);
                return found != flags.end() && !found->second.empty()
                       && !found->second.contains(columns ? cell.column : cell.row);
            };
            // With rows 2 and 5 flagged, a cell in row 3 is outside. One failing direction is
            // enough to turn the focus off; a cell inside both leaves it on.
            if (outside(state.display().rowFlags().peek(), false)
                || outside(state.display().columnFlags().peek(), true)) {
                state.display().setFocusFlags(false);
                state.display().setDisplayRevision(state.display().displayRevision().peek() + 1);
            }
        }
        select(state, cell, false);
    };
    auto map = std::make_unique<SheetDataMap>(
        displaySheet(state, sheet), state.sheetSelection().focus().peek(), std::move(jump), parent);
    // `finished` covers Done, a jump and closing the window alike, so the panel flag is cleared on
    // each of these ways out.
    QObject::connect(map.get(), &QDialog::finished, map.get(),
                     [&state](int) { state.panels().setShowDataMap(false); });
    return map;
}

} // namespace tavelle
