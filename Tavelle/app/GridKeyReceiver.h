#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

class QKeyEvent;

namespace tavelle {

class Scheduler;

/// The grid's keyboard target: the tiles and the canvas over them take no focus, so an
/// invisible widget of the grid pane does. Each update of the window hands it a new value; a
/// new `focusRequest` seen while `active` gives it the keyboard focus once, on the next turn.
/// Every key press is offered to `handle`; a key it declines goes on to the parent widget.
struct GridKeyReceiver {
    /// Raised by the window whenever the grid must take the keys.
    std::int64_t focusRequest = 0;
    /// Whether requests are acted on now: false while a cell is edited.
    bool active = true;
    /// True when it consumed the key.
    std::function<bool(QKeyEvent *)> handle;

    /// The widget, made with an empty frame and kept by the pane for its whole life.
    class Receiver : public QWidget {
    public:
        explicit Receiver(QWidget *parent = nullptr);

        /// The last request acted on, -1 before the first.
        std::int64_t lastRequest() const noexcept { return m_lastRequest; }

    protected:
        bool event(QEvent *event) override;
        void keyPressEvent(QKeyEvent *event) override;

    private:
        friend struct GridKeyReceiver;
        std::function<bool(QKeyEvent *)> m_handle;
        std::int64_t m_lastRequest = -1;
    };

    /// Stores `handle` in `receiver` and, when active with a request not yet acted on, posts
    /// through `scheduler` the focus change, which does nothing if the receiver is gone or out
    /// of any window by then.
    void updateView(Receiver &receiver, Scheduler &scheduler) const;
};

} // namespace tavelle
