#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "DocumentFixture.h"

namespace excelengine {
namespace {

namespace fs = std::filesystem;
using zedaridev::ByteBuffer;

using testsupport::signedSentence;
using testsupport::strictSentence;

// Packages the gate refuses for their structure: sheets without a usable relationship (an
// empty r:id) and an empty part. A relationship id under another prefix than "r" is found
// through its namespace.
const std::map<std::string, std::string> structuralRefusals = {
    {"ClosedXML/SheetsWithoutRelId.xlsx", "The sheet relationship is missing."},
    {"ClosedXML/tdf111974.xlsm", "The sheet relationship is missing."},
    {"poi/xlsx-corrupted.xlsx", "Empty XML part."},
};

// The one-call open on every file of the corpus, whatever its kind, gives a document or a
// refusal with a sentence; the manifest's encrypted packages, legacy workbooks, OpenDocument
// files and presentation get their own sentences.
TEST(ExcelDocumentCorpus, OpenGivesADocumentOrASentenceForEveryFile) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    const std::map<std::string, std::string> sentences = {
        {"encrypted", "This file is encrypted with a password. Remove the password, save the "
                      "file again and open that copy."},
        {"xls-biff-not-ooxml", "This is a legacy binary Excel workbook (.xls), which cannot be "
                               "opened. Save it as .xlsx first."},
        {"ods-not-ooxml", "OpenDocument spreadsheets cannot be opened. Save it as .xlsx first."},
        {"xlsb-binary", "This is an Excel binary workbook (.xlsb), which cannot be opened. Save "
                        "it as .xlsx first."},
        {"pkg:pptx-not-spreadsheet", "This file is a text document or a presentation, not a "
                                     "workbook, and cannot be opened."},
    };
    std::map<std::string, std::string> expected;
    for (const auto &row : zedaridev::testsupport::readTable(corpus / "MANIFEST.tsv"))
        if (row.size() >= 6)
            for (const auto &[feature, sentence] : sentences)
                if (("," + row[5] + ",").find("," + feature + ",") != std::string::npos)
                    expected[row[0]] = sentence;
    int opened = 0;
    int named = 0;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        if (!file.is_regular_file())
            continue;
        const std::string relative = fs::relative(file.path(), corpus).string();
        SCOPED_TRACE(relative);
        std::string sentence;
        try {
            const ExcelDocument document = ExcelDocument::open(file.path());
            EXPECT_FALSE(document.workbook().sheets.empty());
            ++opened;
            continue;
        } catch (const ExcelError &error) {
            sentence = error.description();
        } catch (const zedaridev::SheetError &error) {
            sentence = error.what();
        }
        EXPECT_FALSE(sentence.empty());
        if (const auto known = expected.find(relative); known != expected.end()) {
            EXPECT_EQ(sentence, known->second);
            ++named;
        }
    }
    EXPECT_EQ(named, static_cast<int>(expected.size()));
    EXPECT_GT(opened, 300);
}

// Every package of the shared corpus that the reader opens saves unchanged to exactly its
// bytes, and saves again through its package (as after an edit) with a read-back that passes.
// The edit gate refuses the packages the manifest lists as signed or Strict with their
// sentences and lets every other package through.
TEST(ExcelDocumentCorpus, UnchangedSaveIsIdenticalAndGateKnowsSignedAndStrict) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    std::map<std::string, std::string> features;
    for (const auto &row : zedaridev::testsupport::readTable(corpus / "MANIFEST.tsv"))
        if (row.size() >= 6)
            features[row[0]] = "," + row[5] + ",";
    int opened = 0;
    int refused = 0;
    int gated = 0;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (!file.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
            continue;
        const std::string relative = fs::relative(file.path(), corpus).string();
        SCOPED_TRACE(relative);
        const ByteBuffer source = ByteBuffer::copyOf(
            std::string_view(zedaridev::testsupport::readFileBytes(file.path())));
        std::optional<ExcelDocument> document;
        try {
            document = ExcelDocument::initFromPackage(source);
        } catch (const std::exception &error) {
            if (std::getenv("CORVANE_SHOW_REFUSED"))
                std::printf("refused %s: %s\n", relative.c_str(), error.what());
            ++refused; // encrypted, binary and damaged files, and what the reader refuses
            continue;
        }
        ++opened;
        EXPECT_EQ(document->save().view(), source.view());

        ExcelDocument rewritten = *document;
        testsupport::Fields::changed(rewritten) = true;
        EXPECT_NO_THROW((void)rewritten.save());

        // What opening finds of the gate agrees with the gate: the window that opens the
        // package for viewing only gives the reason every edit would meet.
        const std::optional<ExcelError> atOpen = document->editingRefusal();
        const std::string openingSays = atOpen ? atOpen->description() : "(no error)";
        ExcelDocument copy = *document;
        if (const auto known = structuralRefusals.find(relative);
            known != structuralRefusals.end()) {
            EXPECT_EQ(testsupport::excelErrorSentence([&] { PackageEdit{copy}; },
                                                      ExcelError::Kind::invalidPackage),
                      known->second);
            EXPECT_EQ(openingSays, known->second);
            continue;
        }
        const std::string &listed = features[relative];
        const std::string expected = listed.find(",signatures,") != std::string::npos
                                         ? signedSentence
                                     : listed.find(",strict,") != std::string::npos ? strictSentence
                                                                                    : "(no error)";
        const std::string sentence =
            testsupport::excelErrorSentence([&] { PackageEdit{copy}; });
        EXPECT_EQ(sentence, expected);
        EXPECT_EQ(openingSays, expected);
        gated += expected != "(no error)";
    }
    std::printf("%d packages opened and saved, %d refused by the reader, %d refused by the "
                "gate\n",
                opened, refused, gated);
    EXPECT_GT(opened, 250);
}

} // namespace
} // namespace excelengine
