#pragma once

#include "DovevADAZ/reader/SheetReadContext.h"
#include "ZedarIdev/cells/CellNote.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/cells/CommentThread.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

struct WorkbookRead;

/// Reads a legacy comments part into one note per cell. A comment's cell is its `ref` read as
/// a cell, else the top-left cell of `ref` read as a range; a comment without one is dropped,
/// and a later comment on a cell replaces an earlier one. The text is that of the comment's
/// `t` elements (plain or rich runs) without their formatting; phonetic runs (`rPh`) are left
/// out, being a reading guide for the base text. An author index outside the author list
/// gives an empty author. Every note starts at 144 by 79 pixels.
class CommentsParser final : public zedaridev::SAXHandler {
public:
    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;

    std::map<zedaridev::CellRef, zedaridev::CellNote> &notes() noexcept { return m_notes; }

private:
    std::map<zedaridev::CellRef, zedaridev::CellNote> m_notes;
    std::vector<std::string> m_authors;
    bool m_inAuthor = false;
    std::string m_author;
    std::optional<zedaridev::CellRef> m_ref;
    std::int64_t m_authorID = 0;
    std::string m_text;
    bool m_inText = false;
    // Inside a `t` of the current text, and how deep inside phonetic runs.
    bool m_inRun = false;
    int m_phoneticDepth = 0;
};

/// Reads a persons part into person id to display name: the `displayName`, else the `userId`,
/// else the empty text, of every `person` that has an `id`.
class PersonParser final : public zedaridev::SAXHandler {
public:
    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view) override {}
    void didEndElement(std::string_view) override {}

    std::map<std::string, std::string> &persons() noexcept { return m_persons; }

private:
    std::map<std::string, std::string> m_persons;
};

/// Reads the `threadedComment` elements of a threaded comments part, in document order. An
/// element whose `ref` is missing or not a single cell is skipped with its text.
class ThreadedCommentParser final : public zedaridev::SAXHandler {
public:
    struct Comment {
        zedaridev::CellRef ref;
        std::string id;
        std::optional<std::string> parentID;
        std::string personID;
        std::optional<zedaridev::CivilDateTime> created;
        bool done = false;
        std::string text;
    };

    void didStartElement(std::string_view name,
                         const zedaridev::SAXAttributes &attributes) override;
    void foundCharacters(std::string_view text) override;
    void didEndElement(std::string_view name) override;

    const std::vector<Comment> &comments() const noexcept { return m_comments; }

private:
    std::vector<Comment> m_comments;
    std::optional<Comment> m_current;
    bool m_inText = false;
};

/// One thread per cell from a threaded comments part: the comments without a parent open the
/// threads (a later one on the same cell replaces the earlier), and each comment whose parent
/// opened a thread becomes a reply of it; replies to replies or to unknown ids are dropped.
/// Authors are the display names of `persons` (id to name), else the person id itself. A parse
/// error keeps the comments finished before it; a cancellation passes through.
std::map<zedaridev::CellRef, zedaridev::CommentThread>
commentThreadsFromPart(std::span<const std::uint8_t> bytes, std::string_view path,
                       const std::map<std::string, std::string> &persons);

/// The sheet's notes from its first "/comments" relationship, sized by its first
/// "/vmlDrawing" relationship, onto their cells and into `preserved.comments`. The parts stay
/// kept: unchanged notes go back byte for byte. An unreadable part gives no notes; a parse
/// error keeps the notes read before it.
void readSheetNotes(const SheetReadContext &context, const SheetReadContext::SheetPart &part,
                    zedaridev::Sheet &sheet, SheetReadContext::Result &result);

/// The sheet's threads from its first threaded-comment relationship onto their cells and into
/// `preserved.threads`; a cell's note that stands for its thread (a placeholder) is removed.
void readSheetThreadedComments(const SheetReadContext &context,
                               const SheetReadContext::SheetPart &part, zedaridev::Sheet &sheet,
                               SheetReadContext::Result &result);

/// The persons part of the first workbook relationship of the person type into `read.persons`
/// and the store. Never fails; the part stays kept.
void readPersons(WorkbookRead &read);

} // namespace dovevadaz
