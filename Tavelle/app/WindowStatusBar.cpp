/*
 * Builds and refreshes the row of selection, value, details and zoom controls, and a separate
 * label-and-button pair for viewing mode. The constructor makes the controls once and connects the
 * buttons to the stored closures; setModel then compares an incoming model with the one it kept
 * and updates the controls by the fields that differ. Clicks go out through the closures and
 * change nothing here, so a new zoom level shows once the caller passes a new model.
 * ViewingModeBanner works on its own and shares just the text lookup.
 */
#include "Tavelle/app/WindowStatusBar.h"

#include "Tavelle/app/WindowPalette.h"
#include "Tavelle/app/WindowSymbols.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace tavelle {

namespace {

QString statusBarText(const char *text) {
    // The context is "WindowStatusBar" for the banner's texts too, so translations for both
    // classes sit under that one name. Without a translation the source text comes back.
    return QCoreApplication::translate("WindowStatusBar", text);
}

/// The caption size: a little smaller than the window's text.
QFont statusCaptionFont(QFont font) {
    // Changes the copy passed in, so the caller's font keeps its size. The font needs a size in
    // points: 12 points become 10.2, while a font sized in pixels reports -1 here.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

} // namespace

WindowStatusBar::WindowStatusBar(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("status-bar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(14);
    const QFont caption = statusCaptionFont(font());
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font comes with its own size, so it takes the caption's to match the
    // labels beside it.
    mono.setPointSizeF(caption.pointSizeF());

    m_address = new QLabel(this);
    m_value = new QLabel(this);
    m_summary = new QLabel(this);
    // Cell text and sheet names are shown as written, never read as markup.
    for (QLabel *label : {m_address, m_value, m_summary})
        label->setTextFormat(Qt::PlainText);
    m_address->setObjectName(QStringLiteral("selection-address"));
    m_address->setFont(mono);
    m_value->setObjectName(QStringLiteral("value-inspector"));
    m_value->setFont(caption);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_summary->setObjectName(QStringLiteral("selection-summary"));
    m_summary->setFont(caption);
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_address);
    row->addWidget(m_value);
    row->addWidget(m_summary);
    // The stretch takes the spare width, which keeps the labels at the leading edge and the
    // buttons added after it at the trailing edge.
    row->addStretch(1);

    // The lambda reads m_actions when it runs and tests the closure first, since calling an empty
    // std::function throws. The zoom buttons follow the same pattern.
    m_details = barButton(this, [this] {
        if (m_actions.details)
            m_actions.details();
    });
    m_details->setText(statusBarText("Details"));
    setPaletteSymbol(*m_details, "info.circle");
    m_details->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_details->setFont(caption);
    row->addWidget(m_details);

    auto *zoomOut = barButton(this, [this] {
        if (m_actions.zoomOut)
            m_actions.zoomOut();
    });
    setPaletteSymbol(*zoomOut, "minus.magnifyingglass");
    // This button gets a symbol and no text, so the accessible name is what a screen reader can
    // announce.
    zoomOut->setAccessibleName(statusBarText("Zoom Out"));
    zoomOut->setToolTip(statusBarText("Zoom Out"));
    m_zoomLevel = barButton(this, [this] {
        if (m_actions.resetZoom)
            m_actions.resetZoom();
    });
    m_zoomLevel->setObjectName(QStringLiteral("zoom-level"));
    m_zoomLevel->setAccessibleName(statusBarText("Reset Zoom"));
    QFont digits = caption;
    digits.setStyleHint(QFont::Monospace);
    m_zoomLevel->setFont(digits);
    auto *zoomIn = barButton(this, [this] {
        if (m_actions.zoomIn)
            m_actions.zoomIn();
    });
    setPaletteSymbol(*zoomIn, "plus.magnifyingglass");
    zoomIn->setAccessibleName(statusBarText("Zoom In"));
    zoomIn->setToolTip(statusBarText("Zoom In"));
    row->addWidget(zoomOut);
    row->addWidget(m_zoomLevel);
    row->addWidget(zoomIn);
}

void WindowStatusBar::setModel(const StatusBarModel &model) {
    // An equal model ends here before a label is touched. m_hasModel is needed because a first
    // model equal to the default one must still fill the controls.
    if (m_hasModel && model == m_model)
        return;
    const bool first = !m_hasModel;
    // Copied before m_model is overwritten, as the comparisons below need both the old and the new
    // values.
    const StatusBarModel before = m_model;
    m_model = model;
    m_hasModel = true;
    // Takes a pointer to a member, so one lambda serves fields of different types; for the first
    // model it is true whatever the field.
    const auto changed = [&](const auto &field) { return first || before.*field != model.*field; };
    if (changed(&StatusBarModel::address)) {
        m_address->setText(QString::fromStdString(model.address));
        m_address->setAccessibleName(m_address->text());
    }
    // The shown text depends on both value and width, so a change in either cuts it again from the
    // full value. The accessible name keeps the uncut text.
    if (changed(&StatusBarModel::value) || changed(&StatusBarModel::valueWidth)) {
        const QString value = QString::fromStdString(model.value);
        const int width = static_cast<int>(model.valueWidth);
        m_value->setMaximumWidth(width);
        // One line, cut with an ellipsis at the limit.
        m_value->setText(m_value->fontMetrics().elidedText(value, Qt::ElideRight, width));
        m_value->setAccessibleName(value);
    }
    if (changed(&StatusBarModel::summary)) {
        // A model without a summary hides the label and also empties it, so no old text stays
        // behind.
        m_summary->setVisible(model.summary.has_value());
        m_summary->setText(QString::fromStdString(model.summary.value_or(std::string())));
    }
    if (changed(&StatusBarModel::details))
        m_details->setVisible(model.details);
    if (changed(&StatusBarModel::zoomText)) {
        m_zoomLevel->setText(QString::fromStdString(model.zoomText));
        m_zoomLevel->setAccessibleDescription(QString::fromStdString(model.zoomValue));
    }
}

ViewingModeBanner::ViewingModeBanner(std::function<void()> edit, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("viewing-mode"));
    const QColor brown = QColor::fromRgbF(0.25F, 0.14F, 0.01F);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *label = new QToolButton(this);
    label->setObjectName(QStringLiteral("viewing-mode-banner"));
    label->setText(statusBarText("Viewing Mode"));
    label->setIcon(WindowSymbols::icon("eye.fill", brown));
    label->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    label->setAutoRaise(true);
    label->setFocusPolicy(Qt::NoFocus);
    // The tool button serves as a label with an icon beside its text; mouse events pass it by, so
    // it can't be pressed.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont callout = label->font();
    callout.setWeight(QFont::DemiBold);
    label->setFont(callout);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *button = new QPushButton(statusBarText("Edit"), this);
    m_edit = button;
    button->setObjectName(QStringLiteral("enter-edit-mode"));
    button->setAccessibleName(statusBarText("Edit"));
    button->setFocusPolicy(Qt::NoFocus);
    // The banner is the connection's context object, so the connection and the closure moved into
    // it end with the banner.
    QObject::connect(button, &QPushButton::clicked, this, [edit = std::move(edit)] {
        if (edit)
            edit();
    });
    const QString colour = brown.name();
    // arg replaces each %1 with the same colour, so text and border match. Set on the banner, the
    // rules also reach its child buttons.
    setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }"
                       "QPushButton { color: %1; border: 1px solid %1; border-radius: 5px;"
                       " padding: 2px 10px; background: transparent; }")
            .arg(colour));
    row->addWidget(label);
    row->addWidget(button);
}

void ViewingModeBanner::setEditShown(bool shown) {
    m_edit->setVisible(shown);
}

} // namespace tavelle
