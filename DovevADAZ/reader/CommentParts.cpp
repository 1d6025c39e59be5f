/*
 * Carries the comment-related parts of a workbook package into cell notes, cell threads and a map
 * of persons. Each reader finds a relationship, fetches the bytes of its target, runs a SAX parser
 * that collects into its own members, and copies the result both onto the model and into the
 * `preserved` store. A missing relationship or unreadable part ends that reader early with the
 * model unchanged. Order matters between the readers: threads take author names from the person
 * map, and they remove placeholder notes, so persons and notes have to be in place before the
 * threads are read.
 */
#include "DovevADAZ/reader/CommentParts.h"

#include "DovevADAZ/PartNames.h"
#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/PartPaths.h"
#include "DovevADAZ/reader/VMLShapes.h"
#include "DovevADAZ/reader/WorkbookReadPipeline.h"
#include "DovevADAZ/writer/KeptContent.h"
#include "DovevADAZ/writer/PackageNamespaces.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <set>

namespace dovevadaz {

using zedaridev::CellNote;
using zedaridev::CellRef;
using zedaridev::CommentThread;

namespace {

// Runs `handler` over `bytes`; a malformed part keeps what the handler collected before the
// fault. Only a cancellation passes through.
void parseKeepingCollected(std::span<const std::uint8_t> bytes, std::string_view path,
                           zedaridev::SAXHandler &handler) {
    try {
        zedaridev::SAXDriver::parseData(bytes, path, handler);
    } catch (const zedaridev::OperationCancelled &) {
        throw;
    } catch (...) {
    }
}

// The part's bytes, or none when the archive cannot give them.
std::optional<zedaridev::ByteBuffer> readPart(const zedaridev::ZipArchive &zip,
                                              const std::string &path) {
    try {
        return zip.read(path);
    } catch (const zedaridev::OperationCancelled &) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

// Compares the whole type string and returns the first match in list order, or null. The pointer
// refers into `relationships`, so it is valid only while that vector lives unchanged.
const zedaridev::Relationship *
relationshipOfExactType(const std::vector<zedaridev::Relationship> &relationships,
                        std::string_view type) {
    for (const zedaridev::Relationship &relationship : relationships)
        if (relationship.type == type)
            return &relationship;
    return nullptr;
}

// A part the sheet names, with its path; none without the relationship or the bytes.
struct SheetFeaturePart {
    std::string path;
    zedaridev::ByteBuffer bytes;
};

// Accepts a null `relationship`, so callers can pass a lookup result straight in. The target is
// resolved against the directory of the sheet's own part, not against the package root.
std::optional<SheetFeaturePart> sheetPartBytes(const SheetReadContext &context,
                                               const SheetReadContext::SheetPart &part,
                                               const zedaridev::Relationship *relationship) {
    if (!relationship)
        return std::nullopt;
    std::string path =
        zedaridev::resolveRelationshipTarget(relationship->target, partDirectory(part.path));
    std::optional<zedaridev::ByteBuffer> bytes = readPart(*context.zip, path);
    if (!bytes)
        return std::nullopt;
    return SheetFeaturePart{std::move(path), std::move(*bytes)};
}

// A signed decimal with an optional sign; anything else, or a value beyond 64 bits, is 0.
std::int64_t authorIndex(std::optional<std::string_view> text) {
    // A missing attribute takes the same route as "0", so a comment without an author id gets the
    // first author rather than none. A negative number is returned as it is and is turned down
    // later by the range check at the end of the comment.
    return zedaridev::parseInteger(text.value_or("0")).value_or(0);
}

// The single-cell reading is tried first, the range reading only when it fails. For "B2:C3" the
// range gives row 2 and column 2, that is B2; note that the row comes first in `CellRef`.
std::optional<CellRef> commentCell(std::optional<std::string_view> ref) {
    if (ref)
        if (std::optional<CellRef> cell = CellRef::parse(*ref))
            return cell;
    if (std::optional<zedaridev::CellRange> range = zedaridev::CellRange::parse(ref.value_or("")))
        return CellRef(range->minRow, range->minColumn);
    return std::nullopt;
}

// Falls back to the id only when the map has no entry. A person stored with an empty name gives
// the empty name, not the id.
std::string authorName(const std::map<std::string, std::string> &persons,
                       const std::string &personID) {
    const auto it = persons.find(personID);
    return it == persons.end() ? personID : it->second;
}

} // namespace

void CommentsParser::didStartElement(std::string_view name,
                                     const zedaridev::SAXAttributes &attributes) {
    if (name == "author") {
        m_inAuthor = true;
        m_author.clear();
    } else if (name == "comment") {
        // The cell and author id come from the start tag but the text arrives later, so both wait
        // in members until the end tag builds the note.
        m_ref = commentCell(attributes.value("ref"));
        m_authorID = authorIndex(attributes.value("authorId"));
        m_text.clear();
    } else if (name == "text") {
        m_inText = true;
    } else if (name == "rPh") {
        // The `t` elements inside a phonetic run also set `m_inRun`, so this separate count is
        // what keeps their text out of the note.
        ++m_phoneticDepth;
    } else if (name == "t" && m_inText) {
        m_inRun = true;
    }
}

void CommentsParser::foundCharacters(std::string_view text) {
    // Text counts only inside a `t`, so white space between the runs of a formatted text is not
    // added. The text is appended because one element's characters may come in several calls.
    if (m_inAuthor)
        m_author += text;
    else if (m_inText && m_inRun && m_phoneticDepth == 0)
        m_text += text;
}

void CommentsParser::didEndElement(std::string_view name) {
    if (name == "author") {
        // The string has been moved from, so it is cleared to give it a known state again.
        m_authors.push_back(std::move(m_author));
        m_author.clear();
        m_inAuthor = false;
    } else if (name == "text") {
        // Run and phonetic state end with the text as well, so nothing left over can hide or admit
        // characters of the next comment.
        m_inText = false;
        m_inRun = false;
        m_phoneticDepth = 0;
    } else if (name == "rPh") {
        if (m_phoneticDepth > 0)
            --m_phoneticDepth;
    } else if (name == "t") {
        m_inRun = false;
    } else if (name == "comment") {
        if (m_ref) {
            // Authors are found by their position in `m_authors`, so the author list has to come
            // before the comments in the part. With two authors, ids 0 and 1 are known, while 2
            // and -1 give an empty author.
            const bool known =
                m_authorID >= 0 && m_authorID < static_cast<std::int64_t>(m_authors.size());
            m_notes.insert_or_assign(
                *m_ref, CellNote(std::move(m_text),
                                 known ? m_authors[static_cast<std::size_t>(m_authorID)] : ""));
        }
        m_text.clear();
        // Without this reset, a cell could outlive its comment and be used again by a later end
        // tag.
        m_ref.reset();
    }
}

void PersonParser::didStartElement(std::string_view name,
                                   const zedaridev::SAXAttributes &attributes) {
    if (name != "person")
        return;
    const std::optional<std::string_view> id = attributes.value("id");
    if (!id)
        return;
    // The fallback to `userId` depends on whether a display name is present, not on whether it has
    // any text.
    std::optional<std::string_view> shown = attributes.value("displayName");
    if (!shown)
        shown = attributes.value("userId");
    m_persons.insert_or_assign(std::string(*id), std::string(shown.value_or("")));
}

void ThreadedCommentParser::didStartElement(std::string_view name,
                                            const zedaridev::SAXAttributes &attributes) {
    if (name == "threadedComment") {
        // Drops whatever was in progress before the new element is examined. When the cell
        // reference is unusable the function returns with `m_current` empty, and the text and
        // end-tag handlers then ignore the rest of that element.
        m_inText = false;
        m_current.reset();
        const std::optional<std::string_view> refText = attributes.value("ref");
        const std::optional<CellRef> ref = refText ? CellRef::parse(*refText) : std::nullopt;
        if (!ref)
            return;
        Comment comment;
        comment.ref = *ref;
        comment.id = std::string(attributes.value("id").value_or(""));
        // Left unset for a comment without the attribute, since the presence of a parent is what
        // later separates replies from comments that open a thread.
        if (const auto parent = attributes.value("parentId"))
            comment.parentID = std::string(*parent);
        comment.personID = std::string(attributes.value("personId").value_or(""));
        if (const auto created = attributes.value("dT"))
            comment.created = zedaridev::CivilDateTime::parseISO8601(*created);
        const std::optional<std::string_view> done = attributes.value("done");
        // Only "1" and lower-case "true" count as done; a missing attribute or any other spelling
        // gives false.
        comment.done = done && (*done == "1" || *done == "true");
        m_current = std::move(comment);
    } else if (name == "text" && m_current && !m_inText) {
        m_inText = true;
    }
}

void ThreadedCommentParser::foundCharacters(std::string_view text) {
    if (m_inText && m_current)
        m_current->text += text;
}

void ThreadedCommentParser::didEndElement(std::string_view name) {
    if (name == "text") {
        m_inText = false;
    } else if (name == "threadedComment") {
        if (m_current)
            m_comments.push_back(std::move(*m_current));
        m_current.reset();
        m_inText = false;
    }
}

std::map<CellRef, CommentThread>
commentThreadsFromPart(std::span<const std::uint8_t> bytes, std::string_view path,
                       const std::map<std::string, std::string> &persons) {
    ThreadedCommentParser parser;
    parseKeepingCollected(bytes, path, parser);
    std::map<CellRef, CommentThread> threads;
    std::map<std::string, CellRef> threadCells;
    // The first pass creates every thread before any reply is placed, so a reply may stand ahead
    // of its parent in the part.
    for (const ThreadedCommentParser::Comment &comment : parser.comments()) {
        if (comment.parentID)
            continue;
        CommentThread thread(comment.text, authorName(persons, comment.personID), comment.created);
        thread.resolved = comment.done;
        threads.insert_or_assign(comment.ref, std::move(thread));
        threadCells.insert_or_assign(comment.id, comment.ref);
    }
    for (const ThreadedCommentParser::Comment &comment : parser.comments()) {
        if (!comment.parentID)
            continue;
        // The parent id leads to a cell and the cell to a thread, so a reply joins whichever
        // thread ended up on that cell. Replies never enter `threadCells`, which is why a reply to
        // a reply finds no match. The others are appended in document order.
        const auto cell = threadCells.find(*comment.parentID);
        if (cell == threadCells.end())
            continue;
        const auto thread = threads.find(cell->second);
        if (thread == threads.end())
            continue;
        thread->second.replies.emplace_back(comment.text, authorName(persons, comment.personID),
                                            comment.created);
    }
    return threads;
}

void readSheetNotes(const SheetReadContext &context, const SheetReadContext::SheetPart &part,
                    zedaridev::Sheet &sheet, SheetReadContext::Result &) {
    const std::optional<SheetFeaturePart> comments =
        sheetPartBytes(context, part, firstRelationshipOfType(part.relationships, "/comments"));
    if (!comments)
        return;
    CommentsParser parser;
    parseKeepingCollected(comments->bytes.span(), comments->path, parser);
    // A reference into the parser, not a copy: the sizes from the drawing are written into this
    // same map. That has to happen before the loop below, or the cells would receive notes with
    // their starting size.
    std::map<CellRef, CellNote> &notes = parser.notes();
    if (const std::optional<SheetFeaturePart> vml = sheetPartBytes(
            context, part,
            notesDrawingRelationship(part.relationships, sheet.preserved->fragments)))
        VMLShapes::applyNoteSizes(vml->bytes.span(), notes);
    zedaridev::Table &table = sheet.primaryTableForWriting();
    for (const auto &entry : notes)
        table.modifyCell(entry.first.row, entry.first.column,
                         [&](zedaridev::Cell &edited) { edited.setNote(entry.second); });
    // The map is given away only now, because the loop above still reads each note from it.
    sheet.preserved.write().comments = std::move(notes);
}

void readSheetThreadedComments(const SheetReadContext &context,
                               const SheetReadContext::SheetPart &part, zedaridev::Sheet &sheet,
                               SheetReadContext::Result &) {
    const std::optional<SheetFeaturePart> threadsPart = sheetPartBytes(
        context, part,
        relationshipOfExactType(part.relationships, threadedCommentRelationshipType));
    if (!threadsPart)
        return;
    std::map<CellRef, CommentThread> threads =
        commentThreadsFromPart(threadsPart->bytes.span(), threadsPart->path, context.persons);
    zedaridev::Table &table = sheet.primaryTableForWriting();
    for (const auto &entry : threads)
        table.modifyCell(entry.first.row, entry.first.column, [&](zedaridev::Cell &edited) {
            // Only a note that stands in for the thread is removed; an ordinary note stays on the
            // cell beside the thread. The test sees such a note only if the sheet's notes were
            // already set.
            if (edited.note() && edited.note()->isThreadedCommentPlaceholder())
                edited.setNote(std::nullopt);
            edited.setThread(entry.second);
        });
    sheet.preserved.write().threads = std::move(threads);
}

// Both the map used for looking up authors and the preserved one come from a single parse. Without
// the relationship or its bytes, neither is touched.
void readPersons(WorkbookRead &read) {
    const zedaridev::Relationship *relationship =
        relationshipOfExactType(read.workbookRelationships, namespaces::personRelationship);
    if (!relationship)
        return;
    const std::string path = read.workbookTarget(*relationship);
    const std::optional<zedaridev::ByteBuffer> bytes = readPart(*read.archive, path);
    if (!bytes)
        return;
    PersonParser parser;
    parseKeepingCollected(bytes->span(), path, parser);
    // This copy has to come before the move on the next line, which leaves the parser's map
    // without dependable contents.
    read.persons = parser.persons();
    read.workbook.preserved.write().persons = std::move(parser.persons());
}

} // namespace dovevadaz
