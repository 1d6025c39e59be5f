/*
 * Checks the drawing parser against real packages. One test reads each part listed in a reference
 * table, parses it and compares its anchors with the table's rows, form by form. The other parses
 * each listed part that declares the strict spreadsheetDrawing namespace twice, as stored and with
 * its namespaces rewritten, and requires equal anchors and object descriptions. Both go through
 * parsePart, which turns a SheetError into text that the test can assert on, and both end with
 * minimum counts, so that a run that compared almost nothing fails.
 */
#include "DovevADAZ/reader/DrawingParser.h"
#include "DovevADAZ/tests/reader/DrawingPartText.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dovevadaz {
namespace {

namespace ts = zedaridev::testsupport;
using zedaridev::DrawingAnchor;
using zedaridev::DrawingInfo;

// The numbers are joined in the order column, column offset, row, row offset, because the result
// is compared with the table as text: column 1, row 2 and row offset 5 give "1,0,2,5".
std::string markerText(const DrawingAnchor::Marker &marker) {
    return std::to_string(marker.column) + "," + std::to_string(marker.columnOffset) + ","
           + std::to_string(marker.row) + "," + std::to_string(marker.rowOffset);
}

// An anchor in the columns of the openpyxl table: from, to, ext, pos, editAs ("-" for none).
std::vector<std::string> anchorColumns(const ParsedDrawingAnchor &anchor) {
    // Only a two-cell anchor prints its end marker, and an absolute one prints neither marker. The
    // extent, position and editAs are printed whenever they are set, whatever the form, so a value
    // the table does not expect shows up as a difference.
    const bool twoCell = anchor.shape == ParsedDrawingAnchor::Form::twoCell;
    return {anchor.shape == ParsedDrawingAnchor::Form::absolute ? "-" : markerText(anchor.from),
            twoCell ? markerText(anchor.to) : "-",
            anchor.ext ? std::to_string(anchor.ext->cx) + "," + std::to_string(anchor.ext->cy)
                       : "-",
            anchor.pos ? std::to_string(anchor.pos->x) + "," + std::to_string(anchor.pos->y) : "-",
            anchor.editAs.value_or("-")};
}

std::string formText(ParsedDrawingAnchor::Form form) {
    switch (form) {
    case ParsedDrawingAnchor::Form::oneCell:
        return "oneCell";
    case ParsedDrawingAnchor::Form::twoCell:
        return "twoCell";
    case ParsedDrawingAnchor::Form::absolute:
        break;
    }
    return "absolute";
}

struct ParsedPart {
    // Held by pointer, so the result can be returned by value without moving the parser itself.
    std::unique_ptr<DrawingParser> parser = std::make_unique<DrawingParser>();
    std::string error;
};

ParsedPart parsePart(std::string_view bytes, const std::string &name) {
    ParsedPart parsed;
    try {
        zedaridev::SAXDriver::parseData(bytes, name, *parsed.parser);
    } catch (const zedaridev::SheetError &error) {
        // An empty error means success. Other exception types are not caught here and fail the
        // test directly.
        parsed.error = error.what();
    }
    return parsed;
}

// Every drawing part of the corpus gives, form by form and in document order, the anchors
// openpyxl's drawing reader gives (strict parts read by it with their namespaces mapped).
TEST(DrawingCorpus, AnchorsMatchOpenpyxl) {
    const auto rows = ts::readTable(ts::testdataPath("reader/corpus-drawing-anchors.tsv"));
    ASSERT_GT(rows.size(), 2000u);
    // (package, part) → form → rows of that form in order; unreadable parts map to nothing.
    std::map<std::pair<std::string, std::string>,
             std::map<std::string, std::vector<std::vector<std::string>>>>
        expected;
    for (const auto &row : rows) {
        ASSERT_GE(row.size(), 4u);
        // The lookup creates the entry even for an unreadable row, so that part is still parsed
        // below and must give no error.
        auto &forms = expected[{row[0], row[1]}];
        if (row[2] != "unreadable") {
            ASSERT_EQ(row.size(), 9u);
            // Columns 4 to 8 are the five values that anchorColumns returns; column 3 takes no
            // part in the comparison.
            forms[row[2]].push_back({row.begin() + 4, row.end()});
        }
    }
    std::size_t anchors = 0;
    std::unique_ptr<zedaridev::ZipArchive> archive;
    std::string archivePath;
    for (const auto &[key, forms] : expected) {
        const auto &[package, part] = key;
        SCOPED_TRACE(package + " " + part);
        // The map is sorted by package first, so parts of one package follow each other and its
        // archive is opened once.
        if (package != archivePath) {
            archive = std::make_unique<zedaridev::ZipArchive>(
                zedaridev::ByteBuffer::copyOf(ts::readFileBytes(ts::corpusPath() / package)));
            archivePath = package;
        }
        const zedaridev::ByteBuffer bytes = archive->read(part);
        const ParsedPart parsed = parsePart(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), part);
        EXPECT_EQ(parsed.error, "");
        std::map<std::string, std::vector<std::vector<std::string>>> ours;
        for (const ParsedDrawingAnchor &anchor : parsed.parser->anchors())
            ours[formText(anchor.shape)].push_back(anchorColumns(anchor));
        if (forms.empty())
            continue; // openpyxl cannot read it; the table says why.
        // Comparing the whole maps also catches a form that only one side has. Order is checked
        // within a form, not between forms.
        EXPECT_EQ(ours, forms);
        for (const auto &[form, list] : ours)
            anchors += list.size();
    }
    EXPECT_GT(anchors, 2000u);
}

// The description of objects as text, namespaces included with strict URIs mapped.
void describeObjects(const std::vector<DrawingInfo::Object> &objects, std::string &out) {
    // Transform, anchor and text body enter as hashes, which is enough because both texts are
    // built in the same process and equal values hash equally. The brackets keep the nesting
    // visible, so a child moved to another parent changes the text.
    for (const DrawingInfo::Object &object : objects) {
        out +=
            "[" + object.kind().rawValue + " " + object.sourceElement() + " "
            + object.sourceID().value_or("-") + " " + object.name().value_or("-") + " "
            + object.geometry().value_or("-") + " anchor "
            + (object.anchor() ? std::to_string(std::hash<DrawingAnchor>{}(*object.anchor())) : "-")
            + " transform "
            + (object.transform()
                   ? std::to_string(std::hash<zedaridev::DrawingTransform>{}(*object.transform()))
                   : "-")
            + " text "
            + (object.textBody()
                   ? std::to_string(std::hash<zedaridev::DrawingTextBody>{}(*object.textBody()))
                   : "-");
        for (const std::string &reason : object.unmodelledProperties())
            out += " (" + reason + ")";
        for (const DrawingInfo::Property &property : object.properties()) {
            out += " {" + property.name + " " + property.xml;
            for (const auto &[prefix, uri] : property.namespaces)
                out += " " + prefix + "=" + testsupport::withStrictNamespaces(uri);
            out += "}";
        }
        describeObjects(object.children(), out);
        out += "]";
    }
}

// Strict drawing parts read as the same part with the transitional namespaces.
TEST(DrawingCorpus, StrictPartsReadAsTheirTransitionalForm) {
    const auto rows = ts::readTable(ts::testdataPath("reader/corpus-drawing-anchors.tsv"));
    std::vector<std::pair<std::string, std::string>> parts;
    // Only neighbouring rows are merged, so this relies on the rows of a part standing together;
    // otherwise the part would be parsed again and counted twice.
    for (const auto &row : rows)
        if (parts.empty() || parts.back() != std::pair(row[0], row[1]))
            parts.emplace_back(row[0], row[1]);
    std::size_t strictParts = 0;
    std::size_t objects = 0;
    for (const auto &[package, part] : parts) {
        const zedaridev::ZipArchive archive(
            zedaridev::ByteBuffer::copyOf(ts::readFileBytes(ts::corpusPath() / package)));
        const zedaridev::ByteBuffer bytes = archive.read(part);
        const std::string text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        // The quotes are part of the search, so a longer URI that merely starts this way does not
        // match.
        if (text.find("\"http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing\"")
            == std::string::npos)
            continue;
        SCOPED_TRACE(package + " " + part);
        ++strictParts;
        const std::string transitional = testsupport::withTransitionalNamespaces(text);
        const ParsedPart ours = parsePart(text, part);
        const ParsedPart twin = parsePart(transitional, part);
        // These stop the test, since two parses that both failed early could compare equal and
        // prove nothing.
        ASSERT_EQ(ours.error, "");
        ASSERT_EQ(twin.error, "");
        EXPECT_EQ(ours.parser->anchors(), twin.parser->anchors());
        std::string oursText;
        std::string twinText;
        describeObjects(ours.parser->info().objects(), oursText);
        describeObjects(twin.parser->info().objects(), twinText);
        EXPECT_EQ(oursText, twinText);
        // Counts top-level objects only; members of groups are compared above but not added.
        objects += ours.parser->info().objects().size();
    }
    EXPECT_GE(strictParts, 40u);
    EXPECT_GT(objects, 40u);
}

} // namespace
} // namespace dovevadaz
