// The edits a person makes through the sheet tabs and the grid, each on a fresh open of every
// corpus workbook and of two small workbooks written by openpyxl and ExcelJS
// (testdata/document, made by scripts/make-producer-fixtures.py and
// scripts/make-exceljs-fixture.js): every XML part an edit wrote parses with its namespace
// prefixes bound, and the saved package opens again here and in openpyxl. Programs write the
// parts an edit goes into in their own ways: openpyxl declares the relationships prefix on each
// `sheet` element rather than on the workbook's root, ExcelJS writes a link to another sheet
// as the location "#Other!A1".
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ExcelEngine/tests/document/PictureFixture.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "PeerReaders.h"
#include <unistd.h>

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;
using zedaridev::CellRef;

const std::vector<std::string> producerFixtures = {"document/openpyxl-two-sheets.xlsx",
                                                   "document/exceljs-linked-sheets.xlsx"};

// Expat's message for text that is not namespace-well-formed XML (a prefix bound nowhere, for
// one); none for text that is.
std::optional<std::string> namespaceError(std::string_view text) {
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> owned(
        XML_ParserCreateNS(nullptr, '\n'), &XML_ParserFree);
    XML_Parser parser = owned.get();
    bool parsed = true;
    constexpr std::size_t chunk = 1 << 20;
    for (std::size_t at = 0; parsed && at <= text.size(); at += chunk) {
        const std::size_t size = std::min(chunk, text.size() - at);
        const bool last = at + size >= text.size();
        parsed = XML_Parse(parser, text.data() + at, static_cast<int>(size), last) == XML_STATUS_OK;
        if (last)
            break;
    }
    std::optional<std::string> error;
    if (!parsed)
        error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line "
                + std::to_string(XML_GetCurrentLineNumber(parser));
    return error;
}

bool isXMLPart(const std::string &name) {
    return name.ends_with(".xml") || name.ends_with(".rels");
}

std::vector<std::string> namesOfSheets(const ExcelDocument &document) {
    std::vector<std::string> names;
    for (const zedaridev::Sheet &sheet : document.workbook().sheets)
        names.push_back(sheet.name);
    return names;
}

const zedaridev::Sheet &lastSheet(const ExcelDocument &document) {
    return document.workbook().sheets[document.workbook().sheets.size() - 1];
}

std::optional<std::string> cellText(const ExcelDocument &document, std::size_t sheet,
                                    CellRef cell) {
    if (sheet >= document.workbook().sheets.size())
        return std::nullopt;
    const std::optional<zedaridev::CellValue> value =
        document.workbook().sheets[sheet].value(cell.row, cell.column);
    return value ? std::optional(value->editText()) : std::nullopt;
}

struct CorpusEdit {
    std::string label;
    std::function<void(ExcelDocument &)> apply;
    // What the edited document, opened from or read back as its package, shows of the edit,
    // given the document before it.
    std::function<void(const ExcelDocument &before, const ExcelDocument &after)> check;
};

std::vector<CorpusEdit> corpusEdits() {
    const auto last = [](const ExcelDocument &d) {
        return static_cast<std::int64_t>(d.workbook().sheets.size()) - 1;
    };
    return {
        {"add a sheet",
         [=](ExcelDocument &d) { d.applySheetEdit(SheetEdit::add("Added sheet", 0)); },
         [](const ExcelDocument &before, const ExcelDocument &after) {
             ASSERT_EQ(after.workbook().sheets.size(), before.workbook().sheets.size() + 1);
             EXPECT_EQ(after.workbook().sheets[0].name, "Added sheet");
         }},
        {"add a sheet and type into it",
         [=](ExcelDocument &d) {
             d.applySheetEdit(SheetEdit::add("Added sheet", last(d) + 1));
             d.editCell(last(d), CellRef(1, 1), "5");
         },
         [](const ExcelDocument &before, const ExcelDocument &after) {
             ASSERT_EQ(after.workbook().sheets.size(), before.workbook().sheets.size() + 1);
             EXPECT_EQ(lastSheet(after).name, "Added sheet");
             EXPECT_EQ(cellText(after, after.workbook().sheets.size() - 1, CellRef(1, 1)), "5");
         }},
        {"duplicate the first sheet",
         [](ExcelDocument &d) { d.applySheetEdit(SheetEdit::duplicate(0, "Copied sheet")); },
         [](const ExcelDocument &before, const ExcelDocument &after) {
             ASSERT_EQ(after.workbook().sheets.size(), before.workbook().sheets.size() + 1);
             EXPECT_EQ(lastSheet(after).name, "Copied sheet");
         }},
        {"rename the first sheet",
         [](ExcelDocument &d) { d.applySheetEdit(SheetEdit::rename(0, "Renamed first")); },
         [](const ExcelDocument &, const ExcelDocument &after) {
             EXPECT_EQ(after.workbook().sheets[0].name, "Renamed first");
         }},
        {"rename the last sheet",
         [=](ExcelDocument &d) { d.applySheetEdit(SheetEdit::rename(last(d), "Renamed last")); },
         [](const ExcelDocument &, const ExcelDocument &after) {
             EXPECT_EQ(lastSheet(after).name, "Renamed last");
         }},
        {"reverse the sheet order",
         [=](ExcelDocument &d) {
             std::vector<std::int64_t> order;
             for (std::int64_t i = last(d); i >= 0; --i)
                 order.push_back(i);
             d.applySheetEdit(SheetEdit::reorder(order));
         },
         [](const ExcelDocument &before, const ExcelDocument &after) {
             std::vector<std::string> reversed = namesOfSheets(before);
             std::reverse(reversed.begin(), reversed.end());
             EXPECT_EQ(namesOfSheets(after), reversed);
         }},
        {"delete the last sheet",
         [=](ExcelDocument &d) { d.applySheetEdit(SheetEdit::remove({last(d)})); },
         [](const ExcelDocument &before, const ExcelDocument &after) {
             std::vector<std::string> kept = namesOfSheets(before);
             kept.pop_back();
             EXPECT_EQ(namesOfSheets(after), kept);
         }},
        {"hide the last sheet",
         [=](ExcelDocument &d) { d.applySheetEdit(SheetEdit::visibility({last(d)}, false)); },
         [](const ExcelDocument &, const ExcelDocument &after) {
             EXPECT_EQ(lastSheet(after).state, zedaridev::SheetState::hidden);
         }},
        {"colour the first tab",
         [](ExcelDocument &d) { d.applySheetEdit(SheetEdit::color({0}, "3366CC")); },
         [](const ExcelDocument &, const ExcelDocument &after) {
             EXPECT_TRUE(after.workbook().sheets[0].tabColor().has_value());
         }},
        {"type into a cell", [](ExcelDocument &d) { d.editCell(0, CellRef(2, 2), "typed words"); },
         [](const ExcelDocument &, const ExcelDocument &after) {
             EXPECT_EQ(cellText(after, 0, CellRef(2, 2)), "typed words");
         }},
        {"insert a picture",
         [](ExcelDocument &d) {
             d.insertPicture(0, ByteBuffer::copyOf(testsupport::pictures::svgBytes),
                             ByteBuffer::copyOf(testsupport::pictures::pngBytes), CellRef(3, 3), 20,
                             15);
         },
         [](const ExcelDocument &before, const ExcelDocument &after) {
             EXPECT_EQ(after.workbook().sheets[0].images->size(),
                       before.workbook().sheets[0].images->size() + 1);
         }},
        {"insert a row", [](ExcelDocument &d) { d.insertRows(0, 1, 1); },
         [](const ExcelDocument &before, const ExcelDocument &after) {
             EXPECT_EQ(namesOfSheets(after), namesOfSheets(before));
         }},
    };
}

// One saved package: where it came from, which edit made it and the XML parts that edit wrote.
struct EditedPackage {
    std::string source;
    fs::path sourcePath;
    std::string edit;
    ByteBuffer bytes;
    std::vector<std::string> writtenParts;
};

struct EditTally {
    int applied = 0;
    int skipped = 0;                       // workbooks the reader or the edit gate refuses
    int large = 0;                         // workbooks left out for their size
    int malformed = 0;                     // workbooks with a part that is not well-formed
    std::map<std::string, int> refusals;   // sentence -> how often
    std::set<std::string> fixtureRefusals; // "fixture: edit: sentence"
};

// The XML parts of `saved` that differ from those of `original` or are new.
std::vector<std::string> writtenXMLParts(const PreservingZIP &original,
                                         const PreservingZIP &saved) {
    std::vector<std::string> written;
    for (std::size_t i = 0; i < saved.entryCount(); ++i) {
        const PreservingZIP::Entry &entry = saved.entry(i);
        if (!isXMLPart(entry.name()))
            continue;
        const auto before = original.entryNamed(entry.name());
        if (!before || before->crc() != entry.crc()
            || before->expandedSize() != entry.expandedSize())
            written.push_back(entry.name());
    }
    return written;
}

// Each edit of a workbook over this size takes seconds (every sheet-list edit writes the
// package and opens it again, and the save reads it back once more), and the parts it writes
// are written as those of a small workbook are.
constexpr std::uintmax_t largestWorkbook = 300'000;

// The edits of `corpusEdits` on a fresh open of each workbook of the corpus up to
// `largestWorkbook` bytes and of the fixtures, every package that an edit saved handed to
// `saved` after the edit's own check.
// Under the sanitizers (CORVANE_SANITIZED) each corpus workbook takes every fourth edit, from
// its own place in the list on, so every edit still meets a quarter of the corpus; the
// fixtures take all.
EditTally forEachEditedPackage(const std::function<void(const EditedPackage &)> &saved) {
    EditTally tally;
    std::vector<std::pair<std::string, fs::path>> workbooks;
    for (const std::string &fixture : producerFixtures)
        workbooks.emplace_back(fixture, zedaridev::testsupport::testdataPath(fixture));
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (fs::is_directory(corpus))
        for (const auto &file : fs::recursive_directory_iterator(corpus)) {
            const std::string extension = file.path().extension().string();
            if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
                continue;
            if (file.file_size() > largestWorkbook)
                ++tally.large;
            else
                workbooks.emplace_back(fs::relative(file.path(), corpus).string(), file.path());
        }
    std::sort(workbooks.begin() + static_cast<std::ptrdiff_t>(producerFixtures.size()),
              workbooks.end());
    const bool sanitized = std::getenv("CORVANE_SANITIZED") != nullptr;
    const std::vector<CorpusEdit> edits = corpusEdits();
    for (std::size_t w = 0; w < workbooks.size(); ++w) {
        const auto &[name, path] = workbooks[w];
        const bool fixture = w < producerFixtures.size();
        SCOPED_TRACE(name);
        std::optional<ExcelDocument> opened;
        try {
            opened = ExcelDocument::initFromPackage(
                ByteBuffer::copyOf(std::string_view(zedaridev::testsupport::readFileBytes(path))));
            ExcelDocument gated = *opened;
            const PackageEdit gate(gated);
        } catch (const std::exception &error) {
            EXPECT_FALSE(fixture) << error.what();
            ++tally.skipped;
            continue;
        }
        // A workbook with a part that is not namespace-well-formed already keeps it so
        // through an edit, and copies it with its sheet.
        bool malformedSource = false;
        const PreservingZIP &source = *detail::DocumentInternals::package(*opened);
        for (std::size_t i = 0; !malformedSource && i < source.entryCount(); ++i)
            malformedSource = isXMLPart(source.entry(i).name())
                              && namespaceError(source.read(source.entry(i).name()).view());
        tally.malformed += malformedSource;
        for (std::size_t e = 0; e < edits.size(); ++e) {
            if (sanitized && !fixture && (e + w) % 4 != 0)
                continue;
            const CorpusEdit &edit = edits[e];
            SCOPED_TRACE(edit.label);
            ExcelDocument document = *opened;
            try {
                edit.apply(document);
            } catch (const ExcelError &refusal) {
                const std::string sentence = refusal.description();
                // The gate's own refusal and the parser's wording say nothing a person can act
                // on; every other refusal of these edits is a sentence saying what to do.
                EXPECT_NE(sentence, "The sheet relationship is missing.");
                EXPECT_EQ(sentence.find("syntax error"), std::string::npos) << sentence;
                ++tally.refusals[sentence];
                if (fixture)
                    tally.fixtureRefusals.insert(edit.label + ": " + sentence);
                if (std::getenv("CORVANE_SHOW_REFUSED"))
                    std::printf("%s: %s: %s\n", name.c_str(), edit.label.c_str(), sentence.c_str());
                continue;
            } catch (const zedaridev::SheetError &error) {
                ADD_FAILURE() << "refused in the library's own words: " << error.what();
                continue;
            }
            ++tally.applied;
            // A sheet-list edit opens its written package as the new document; any other edit
            // has its package read back by the save.
            std::optional<ByteBuffer> bytes;
            try {
                bytes = document.save();
            } catch (const std::exception &error) {
                ADD_FAILURE() << "the saved package does not open again: " << error.what();
                continue;
            }
            edit.check(*opened, document);
            const PreservingZIP package(*bytes);
            const std::vector<std::string> written =
                writtenXMLParts(*detail::DocumentInternals::package(*opened), package);
            for (const std::string &part : written)
                if (const std::optional<std::string> error =
                        namespaceError(package.read(part).view());
                    error && !malformedSource)
                    ADD_FAILURE() << part << ": " << *error;
            saved({name, path, edit.label, *bytes, written});
        }
    }
    return tally;
}

TEST(EditedPackageCorpus, EveryEditWritesBoundPrefixesAndOpensAgain) {
    const auto start = std::chrono::steady_clock::now();
    const EditTally tally = forEachEditedPackage([](const EditedPackage &) {});
    // Both fixtures have two visible sheets of cells, which every edit takes.
    EXPECT_EQ(tally.fixtureRefusals, std::set<std::string>{});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    std::printf("%d edits applied, %d workbooks refused by the reader or the gate, %d left out "
                "for their size, %d with a part not well-formed already, %.1f s\n",
                tally.applied, tally.skipped, tally.large, tally.malformed, seconds.count());
    for (const auto &[sentence, count] : tally.refusals)
        std::printf("%5d refused: %s\n", count, sentence.c_str());
    EXPECT_GT(tally.applied, std::getenv("CORVANE_SANITIZED") ? 500 : 2000);
}

// openpyxl opens every package the edits saved whose source workbook it opens: fully for the
// two fixtures, and for the corpus its workbook-level parts and the rows of every worksheet the
// edit wrote (a full read of every saved corpus package takes minutes).
TEST(EditedPackagePeers, OpenpyxlOpensEveryEditedPackage) {
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openpyxl is not installed for /usr/bin/python3";
    const fs::path folder =
        fs::temp_directory_path() / ("edited-packages-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream list(folder / "packages.tsv");
    int count = 0;
    forEachEditedPackage([&](const EditedPackage &package) {
        const fs::path file = folder / (std::to_string(count++) + ".xlsx");
        std::ofstream(file, std::ios::binary)
            .write(package.bytes.view().data(),
                   static_cast<std::streamsize>(package.bytes.view().size()));
        const bool fixture =
            std::find(producerFixtures.begin(), producerFixtures.end(), package.source)
            != producerFixtures.end();
        std::string parts;
        for (const std::string &part : package.writtenParts)
            parts += (parts.empty() ? "" : ",") + part;
        list << file.string() << '\t' << package.sourcePath.string() << '\t'
             << (fixture ? "full" : "written") << '\t' << package.source << ": " << package.edit
             << '\t' << parts << '\n';
    });
    list.close();
    const testsupport::PeerOutput read =
        testsupport::runPeerScript("openpyxl-opens-edited.py", folder / "packages.tsv");
    EXPECT_EQ(read.status, 0) << read.output;
    std::printf("%s",
                read.output.substr(read.output.rfind('\n', read.output.size() - 2) + 1).c_str());
    fs::remove_all(folder);
}

} // namespace
} // namespace excelengine
