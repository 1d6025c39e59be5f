#include "Tavelle/app/SystemColorPanel.h"

#include "Tavelle/grid/PictureEditing.h"

#include <QColorDialog>
#include <QObject>

#include <utility>

namespace tavelle {

SystemColorPanel &SystemColorPanel::shared() {
    // Never released: the dialog must outlive every palette and window that used it.
    static SystemColorPanel *const panel = new SystemColorPanel();
    return *panel;
}

SystemColorPanel::SystemColorPanel()
    : m_dialog(new QColorDialog()) {
    m_dialog->setObjectName(QStringLiteral("system-color-panel"));
    m_dialog->setModal(false);
    // colorSelected fires when the user completes a choice, not while a colour is dragged.
    QObject::connect(m_dialog, &QColorDialog::colorSelected, m_dialog,
                     [this](const QColor &color) { changed(color); });
}

void SystemColorPanel::present(const QColor &start, QObject *owner,
                               std::function<void(zedaridev::Color)> choose) {
    m_handler = nullptr;
    m_owner = nullptr;
    m_dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    m_dialog->setCurrentColor(start.isValid() ? start : QColor(Qt::black));
    m_owner = owner;
    m_handler = std::move(choose);
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void SystemColorPanel::changed(const QColor &color) {
    if (!hasTarget())
        return;
    // Copied first: the target may open the panel again and replace the handler.
    const std::function<void(zedaridev::Color)> handler = m_handler;
    handler(zedaridev::Color::fromHex(PictureEditing::pictureSwatchHex(color)));
}

bool SystemColorPanel::hasTarget() const {
    return m_handler && !m_owner.isNull();
}

QColorDialog &SystemColorPanel::dialog() {
    return *m_dialog;
}

} // namespace tavelle
