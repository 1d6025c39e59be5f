/*
 * Shows a searchable list of function names in a dialog and hands the chosen name to a callback.
 * The constructor makes one row per name; typing in the search field calls `showMatches`, which
 * hides or shows those rows, and `listedNames` reads the result back from them. The dialog itself
 * knows nothing of the editor. `windowFormulaGuide` connects the two: its callback closes the
 * guide and then inserts the function, and the dialog's finished signal turns the panel flag off
 * however the guide was closed.
 */
#include "Tavelle/app/FormulaGuide.h"

#include "Tavelle/panels/FormulaGuideFunctions.h"
#include "Tavelle/panels/WindowPanels.h"
#include "Tavelle/state/EditorState.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

namespace tavelle {
namespace {

QString guideText(const char *text) {
    return QCoreApplication::translate("FormulaGuide", text);
}

// Takes the size from `base`, less `smaller` points, with a floor of 6: 10 less 2 gives 8, 7 less
// 2 gives 6. A base font sized in pixels reports a point size of -1 and so gets 6 too.
QFont monospaceFont(const QFont &base, int smaller) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(std::max(6.0, base.pointSizeF() - smaller));
    return font;
}

/// One function of the list: its name, the example below it when there is one, and a plus in a
/// circle at the trailing edge. The whole row takes clicks.
class FunctionRow : public QAbstractButton {
public:
    // The name is kept as the button's text, which `paintEvent` draws. An empty example makes a
    // row with one line.
    FunctionRow(const QString &name, QString example, QWidget *parent)
        : QAbstractButton(parent)
        , m_example(std::move(example)) {
        setText(name);
        setObjectName(QStringLiteral("function-") + name);
        setAccessibleName(name);
        setAccessibleDescription(m_example);
        // Lets Tab and clicks focus the row whatever the style's default for buttons is; a focused
        // row is painted with the highlight background.
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The padded circle sets the least height, 18 + 2 * 6 = 30. A name 16 pixels high needs only
    // 28 and gets 30; with an example 13 pixels high the row needs 28 + 6 + 13 = 47. The fonts and
    // spacing must match those in `paintEvent`, or the text no longer fits.
    QSize sizeHint() const override {
        const QFontMetrics name(monospaceFont(font(), 0));
        int height = rowPadding + name.height() + rowPadding;
        if (!m_example.isEmpty())
            height += lineSpacing + QFontMetrics(monospaceFont(font(), 2)).height();
        return {240, std::max(height, symbolSize + 2 * rowPadding)};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Only text and circle are inset; the highlight below fills the full row.
        const QRect area = rect().adjusted(horizontalInset, 0, -horizontalInset, 0);
        if (isDown() || hasFocus())
            painter.fillRect(rect(), palette().color(QPalette::AlternateBase));

        const QFont nameFont = monospaceFont(font(), 0);
        const QFont exampleFont = monospaceFont(font(), 2);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics exampleMetrics(exampleFont);
        // Keeps the text clear of the circle: a row 360 wide has an area of 336, which leaves 336
        // - 18 - 12 = 306 for text.
        const int textWidth = area.width() - symbolSize - horizontalInset;
        int top = rowPadding;
        if (!m_example.isEmpty()) {
            const int column =
                nameMetrics.height() + lineSpacing + exampleMetrics.height() + 2 * rowPadding;
            // `column` already counts the padding, so only spare height is halved: at 47 pixels
            // the 47-pixel column starts at 6, at 57 it starts at 11. A row that is too low keeps
            // the plain padding.
            top += std::max(0, (height() - column) / 2);
        } else {
            top = (height() - nameMetrics.height()) / 2;
        }
        painter.setFont(nameFont);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(area.left(), top, textWidth, nameMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        if (!m_example.isEmpty()) {
            painter.setFont(exampleFont);
            painter.setPen(palette().color(QPalette::PlaceholderText));
            const QRect line(area.left(), top + nameMetrics.height() + lineSpacing, textWidth,
                             exampleMetrics.height());
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                             exampleMetrics.elidedText(m_example, Qt::ElideRight, textWidth));
        }

        // The plus in a circle, centred on the row's height.
        const QRectF circle(area.right() - symbolSize + 0.5, (height() - symbolSize) / 2.0 + 0.5,
                            symbolSize - 1, symbolSize - 1);
        QPen pen(palette().color(QPalette::Highlight), 1.5);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
        const QPointF centre = circle.center();
        // A quarter of the circle's size on each side of the centre, 4.5 pixels, so the plus spans
        // 9.
        const double arm = symbolSize / 4.0;
        painter.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
        painter.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
    }

private:
    static constexpr int rowPadding = 6;
    static constexpr int lineSpacing = 6;
    static constexpr int symbolSize = 18;
    static constexpr int horizontalInset = 12;
    QString m_example;
};

} // namespace

// `rows` holds the names in list order beside their widgets, which belong to the scrolled list and
// live as long as the dialog.
struct FormulaGuide::Parts {
    Insert insert;
    QLineEdit *search = nullptr;
    std::vector<std::pair<std::string, FunctionRow *>> rows;
};

FormulaGuide::FormulaGuide(Insert insert, std::map<std::string, std::string> examples,
                           QWidget *parent)
    : QDialog(parent)
    , d(std::make_unique<Parts>()) {
    d->insert = std::move(insert);
    setObjectName(QStringLiteral("function-guide"));
    setWindowTitle(guideText("Functions"));
    setMinimumSize(320, 440);
    resize(360, 560);

    auto *layout = new QVBoxLayout(this);
    d->search = new QLineEdit(this);
    d->search->setObjectName(QStringLiteral("search-functions"));
    d->search->setPlaceholderText(guideText("Search Functions"));
    d->search->setClearButtonEnabled(true);
    layout->addWidget(d->search);

    auto *header = new QLabel(guideText("Select a function to start a formula."), this);
    header->setObjectName(QStringLiteral("functions-header"));
    layout->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Every row is made once; a search only hides and shows them, so the list keeps its order.
    for (const auto &name : formulaGuideFunctions(QStringView())) {
        // A name without an example is normal: its row gets an empty string and leaves out the
        // second line.
        const auto example = examples.find(name);
        auto *row = new FunctionRow(
            QString::fromStdString(name),
            example == examples.end() ? QString() : QString::fromStdString(example->second), list);
        // The name is captured by value because the loop variable ends with each pass. The dialog
        // stays open here; closing it is up to `insert`.
        QObject::connect(row, &QAbstractButton::clicked, this, [this, name] {
            if (d->insert)
                d->insert(name);
        });
        rows->addWidget(row);
        d->rows.emplace_back(name, row);
    }
    // Takes up the spare height, so the few rows left by a search stay at the top instead of
    // spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(this);
    auto *done = buttons->addButton(guideText("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("done"));
    done->setAutoDefault(false);
    QObject::connect(done, &QPushButton::clicked, this, [this] { accept(); });
    layout->addWidget(buttons);

    QObject::connect(d->search, &QLineEdit::textChanged, this,
                     [this](const QString &query) { showMatches(query); });
}

// Defined here because `Parts` is a complete type only in this file, which the unique pointer
// needs to delete it.
FormulaGuide::~FormulaGuide() = default;

// Tests each row's own hidden flag, not its visibility on screen: before the dialog is shown no
// row is visible, yet all of them are listed.
std::vector<std::string> FormulaGuide::listedNames() const {
    std::vector<std::string> names;
    for (const auto &[name, row] : d->rows)
        if (!row->isHidden())
            names.push_back(name);
    return names;
}

// Puts the matches in a set so that each row needs one lookup. Rows are never moved, so the order
// of the matches has no effect on the list.
void FormulaGuide::showMatches(const QString &query) {
    const auto matches = formulaGuideFunctions(query);
    const std::unordered_set<std::string> shown(matches.begin(), matches.end());
    for (const auto &[name, row] : d->rows)
        row->setHidden(!shown.contains(name));
}

std::unique_ptr<FormulaGuide> windowFormulaGuide(EditorState &state, WorkbookBinding file,
                                                 QWidget *parent) {
    // The closure closes the guide it belongs to, which exists only once the closure is made.
    auto made = std::make_shared<QPointer<FormulaGuide>>();
    // Holds `state` by reference and `file` by value. The guide owns this closure, so the way back
    // is a QPointer, which neither keeps the guide alive nor dangles once it is destroyed.
    auto insert = [&state, file, made](const std::string &name) {
        // Closing comes first: `accept` emits finished at once, which turns `showFunctions` off,
        // and only then does the insertion change the editor state.
        if (*made)
            (*made)->accept();
        insertFunction(state, file, name);
    };
    auto guide = std::make_unique<FormulaGuide>(std::move(insert), formulaGuideExamples(), parent);
    FormulaGuide *shown = guide.get();
    *made = shown;
    // The finished signal comes from Done, Escape and a chosen row alike, so this one connection
    // covers them. With the guide as its context, the connection ends with it.
    QObject::connect(shown, &QDialog::finished, shown,
                     [&state](int) { state.panels().setShowFunctions(false); });
    return guide;
}

} // namespace tavelle
