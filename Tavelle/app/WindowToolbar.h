#pragma once

#include "Tavelle/commands/GridActionsMenu.h"
#include "Tavelle/panels/WindowChrome.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/Theme.h"

#include <QPointer>
#include <QToolBar>

#include <functional>
#include <vector>

class QMenu;
class QToolButton;

namespace tavelle {

class QuickFormatControls;
class ViewingModeBanner;

/// The window's toolbar: the viewing-mode banner in the centre (viewing mode), the quick format
/// controls with the Format and Find buttons (a wide window in editing mode), then Undo
/// ("undo-edit"), Show Only Flagged ("focus-flags"), Filter ("filter") and More
/// ("more-actions"). Its background is set through its style sheet, so every platform style
/// shows it. It draws a `ToolbarModel` and only calls its closures.
class WindowToolbar : public QToolBar {
public:
    struct Actions {
        std::function<void()> enterEditMode;
        std::function<void(StyleChange)> applyQuickFormat;
        std::function<void()> toggleInspector;
        std::function<void()> find;
        std::function<void()> undo;
        std::function<void()> toggleFlagFocus;
        std::function<void()> openFilter;
        /// The More menu's items, built when it opens.
        std::function<std::vector<GridMenuItem>()> moreMenu;
    };

    explicit WindowToolbar(Actions actions, QWidget *parent = nullptr);

    /// Changes what changed; the quick format controls take the focused cell's style and the
    /// workbook's theme while they show.
    void setModel(const ToolbarModel &model, const zedaridev::CellStyle &style,
                  const zedaridev::Theme &theme);
    const ToolbarModel &model() const { return m_model; }
    QuickFormatControls *quickFormatControls() const { return m_quickFormat; }
    /// The More menu while it is open, else null.
    QMenu *moreMenu() const { return m_more; }
    /// Fills and opens the More menu below its button; returns it.
    QMenu *openMoreMenu();

private:
    Actions m_actions;
    ToolbarModel m_model;
    bool m_hasModel = false;
    ViewingModeBanner *m_banner = nullptr;
    QAction *m_bannerAction = nullptr;
    QuickFormatControls *m_quickFormat = nullptr;
    std::vector<QAction *> m_quickFormatGroup;
    QAction *m_undoAction = nullptr;
    QToolButton *m_undo = nullptr;
    QToolButton *m_flags = nullptr;
    QToolButton *m_filter = nullptr;
    QToolButton *m_moreButton = nullptr;
    QPointer<QMenu> m_more;
};

} // namespace tavelle
