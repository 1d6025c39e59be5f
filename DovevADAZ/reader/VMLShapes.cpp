/*
 * Takes note box sizes out of a legacy drawing by searching its text, and writes such a drawing
 * for a list of notes. Reading cuts the text into one chunk per shape, takes the size from before
 * the note marker and the cell from after it, then copies the size onto the note of that cell.
 * Rows and columns are 0-based in the text and 1-based in CellRef, so reading adds one and writing
 * subtracts one. No state is kept between calls.
 */
#include "DovevADAZ/reader/VMLShapes.h"

#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/xml/XML.h"

#include <cmath>

namespace dovevadaz {

using zedaridev::CellNote;
using zedaridev::CellRef;

namespace {

constexpr std::string_view noteObjectType = "ObjectType=\"Note\"";

std::string_view textOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The digits right after the first `key` of `text`, as a number; none when the key is absent,
// no digit follows or the number does not fit 64 bits.
std::optional<std::int64_t> numberAfter(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t end = at + key.size();
    // A sign or a space is no digit, so "Row>-1" gives none and a result cannot be negative.
    // "Row>12<" gives 12.
    while (end < text.size() && isDigit(text[end]))
        ++end;
    const std::string_view digits = text.substr(at + key.size(), end - at - key.size());
    if (digits.empty())
        return std::nullopt;
    const std::optional<long long> value = zedaridev::parseInteger(digits);
    if (!value)
        return std::nullopt;
    return *value;
}

std::size_t occurrences(std::string_view text, std::string_view key) {
    std::size_t count = 0;
    for (std::size_t at = text.find(key); at != std::string_view::npos;
         at = text.find(key, at + key.size()))
        ++count;
    return count;
}

VMLShapes::Note noteOfChunk(std::string_view chunk) {
    // The marker splits the chunk: the shape's style stands before it, the row and column elements
    // after it. A chunk without the marker is not a note and gives an empty entry.
    const std::size_t split = chunk.find(noteObjectType);
    if (split == std::string_view::npos)
        return {};
    const std::string_view head = chunk.substr(0, split);
    const std::string_view tail = chunk.substr(split + noteObjectType.size());
    const std::optional<std::int64_t> row = numberAfter(tail, "Row>");
    const std::optional<std::int64_t> column = numberAfter(tail, "Column>");
    // The values are 0-based; one that names no cell of a sheet gives none rather than a
    // cell that cannot exist.
    if (!row || !column || *row >= CellRef::rowLimit || *column >= CellRef::columnLimit)
        return {};
    // A row text of 4 and a column text of 2 name the cell at row 5, column 3.
    return {CellRef(*row + 1, *column + 1), vmlStyleLength("width:", head),
            vmlStyleLength("height:", head)};
}

// A size the model holds unchecked; one that is not a finite number takes the default box's.
double boxLength(double length, double fallback) {
    return std::isfinite(length) ? length : fallback;
}

} // namespace

std::optional<double> vmlStyleLength(std::string_view key, std::string_view text) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view value = text.substr(at + key.size());
    // Cut at the end of the value first, so that the test for "pt" below sees this value's unit
    // and not later text.
    value = value.substr(0, value.find_first_of(";\""));
    std::size_t length = 0;
    while (length < value.size() && (isDigit(value[length]) || value[length] == '.'))
        ++length;
    const std::optional<double> number = zedaridev::parseDouble(value.substr(0, length));
    if (!number)
        return std::nullopt;
    // "108pt" gives 108 * 96 / 72 = 144, while "144px" and "144" both give 144 unchanged.
    return value.ends_with("pt") ? *number * 96 / 72 : *number;
}

std::vector<VMLShapes::Note> VMLShapes::noteShapes(std::string_view text) {
    std::vector<Note> shapes;
    // The trailing space in the key keeps ":shapetype " from matching.
    std::size_t at = text.find(":shape ");
    while (at != std::string_view::npos) {
        // 7 is the length of ":shape ".
        const std::size_t start = at + 7;
        const std::size_t end = text.find(":shape>", start);
        // A shape without an end tag takes the rest of the text as its chunk, and the scan stops
        // after it.
        shapes.push_back(noteOfChunk(text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos)
            break;
        at = text.find(":shape ", end);
    }
    return shapes;
}

void VMLShapes::applyNoteSizes(std::span<const std::uint8_t> bytes,
                               std::map<CellRef, CellNote> &notes) {
    for (const Note &shape : noteShapes(textOf(bytes))) {
        if (!shape.ref)
            continue;
        const auto it = notes.find(*shape.ref);
        if (it == notes.end())
            continue;
        // Width and height are copied separately, so a shape that gives one leaves the note's
        // other value alone. When several shapes name the same cell, the later one wins.
        if (shape.width)
            it->second.width = *shape.width;
        if (shape.height)
            it->second.height = *shape.height;
    }
}

bool VMLShapes::hasNonNoteShapes(std::span<const std::uint8_t> bytes) {
    // Two notes and one button hold "ClientData" six times, so 3 >= 2 + 1 is true. Two notes alone
    // give 2 >= 3, which is false.
    const std::string_view text = textOf(bytes);
    // A client-data element counts once for its start and once for its end tag.
    return occurrences(text, "ClientData") / 2 >= occurrences(text, noteObjectType) + 1;
}

std::string VMLShapes::notesXML(const std::vector<std::pair<CellRef, CellNote>> &notes) {
    std::string out =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
        "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
        "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout>"
        "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
        "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/>"
        "<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";
    // 640 bytes a note is an estimate that saves reallocations. Longer output still grows the
    // string.
    out.reserve(out.size() + notes.size() * 640);
    std::size_t k = 0;
    for (const auto &[cell, note] : notes) {
        out += "<v:shape id=\"_x0000_s";
        // The position in the list numbers the shapes: the first gets id 1026 and z-index 1, the
        // second 1027 and 2, so ids stay unique within the part.
        out += std::to_string(1026 + k);
        out += "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;"
               "margin-top:1.5pt;width:";
        // Sizes are written in pixels, which vmlStyleLength reads back without conversion. A width
        // that is not finite is written as 144, a height as 79.
        zedaridev::XML::appendNumberText(out, boxLength(note.width, 144));
        out += "px;height:";
        zedaridev::XML::appendNumberText(out, boxLength(note.height, 79));
        out += "px;z-index:";
        out += std::to_string(k + 1);
        out += ";visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\">"
               "<v:fill color2=\"#ffffe1\"/><v:shadow color=\"black\" obscured=\"t\"/>"
               "<v:path o:connecttype=\"none\"/>"
               "<v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"/>"
               "</v:textbox><x:ClientData ObjectType=\"Note\"><x:MoveWithCells/>"
               "<x:SizeWithCells/><x:AutoFill>False</x:AutoFill><x:Row>";
        // The row and column must follow the note marker, since noteOfChunk looks for them after
        // it.
        out += std::to_string(cell.row - 1);
        out += "</x:Row><x:Column>";
        out += std::to_string(cell.column - 1);
        out += "</x:Column></x:ClientData></v:shape>";
        ++k;
    }
    out += "</xml>";
    return out;
}

} // namespace dovevadaz
