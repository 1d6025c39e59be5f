#include "Tavelle/app/Alerts.h"

#include <QApplication>
#include <QMessageBox>

namespace tavelle {

namespace {

std::function<void(const std::string &)> &alertRecorder() {
    static std::function<void(const std::string &)> recorder;
    return recorder;
}

} // namespace

void showAlert(QWidget *parent, const std::string &sentence) {
    if (const auto &recorder = alertRecorder()) {
        recorder(sentence);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    QString::fromStdString(sentence), QMessageBox::Ok, parent);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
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
