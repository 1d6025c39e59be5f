/*
 * Walks the packages listed in a corpus manifest and compares two XML engines part by part. Each
 * part is reduced to a hash and an event count, so two long event streams can be compared without
 * storing either. An engine that refuses a part gives no digest but an error text, and the totals
 * checked at the end keep a run that compared too little from passing.
 */
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/io/FileByteSource.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/xml/EventDigest.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/xml/SAXHandler.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

using namespace zedaridev;
using zedaridev::testsupport::EventDigest;

namespace {

// The match is case-sensitive, so a part named with ".XML" is skipped.
bool isXMLPart(const std::string &name) {
    for (const char *suffix : {".xml", ".rels", ".vml"})
        if (name.ends_with(suffix))
            return true;
    return false;
}

struct Digest {
    std::uint64_t hash;
    std::uint64_t events;
};

// A fresh handler and driver serve each call, so nothing carries over between engines. The error
// text is written only when the result is nullopt.
std::optional<Digest> digest(const ByteBuffer &part, const std::string &name,
                             SAXDriver::Engine engine, std::string &error) {
    EventDigest handler;
    SAXDriver driver(handler);
    handler.setDriver(&driver);
    try {
        driver.run(part.span(), name, engine);
    } catch (const SheetError &caught) {
        error = caught.what();
        return std::nullopt;
    }
    return Digest{handler.hash, handler.events};
}

} // namespace

// Every XML part of every package in the shared corpus (files made by many other programs) is
// read by the scanner and by Expat; where both accept a part they must see the same events.
TEST(SAXCorpus, ScannerAndExpatAgreeOnRealParts) {
    const auto manifest = testsupport::readTable(testsupport::corpusPath() / "MANIFEST.tsv");
    if (manifest.empty())
        GTEST_SKIP() << "no corpus at " << testsupport::corpusPath();
    std::size_t compared = 0;
    std::size_t scannerOnly = 0;
    for (const auto &row : manifest) {
        if (row.empty() || row[0] == "path")
            continue;
        const auto path = testsupport::corpusPath() / row[0];
        std::unique_ptr<ZipArchive> archive;
        try {
            archive = std::make_unique<ZipArchive>(std::make_shared<FileByteSource>(path));
        } catch (const SheetError &) {
            continue; // not a package, or one the ZIP reader refuses
        }
        for (const std::string &name : archive->names()) {
            if (!isXMLPart(name))
                continue;
            ByteBuffer part;
            try {
                part = archive->read(name);
            } catch (const SheetError &) {
                continue;
            }
            SCOPED_TRACE(row[0] + " " + name);
            std::string scannerError;
            std::string expatError;
            // With automatic, the declaration picks the engine: a part declared as ISO-8859-1,
            // say, goes through foundation both times and agrees trivially.
            const auto scanner = digest(part, name, SAXDriver::Engine::automatic, scannerError);
            const auto expat = digest(part, name, SAXDriver::Engine::foundation, expatError);
            if (scanner && expat) {
                ++compared;
                EXPECT_EQ(scanner->events, expat->events);
                EXPECT_EQ(scanner->hash, expat->hash);
            } else if (scanner) {
                // The scanner is deliberately lenient (undeclared entities, names); Expat is not.
                ++scannerOnly;
            } else if (expat) {
                ADD_FAILURE() << "only Expat reads this part; the scanner said: " << scannerError;
            }
        }
    }
    RecordProperty("compared", static_cast<int>(compared));
    RecordProperty("scannerOnly", static_cast<int>(scannerOnly));
    EXPECT_GT(compared, 3000u);
    // The division is on integers: with 5,000 parts compared, at most 49 may be readable by the
    // scanner alone.
    EXPECT_LT(scannerOnly, compared / 100);
}
