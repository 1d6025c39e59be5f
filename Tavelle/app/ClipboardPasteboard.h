#pragma once

#include "Tavelle/commands/Pasteboard.h"

#include <QObject>

namespace tavelle {

/// The system clipboard behind the copy and paste commands: one `QMimeData` holds the record
/// under `cellsPasteboardType` and the plain text beside it. The change count rises with every
/// write of ours and with every change another program makes (`QClipboard::dataChanged` while
/// we no longer own the clipboard). One per process, shared by its windows; main thread only.
class ClipboardPasteboard : public QObject, public Pasteboard {
public:
    /// The process's adapter, made on first use after the application object.
    static ClipboardPasteboard &shared();

    std::int64_t changeCount() const override { return m_changeCount; }
    void clearContents() override;
    bool writeCells(const std::string &record, const std::string &text) override;
    std::optional<std::string> cellsRecord() const override;
    std::optional<std::string> plainText() const override;

private:
    ClipboardPasteboard();
    std::int64_t m_changeCount = 0;
};

} // namespace tavelle
