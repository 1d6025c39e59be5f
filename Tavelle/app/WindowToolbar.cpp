/*
 * Builds the window's toolbar once, in the constructor, and afterwards only shows, hides, enables
 * and redraws parts of it from the model given to `setModel`. Clicks travel the other way: a
 * button's lambda checks the matching closure in `m_actions` and calls it, so an unset closure
 * makes that button do nothing instead of throwing. The More menu is the exception to the
 * build-once rule, being made anew for each opening.
 */
#include "Tavelle/app/WindowToolbar.h"

#include "Tavelle/app/GridMenuBuilder.h"
#include "Tavelle/app/QuickFormatControls.h"
#include "Tavelle/app/WindowPalette.h"
#include "Tavelle/app/WindowStatusBar.h"
#include "Tavelle/app/WindowSymbols.h"
#include "Tavelle/commands/CommandTable.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace tavelle {

namespace {

QString toolbarText(const char *text) {
    return QCoreApplication::translate("WindowToolbar", text);
}

const QColor toolbarOrange(0xFF, 0x95, 0x00);

// The parts are fractions, so 1.0 becomes 255 in an 8-bit channel; alpha is left at its default,
// opaque.
QColor chromeColor(const ChromeColor &color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue));
}

/// A button showing only its symbol; `label` is what accessibility reads.
QToolButton *toolbarButton(QWidget *parent, const char *label, std::function<void()> action) {
    QToolButton *button = barButton(parent, std::move(action));
    button->setAccessibleName(toolbarText(label));
    button->setToolTip(toolbarText(label));
    return button;
}

// Takes up spare width. The constructor puts one on either side of the banner, and since both stay
// when the banner is hidden, the trailing items keep to the far end.
QWidget *toolbarSpacer(QWidget *parent) {
    auto *spacer = new QWidget(parent);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

} // namespace

WindowToolbar::WindowToolbar(Actions actions, QWidget *parent)
    : QToolBar(parent)
    , m_actions(std::move(actions)) {
    // The style sheet in `setModel` selects the toolbar by this name, so the two must change
    // together or the background is lost.
    setObjectName(QStringLiteral("window-toolbar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(18, 18));

    // The banner stands in the middle of the room before the trailing items.
    addWidget(toolbarSpacer(this));
    m_banner = new ViewingModeBanner(
        [this] {
            if (m_actions.enterEditMode)
                m_actions.enterEditMode();
        },
        this);
    // A toolbar shows and hides an added widget through its action, so the action is kept for
    // `setModel`.
    m_bannerAction = addWidget(m_banner);
    addWidget(toolbarSpacer(this));

    m_quickFormat = new QuickFormatControls(
        zedaridev::CellStyle(), zedaridev::Theme::defaultTheme(),
        [this](StyleChange change) {
            if (m_actions.applyQuickFormat)
                m_actions.applyQuickFormat(std::move(change));
        },
        this);
    // The temporary string lives until the whole call ends, which is enough because
    // `toolbarButton` turns the label into Qt strings before it returns.
    auto *format =
        toolbarButton(this, std::string(commandTitle(CommandId::formatInspector)).c_str(), [this] {
            if (m_actions.toggleInspector)
                m_actions.toggleInspector();
        });
    setPaletteSymbol(*format, std::string(command(CommandId::formatInspector).image).c_str());
    auto *find = toolbarButton(this, std::string(commandTitle(CommandId::find)).c_str(), [this] {
        if (m_actions.find)
            m_actions.find();
    });
    setPaletteSymbol(*find, std::string(command(CommandId::find).image).c_str());
    // A braced list is evaluated from left to right, so this also fixes the order on the toolbar:
    // quick format, Format, Find.
    m_quickFormatGroup = {addWidget(m_quickFormat), addWidget(format), addWidget(find)};

    // The button row: one group, 14 points apart.
    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("toolbar-actions"));
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(14);
    m_undo = toolbarButton(buttons, "Undo", [this] {
        if (m_actions.undo)
            m_actions.undo();
    });
    m_undo->setObjectName(QStringLiteral("undo-edit"));
    setPaletteSymbol(*m_undo, "arrow.uturn.backward");
    // Flag and filter get their symbols in `setModel`, because their images depend on the model.
    m_flags = toolbarButton(buttons, "Show Only Flagged", [this] {
        if (m_actions.toggleFlagFocus)
            m_actions.toggleFlagFocus();
    });
    m_flags->setObjectName(QStringLiteral("focus-flags"));
    m_filter = toolbarButton(buttons, "Filter", [this] {
        if (m_actions.openFilter)
            m_actions.openFilter();
    });
    m_filter->setObjectName(QStringLiteral("filter"));
    m_moreButton = toolbarButton(buttons, "More", [this] { openMoreMenu(); });
    m_moreButton->setObjectName(QStringLiteral("more-actions"));
    setPaletteSymbol(*m_moreButton, "ellipsis.circle");
    for (QToolButton *button : {m_undo, m_flags, m_filter, m_moreButton}) {
        // The buttons sit in a nested row, so the toolbar's 18 by 18 icon size is handed to them
        // here.
        button->setIconSize(iconSize());
        row->addWidget(button);
    }
    addWidget(buttons);
}

void WindowToolbar::setModel(const ToolbarModel &model, const zedaridev::CellStyle &style,
                             const zedaridev::Theme &theme) {
    // Comes before the early return because style and theme are not part of the model: the focus
    // can move to a differently styled cell while the model stays equal.
    if (model.quickFormat)
        m_quickFormat->setInputs(style, theme);
    // `m_hasModel` makes the first call go through even if its model equals the default one in
    // `m_model`.
    if (m_hasModel && model == m_model)
        return;
    m_model = model;
    m_hasModel = true;
    setStyleSheet(QStringLiteral("QToolBar#window-toolbar { background: %1; border: none; }")
                      .arg(chromeColor(model.background).name()));
    m_bannerAction->setVisible(model.banner);
    m_banner->setEditShown(model.editShown);
    for (QAction *item : m_quickFormatGroup)
        item->setVisible(model.quickFormat);
    // Undo lives in the row's own layout, so unlike the banner it is hidden directly, not through
    // a toolbar action.
    m_undo->setVisible(model.undoShown);
    m_undo->setEnabled(model.undoEnabled);
    m_flags->setIcon(WindowSymbols::icon(model.flagImage, toolbarOrange));
    m_flags->setAccessibleDescription(QString::fromStdString(model.flagValue));
    setPaletteSymbol(*m_filter, model.filterImage.c_str());
}

QMenu *WindowToolbar::openMoreMenu() {
    // The pointer turns null once a closed menu is destroyed, so only a menu that still exists is
    // closed here.
    if (m_more)
        m_more->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("more-menu"));
    if (m_actions.moreMenu)
        populateGridMenu(*menu, m_actions.moreMenu());
    m_more = menu;
    // `popup` returns at once, which lets the caller receive the menu while it is open. The point
    // is the button's lower left corner: for a height of 30, 30 below its top.
    menu->popup(m_moreButton->mapToGlobal(QPoint(0, m_moreButton->height())));
    return menu;
}

} // namespace tavelle
