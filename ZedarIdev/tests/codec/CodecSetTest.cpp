/*
 * Drives a CodecSet with fake codecs that log their calls and return fixed results, so a test can
 * see which codec was chosen, whether it was reached at all and what was passed to it. Fakes and
 * tests share one static CallLog, which the fixture resets around each test; a hook stored there
 * runs inside the codec call and can throw or request a stop. Files live in a temporary directory
 * made for each test, and its listing shows whether a failed or cancelled write left something
 * behind.
 */
#include "ZedarIdev/codec/CodecSet.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"
#include "ZedarIdev/zip/FileZipOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zedaridev {
namespace {

namespace fs = std::filesystem;
using testsupport::sheetErrorSentence;

/// Everything the fake codecs saw, with hooks a test sets to act inside a codec call.
struct CallLog {
    std::vector<std::string> calls;
    std::optional<std::string> filename; // of the last read or inspect
    std::int64_t maxEntries = 0;         // limits of the last read or inspect
    std::function<void()> during;        // runs inside every codec call
    std::vector<ConversionWarning> readWarnings;
    std::vector<ConversionWarning> writeWarnings;
    std::optional<WriteResult::Suggestion> suggestion;
    fs::path sinkLocation;
    std::string firstSheet;
};

// One instance, built on first use and returned by reference, so a test can replace its whole
// content by assignment. It has no lock: the asynchronous test waits on each future before it
// looks at the log or starts the next call.
CallLog &callLog() {
    static CallLog log;
    return log;
}

// The entry is pushed before the hook runs, so a hook can tell from calls.back() which call it is
// in, and a call that the hook makes fail is still in the log.
void record(SheetFormat format, const std::string &operation) {
    callLog().calls.push_back(std::string(toString(format)) + "." + operation);
    if (callLog().during)
        callLog().during();
}

// Tests tell these warnings apart by message. Their kind, degraded, also differs from the dropped
// kind of the warnings that the set adds itself.
ConversionWarning warning(std::string message) {
    ConversionWarning result;
    result.kind = ConversionWarning::Kind::degraded;
    result.subject = ConversionWarning::Subject::formatting;
    result.message = std::move(message);
    return result;
}

// Accepts rows and writes nothing, so a streaming write that goes through it commits an empty
// file.
class NullSink final : public StreamingRowSink {
public:
    void beginSheet(const std::string &) override {}
    void appendRow(std::span<const Cell>) override {}
    void finish() override {}
    void cancel() noexcept override {}
    std::vector<ConversionWarning> warnings() const override { return {}; }
};

// Gives a StreamingReader a source to hold. The tests create the reader and ask it for no rows, so
// they never use the null walk.
class EmptySource final : public StreamingRowSource {
public:
    std::vector<std::string> sheetNames() const override { return {}; }
    std::int64_t tableCount(std::string_view) override { return 1; }
    std::unique_ptr<StreamingRowWalk> rowWalk(std::string_view, std::int64_t,
                                              const StreamingReadOptions &) override {
        return nullptr;
    }
};

/// A codec that records each call as "<format>.<operation>" and answers with fixed results.
/// `Variant` makes a second codec of the same format with other operations.
template <SheetFormat F, int Variant = 0>
struct FakeCodec {
    static SheetFormat format() { return F; }
    // No fake claims an archive. The xlsx package is detected all the same, so its detection does
    // not depend on a positive answer from here.
    static bool recognizes(const ZipArchive &) { return false; }
    static ReadResult read(const ByteBuffer &, const ReadOptions &options) {
        // The differing name lets the registration test tell a replacement from the codec it
        // replaced, as both have the same format.
        record(F, Variant == 0 ? "read" : "read2");
        callLog().filename = options.filename;
        callLog().maxEntries = options.limits.maxEntries;
        return ReadResult(Workbook::initDefault(), callLog().readWarnings);
    }
    static WriteResult write(const Workbook &, const WriteOptions &) {
        record(F, "write");
        WriteResult result;
        // The bytes carry the format, for example "csv bytes", so the stored file alone shows
        // which codec wrote it.
        result.data = ByteBuffer::copyOf(std::string(toString(F)) + " bytes");
        result.warnings = callLog().writeWarnings;
        result.suggestion = callLog().suggestion;
        return result;
    }
    static WorkbookSummary inspect(const ByteBuffer &, const InspectOptions &options) {
        record(F, "inspect");
        callLog().filename = options.filename;
        callLog().maxEntries = options.limits.maxEntries;
        WorkbookSummary summary;
        summary.format = F;
        return summary;
    }
    static StreamingReader streamingReader(const fs::path &, const ZipLimits &,
                                           const CSVReadOptions &) {
        record(F, "streamingReader");
        return StreamingReader(std::make_shared<EmptySource>(), F);
    }
    static StreamingReader streamingReaderForData(const ByteBuffer &, const ZipLimits &,
                                                  const CSVReadOptions &,
                                                  const std::optional<std::string> &filename) {
        record(F, "streamingReaderForData");
        callLog().filename = filename;
        return StreamingReader(std::make_shared<EmptySource>(), F);
    }
    static std::unique_ptr<StreamingRowSink> streamingSink(const AtomicFileTarget &target,
                                                           const std::string &firstSheet, DateEpoch,
                                                           const CSVWriteOptions &) {
        record(F, "streamingSink");
        // Taken from the target and not from the caller's destination; the streaming writer test
        // compares the two.
        callLog().sinkLocation = target.url();
        callLog().firstSheet = firstSheet;
        return std::make_unique<NullSink>();
    }
};

/// A bundle codec: its file entry points never load the location as a file.
struct FakeNumbersCodec : FakeCodec<SheetFormat::numbers> {
    // FakeCodec has no file functions, so Codec::of fills them in for the other fakes. This type
    // brings its own, and the log then shows numbers.readFile instead of numbers.read.
    static ReadResult readFile(const fs::path &, const ReadOptions &options) {
        record(SheetFormat::numbers, "readFile");
        callLog().filename = options.filename;
        return ReadResult(Workbook::initDefault(), {});
    }
    // Leaves the logged file name alone, so the name checked at the end of the directory cases is
    // the one that readFile received.
    static WorkbookSummary inspectFile(const fs::path &, const InspectOptions &) {
        record(SheetFormat::numbers, "inspectFile");
        return {};
    }
};

const Codec xlsxCodec = Codec::of<FakeCodec<SheetFormat::xlsx>>();
const Codec xlsmCodec = Codec::of<FakeCodec<SheetFormat::xlsm>>();
const Codec csvCodec = Codec::of<FakeCodec<SheetFormat::csv>>();
const Codec numbersCodec = Codec::of<FakeNumbersCodec>();

// Has no CSV codec, so text input ends in a failed lookup that names csv, which shows what
// detection had settled on. Constants in one file are initialised in the order they are defined,
// so both sets must stay below the codecs they are built from.
const CodecSet packages{xlsxCodec, xlsmCodec};
const CodecSet allCodecs{xlsxCodec, xlsmCodec, csvCodec};

// ---- Inputs ----

const std::string compoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// 8 signature bytes and 56 zeros make 64 bytes, followed by the name EncryptedPackage with a zero
// after each letter. The length 32, 16 letters of 2 bytes, has to be given, because the literal
// would otherwise end at its first zero byte.
std::string encryptedOOXML() {
    return compoundSignature + std::string(56, '\0')
           + std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
}
// The same signature without the EncryptedPackage name: the tests expect this one to be refused as
// a legacy file and the one above as an encrypted package.
std::string legacyWorkbook() {
    return compoundSignature + std::string(120, '\0');
}

// Entries are added in the order of the list, so the caller decides which one comes first.
// encryptedODF puts mimetype there, as OpenDocument packages do.
std::string package(std::vector<std::pair<std::string, std::string>> parts) {
    testsupport::TestArchive archive;
    for (auto &[name, data] : parts) {
        testsupport::TestEntry entry;
        entry.name = name;
        entry.data = data;
        archive.entries.push_back(entry);
    }
    return archive.build();
}

std::string xlsxPackage() {
    return package({{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<workbook/>"}});
}
// The manifest is nothing but an encryption-data tag, and the tests expect that to be enough for
// detection to report an encrypted document.
std::string encryptedODF() {
    return package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                    {"META-INF/manifest.xml", "<manifest:encryption-data/>"}});
}

ByteBuffer bytesOf(const std::string &text) {
    // The view carries the length of the string, so zero bytes inside the test data are kept.
    return ByteBuffer::copyOf(std::string_view(text));
}

// The expected text is taken from an error built by the same factory function, so the tables need
// no copy of its wording.
std::string sentenceOf(const SheetError &error) {
    return error.what();
}

class CodecSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        callLog() = CallLog();
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string; afterwards it holds the path of the new directory.
        std::string pattern = (fs::temp_directory_path() / "corvane-codecs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        // This also drops the hook, which may still refer to local variables of the test that has
        // just ended.
        callLog() = CallLog();
        // The read-only directory test can end early with write permission still removed, and
        // remove_all could not delete the entries of such a directory.
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(directory);
    }

    fs::path file(const std::string &name, const std::string &bytes) const {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out. Subdirectories in the name must already exist.
        std::ofstream(directory / name, std::ios::binary) << bytes;
        return directory / name;
    }
    // Lists the names at the top level only, sorted because directory iteration has no fixed
    // order. A temporary file left behind would appear here as an extra name.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(directory))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path directory;
};

TEST_F(CodecSetTest, RegistrationKeepsFirstPositionAndLastCodec) {
    const Codec replacement = Codec::of<FakeCodec<SheetFormat::xlsx, 1>>();
    // Two xlsx codecs with csv between them: the list stays xlsx, csv, so the duplicate neither
    // adds an entry nor moves the format to the end, while the logged read2 shows that the later
    // codec is the one called.
    const CodecSet registry{xlsxCodec, csvCodec, replacement};
    EXPECT_EQ(registry.formats(), (std::vector<SheetFormat>{SheetFormat::xlsx, SheetFormat::csv}));
    EXPECT_TRUE(registry.codecFor(SheetFormat::xlsx) == replacement);
    (void)registry.read(bytesOf(xlsxPackage()), SheetFormat::xlsx);
    EXPECT_EQ(callLog().calls, std::vector<std::string>{"xlsx.read2"});

    const CodecSet empty;
    EXPECT_TRUE(empty.formats().empty());
    // Asking about a missing format is harmless, but fetching its codec throws.
    EXPECT_FALSE(empty.supports(SheetFormat::xlsx));
    EXPECT_EQ(sheetErrorSentence([&] { (void)empty.codecFor(SheetFormat::xlsx); }),
              sentenceOf(SheetError::noCodec(SheetFormat::xlsx)));
}

// The fake declares neither readFile nor inspectFile, yet both calls succeed and arrive as read
// and inspect, so the defaults load the file and pass its bytes on. A path that does not exist
// fails with ioFailure.
TEST_F(CodecSetTest, CodecOfFillsTheFileDefaults) {
    const fs::path location = file("book.xlsx", xlsxPackage());
    (void)xlsxCodec.readFile(location, {});
    (void)xlsxCodec.inspectFile(location, {});
    EXPECT_EQ(callLog().calls, (std::vector<std::string>{"xlsx.read", "xlsx.inspect"}));
    try {
        (void)xlsxCodec.readFile(directory / "missing", {});
        // Reached only when nothing was thrown; without it the test would pass if the missing file
        // were accepted.
        ADD_FAILURE() << "a missing file should fail";
    } catch (const SheetError &error) {
        EXPECT_EQ(error.kind(), SheetError::Kind::ioFailure);
    }
}

// Each row runs through `read` and `inspect`, which take the same steps: refusal of compound
// files (whatever the format), detection when no format is given, then the codec lookup.
TEST_F(CodecSetTest, ReadAndInspectStepOrder) {
    // xlsxPackage has two entries, so this limit refuses it. The row that uses it expects xlsx to
    // be detected anyway and the codec to receive the limit of 1, which shows that detection does
    // not apply the caller's limits.
    ZipLimits oneEntry;
    oneEntry.maxEntries = 1;
    struct Case {
        std::string name;
        const CodecSet *registry;
        std::string bytes;
        std::optional<SheetFormat> format;
        std::optional<std::string> filename;
        ZipLimits limits;
        std::string error; // empty: the read reaches the codec
        std::string codec; // the format whose codec is called
    };
    // allCodecs has no ods codec, and the rows that give ods use this to show the order. A
    // compound file is refused for what it is, so that check precedes the lookup; an encrypted ODF
    // gets noCodec, because its encryption is noticed only during detection, which a given format
    // skips. For empty input the file name decides: .csv is read as empty text, .xlsx is refused
    // as a damaged container. Five of the eight signature bytes, under the name book.xls, are
    // still refused as a legacy file.
    const Case cases[] = {
        {"encrypted package refused though xlsx is given",
         &allCodecs,
         encryptedOOXML(),
         SheetFormat::xlsx,
         {},
         {},
         sentenceOf(SheetError::unopenable(UnopenableInput::encryptedOOXML)),
         ""},
        {"refusal comes before the codec lookup",
         &allCodecs,
         legacyWorkbook(),
         SheetFormat::ods,
         {},
         {},
         sentenceOf(SheetError::unopenable(UnopenableInput::legacyCompoundFile)),
         ""},
        {"encrypted ODF found by detection",
         &allCodecs,
         encryptedODF(),
         std::nullopt,
         {},
         {},
         sentenceOf(SheetError::unopenable(UnopenableInput::encryptedODF)),
         ""},
        {"encrypted ODF with ods given meets the lookup",
         &allCodecs,
         encryptedODF(),
         SheetFormat::ods,
         {},
         {},
         sentenceOf(SheetError::noCodec(SheetFormat::ods)),
         ""},
        {"package detected", &allCodecs, xlsxPackage(), std::nullopt, {}, {}, "", "xlsx"},
        {"package refused by the options' limits is still detected",
         &allCodecs,
         xlsxPackage(),
         std::nullopt,
         {},
         oneEntry,
         "",
         "xlsx"},
        {"text named .xlsx detected as csv",
         &allCodecs,
         "a,b\n1,2\n",
         std::nullopt,
         "book.xlsx",
         {},
         "",
         "csv"},
        {"detection comes before the lookup",
         &packages,
         "a,b\n1,2\n",
         std::nullopt,
         "book.xlsx",
         {},
         sentenceOf(SheetError::noCodec(SheetFormat::csv)),
         ""},
        // Before, both were taken for CSV text and refused for a missing CSV codec.
        {"an empty file named .xlsx",
         &packages,
         "",
         std::nullopt,
         "book.xlsx",
         {},
         sentenceOf(SheetError::corruptedContainer("the file is empty")),
         ""},
        {"a legacy workbook cut inside its signature",
         &packages,
         std::string("\xD0\xCF\x11\xE0\xA1", 5),
         std::nullopt,
         "book.xls",
         {},
         sentenceOf(SheetError::unopenable(UnopenableInput::legacyCompoundFile)),
         ""},
        {"an empty file named .csv is empty text",
         &allCodecs,
         "",
         std::nullopt,
         "book.csv",
         {},
         "",
         "csv"},
        // Before, "unrecognized format".
        {"a package no probe can open is refused for its fault",
         &allCodecs,
         testsupport::packageOverTheExpansionLimit(),
         std::nullopt,
         {},
         {},
         sentenceOf(SheetError::corruptedContainer(
             "entry xl/vbaProject.bin claims to expand 1073741824-fold, above the limit of 1000")),
         ""},
        {"nothing recognisable",
         &allCodecs,
         std::string("\x01\x02\x03\x00", 4),
         std::nullopt,
         {},
         {},
         sentenceOf(SheetError::unrecognizedFormat()),
         ""},
        {"a given format skips detection",
         &allCodecs,
         std::string("\x01\x02\x03\x00", 4),
         SheetFormat::csv,
         {},
         {},
         "",
         "csv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadOptions readOptions;
        readOptions.filename = c.filename;
        readOptions.limits = c.limits;
        InspectOptions inspectOptions;
        inspectOptions.filename = c.filename;
        inspectOptions.limits = c.limits;
        // Cleared for each row, so the log holds just the read and the inspect made below.
        callLog() = CallLog();
        // The helper returns "(no error)" when the call throws nothing, so an empty error column
        // is turned into that text before the comparison.
        EXPECT_EQ(sheetErrorSentence(
                      [&] { (void)c.registry->read(bytesOf(c.bytes), c.format, readOptions); }),
                  c.error.empty() ? "(no error)" : c.error);
        EXPECT_EQ(sheetErrorSentence([&] {
                      (void)c.registry->inspect(bytesOf(c.bytes), c.format, inspectOptions);
                  }),
                  c.error.empty() ? "(no error)" : c.error);
        if (c.error.empty()) {
            EXPECT_EQ(callLog().calls,
                      (std::vector<std::string>{c.codec + ".read", c.codec + ".inspect"}));
            EXPECT_EQ(callLog().maxEntries, c.limits.maxEntries) << "options pass unchanged";
        } else {
            // Neither operation may have reached a codec when the input was refused.
            EXPECT_TRUE(callLog().calls.empty());
        }
    }
}

// Inside a cancellation scope, a stop during the codec call discards its result; outside one
// the same stop changes nothing.
TEST_F(CodecSetTest, CancellationCheckAfterTheCodecCall) {
    struct Case {
        std::string name;
        std::string call;
        std::function<void(const CodecSet &)> run;
    };
    const Case cases[] = {
        {"read", "xlsx.read",
         [](const CodecSet &r) { (void)r.read(bytesOf(xlsxPackage()), SheetFormat::xlsx); }},
        {"inspect", "xlsx.inspect",
         [](const CodecSet &r) { (void)r.inspect(bytesOf(xlsxPackage()), SheetFormat::xlsx); }},
        {"write", "xlsx.write",
         [](const CodecSet &r) { (void)r.write(Workbook::initDefault(), SheetFormat::xlsx); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        callLog() = CallLog();
        // The fake requests the stop and then returns normally, so the codec call itself succeeds
        // and the exception has to come from a check made after it.
        callLog().during = [&] { stop.request_stop(); };
        EXPECT_THROW(OperationCancellation::run(stop.get_token(), [&] { c.run(allCodecs); }),
                     OperationCancelled);
        EXPECT_EQ(callLog().calls, std::vector<std::string>{c.call});

        // Already stopped: refused before any step.
        callLog().calls.clear();
        EXPECT_THROW(OperationCancellation::run(stop.get_token(), [&] { c.run(allCodecs); }),
                     OperationCancelled);
        EXPECT_TRUE(callLog().calls.empty());

        // Outside a scope a stopped task token is not looked at.
        const OperationCancellation::Binding task(stop.get_token());
        // The hook requests the stop once more, which does nothing on a source that is already
        // stopped. The call must finish although the bound token is stopped, since no run()
        // surrounds it.
        EXPECT_NO_THROW(c.run(allCodecs));
    }
}

TEST_F(CodecSetTest, ReadFileFillsTheFileNameAndRoutesDirectories) {
    const fs::path location = file("report.xlsx", xlsxPackage());
    (void)allCodecs.readFile(location);
    EXPECT_EQ(callLog().filename, "report.xlsx");
    // By default the codec receives the last part of the path, not the whole path. A name already
    // present in the options is kept, even if its extension says something else.
    ReadOptions named;
    named.filename = "given.csv";
    (void)allCodecs.readFile(location, std::nullopt, named);
    EXPECT_EQ(callLog().filename, "given.csv");
    EXPECT_EQ(callLog().calls, (std::vector<std::string>{"xlsx.read", "xlsx.read"}));

    // Doc.numbers differs from plain in its name and in the Index/Document.iwa inside it. The
    // table below expects only the first to be taken for a bundle.
    fs::create_directories(directory / "Doc.numbers" / "Index");
    file("Doc.numbers/Index/Document.iwa", "x");
    fs::create_directories(directory / "plain");
    const CodecSet withNumbers{xlsxCodec, numbersCodec};
    struct Case {
        std::string name;
        const CodecSet *registry;
        fs::path location;
        std::optional<SheetFormat> format;
        std::string expected;
    };
    // A directory never reaches an ordinary codec: even a proper bundle is unrecognized when asked
    // for as xlsx, though an xlsx codec is registered. noCodec appears only after the directory
    // was accepted as a bundle and the set turned out to have no codec for numbers.
    const Case cases[] = {
        {"bundle asked as xlsx", &withNumbers, directory / "Doc.numbers", SheetFormat::xlsx,
         sentenceOf(SheetError::unrecognizedFormat())},
        {"plain directory", &withNumbers, directory / "plain", std::nullopt,
         sentenceOf(SheetError::unrecognizedFormat())},
        {"bundle without its codec", &allCodecs, directory / "Doc.numbers", std::nullopt,
         sentenceOf(SheetError::noCodec(SheetFormat::numbers))},
        {"bundle", &withNumbers, directory / "Doc.numbers", std::nullopt, "(no error)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the calls are cleared, because the logged file name is still needed after the loop.
        callLog().calls.clear();
        EXPECT_EQ(sheetErrorSentence([&] { (void)c.registry->readFile(c.location, c.format); }),
                  c.expected);
        EXPECT_EQ(sheetErrorSentence([&] { (void)c.registry->inspectFile(c.location, c.format); }),
                  c.expected);
        if (c.expected == "(no error)")
            EXPECT_EQ(callLog().calls,
                      (std::vector<std::string>{"numbers.readFile", "numbers.inspectFile"}));
        else
            EXPECT_TRUE(callLog().calls.empty());
    }
    // Set by the last row: a bundle gets its directory name filled in just as a file gets its file
    // name.
    EXPECT_EQ(callLog().filename, "Doc.numbers");

    // A missing file is the byte source's own error.
    try {
        (void)allCodecs.readFile(directory / "gone.xlsx");
        ADD_FAILURE() << "a missing file should fail";
    } catch (const SheetError &error) {
        EXPECT_EQ(error.kind(), SheetError::Kind::ioFailure);
        EXPECT_NE(std::string(error.what()).find("gone.xlsx"), std::string::npos) << error.what();
    }
}

TEST_F(CodecSetTest, WriteAppendsOpenDocumentOnlyWarningsAfterTheCodecs) {
    Workbook workbook = Workbook::initDefault();
    // Two default-constructed ranges are enough, as the message checked below reports how many
    // there are and not what they contain.
    workbook.labelRanges.write().resize(2);
    workbook.consolidation = Consolidation{};
    callLog().writeWarnings = {warning("a font was replaced")};
    callLog().suggestion = WriteResult::Suggestion{SheetFormat::xlsm, "keep the macros"};

    const WriteResult xlsx = allCodecs.write(workbook, SheetFormat::xlsx);
    // One from the codec, one for the label ranges and one for the consolidation, in this order.
    ASSERT_EQ(xlsx.warnings.size(), 3u);
    EXPECT_EQ(xlsx.warnings[0].message, "a font was replaced");
    EXPECT_EQ(xlsx.warnings[1].message,
              "2 label range(s) \u2014 headings usable in formulas is dropped: only OpenDocument "
              "has it");
    EXPECT_EQ(xlsx.warnings[2].kind, ConversionWarning::Kind::dropped);
    EXPECT_EQ(xlsx.suggestion, callLog().suggestion) << "the suggestion does not count them";
    EXPECT_EQ(xlsx.data.toString(), "xlsx bytes");

    // The same workbook produces no warning for ods, which can hold these settings.
    EXPECT_TRUE(CodecSet::openDocumentOnlyWarnings(workbook, SheetFormat::ods).empty());
}

// The messages for a workbook holding every OpenDocument-only setting, per target format.
TEST_F(CodecSetTest, OpenDocumentOnlyWarningsMatchTheCommittedTable) {
    Workbook workbook = Workbook::initDefault();
    workbook.addSheet("Second");
    workbook.calculationSettings.caseSensitive = true;
    workbook.calculationSettings.precisionAsShown = true;
    workbook.calculationSettings.nullYear = 1950;
    workbook.calculationSettings.iterationEnabled = true;
    workbook.calculationSettings.iterationSteps = 50;
    workbook.calculationSettings.iterationMaximumDifference = 0.25;
    workbook.labelRanges.write().resize(3);
    workbook.consolidation = Consolidation{};
    // Three detective entries are spread over the two sheets, two here and one on the second, so
    // the setting also occurs beyond the first sheet.
    workbook.modifySheet(std::size_t(0), [](Sheet &sheet) {
        auto &detective = sheet.tables.write()[0].detectiveForWriting();
        detective[CellRef(1, 1)] = CellDetective{};
        detective[CellRef(2, 1)] = CellDetective{};
    });
    workbook.modifySheet(std::size_t(1), [](Sheet &sheet) {
        // Indexing the first table below needs one to exist, so a sheet that came without tables
        // gets an empty one.
        if (sheet.tables.read().empty())
            sheet.tables.write().emplace_back();
        sheet.tables.write()[0].detectiveForWriting()[CellRef(5, 5)] = CellDetective{};
    });

    std::vector<std::vector<std::string>> actual;
    // The rows are collected format by format in this order and compared exactly, so the table
    // file has to list them in the same order.
    for (SheetFormat format :
         {SheetFormat::xlsx, SheetFormat::xlsm, SheetFormat::csv, SheetFormat::ods}) {
        for (const ConversionWarning &w : CodecSet::openDocumentOnlyWarnings(workbook, format)) {
            EXPECT_EQ(w.kind, ConversionWarning::Kind::dropped);
            EXPECT_EQ(w.subject, ConversionWarning::Subject::other);
            // The warnings speak for the whole workbook and carry no position, even where the
            // dropped setting belongs to cells of one sheet.
            EXPECT_FALSE(w.sheet || w.location || w.context);
            actual.push_back({std::string(toString(format)), w.message});
        }
    }
    const auto expected =
        testsupport::readTable(testsupport::testdataPath("codec/openDocumentOnlyWarnings.tsv"));
    // Stops here if the table gave no rows, since an empty table would match an empty result and
    // the comparison would prove nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(actual, expected);
}

TEST_F(CodecSetTest, WriteFileResolvesTheFormatAndStoresTheBytes) {
    Workbook fromCSV = Workbook::initDefault();
    // The source format is the only thing that sets this workbook apart from the plain one.
    fromCSV.sourceInfo = SourceInfo{SheetFormat::csv, {}, {}, {}};
    const Workbook plain = Workbook::initDefault();
    struct Case {
        std::string name;
        const Workbook *workbook;
        std::string file;
        std::optional<SheetFormat> format;
        std::string expected; // the codec's bytes, or the error sentence
    };
    // The rows run from the strongest hint to the weakest: the format given, the extension in
    // upper or lower case, the format the workbook was read from, and xlsx when nothing else
    // helps. An extension that is known but has no codec does not fall through to the next hint:
    // c.numbers ends in noCodec and not in an xlsx file.
    const Case cases[] = {
        {"given format wins", &plain, "a.csv", SheetFormat::xlsm, "xlsm bytes"},
        {"extension", &plain, "b.CSV", std::nullopt, "csv bytes"},
        {"extension without codec", &plain, "c.numbers", std::nullopt,
         sentenceOf(SheetError::noCodec(SheetFormat::numbers))},
        {"source format for an unknown extension", &fromCSV, "d.dat", std::nullopt, "csv bytes"},
        {"xlsx at last", &plain, "e.dat", std::nullopt, "xlsx bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path location = directory / c.file;
        const std::string error =
            sheetErrorSentence([&] { (void)allCodecs.writeFile(*c.workbook, location, c.format); });
        if (error == "(no error)")
            EXPECT_EQ(testsupport::readFileBytes(location), c.expected);
        else
            EXPECT_EQ(error, c.expected);
    }
    // c.numbers is missing from the list because its lookup failed and no file was created.
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.csv", "b.CSV", "d.dat", "e.dat"}));
}

TEST_F(CodecSetTest, FailedWriteFileAndConvertLeaveTheDestination) {
    const fs::path source = file("in.xlsx", xlsxPackage());
    const fs::path destination = file("out.xlsx", "old bytes");
    struct Case {
        std::string name;
        std::function<void()> during;
        bool inScope;
    };
    const Case cases[] = {
        {"codec fails",
         [] {
             // During convert the hook also runs for the read of the source, so it has to wait for
             // the write before it throws.
             if (callLog().calls.back() == "xlsx.write")
                 throw SheetError::invalidWorkbook("the codec failed");
         },
         false},
        {"cancelled after the write", {}, true},
    };
    for (const Case &c : cases) {
        for (bool viaConvert : {false, true}) {
            SCOPED_TRACE(c.name + (viaConvert ? " (convert)" : " (writeFile)"));
            std::stop_source stop;
            callLog() = CallLog();
            callLog().during = c.during;
            // This hook cannot stand in the table, because it needs the stop source created for
            // the current pass.
            if (c.inScope)
                callLog().during = [&] {
                    if (callLog().calls.back() == "xlsx.write")
                        stop.request_stop();
                };
            auto action = [&] {
                if (viaConvert)
                    (void)allCodecs.convert(source, destination, SheetFormat::xlsx);
                else
                    (void)allCodecs.writeFile(Workbook::initDefault(), destination);
            };
            // A stop takes effect only inside a cancellation scope, so the cancelled row goes
            // through run(), while the failing row is called directly and must let the codec's own
            // error through.
            if (c.inScope)
                EXPECT_THROW(OperationCancellation::run(stop.get_token(), action),
                             OperationCancelled);
            else
                EXPECT_THROW(action(), SheetError);
            // The failure came at the write and not earlier, so the intact destination is not just
            // the result of an input refused at the start.
            EXPECT_EQ(callLog().calls.back(), "xlsx.write");
            EXPECT_EQ(testsupport::readFileBytes(destination), "old bytes");
            // Just the two files made above: the aborted save left no temporary file in the
            // folder.
            EXPECT_EQ(entries(), (std::vector<std::string>{"in.xlsx", "out.xlsx"}));
        }
    }

    // The target's directory is missing: the store fails with the system's reason.
    callLog() = CallLog();
    EXPECT_THROW((void)allCodecs.writeFile(Workbook::initDefault(), directory / "no" / "x.xlsx"),
                 SheetError);
    // The listing is unchanged, so the save did not create the missing directory either.
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.xlsx", "out.xlsx"}));
}

TEST_F(CodecSetTest, WriteFileIntoAReadOnlyDirectory) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const fs::path destination = file("out.xlsx", "old bytes");
    // Creating a file beside out.xlsx needs write permission on the directory. The file itself
    // stays writable, so the expected error also shows that the save does not fall back to
    // overwriting it in place.
    fs::permissions(directory,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_THROW((void)allCodecs.writeFile(Workbook::initDefault(), destination), SheetError);
    fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(testsupport::readFileBytes(destination), "old bytes");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.xlsx"});
}

TEST_F(CodecSetTest, AFailedWriteNamesTheFileBeingSaved) {
    // A file-size limit stands in for a full disk: the write fails part-way. The sentence
    // named the hidden temporary file (".out.xlsx.corvane-<uuid>").
    const fs::path destination = file("out.xlsx", "old bytes");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the saved value can be put back without special rights.
    // 1024 bytes is less than the 4096 stored below, which makes the write fail after it has
    // begun.
    small.rlim_cur = 1024;
    // Writing beyond the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with EFBIG instead, the "File too large" of the expected sentence.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string sentence = testsupport::sheetErrorSentence(
        [&] { storeAtomically(destination, bytesOf(std::string(4096, 'x'))); });
    // The limit holds for the whole process, so it is lifted before the expectations, whose output
    // may itself go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(sentence, "input/output failure: writing out.xlsx failed: File too large");
    EXPECT_EQ(testsupport::readFileBytes(destination), "old bytes");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.xlsx"});
}

TEST_F(CodecSetTest, ConvertPutsReadWarningsFirst) {
    const fs::path source = file("in.xlsx", xlsxPackage());
    callLog().readWarnings = {warning("read 1"), warning("read 2")};
    callLog().writeWarnings = {warning("written")};
    callLog().suggestion = WriteResult::Suggestion{SheetFormat::xlsx, "write xlsx"};
    const WriteResult result = allCodecs.convert(source, directory / "out.csv", SheetFormat::csv);
    // Two from the read and one from the write; the default workbook has no OpenDocument-only
    // setting that would add another.
    ASSERT_EQ(result.warnings.size(), 3u);
    EXPECT_EQ(result.warnings[0].message, "read 1");
    EXPECT_EQ(result.warnings[1].message, "read 2");
    EXPECT_EQ(result.warnings[2].message, "written");
    EXPECT_EQ(result.suggestion, callLog().suggestion);
    EXPECT_EQ(testsupport::readFileBytes(directory / "out.csv"), "csv bytes");
    EXPECT_EQ(callLog().calls, (std::vector<std::string>{"xlsx.read", "csv.write"}));
}

TEST_F(CodecSetTest, AsynchronousForms) {
    // A token already stopped: nothing runs.
    std::stop_source stopped;
    stopped.request_stop();
    // The refusal travels through the future: the call itself returns normally, and get() throws.
    auto refused = allCodecs.readAsync(bytesOf(xlsxPackage()), {}, {}, stopped.get_token());
    EXPECT_THROW((void)refused.get(), OperationCancelled);
    EXPECT_TRUE(callLog().calls.empty());

    // Stopped while the codec runs: the result is dropped at the next check.
    std::stop_source stop;
    callLog().during = [&] { stop.request_stop(); };
    // No scope is opened by the test here. The token handed to the asynchronous form is enough for
    // the stop to be noticed after the codec has run.
    auto cut = allCodecs.writeFileAsync(Workbook::initDefault(), directory / "out.xlsx", {}, {},
                                        stop.get_token());
    EXPECT_THROW((void)cut.get(), OperationCancelled);
    EXPECT_EQ(callLog().calls, std::vector<std::string>{"xlsx.write"});
    // The stop was noticed before the bytes were stored, so out.xlsx never appears.
    EXPECT_TRUE(entries().empty());

    // Undisturbed, each form gives its synchronous result.
    callLog() = CallLog();
    const fs::path location = file("book.xlsx", xlsxPackage());
    // Sheet1 is the one sheet of the default workbook that the fake returns. Each form is waited
    // for with get() before the next one starts, which gives the log checked at the end a fixed
    // order.
    EXPECT_EQ(allCodecs.readFileAsync(location).get().workbook.sheetNames(),
              std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(allCodecs.inspectAsync(bytesOf(xlsxPackage())).get().format, SheetFormat::xlsx);
    EXPECT_EQ(allCodecs.inspectFileAsync(location).get().format, SheetFormat::xlsx);
    EXPECT_EQ(allCodecs.writeAsync(Workbook::initDefault(), SheetFormat::csv).get().data.toString(),
              "csv bytes");
    EXPECT_EQ(allCodecs.convertAsync(location, directory / "c.csv", SheetFormat::csv)
                  .get()
                  .data.toString(),
              "csv bytes");
    // Five calls leave six entries, because convert reads and then writes.
    EXPECT_EQ(callLog().calls,
              (std::vector<std::string>{"xlsx.read", "xlsx.inspect", "xlsx.inspect", "csv.write",
                                        "xlsx.read", "csv.write"}));
}

TEST_F(CodecSetTest, StreamingReaderStepOrder) {
    const fs::path text = file("rows.csv", "a,b\n");
    const fs::path compound = file("secret.xlsx", encryptedOOXML());
    const fs::path emptyBook = file("empty.xlsx", "");
    const fs::path emptyText = file("empty.csv", "");
    fs::create_directories(directory / "plain");
    struct Case {
        std::string name;
        fs::path location;
        std::optional<SheetFormat> format;
        std::string expected; // the codec call, or the error sentence
    };
    // A given format outranks the content, so plain text asked for as xlsx goes to the xlsx codec.
    // The refusal of compound files comes first in both cases, with or without a format. As when
    // reading whole files, an empty file is judged by its name.
    const Case cases[] = {
        {"probed", text, std::nullopt, "csv.streamingReader"},
        {"given", text, SheetFormat::xlsx, "xlsx.streamingReader"},
        {"compound file with a format", compound, SheetFormat::xlsx,
         sentenceOf(SheetError::unopenable(UnopenableInput::encryptedOOXML))},
        {"compound file probed", compound, std::nullopt,
         sentenceOf(SheetError::unopenable(UnopenableInput::encryptedOOXML))},
        {"directory", directory / "plain", std::nullopt,
         sentenceOf(SheetError::unrecognizedFormat())},
        // Before, the empty workbook was streamed as empty CSV text.
        {"an empty file named .xlsx", emptyBook, std::nullopt,
         sentenceOf(SheetError::corruptedContainer("the file is empty"))},
        {"an empty .csv is empty text", emptyText, std::nullopt, "csv.streamingReader"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        callLog() = CallLog();
        const std::string error =
            sheetErrorSentence([&] { (void)allCodecs.streamingReader(c.location, c.format); });
        if (error == "(no error)")
            EXPECT_EQ(callLog().calls, std::vector<std::string>{c.expected});
        else
            EXPECT_EQ(error, c.expected);
    }

    // For data in memory the name is an argument of its own. The text is detected as csv under the
    // name data.txt, and the codec receives that name unchanged.
    callLog() = CallLog();
    (void)allCodecs.streamingReaderForData(bytesOf("a;b\n"), std::nullopt, {}, {}, "data.txt");
    EXPECT_EQ(callLog().calls, std::vector<std::string>{"csv.streamingReaderForData"});
    EXPECT_EQ(callLog().filename, "data.txt");
    // Giving csv does not get a compound file past the refusal, just as with files.
    EXPECT_EQ(sheetErrorSentence([&] {
                  (void)allCodecs.streamingReaderForData(bytesOf(legacyWorkbook()),
                                                         SheetFormat::csv);
              }),
              sentenceOf(SheetError::unopenable(UnopenableInput::legacyCompoundFile)));
}

// Replaces the inherited streamingSink with one that logs and then throws. It already holds a
// target at that moment, so the test can check that a failed start leaves no file behind and the
// destination untouched.
struct FailingSinkCodec : FakeCodec<SheetFormat::csv> {
    static std::unique_ptr<StreamingRowSink> streamingSink(const AtomicFileTarget &target,
                                                           const std::string &, DateEpoch,
                                                           const CSVWriteOptions &) {
        record(SheetFormat::csv, "streamingSink");
        callLog().sinkLocation = target.url();
        throw SheetError::ioFailure("the sink could not start");
    }
};

TEST_F(CodecSetTest, StreamingWriterOpensBesideTheDestination) {
    const fs::path destination = file("out.csv", "old bytes");
    {
        // The writer is destroyed at the end of this block without having been finished. That must
        // discard its file, so the listing afterwards shows the old destination alone.
        StreamingWriter writer = allCodecs.streamingWriter(destination, std::nullopt, "Data");
        EXPECT_EQ(writer.format(), SheetFormat::csv);
        EXPECT_EQ(callLog().firstSheet, "Data");
        // The rows go to another file in the same folder, so the old bytes stay in place until the
        // commit.
        EXPECT_EQ(callLog().sinkLocation.parent_path(), directory);
        EXPECT_NE(callLog().sinkLocation, destination);
        // An unnamed temporary file has no name in the folder until the commit.
        EXPECT_EQ(entries().size(), writer.target()->named() ? 2u : 1u);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});

    // The extension .bin names no format and there is no workbook whose source could help, so the
    // choice falls to xlsx.
    StreamingWriter unnamed = allCodecs.streamingWriter(directory / "out.bin");
    EXPECT_EQ(unnamed.format(), SheetFormat::xlsx);
    // This writer lives until the end of the test, so it is cancelled here to keep its file out of
    // the listings below.
    unnamed.cancel();

    const CodecSet failing{Codec::of<FailingSinkCodec>()};
    EXPECT_EQ(sheetErrorSentence([&] { (void)failing.streamingWriter(destination); }),
              sentenceOf(SheetError::ioFailure("the sink could not start")));
    EXPECT_EQ(sheetErrorSentence([&] { (void)packages.streamingWriter(destination); }),
              sentenceOf(SheetError::noCodec(SheetFormat::csv)));
    EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});
    EXPECT_EQ(testsupport::readFileBytes(destination), "old bytes");

    // The writer is committed once the callback returns. The row of no values goes to NullSink,
    // which writes nothing, so the old bytes give way to an empty file.
    const StreamingWriteResult result =
        allCodecs.withStreamingWriter(destination, std::nullopt, "Data", {}, {},
                                      [](StreamingWriter &writer) { writer.appendValues({}); });
    EXPECT_EQ(result.format, SheetFormat::csv);
    EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});
    EXPECT_EQ(testsupport::readFileBytes(destination), "") << "the empty sink file replaced it";
}

} // namespace
} // namespace zedaridev
