/*
 * Pins the defaults, equality and hashing of the CSV, read and write option records, then the
 * newline texts, the dialect constants and the matching rules of SheetSelection. The record tests
 * work in two steps: a default record is compared with one that has its values spelled out, then
 * one changed value at a time must make a record unequal and give it another hash. Both steps go
 * through hashOf, so equality and std::hash are held to the same fields.
 */
#include "ZedarIdev/codec/ReadOptions.h"

#include "ZedarIdev/codec/CSVWriteOptions.h"
#include "ZedarIdev/codec/WriteOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

namespace zedaridev {
namespace {

// Deduces T from the argument, so a check need not name the std::hash specialization it exercises.
template <typename T>
std::size_t hashOf(const T &value) {
    return std::hash<T>{}(value);
}

// Each record made with no arguments must equal the same record with every default written
// out, and hash alike; a default that drifts (a flipped Boolean, a different threshold) fails.
TEST(OptionRecords, NoArgumentsEqualEveryDefaultSpelledOut) {
    // The values are positional, so reordering the members of CSVReadOptions breaks this line or
    // changes its meaning. Encoding and dialect start as nullopt, which is a different state from
    // any concrete encoding or dialect.
    const CSVReadOptions csvRead{std::nullopt, std::nullopt, false, {}, false};
    EXPECT_EQ(CSVReadOptions(), csvRead);
    EXPECT_EQ(hashOf(CSVReadOptions()), hashOf(csvRead));

    // Unlike the read side, writing starts from concrete choices: UTF-8 without a byte order mark,
    // comma and double quote, and CRLF line ends.
    const CSVWriteOptions csvWrite{TextEncoding{"UTF-8"}, false,        CSVDialect{U',', U'"'},
                                   CSVNewline::crlf,      std::nullopt, false,
                                   std::nullopt};
    EXPECT_EQ(CSVWriteOptions(), csvWrite);
    EXPECT_EQ(hashOf(CSVWriteOptions()), hashOf(csvWrite));

    // The cell limit is the largest std::int64_t. In ZipLimits the shifts give 17,179,869,184 (16
    // GiB) and 16,777,216 (16 MiB); the cast on the first is needed because 16 << 30 does not fit
    // a 32-bit int.
    const ReadOptions read{FormulaCellReading::formulas,
                           true,
                           csvRead,
                           std::nullopt,
                           9'223'372'036'854'775'807,
                           ZipLimits{100'000, std::int64_t(16) << 30, 1'000, std::int64_t(16) << 20},
                           std::nullopt,
                           std::nullopt};
    EXPECT_EQ(ReadOptions(), read);
    EXPECT_EQ(hashOf(ReadOptions()), hashOf(read));

    // Nests the csvWrite value checked above, so a wrong CSV default fails here as well. The 10 is
    // the suggestion threshold.
    const WriteOptions write{csvWrite, 10};
    EXPECT_EQ(WriteOptions(), write);
    EXPECT_EQ(hashOf(WriteOptions()), hashOf(write));

    // A dialect made with no arguments is the comma one, which is also the write default above.
    EXPECT_EQ(CSVDialect(), CSVDialect::comma());
}

// One row per field: changing that field alone must break equality and change the hash, which
// catches a field left out of either.
TEST(OptionRecords, EveryFieldTakesPartInEqualityAndHash) {
    struct Case {
        std::string_view name;
        std::function<void(ReadOptions &)> change;
    };
    // The csv rows reach into the nested record, so the hash and equality of ReadOptions must
    // include those of CSVReadOptions. Setting the dialect to comma still counts as a change,
    // because an unset optional differs from one holding the default dialect; the same goes for an
    // empty sheet selection against none.
    const std::vector<Case> cases = {
        {"formulaCells", [](auto &o) { o.formulaCells = FormulaCellReading::cachedValues; }},
        {"preservesUnknownParts", [](auto &o) { o.preservesUnknownParts = false; }},
        {"csv.encoding", [](auto &o) { o.csv.encoding = TextEncoding::utf8(); }},
        {"csv.dialect", [](auto &o) { o.csv.dialect = CSVDialect::comma(); }},
        {"csv.inferTypes", [](auto &o) { o.csv.inferTypes = true; }},
        {"csv.dateFormats", [](auto &o) { o.csv.dateFormats = {"yyyy-MM-dd"}; }},
        {"csv.lossy", [](auto &o) { o.csv.lossy = true; }},
        {"filename", [](auto &o) { o.filename = "data.tsv"; }},
        {"cellLimit", [](auto &o) { o.cellLimit = 1000; }},
        {"limits", [](auto &o) { o.limits.maxEntries = 10; }},
        {"sheets", [](auto &o) { o.sheets = SheetSelection::indices({}); }},
        {"concurrency", [](auto &o) { o.concurrency = 1; }},
    };
    // Stays untouched as the baseline, while the loop builds a new record for each case so that
    // changes don't add up.
    const ReadOptions plain;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadOptions changed;
        c.change(changed);
        EXPECT_NE(changed, plain);
        // Hashes may collide in principle, so this holds for the chosen values rather than for all
        // pairs of unequal records.
        EXPECT_NE(hashOf(changed), hashOf(plain));
    }

    // These have no names, so a failure is traced by its index in this list. Changing only the
    // quote checks that the dialect is compared by both of its characters, not by its delimiter
    // alone.
    const std::vector<std::function<void(WriteOptions &)>> writeChanges = {
        [](auto &o) { o.csv.encoding = TextEncoding::utf16LittleEndian(); },
        [](auto &o) { o.csv.includesBOM = true; },
        [](auto &o) { o.csv.dialect = CSVDialect::semicolon(); },
        [](auto &o) { o.csv.dialect.quote = U'\''; },
        [](auto &o) { o.csv.newline = CSVNewline::lf; },
        [](auto &o) { o.csv.sheet = "Data"; },
        [](auto &o) { o.csv.lossy = true; },
        [](auto &o) { o.csv.dateFormat = "dd/MM/yyyy"; },
        [](auto &o) { o.suggestionThreshold = 0; },
    };
    for (std::size_t i = 0; i < writeChanges.size(); ++i) {
        SCOPED_TRACE(i);
        WriteOptions changed;
        writeChanges[i](changed);
        EXPECT_NE(changed, WriteOptions());
        EXPECT_NE(hashOf(changed), hashOf(WriteOptions()));
    }
}

TEST(CSVDialect, SharedConstantsAndNewlineTexts) {
    EXPECT_EQ(CSVDialect::tab().delimiter, U'\t');
    EXPECT_EQ(CSVDialect::semicolon().delimiter, U';');
    for (const CSVDialect &dialect : {CSVDialect::comma(), CSVDialect::tab(), CSVDialect::semicolon()})
        EXPECT_EQ(dialect.quote, U'"');

    EXPECT_EQ(toString(CSVNewline::crlf), "\r\n");
    EXPECT_EQ(toString(CSVNewline::lf), "\n");
    for (CSVNewline newline : allCSVNewlines)
        EXPECT_EQ(csvNewlineFromString(toString(newline)), newline);
    // Only the two complete sequences are accepted: a lone CR, a reversed pair, a doubled CRLF and
    // the enumerator's own name all give nullopt.
    for (std::string_view other : {"\r", "\n\r", "crlf", "", "\r\n\r\n"})
        EXPECT_EQ(csvNewlineFromString(other), std::nullopt);
}

TEST(SheetSelection, IncludesByExactNameOrPosition) {
    struct Case {
        std::string_view name;
        SheetSelection selection;
        std::string_view sheet;
        std::int64_t index;
        bool included;
    };
    // A selection looks at either the index or the name, never both. For example, indices({2})
    // refuses the sheet "Data" at index 0, and named({"Data"}) accepts "Data" at index 3. Indices
    // count from zero, and an empty list of names includes nothing.
    const std::vector<Case> cases = {
        {"first index", SheetSelection::indices({0}), "Sheet1", 0, true},
        {"other index", SheetSelection::indices({0}), "Sheet2", 1, false},
        {"index ignores name", SheetSelection::indices({2}), "Data", 0, false},
        {"exact name", SheetSelection::named({"Data"}), "Data", 3, true},
        {"name is case-sensitive", SheetSelection::named({"Data"}), "data", 3, false},
        {"name ignores index", SheetSelection::named({"Data"}), "Sheet1", 0, false},
        {"second of several", SheetSelection::named({"A", "B"}), "B", 0, true},
        {"empty list", SheetSelection::named({}), "", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.selection.includes(c.sheet, c.index), c.included);
    }
}

TEST(SheetSelection, EqualityAndHashTellCasesApart) {
    EXPECT_EQ(SheetSelection::named({"a", "b"}), SheetSelection::named({"a", "b"}));
    EXPECT_EQ(hashOf(SheetSelection::indices({1, 2})), hashOf(SheetSelection::indices({1, 2})));
    // Two empty selections still differ when one is by name and the other by index, so the kind
    // must enter both equality and the hash.
    EXPECT_NE(SheetSelection::named({}), SheetSelection::indices({}));
    EXPECT_NE(hashOf(SheetSelection::named({})), hashOf(SheetSelection::indices({})));
    // Order matters: {1, 2} and {2, 1} hold the same indices but are different values.
    EXPECT_NE(SheetSelection::indices({1, 2}), SheetSelection::indices({2, 1}));
    EXPECT_NE(hashOf(SheetSelection::indices({1, 2})), hashOf(SheetSelection::indices({2, 1})));
}

} // namespace
} // namespace zedaridev
