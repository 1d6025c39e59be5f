// The notes of every corpus sheet against openpyxl's `cell.comment`, and its threaded comments
// against a plain ElementTree reading: the committed table of scripts/make-corpus-notes-table.py.

#include "DovevADAZ/XLSXCodec.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

namespace ts = zedaridev::testsupport;

std::string line(const std::vector<std::string> &fields) {
    std::string out;
    for (const std::string &field : fields)
        out += (out.empty() ? "" : "\t") + field;
    return out;
}

// A date as the table holds it, normalised through the model's reading of it.
std::string dateField(const std::string &text) {
    if (text == "-")
        return "-";
    const auto date = zedaridev::CivilDateTime::parseISO8601(text);
    return date ? date->iso8601Text() : "unreadable " + text;
}

TEST(CommentPartsCorpus, NotesAndThreadsEqualThePeerReading) {
    const std::filesystem::path corpus = ts::corpusPath();
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus";
    std::map<std::string, std::set<std::string>> expected;
    for (const auto &row : ts::readTable(ts::testdataPath("reader/corpus-notes.tsv"))) {
        if (row[0] == "package") {
            expected[row[1]];
            continue;
        }
        if (row[0] == "skipped")
            continue;
        // sheet, cell, author, text, and for threads and replies the date (and resolved).
        std::vector<std::string> fields;
        for (std::size_t i = 2; i < row.size(); ++i)
            fields.push_back(ts::unescaped(row[i]));
        fields.resize(std::max<std::size_t>(fields.size(), 4)); // an empty last text
        if (row[0] == "thread" || row[0] == "reply")
            fields.at(4) = dateField(fields.at(4));
        // openpyxl reads an empty author as the text "None".
        if (row[0] == "note" && fields[2] == "None")
            fields[2].clear();
        fields.insert(fields.begin(), row[0]);
        expected[row[1]].insert(line(fields));
    }
    ASSERT_GT(expected.size(), 200u);

    int notes = 0, threads = 0;
    for (const auto &[path, lines] : expected) {
        SCOPED_TRACE(path);
        // openpyxl reads no notes of a Strict package.
        if (path == "ClosedXML/universal-content-strict.xlsx")
            continue;
        const auto bytes =
            zedaridev::ByteBuffer::copyOf(std::string_view(ts::readFileBytes(corpus / path)));
        std::optional<zedaridev::ReadResult> result;
        try {
            result.emplace(XLSXCodec::read(bytes, zedaridev::ReadOptions()));
        } catch (const zedaridev::SheetError &) {
            continue; // a package the reader refuses has no notes to compare
        }
        const zedaridev::ReadResult &read = *result;
        std::set<std::string> seen;
        const auto date = [](const std::optional<zedaridev::CivilDateTime> &created) {
            return created ? created->iso8601Text() : std::string("-");
        };
        for (const zedaridev::Sheet &sheet : read.workbook.sheets) {
            // The notes as the file holds them: placeholders of threads included.
            for (const auto &[cell, note] : sheet.preserved->comments)
                seen.insert(line({"note", sheet.name, cell.description(), note.author, note.text}));
            for (const auto &[cell, thread] : sheet.commentThreads()) {
                seen.insert(line({"thread", sheet.name, cell.description(), thread.author,
                                  thread.text, date(thread.created), thread.resolved ? "1" : "0"}));
                for (const auto &reply : thread.replies)
                    seen.insert(line({"reply", sheet.name, cell.description(), reply.author,
                                      reply.text, date(reply.created)}));
            }
            notes += static_cast<int>(sheet.preserved->comments.size());
            threads += static_cast<int>(sheet.commentThreads().size());
        }
        EXPECT_EQ(seen, lines);
    }
    EXPECT_GT(notes, 2000);
    EXPECT_GT(threads, 5);
}

} // namespace
} // namespace dovevadaz
