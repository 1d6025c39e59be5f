/*
 * Keeps a row of buttons in step with a list of bands. An update stores the callback, replaces the
 * buttons if the bands have changed, and then sets whether they can be pressed. A click looks its
 * band up by index in the stored list, so the list and the buttons must change together.
 */
#include "Tavelle/app/AxisGroupBar.h"

#include "Tavelle/app/WindowSymbols.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace tavelle {

AxisGroupBar::AxisGroupBar(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("axis-group-bar"));
    m_layout->setContentsMargins(10, 4, 10, 4);
    // The stretch stays last and takes the spare width, because buttons are inserted before it:
    // three bands fill positions 0 to 2 and push it to 3.
    m_layout->addStretch(1);
}

void AxisGroupBar::update(const std::vector<AxisGroup> &bands, bool editMode,
                          std::function<void(const AxisGroup &)> toggle) {
    // Stored even when the bands are unchanged, since existing buttons read this member on each
    // click and so reach the newest callback.
    m_toggle = std::move(toggle);
    if (bands != m_bands) {
        for (QToolButton *button : m_buttons)
            delete button;
        m_buttons.clear();
        m_bands = bands;
        for (std::size_t i = 0; i < m_bands.size(); ++i) {
            const AxisGroup &band = m_bands[i];
            auto *button = new QToolButton(this);
            button->setObjectName(QString::fromStdString(band.id()));
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setText(QString::fromStdString(band.title()));
            button->setIcon(
                WindowSymbols::icon(band.systemImage(), palette().color(QPalette::ButtonText)));
            QObject::connect(button, &QToolButton::clicked, this, [this, i] {
                if (m_toggle && i < m_bands.size())
                    m_toggle(m_bands[i]);
            });
            m_layout->insertWidget(static_cast<int>(i), button);
            m_buttons.push_back(button);
        }
    }
    for (QToolButton *button : m_buttons)
        button->setEnabled(editMode);
}

std::vector<QToolButton *> AxisGroupBar::buttons() const {
    return m_buttons;
}

} // namespace tavelle
