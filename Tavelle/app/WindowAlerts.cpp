#include "Tavelle/app/WindowAlerts.h"

#include "Tavelle/app/Alerts.h"
#include "Tavelle/document/FileAccess.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tavelle {

namespace {

std::function<AlertAnswer(const PresentationContent &, const std::string &)> &answerer() {
    static std::function<AlertAnswer(const PresentationContent &, const std::string &)> shared;
    return shared;
}

QDialogButtonBox::ButtonRole boxRole(ButtonRole role) {
    switch (role) {
    case ButtonRole::cancel:
        return QDialogButtonBox::RejectRole;
    case ButtonRole::destructive:
        return QDialogButtonBox::DestructiveRole;
    case ButtonRole::none:
        break;
    }
    return QDialogButtonBox::AcceptRole;
}

} // namespace

AlertAnswer askAlert(QWidget *parent, const PresentationContent &content,
                     const std::string &fieldText) {
    if (const auto &recorded = answerer())
        return recorded(content, fieldText);
    // Tests that only record sentences see the message and dismiss the question.
    if (recordAlert(content.message.empty() ? content.title : content.message))
        return AlertAnswer{std::nullopt, fieldText};
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("window-alert"));
    dialog.setWindowTitle(QString::fromStdString(content.title));
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(&dialog);
    // Names from the file or the file system are shown as written, never read as markup.
    auto *title = new QLabel(QString::fromStdString(content.title), &dialog);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    if (!content.message.empty()) {
        // Long names are cut in the middle on screen; Ctrl+C copies the sentence whole.
        auto *message =
            new QLabel(QString::fromStdString(screenSentence(content.message)), &dialog);
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(message);
    }
    QLabel *details = nullptr;
    if (!content.details.empty()) {
        // Technical detail stays out of the sentence, shown only on request.
        details = new QLabel(QString::fromStdString(content.details), &dialog);
        details->setObjectName(QStringLiteral("alert-details"));
        details->setTextFormat(Qt::PlainText);
        details->setWordWrap(true);
        details->setTextInteractionFlags(Qt::TextSelectableByMouse);
        details->hide();
        layout->addWidget(details);
    }
    QLineEdit *field = nullptr;
    if (content.fieldPlaceholder) {
        field = new QLineEdit(QString::fromStdString(fieldText), &dialog);
        field->setObjectName(QStringLiteral("alert-field"));
        field->setPlaceholderText(QString::fromStdString(*content.fieldPlaceholder));
        // The text opens selected and focused, so typing replaces it, as in Find and Go to Cell.
        field->selectAll();
        field->setFocus();
        layout->addWidget(field);
    }
    auto *buttons = new QDialogButtonBox(&dialog);
    AlertAnswer answer;
    // Return chooses the first ordinary button, as desktop dialogs do: "Rename" in the Rename
    // alert, where the field passes Return on to the dialog. A destructive button is never
    // the default.
    bool defaultChosen = false;
    for (std::size_t index = 0; index < content.buttons.size(); ++index) {
        const PresentationButton &button = content.buttons[index];
        QPushButton *shown =
            buttons->addButton(QString::fromStdString(button.title), boxRole(button.role));
        shown->setAutoDefault(false);
        if (!defaultChosen && button.role == ButtonRole::none) {
            shown->setDefault(true);
            defaultChosen = true;
        }
        QObject::connect(shown, &QPushButton::clicked, &dialog, [&dialog, &answer, index] {
            answer.button = index;
            dialog.done(QDialog::Accepted);
        });
    }
    if (details) {
        QPushButton *show =
            buttons->addButton(QCoreApplication::translate("WindowAlerts", "Show Details"),
                               QDialogButtonBox::ActionRole);
        show->setAutoDefault(false);
        QObject::connect(show, &QPushButton::clicked, &dialog, [details, show] {
            details->setVisible(!details->isVisible());
            show->setText(details->isVisible()
                              ? QCoreApplication::translate("WindowAlerts", "Hide Details")
                              : QCoreApplication::translate("WindowAlerts", "Show Details"));
        });
    }
    if (content.kind == PresentationContent::Kind::confirmation) {
        QPushButton *cancel = buttons->addButton(
            QCoreApplication::translate("WindowAlerts", "Cancel"), QDialogButtonBox::RejectRole);
        QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    }
    layout->addWidget(buttons);
    // Ctrl+C copies the title and the sentence, as message boxes do; a focused field copies
    // its own selection instead.
    auto *copy = new QShortcut(QKeySequence::Copy, &dialog);
    QObject::connect(copy, &QShortcut::activated, &dialog, [&content] {
        QGuiApplication::clipboard()->setText(
            QString::fromStdString(content.title)
            + (content.message.empty() ? QString()
                                       : "\n\n" + QString::fromStdString(content.message)));
    });
    dialog.exec();
    if (field)
        answer.fieldText = field->text().toStdString();
    return answer;
}

void setAlertAnswerer(
    std::function<AlertAnswer(const PresentationContent &, const std::string &)> replacement) {
    answerer() = std::move(replacement);
}

} // namespace tavelle
