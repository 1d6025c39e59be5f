#pragma once

#include "Tavelle/commands/GridActionsMenu.h"
#include "Tavelle/panels/SheetTabBarModel.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;

namespace tavelle {

/// The row of sheet tabs at the top of the window: All Sheets, the scrolling strip of tabs
/// ("sheet-tabs", each tab "sheet-tab-" and its workbook index) and Add Sheet. It draws a
/// `SheetTabBarModel` and only calls its closures.
class SheetTabBar : public QWidget {
public:
    struct Actions {
        std::function<void(std::int64_t index)> openTab;
        /// A double click on the tab of a sheet.
        std::function<void(std::int64_t index)> renameTab;
        std::function<void()> addSheet;
        std::function<void()> showSheets;
        /// The context menu of the tab of a sheet, built when it opens.
        std::function<std::vector<GridMenuItem>(std::int64_t index)> tabMenu;
    };

    explicit SheetTabBar(Actions actions, QWidget *parent = nullptr);

    /// Rebuilds the tabs when they changed; a change of the selected sheet after the first
    /// model scrolls its tab to the strip's centre.
    void setModel(const SheetTabBarModel &model);
    const SheetTabBarModel &model() const { return m_model; }
    /// The tab of a sheet, or null.
    QWidget *tab(std::int64_t index) const;
    /// Opens the context menu of a sheet's tab at a point of the tab; returns it.
    QMenu *openTabMenu(std::int64_t index, QPoint at);
    /// The tab menu while it is open, else null.
    QMenu *tabMenu() const { return m_menu; }
    QScrollArea *strip() const { return m_strip; }

private:
    void rebuild();
    void centre(std::int64_t index);

    Actions m_actions;
    SheetTabBarModel m_model;
    bool m_hasModel = false;
    QToolButton *m_allSheets = nullptr;
    QScrollArea *m_strip = nullptr;
    QWidget *m_content = nullptr;
    QHBoxLayout *m_row = nullptr;
    QToolButton *m_addSheet = nullptr;
    std::vector<QWidget *> m_tabs;
    QPointer<QMenu> m_menu;
};

} // namespace tavelle
