#pragma once

#include <functional>
#include <string>

class QMessageBox;
class QWidget;

namespace tavelle {

/// Shows one complete sentence as a warning, modal over `parent` (over the application when it
/// is null), and returns when the user has dismissed it. `details`, when not empty, is technical
/// detail the box shows only on request.
void showAlert(QWidget *parent, const std::string &sentence, const std::string &details = {});

/// Puts `sentence` in `box` as plain text, its long names cut in the middle on screen
/// (screenSentence), and lets Ctrl+C copy it whole, with the box's informative text.
void setBoxSentence(QMessageBox &box, const std::string &sentence);

/// Replaces the dialogs with `recorder`, which receives each sentence instead; an empty one brings
/// the dialogs back. For tests, which must not block on a modal dialog.
void setAlertRecorder(std::function<void(const std::string &)> recorder);

/// Hands `sentence` to the recorder when one is set, and answers whether it did.
bool recordAlert(const std::string &sentence);

} // namespace tavelle
