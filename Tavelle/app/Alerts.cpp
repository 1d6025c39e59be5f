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

void setAlertRecorder(std::function<void(const std::string &)> recorder) {
    alertRecorder() = std::move(recorder);
}

} // namespace tavelle
