#pragma once

#include "ZedarIdev/styles/Color.h"

#include <QColor>
#include <QPointer>

#include <functional>

class QColorDialog;
class QObject;

namespace tavelle {

/// The one colour dialog of the application that "More Colors…" opens: non-modal, without an
/// alpha control, reporting a colour only when the user completes a choice. It outlives the
/// palette that opened it, and every completed choice goes to the picker that opened it last,
/// until the next "More Colors…" from any picker replaces that target.
///
/// The target is held through a guard: a choice arriving after its picker (or the window holding
/// it) is gone is dropped. Main thread only.
class SystemColorPanel {
public:
    /// The process-wide panel, created on first use and never released.
    static SystemColorPanel &shared();

    /// Drops the current target, sets the dialog's colour to `start`, makes `choose` the target
    /// for as long as `owner` lives, and brings the dialog to the front.
    void present(const QColor &start, QObject *owner, std::function<void(zedaridev::Color)> choose);

    /// A completed choice: `color` converted to sRGB (black when it cannot be) and then to the
    /// rgb colour "FF" + six hex digits, handed to the target. Nothing happens without one.
    void changed(const QColor &color);

    /// Whether a live target would receive the next choice.
    bool hasTarget() const;

    QColorDialog &dialog();

private:
    SystemColorPanel();

    QColorDialog *m_dialog = nullptr;
    QPointer<QObject> m_owner;
    std::function<void(zedaridev::Color)> m_handler;
};

} // namespace tavelle
