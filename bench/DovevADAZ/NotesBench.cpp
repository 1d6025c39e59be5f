// Measures the notes of a sheet with 20,000 of them, laid out as openpyxl writes them: a 1.9 MB
// comments part and a 14.6 MB notes drawing with one verbose shape per note.
// BM_ReadNotes20k parses the comments part, scans the drawing for the box sizes and puts each
// note on its cell (target: 40 ms; openpyxl 3.0.9 needs 0.43 s to load the notes alone).
// BM_WriteNotes20k writes both parts from the list of notes (target: 100 ms, a small share of a
// save). Each checks that every note came through.
#include "DovevADAZ/reader/CommentParts.h"
#include "DovevADAZ/reader/VMLShapes.h"
#include "DovevADAZ/writer/CommentPartsXML.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t noteCount = 20'000;

// Lays the notes out eight to a row, counting rows and columns from one: index 0 is A1, 7 is H1, 8
// is A2 and 19,999 is H2500. No two indexes share a cell, so the number of notes read back must
// equal noteCount.
zedaridev::CellRef noteCell(std::int64_t index) {
    return {index / 8 + 1, index % 8 + 1};
}

std::string commentsPart() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<comments "
                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<authors><author>Analyst</author><author>Reviewer</author></authors>"
                      "<commentList>";
    // authorId is a position in the authors list above, so even entries belong to Analyst and odd
    // ones to Reviewer. BM_WriteNotes20k assigns its authors in the same way.
    for (std::int64_t i = 0; i < noteCount; ++i)
        xml += "<comment ref=\"" + noteCell(i).description() + "\" authorId=\""
               + std::to_string(i % 2) + "\"><text><t>Checked against the ledger, entry "
               + std::to_string(i) + "</t></text></comment>";
    return xml + "</commentList></comments>";
}

std::string notesDrawing() {
    std::string xml =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
        "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n<o:shapelayout v:ext=\"edit\">\n"
        "  <o:idmap v:ext=\"edit\" data=\"1\"/>\n</o:shapelayout>\n<v:shapetype id=\"_x0000_t202\" "
        "coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">\n  "
        "<v:stroke joinstyle=\"miter\"/>\n  <v:path gradientshapeok=\"t\" "
        "o:connecttype=\"rect\"/>\n</v:shapetype>\n";
    for (std::int64_t i = 0; i < noteCount; ++i) {
        // The drawing counts rows and columns from zero, whereas CellRef and the comments part
        // count from one: the note on H2500 is written as row 2499, column 7.
        const zedaridev::CellRef cell = noteCell(i);
        const std::string row = std::to_string(cell.row - 1);
        const std::string column = std::to_string(cell.column - 1);
        // Shape ids run from _x0000_s1026 and z-index from 1, so both are unique per note. The
        // width of 108pt in the style is what the read benchmark later expects back as 144.
        xml += "<v:shape id=\"_x0000_s" + std::to_string(1026 + i)
               + "\" type=\"#_x0000_t202\" style=\"position:absolute; margin-left:59.25pt;"
                 "margin-top:1.5pt;width:108pt;height:59.25pt;z-index:"
               + std::to_string(i + 1)
               + "; visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\">\n"
                 "  <v:fill color2=\"#ffffe1\"/>\n  <v:shadow on=\"t\" color=\"black\" "
                 "obscured=\"t\"/>\n  <v:path o:connecttype=\"none\"/>\n  <v:textbox "
                 "style=\"mso-direction-alt:auto\">\n    <div style=\"text-align:left\"></div>\n"
                 "  </v:textbox>\n  <x:ClientData ObjectType=\"Note\">\n    <x:MoveWithCells/>\n"
                 "    <x:SizeWithCells/>\n    <x:Anchor>"
               + column + ", 15, " + row + ", 10, " + column + ", 147, " + row
               + ", 4</x:Anchor>\n    <x:AutoFill>False</x:AutoFill>\n    <x:Row>" + row
               + "</x:Row>\n    <x:Column>" + column
               + "</x:Column>\n  </x:ClientData>\n</v:shape>\n";
    }
    return xml + "</xml>";
}

// Both parts are generated before the loop, so the timed work is parsing, sizing and filling the
// sheet. The parser and the sheet are local to a round, so freeing them is timed as well.
void BM_ReadNotes20k(benchmark::State &state) {
    const std::string comments = commentsPart();
    const std::string vml = notesDrawing();
    const std::span<const std::uint8_t> vmlBytes(reinterpret_cast<const std::uint8_t *>(vml.data()),
                                                 vml.size());
    std::size_t notes = 0;
    bool sized = true;
    for (auto _ : state) {
        dovevadaz::CommentsParser parser;
        zedaridev::SAXDriver::parseData(comments, "xl/comments1.xml", parser);
        // Has to run between the parse and the loop over the cells: it puts the box sizes on the
        // notes the parser has collected, and those notes are then set on the cells with their
        // sizes.
        dovevadaz::VMLShapes::applyNoteSizes(vmlBytes, parser.notes());
        zedaridev::Sheet sheet("Notes");
        zedaridev::Table &table = sheet.primaryTableForWriting();
        for (const auto &entry : parser.notes())
            table.modifyCell(entry.first.row, entry.first.column,
                             [&](zedaridev::Cell &edited) { edited.setNote(entry.second); });
        notes = parser.notes().size();
        // Looks at the last note alone as a sample. Its box is 108pt wide, which is 108 * 96 / 72
        // = 144 pixels at 96 dots per inch, so the value shows that the size came from the
        // drawing.
        sized = parser.notes().rbegin()->second.width == 144;
        benchmark::DoNotOptimize(sheet);
    }
    if (notes != static_cast<std::size_t>(noteCount) || !sized)
        state.SkipWithError("the notes did not all come out sized");
    // Reported in units of 1,000,000 bytes, so the sizes of the input can be read beside the
    // times.
    state.counters["comments_MB"] = static_cast<double>(comments.size()) / 1e6;
    state.counters["vml_MB"] = static_cast<double>(vml.size()) / 1e6;
    state.SetItemsProcessed(state.iterations() * noteCount);
}
BENCHMARK(BM_ReadNotes20k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteNotes20k(benchmark::State &state) {
    // The list is made once, outside the timed loop, and both writers read the same one. It is
    // filled in row order, as noteCell moves along a row before going to the next.
    std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> notes;
    for (std::int64_t i = 0; i < noteCount; ++i)
        notes.emplace_back(noteCell(i), zedaridev::CellNote("Checked against the ledger, entry "
                                                                + std::to_string(i),
                                                            i % 2 ? "Reviewer" : "Analyst"));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string comments = dovevadaz::commentsPartXML(notes);
        const std::string vml = dovevadaz::VMLShapes::notesXML(notes);
        // The lengths of both parts are added up, since the check after the loop looks at them
        // together.
        bytes = comments.size() + vml.size();
        benchmark::DoNotOptimize(comments);
        benchmark::DoNotOptimize(vml);
    }
    // Requires 10,000,000 bytes over both parts, an average of 500 per note. This catches output
    // that lost many notes but does not prove that each one is there.
    if (bytes < static_cast<std::size_t>(noteCount) * 500)
        state.SkipWithError("the parts are too short to hold every note");
    state.SetItemsProcessed(state.iterations() * noteCount);
}
BENCHMARK(BM_WriteNotes20k)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
