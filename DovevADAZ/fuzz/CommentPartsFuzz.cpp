// Reads arbitrary bytes as each of the comment parts: a legacy comments part, a notes drawing,
// a threaded comments part and a persons part. Parsing may fail only with a `SheetError`; the
// drawing scan and the thread reading never throw. Every cell found lies on the sheet, the
// drawing never adds or renames a note, and what is read writes back into parts that read
// again to the same cells.
#include "DovevADAZ/reader/CommentParts.h"
#include "DovevADAZ/reader/VMLShapes.h"
#include "DovevADAZ/writer/CommentPartsXML.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace {

bool onSheet(const zedaridev::CellRef &cell) {
    return cell.row >= 1 && cell.row <= zedaridev::CellRef::rowLimit && cell.column >= 1
           && cell.column <= zedaridev::CellRef::columnLimit;
}

template <typename Value>
std::vector<zedaridev::CellRef> cellsOf(const std::map<zedaridev::CellRef, Value> &map) {
    std::vector<zedaridev::CellRef> cells;
    for (const auto &entry : map)
        cells.push_back(entry.first);
    return cells;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    dovevadaz::CommentsParser comments;
    try {
        zedaridev::SAXDriver::parseData(bytes, "xl/comments1.xml", comments);
    } catch (const zedaridev::SheetError &) {
    }
    std::map<zedaridev::CellRef, zedaridev::CellNote> notes = comments.notes();
    for (const auto &[cell, note] : notes)
        if (!onSheet(cell) || note.width != 144 || note.height != 79)
            std::abort();
    const auto before = notes;
    dovevadaz::VMLShapes::applyNoteSizes(bytes, notes);
    if (cellsOf(notes) != cellsOf(before))
        std::abort();
    for (const auto &[cell, note] : notes)
        if (note.text != before.at(cell).text || note.author != before.at(cell).author)
            std::abort();
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (const dovevadaz::VMLShapes::Note &shape : dovevadaz::VMLShapes::noteShapes(text))
        if (shape.ref && !onSheet(*shape.ref))
            std::abort();
    (void)dovevadaz::VMLShapes::hasNonNoteShapes(bytes);

    const std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> list(notes.begin(),
                                                                               notes.end());
    dovevadaz::CommentsParser again;
    zedaridev::SAXDriver::parseData(dovevadaz::commentsPartXML(list), "again", again);
    if (cellsOf(again.notes()) != cellsOf(notes))
        std::abort();
    const std::string vml = dovevadaz::VMLShapes::notesXML(list);
    if (dovevadaz::VMLShapes::noteShapes(vml).size() != list.size())
        std::abort();

    dovevadaz::PersonParser persons;
    try {
        zedaridev::SAXDriver::parseData(bytes, "xl/persons/person.xml", persons);
    } catch (const zedaridev::SheetError &) {
    }
    const auto threads =
        dovevadaz::commentThreadsFromPart(bytes, "xl/threadedComments/t.xml", persons.persons());
    for (const auto &[cell, thread] : threads)
        if (!onSheet(cell))
            std::abort();
    std::map<std::string, std::string> personIDs;
    const dovevadaz::ThreadedCommentsText written = dovevadaz::threadedCommentsXML(
        {threads.begin(), threads.end()}, personIDs, &zedaridev::UUID::random,
        zedaridev::CivilDateTime::fromSecondsSince1970(0));
    const std::string_view xml = written.xml;
    const auto reread = dovevadaz::commentThreadsFromPart(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(xml.data()),
                                      xml.size()),
        "again", {});
    if (cellsOf(reread) != cellsOf(threads) || written.placeholders.size() != threads.size())
        std::abort();
    return 0;
}
