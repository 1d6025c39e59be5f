#pragma once

#include "Tavelle/panels/WindowDialogs.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace tavelle {

/// How a window's alert or confirmation was closed: the button chosen (its index in the
/// content's `buttons`), none when the platform dismissed it (Escape, the window's close
/// button, a confirmation's own cancel action), and the text its field held then.
struct AlertAnswer {
    std::optional<std::size_t> button;
    std::string fieldText;
};

/// Asks `content` as a window-modal Qt dialog over `parent`, with its buttons in order and
/// their roles (a cancel button answers Escape, a destructive one is marked as such); a
/// confirmation adds a "Cancel" of its own. `fieldText` is the field's starting text.
AlertAnswer askAlert(QWidget *parent, const PresentationContent &content,
                     const std::string &fieldText);

/// Replaces the dialogs with `answerer`, which answers every question instead; an empty one
/// brings the dialogs back. For tests, which must not block on a modal dialog.
void setAlertAnswerer(
    std::function<AlertAnswer(const PresentationContent &content, const std::string &fieldText)>
        answerer);

} // namespace tavelle
