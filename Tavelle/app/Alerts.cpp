#include "Tavelle/app/Alerts.h"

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
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    QString::fromStdString(sentence), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (!details.empty())
        box.setDetailedText(QString::fromStdString(details));
    // Ctrl+C copies the sentence, as the window's alerts do; the details only when shown.
    auto *copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box,
                     [&box] { QApplication::clipboard()->setText(box.text()); });
    box.exec();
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
