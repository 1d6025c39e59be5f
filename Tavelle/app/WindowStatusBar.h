#pragma once

#include "Tavelle/panels/WindowChrome.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace tavelle {

/// The bottom row of the window: the selection's address ("selection-address"), the focus
/// cell's value ("value-inspector"), Count and Sum, Details, and the zoom buttons around the
/// zoom level ("zoom-level"). It draws a `StatusBarModel` and only calls its closures.
class WindowStatusBar : public QWidget {
public:
    struct Actions {
        std::function<void()> zoomOut;
        std::function<void()> resetZoom;
        std::function<void()> zoomIn;
        std::function<void()> details;
    };

    explicit WindowStatusBar(Actions actions, QWidget *parent = nullptr);

    /// Changes only the controls whose content changed.
    void setModel(const StatusBarModel &model);
    const StatusBarModel &model() const { return m_model; }
    /// The Count and Sum text, hidden in the compact arrangement.
    QLabel *summary() const { return m_summary; }

private:
    Actions m_actions;
    StatusBarModel m_model;
    bool m_hasModel = false;
    QLabel *m_address = nullptr;
    QLabel *m_value = nullptr;
    QLabel *m_summary = nullptr;
    QToolButton *m_details = nullptr;
    QToolButton *m_zoomLevel = nullptr;
};

/// The group the toolbar shows in viewing mode: "Viewing Mode" ("viewing-mode-banner") and the
/// Edit button ("enter-edit-mode"), drawn in a dark brown on the toolbar's amber.
class ViewingModeBanner : public QWidget {
public:
    explicit ViewingModeBanner(std::function<void()> edit, QWidget *parent = nullptr);
    /// Shows or hides the Edit button.
    void setEditShown(bool shown);

private:
    QWidget *m_edit = nullptr;
};

} // namespace tavelle
