#include "Tavelle/app/Alerts.h"

#include "Tavelle/document/FileAccess.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QShortcut>

namespace tavelle {

namespace {

std::function<void(const std::string &)> &alertRecorder() {
    static std::function<void(const std::string &)> recorder;
    return recorder;
}

} // namespace

void showAlert(QWidget *parent, const std::string &sentence, const std::string &details) {
    if (const auto &recorder = alertRecorder()) {
        recorder(sentence);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), QString(),
                    QMessageBox::Ok, parent);
    setBoxSentence(box, sentence);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The details are copied only when shown, from their own field.
    if (!details.empty())
        box.setDetailedText(QString::fromStdString(details));
    box.exec();
}

void setBoxSentence(QMessageBox &box, const std::string &sentence) {
    // Names from the file system and lock fields are shown as written, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(screenSentence(sentence)));
    // Ctrl+C copies the sentence whole, as the window's alerts do.
    const QString whole = QString::fromStdString(sentence);
    auto *copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box, [&box, whole] {
        const QString more = box.informativeText();
        QApplication::clipboard()->setText(more.isEmpty() ? whole : whole + "\n\n" + more);
    });
}

bool recordAlert(const std::string &sentence) {
    const auto &recorder = alertRecorder();
    if (recorder)
        recorder(sentence);
    return static_cast<bool>(recorder);
}

void setAlertRecorder(std::function<void(const std::string &)> recorder) {
    alertRecorder() = std::move(recorder);
}

} // namespace tavelle
