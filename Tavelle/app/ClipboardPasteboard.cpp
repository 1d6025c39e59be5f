/*
 * Puts copied cells on the system clipboard in two formats at once and reads either one back. Both
 * readers ask the clipboard afresh on each call, so the change count is the only state kept here,
 * and reading leaves it alone.
 */
#include "Tavelle/app/ClipboardPasteboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace tavelle {

namespace {

QString cellsType() {
    // The length is passed along, so the name needs no terminating zero.
    return QString::fromLatin1(cellsPasteboardType.data(),
                               static_cast<qsizetype>(cellsPasteboardType.size()));
}

} // namespace

ClipboardPasteboard &ClipboardPasteboard::shared() {
    // On the heap because its parent, the application object, deletes it; the reference must not
    // be used after that.
    static ClipboardPasteboard *pasteboard = new ClipboardPasteboard();
    return *pasteboard;
}

ClipboardPasteboard::ClipboardPasteboard()
    : QObject(QApplication::instance()) {
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        // Our own writes count where they are made; a change while another program owns the
        // clipboard is that program's.
        if (!QApplication::clipboard()->ownsClipboard())
            ++m_changeCount;
    });
}

void ClipboardPasteboard::clearContents() {
    QApplication::clipboard()->clear();
    ++m_changeCount;
}

bool ClipboardPasteboard::writeCells(const std::string &record, const std::string &text) {
    auto *data = new QMimeData();
    data->setData(cellsType(), QByteArray::fromStdString(record));
    data->setText(QString::fromStdString(text));
    // The clipboard takes ownership of `data`, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
    ++m_changeCount;
    // `setMimeData` reports nothing, so success is judged by reading back; the count has risen
    // even when this gives false.
    const QMimeData *written = QApplication::clipboard()->mimeData();
    return written != nullptr && written->hasFormat(cellsType()) && written->hasText();
}

std::optional<std::string> ClipboardPasteboard::cellsRecord() const {
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasFormat(cellsType()))
        return std::nullopt;
    return data->data(cellsType()).toStdString();
}

std::optional<std::string> ClipboardPasteboard::plainText() const {
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasText())
        return std::nullopt;
    return data->text().toStdString();
}

} // namespace tavelle
