/*
 * Fills a Qt menu from a list of item descriptions, calling itself for submenus. Each shown item
 * becomes a separator, a section title, a submenu or a plain action, and the last two get the same
 * treatment for icon, state and name. Icons come from the desktop theme, except flags, which are
 * drawn here. Titles pass through translation before they reach Qt.
 */
#include "Tavelle/app/GridMenuBuilder.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <string_view>

namespace tavelle {

namespace {

/// The freedesktop icon theme's name for a symbol image, where it has a close one.
QString themeIconName(std::string_view image) {
    static const std::pair<std::string_view, const char *> names[] = {
        {"doc.on.doc", "edit-copy"},
        {"scissors", "edit-cut"},
        {"doc.on.clipboard", "edit-paste"},
        {"clipboard", "edit-paste"},
        {"eraser", "edit-clear"},
        {"plus", "list-add"},
        {"arrow.up", "go-up"},
        {"arrow.down", "go-down"},
        {"arrow.left", "go-previous"},
        {"arrow.right", "go-next"},
        {"trash", "edit-delete"},
        {"photo", "insert-image"},
        {"plus.square", "insert-object"},
        {"selection.pin.in.out", "edit-select-all"},
    };
    for (const auto &[symbol, name] : names)
        if (symbol == image)
            return QString::fromLatin1(name);
    return {};
}

/// A small orange flag, crossed out for "flag.slash".
QIcon flagIcon(bool slashed) {
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor orange(0xFF, 0x95, 0x00);
    painter.setPen(QPen(orange, 1.5));
    painter.drawLine(QPointF(3.5, 2), QPointF(3.5, 15));
    QPainterPath cloth;
    cloth.moveTo(4, 2.5);
    cloth.lineTo(13, 5.5);
    cloth.lineTo(4, 9);
    cloth.closeSubpath();
    painter.fillPath(cloth, orange);
    if (slashed)
        painter.drawLine(QPointF(1, 1), QPointF(15, 15));
    return QIcon(pixmap);
}

QString translatedTitle(const std::string &title) {
    // A lone "&" would mark a mnemonic.
    return QCoreApplication::translate("GridActionsMenu", title.c_str())
        .replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void decorate(QAction &action, const GridMenuItem &item) {
    action.setData(QString::fromStdString(item.image));
    action.setEnabled(item.enabled);
    // A flag takes precedence over the theme. An image with no entry in the table gets no icon,
    // but its name is still kept as the action's data.
    if (item.flag) {
        action.setIcon(flagIcon(item.image == "flag.slash"));
    } else if (const QString name = themeIconName(item.image); !name.isEmpty()) {
        action.setIcon(QIcon::fromTheme(name));
    }
    if (item.role == GridMenuItem::Role::destructive)
        action.setProperty("destructive", true);
    if (!item.identifier.empty())
        action.setObjectName(QString::fromStdString(item.identifier));
    // An absent value leaves a plain action; a value of false gives a checkable one that is
    // unticked.
    if (item.checked) {
        action.setCheckable(true);
        action.setChecked(*item.checked);
    }
}

} // namespace

// Appends to what the menu already holds. The order of the tests matters: a hidden item is dropped
// first, together with its submenu.
void populateGridMenu(QMenu &menu, const std::vector<GridMenuItem> &items) {
    for (const GridMenuItem &item : items) {
        if (!item.shown)
            continue;
        if (item.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        if (item.header) {
            menu.addSection(translatedTitle(item.title));
            continue;
        }
        if (item.isSubmenu()) {
            QMenu *submenu = menu.addMenu(translatedTitle(item.title));
            if (!item.identifier.empty())
                submenu->setObjectName(QString::fromStdString(item.identifier));
            // Icon and enabled state belong to the action that opens the submenu, not to the menu
            // itself.
            decorate(*submenu->menuAction(), item);
            populateGridMenu(*submenu, item.submenu);
            continue;
        }
        QAction *action = menu.addAction(translatedTitle(item.title));
        decorate(*action, item);
        // The callback is copied, so the item list need not outlive this call. The connection ends
        // with the action, and an empty callback does nothing.
        QObject::connect(action, &QAction::triggered, action, [choose = item.action] {
            if (choose)
                choose();
        });
    }
}

} // namespace tavelle
