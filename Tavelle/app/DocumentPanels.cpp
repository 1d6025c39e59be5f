#include "Tavelle/app/DocumentPanels.h"

#include "Tavelle/app/Alerts.h"
#include "Tavelle/document/FileAccess.h"
#include "Tavelle/document/LocalizedDiagnostic.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <array>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tavelle {

namespace {

/// A file's path as Qt shows and takes it: its bytes as UTF-8, each byte that is not part of a
/// UTF-8 sequence shown as U+FFFD.
QString panelText(const std::filesystem::path &path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

} // namespace

SavePanelStart::SavePanelStart(const std::string &suggestedName, WorkbookContentType type) {
    const std::filesystem::path suggested(suggestedName);
    m_folder = suggested.parent_path();
    m_name = proposedFileName(suggested.filename().string(), type);
    m_shownFolder = panelText(m_folder);
    // A folder whose name is not UTF-8 is not there under its text: the panel is shown it
    // through a descriptor's name, so that it lists that folder and a name typed there is
    // saved in it.
    if (!m_folder.empty() && QFile::encodeName(m_shownFolder).toStdString() != m_folder.string()) {
        const int descriptor = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0) {
            m_descriptor = descriptor;
            m_shownFolder = QStringLiteral("/proc/self/fd/%1").arg(descriptor);
        }
    }
}

SavePanelStart::~SavePanelStart() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QString SavePanelStart::shown() const {
    const QString name = panelText(m_name);
    return m_folder.empty() ? name : m_shownFolder + QLatin1Char('/') + name;
}

std::filesystem::path SavePanelStart::folderOf(const QString &shownFolder) const {
    // Qt knows file names only as text, in which the bytes of a name that are not UTF-8 are
    // lost ("caf\xE9" shows as "caf\uFFFD"): the folder proposed comes back as it was
    // proposed wherever the panel leaves it as it was shown.
    const QString within = m_shownFolder + QLatin1Char('/');
    if (!m_folder.empty() && shownFolder == m_shownFolder)
        return m_folder;
    if (m_descriptor >= 0 && shownFolder.startsWith(within))
        // A folder reached inside the one shown through the descriptor: that name is gone with
        // this object, and its number may name another folder by then.
        return m_folder / QFile::encodeName(shownFolder.mid(within.size())).toStdString();
    return QFile::encodeName(shownFolder).toStdString();
}

std::filesystem::path SavePanelStart::answer(const QString &chosen) const {
    // The name proposed, too, comes back as it was proposed when it is left as shown.
    const QFileInfo typed(chosen);
    std::filesystem::path name(QFile::encodeName(typed.fileName()).toStdString());
    if (typed.fileName() == panelText(m_name))
        name = m_name;
    return folderOf(typed.path()) / name;
}

QString SavePanelStart::rememberedFolder(const QString &shownFolder) const {
    const std::filesystem::path folder = folderOf(shownFolder);
    const QString text = panelText(folder);
    return QFile::encodeName(text).toStdString() == folder.string() ? text : QString();
}

namespace {

QString panelFilter(WorkbookContentType type) {
    switch (type) {
    case WorkbookContentType::xlsx:
        return QObject::tr("Excel Workbook (*.xlsx)");
    case WorkbookContentType::xlsm:
        return QObject::tr("Excel Macro-Enabled Workbook (*.xlsm)");
    case WorkbookContentType::csv:
        return QObject::tr("Comma-Separated Values (*.csv)");
    }
    return {};
}

std::optional<std::filesystem::path> openPanel(QWidget *parent) {
    QStringList filters{QObject::tr("Spreadsheets (*.xlsx *.xlsm *.csv)")};
    for (const WorkbookContentType type : workbookContentTypes)
        filters << panelFilter(type);
    const QString chosen = QFileDialog::getOpenFileName(parent, QObject::tr("Open"), QString(),
                                                        filters.join(QStringLiteral(";;")));
    if (chosen.isEmpty())
        return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

std::optional<SaveDestination> savePanel(QWidget *parent, const std::string &suggestedName,
                                         const std::vector<WorkbookContentType> &types) {
    if (types.empty())
        return std::nullopt;
    QStringList filters;
    for (const WorkbookContentType type : types)
        filters << panelFilter(type);
    QString selected = filters.front();
    const SavePanelStart start(suggestedName, types.front());
    QFileDialog dialog(parent, QObject::tr("Save"), start.shown(),
                       filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The panel's own question would be about the name as typed, which may not be the file
    // written ("report" is saved as "report.xlsx"): the program asks about that one instead.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectNameFilter(selected);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    const QString chosen = accepted ? dialog.selectedFiles().value(0) : QString();
    selected = dialog.selectedNameFilter();
    // Qt remembers the folder the panel ended in for the next panel, in this run and the next:
    // the descriptor's name would mean another folder then, or none. The folder's own path is
    // remembered instead, or nothing when Qt cannot name it.
    dialog.setDirectory(start.rememberedFolder(dialog.directory().path()));
    if (chosen.isEmpty())
        return std::nullopt;
    const WorkbookContentType type =
        types[std::size_t(std::max<qsizetype>(0, filters.indexOf(selected)))];
    return SaveDestination{start.answer(chosen), type};
}

UnsavedChangesAnswer unsavedChangesQuestion(QWidget *parent, const std::string &documentName) {
    QMessageBox box(QMessageBox::Warning, QObject::tr("Save changes?"), QString(),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    const std::string name[] = {isolatedName(documentName)};
    setBoxSentence(box, fillPlaceholders(QObject::tr("Do you want to save the changes you made "
                                                     "to “%1”?")
                                             .toStdString(),
                                         name));
    box.setInformativeText(QObject::tr("Your changes will be lost if you don’t save them."));
    box.setDefaultButton(QMessageBox::Save);
    box.setWindowModality(Qt::WindowModal);
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedChangesAnswer::save;
    case QMessageBox::Discard:
        return UnsavedChangesAnswer::discard;
    default:
        return UnsavedChangesAnswer::cancel;
    }
}

/// A choice between the two buttons of `labels` and Cancel, asked with `sentence` under `title`;
/// the first button is the default and gives 0, the second 1, Cancel or a closed box -1. Each
/// label comes with its role, which sets where the style puts the button.
int twoChoiceQuestion(QWidget *parent, const QString &title, const std::string &sentence,
                      const std::array<std::pair<QString, QMessageBox::ButtonRole>, 2> &labels,
                      Qt::WindowModality modality) {
    QMessageBox box(QMessageBox::Warning, title, QString(), QMessageBox::NoButton, parent);
    // The sentence quotes file names and a lock's user and host: shown as written.
    setBoxSentence(box, sentence);
    QPushButton *first = box.addButton(labels[0].first, labels[0].second);
    QPushButton *second = box.addButton(labels[1].first, labels[1].second);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(first);
    box.setWindowModality(modality);
    box.exec();
    return box.clickedButton() == first ? 0 : box.clickedButton() == second ? 1 : -1;
}

ChangedFileAnswer changedFileQuestion(QWidget *parent, const std::string &sentence) {
    // Nothing is lost by the default: a new file.
    switch (twoChoiceQuestion(parent, QObject::tr("File Changed on Disk"), sentence,
                              {{{QObject::tr("Save As…"), QMessageBox::AcceptRole},
                                {QObject::tr("Overwrite"), QMessageBox::DestructiveRole}}},
                              Qt::WindowModal)) {
    case 0:
        return ChangedFileAnswer::saveAs;
    case 1:
        return ChangedFileAnswer::overwrite;
    default:
        return ChangedFileAnswer::cancel;
    }
}

FileInUseAnswer fileInUseQuestion(QWidget *parent, const std::string &sentence) {
    switch (twoChoiceQuestion(parent, QObject::tr("File in Use"), sentence,
                              {{{QObject::tr("Open for Viewing"), QMessageBox::AcceptRole},
                                {QObject::tr("Edit Anyway"), QMessageBox::DestructiveRole}}},
                              Qt::ApplicationModal)) {
    case 0:
        return FileInUseAnswer::openForViewing;
    case 1:
        return FileInUseAnswer::edit;
    default:
        return FileInUseAnswer::cancel;
    }
}

/// A question whose one button, `action`, does what cannot be undone; Cancel, the default, and a
/// closed box do nothing.
bool destructiveQuestion(QWidget *parent, const QString &title, const std::string &sentence,
                         const QString &action) {
    QMessageBox box(QMessageBox::Warning, title, QString(), QMessageBox::NoButton, parent);
    setBoxSentence(box, sentence);
    QPushButton *chosen = box.addButton(action, QMessageBox::DestructiveRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    return box.clickedButton() == chosen;
}

bool savingOverFileInUseQuestion(QWidget *parent, const std::string &sentence) {
    return destructiveQuestion(parent, QObject::tr("File in Use"), sentence,
                               QObject::tr("Save Anyway"));
}

bool replaceQuestion(QWidget *parent, const std::string &sentence) {
    return destructiveQuestion(parent, QObject::tr("File Already Exists"), sentence,
                               QObject::tr("Replace"));
}

} // namespace

DocumentPanels DocumentPanels::dialogs() {
    return DocumentPanels{&openPanel,           &savePanel,         &unsavedChangesQuestion,
                          &changedFileQuestion, &fileInUseQuestion, &savingOverFileInUseQuestion,
                          &replaceQuestion};
}

} // namespace tavelle
