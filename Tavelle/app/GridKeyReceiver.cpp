#include "Tavelle/app/GridKeyReceiver.h"

#include "Tavelle/state/Scheduler.h"

#include <QKeyEvent>
#include <QPointer>

namespace tavelle {

GridKeyReceiver::Receiver::Receiver(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("grid-key-receiver"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
}

bool GridKeyReceiver::Receiver::event(QEvent *event) {
    // Tab moves between cells, not between controls, when the handler takes it.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return key->isAccepted() || QWidget::event(event);
        }
    }
    return QWidget::event(event);
}

void GridKeyReceiver::Receiver::keyPressEvent(QKeyEvent *event) {
    if (m_handle && m_handle(event)) {
        event->accept();
        return;
    }
    // Declined: the event goes on to the parent, as it would without the receiver.
    QWidget::keyPressEvent(event);
}

void GridKeyReceiver::updateView(Receiver &receiver, Scheduler &scheduler) const {
    receiver.m_handle = handle;
    if (!active || focusRequest == receiver.m_lastRequest)
        return;
    receiver.m_lastRequest = focusRequest;
    scheduler.post([target = QPointer<Receiver>(&receiver)] {
        if (!target || !target->parentWidget())
            return;
        target->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace tavelle
