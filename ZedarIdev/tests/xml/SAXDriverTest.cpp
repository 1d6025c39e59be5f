/*
 * Pins down how the driver turns XML bytes into handler events through either of two engines: the
 * scanner, which works on raw bytes, and foundation, which is Expat. An EventRecorder keeps events
 * as short strings, so tests compare whole lists, or else the text of a SheetError. Captures tell
 * the engines apart, since one copies source bytes and the other rebuilds them. parseData attaches
 * and detaches the driver itself; code that builds a SAXDriver by hand must call setDriver before
 * the run, because capture and fail reach the driver through the handler.
 */
#include "ZedarIdev/xml/SAXDriver.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/tests/xml/EventRecorder.h"
#include "ZedarIdev/xml/XMLScanner.h"
#include "ZedarIdev/xml/detail/LegacyEncodings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

using namespace zedaridev;
using zedaridev::testsupport::EventRecorder;

namespace {

std::span<const std::uint8_t> saxBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// Gives nullopt when the part is accepted and the message when a SheetError is thrown; other
// exceptions go on to the caller. The handler is the caller's, so events seen before a failure can
// still be inspected.
std::optional<std::string> parseError(std::string_view xml, SAXHandler &handler) {
    try {
        SAXDriver::parseData(xml, "xl/part.xml", handler);
    } catch (const SheetError &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

/// Feeds `xml` to a scanner in the given pieces the way a piece-wise reader does: unconsumed
/// bytes are carried over, consumed ones dropped from the front (except a running capture).
void feedInPieces(std::string_view xml, const std::vector<std::size_t> &cuts,
                  EventRecorder &recorder) {
    SAXDriver driver(recorder);
    recorder.setDriver(&driver);
    XMLScanner scanner(recorder, "xl/part.xml", driver);
    std::vector<std::uint8_t> carry;
    std::size_t scanned = 0;
    std::size_t from = 0;
    // With n cuts there are n + 1 pieces, and an empty list gives one final piece. Cuts must
    // ascend and lie within the text, since each piece runs from the previous cut to this one.
    for (std::size_t piece = 0; piece <= cuts.size(); ++piece) {
        const std::size_t to = piece < cuts.size() ? cuts[piece] : xml.size();
        const bool final = piece == cuts.size();
        carry.insert(carry.end(), xml.begin() + static_cast<std::ptrdiff_t>(from),
                     xml.begin() + static_cast<std::ptrdiff_t>(to));
        from = to;
        // The insert above may move the vector's storage, so the driver gets the current address
        // before each scan and loses it before the bytes shift again.
        driver.setScannerBuffer(carry.data(), carry.size());
        const std::size_t resume = scanner.scan(carry.data(), carry.size(), scanned, final);
        driver.clearScannerBuffer();
        if (driver.stopped() || final)
            break;
        // A running capture can hold back bytes that the scanner is done with. If resume is 10 and
        // the capture begins at 4, four bytes are dropped and scanned becomes 6: those six stay in
        // the buffer but are not scanned again.
        const std::size_t dropped = driver.retainedFrom(resume);
        carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(dropped));
        scanned = resume - dropped;
        driver.discardFront(dropped);
        scanner.advance(dropped);
    }
    recorder.setDriver(nullptr);
}

} // namespace

TEST(SAXDriver, CapturesExactBytes) {
    const std::string xml = "<r><x:e b='2' a=\"1\">&#65;<!--c--><![CDATA[<d>]]><?p q?>"
                            "<e/><f>t</f></x:e><n/></r>";
    for (const bool delivering : {false, true}) {
        SCOPED_TRACE(delivering ? "delivering" : "not delivering");
        EventRecorder recorder;
        recorder.captureNames = {"e"};
        recorder.deliverWhileCapturing = delivering;
        ASSERT_EQ(parseError(xml, recorder), std::nullopt);
        const std::string capture = "capture e: <x:e b='2' a=\"1\">&#65;<!--c--><![CDATA[<d>]]>"
                                    "<?p q?><e/><f>t</f></x:e>";
        // The start event of the captured element comes in both modes; the flag decides whether
        // its content and end event follow.
        std::vector<std::string> expected = {"start r", "start e b=2 a=1"};
        if (delivering) {
            // The nested <e/> is inside the capture: it is delivered, not captured again.
            for (const char *event :
                 {"text A", "text <d>", "start e", "end e", "start f", "text t", "end f", "end e"})
                expected.emplace_back(event);
        }
        // The capture is reported once the element has closed, so in delivering mode it comes
        // after the element's own end event.
        expected.push_back(capture);
        for (const char *event : {"start n", "end n", "end r"})
            expected.emplace_back(event);
        EXPECT_EQ(recorder.events, expected);
    }
}

TEST(SAXDriver, CapturesAnEmptyElement) {
    EventRecorder recorder;
    recorder.captureNames = {"e"};
    ASSERT_EQ(parseError("<r><e  a='1' /></r>", recorder), std::nullopt);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start r", "start e a=1",
                                                         "capture e: <e  a='1' />", "end r"}));
}

TEST(SAXDriver, LocalAndQualifiedNames) {
    EventRecorder recorder;
    // The local name starts after the last colon, so a:b:c gives c. Attribute names are not
    // shortened: the declaration stays xmlns:x14.
    ASSERT_EQ(parseError("<x14:e xmlns:x14='u'><e/><a:b:c/></x14:e>", recorder), std::nullopt);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start e xmlns:x14=u", "start e", "end e",
                                                         "start c", "end c", "end e"}));
    EXPECT_EQ(recorder.qualifiedNames, (std::vector<std::string>{"x14:e", "e", "a:b:c"}));
    EXPECT_EQ(recorder.rootAttributes().size(), 1u);
    EXPECT_EQ(recorder.rootAttributes().at("xmlns:x14"), "u");
}

TEST(SAXDriver, FailStopsDeliveryAndTheLastFailureWins) {
    EventRecorder recorder;
    recorder.onStart = [](EventRecorder &handler, std::string_view name) {
        if (name == "b") {
            // Both calls fall within one callback. Failing does not interrupt the callback, so the
            // second call still runs and its error replaces the first.
            SAXDriver::fail(handler, SheetError::malformedPart("p", "first"));
            SAXDriver::fail(handler, SheetError::malformedPart("p", "second"));
        }
    };
    // Without the stop, the mismatched end tag would be the error.
    EXPECT_EQ(parseError("<a><b/><c/></x>", recorder), "malformed part p: second");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start a", "start b"}));
    EXPECT_EQ(recorder.driver(), nullptr);
}

TEST(SAXDriver, DriverIsDetachedAfterEveryParse) {
    EventRecorder recorder;
    EXPECT_EQ(parseError("<a/>", recorder), std::nullopt);
    EXPECT_EQ(recorder.driver(), nullptr);
    // The offset is where the input ran out, after the three bytes of the tag, not where the open
    // element began.
    EXPECT_EQ(parseError("<a>", recorder), "malformed part xl/part.xml: element <a> is never "
                                           "closed at byte 3");
    EXPECT_EQ(recorder.driver(), nullptr);
    // Without a driver, capture and fail do nothing.
    SAXDriver::captureSubtree(recorder, true);
    SAXDriver::fail(recorder, SheetError::malformedPart("p", "x"));
}

TEST(SAXDriver, DeclaredEncoding) {
    struct Case {
        std::string_view input;
        std::optional<std::string> expected;
    };
    // The name comes back in lower case. A blank around the equals sign, a missing opening quote,
    // or anything before the declaration, even a UTF-8 mark, gives nullopt. Without a closing
    // quote the rest of the input is taken, hence "utf-8?>".
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "utf-8"},
        {"<?xml encoding='Windows-1252' ?><a/>", "windows-1252"},
        {"<?xml version=\"1.0\" encoding = \"UTF-8\"?><a/>", std::nullopt},
        {"<?xml version=\"1.0\"?><a encoding=\"x\"/>", std::nullopt},
        {"<?xml encoding=utf-8?><a/>", std::nullopt},
        {"<?xml encoding=\"utf-8?>", "utf-8?>"},
        {" <?xml encoding=\"utf-8\"?>", std::nullopt},
        {"\xEF\xBB\xBF<?xml encoding=\"latin1\"?><a/>", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(SAXDriver::declaredEncoding(saxBytes(c.input)), c.expected);
    }
}

TEST(SAXDriver, EncodingCheck) {
    struct Case {
        std::string_view name;
        std::string input;
        std::string_view error; // empty: accepted
    };
    // Offsets count from zero over the raw input and name the first byte of the bad sequence. In
    // the utf-16 case the declaration takes 25 bytes and the root tag 3, so the fault is at 28.
    // The UTF-16 text passes its length because it contains zero bytes.
    const Case cases[] = {
        {"UTF-8 in any letter case", "<?xml encoding=\"Utf-8\"?><a>\xC3\xA9</a>", ""},
        {"legacy encoding is not checked", "<?xml encoding=\"windows-1252\"?><a>\xE9</a>", ""},
        {"unknown encoding", "<?xml encoding=\"EBCDIC-x\"?><a/>",
         "malformed part xl/part.xml: encoding \"ebcdic-x\" is not one this library can decode"},
        {"UTF-16 byte-order mark is accepted unchecked", std::string("\xFF\xFE<\0a\0/\0>\0", 10),
         ""},
        {"wide encoding without a mark is checked as UTF-8",
         "<?xml encoding=\"utf-16\"?><a>\xC0\xAF</a>",
         "malformed part xl/part.xml: byte 28 is not valid UTF-8"},
        {"offset counts the UTF-8 mark", "\xEF\xBB\xBF<a>\xED\xA0\x80</a>",
         "malformed part xl/part.xml: byte 6 is not valid UTF-8"},
        {"cut-off sequence at the end", "<a/>\xE2\x82",
         "malformed part xl/part.xml: byte 4 is not valid UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SAXDriver::checkEncoding(saxBytes(c.input), "xl/part.xml");
            // Reached only when nothing was thrown, so a case that expects an error fails here. An
            // unexpected error fails in the handler below, where it is compared with the empty
            // text.
            EXPECT_EQ(c.error, "");
        } catch (const SheetError &error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

TEST(SAXDriver, SplittingAtEveryByteGivesTheSameEvents) {
    const auto folder = testsupport::testdataPath("xml/valid");
    std::size_t documents = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string xml = testsupport::readFileBytes(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        ASSERT_FALSE(xml.empty());
        ++documents;
        for (const bool delivering : {false, true}) {
            EventRecorder whole;
            whole.captureNames = {"sheetViews", "extLst", "r", "keep", "Relationship"};
            whole.deliverWhileCapturing = delivering;
            SAXDriver::parseData(xml, "xl/part.xml", whole);
            // Two nearly empty event lists would agree whatever the splitting did, so a fixture
            // has to yield more than three events.
            ASSERT_GT(whole.events.size(), 3u);

            const auto check = [&](const std::vector<std::size_t> &cuts, std::string_view how) {
                EventRecorder pieces;
                pieces.captureNames = whole.captureNames;
                pieces.deliverWhileCapturing = delivering;
                feedInPieces(xml, cuts, pieces);
                // Text runs are never split, so the sequences are equal without merging.
                EXPECT_EQ(pieces.events, whole.events) << how;
            };
            // The cuts run from 1 to size - 1, so both pieces hold at least one byte. A document
            // of n bytes is parsed n - 1 times here and once more below, in each mode, so large
            // fixtures slow this test quadratically.
            for (std::size_t cut = 1; cut < xml.size(); ++cut)
                check({cut}, "split at " + std::to_string(cut));
            std::vector<std::size_t> everyByte;
            for (std::size_t cut = 1; cut < xml.size(); ++cut)
                everyByte.push_back(cut);
            check(everyByte, "one byte per piece");
        }
    }
    EXPECT_GE(documents, 4u);
}

TEST(SAXDriver, StopsWhenTheOperationIsCancelled) {
    std::string xml = "<r>";
    while (xml.size() < 300000)
        xml += "<c r=\"A1\"><v>1</v></c>";
    xml += "</r>";

    std::stop_source source;
    EventRecorder recorder;
    recorder.onStart = [&](EventRecorder &, std::string_view) { source.request_stop(); };
    // Outside a cancellable operation the parse runs to the end.
    {
        OperationCancellation::Binding task(source.get_token());
        EXPECT_EQ(parseError(xml, recorder), std::nullopt);
    }
    const std::size_t all = recorder.events.size();

    std::stop_source second;
    EventRecorder cancelled;
    cancelled.onStart = [&](EventRecorder &, std::string_view) { second.request_stop(); };
    EXPECT_THROW(
        OperationCancellation::run(second.get_token(), [&] { return parseError(xml, cancelled); }),
        OperationCancelled);
    // The next check point is 65,536 bytes on: the parse ends well before the document does.
    EXPECT_GT(cancelled.events.size(), 0u);
    // One interval of 65,536 bytes is about 22% of the 300,000. Half the events therefore leaves
    // room for stopping at a second check point, at about 44%, but not at a third.
    EXPECT_LT(cancelled.events.size(), all / 2);
    EXPECT_EQ(cancelled.driver(), nullptr);
}

namespace {

// Runs a chosen engine directly, without parseData. A SheetError is not caught here, so this suits
// input that must be accepted.
std::vector<std::string> eventsOf(std::string_view xml, SAXDriver::Engine engine,
                                  std::vector<std::string> captureNames = {}) {
    EventRecorder recorder;
    recorder.captureNames = std::move(captureNames);
    SAXDriver driver(recorder);
    recorder.setDriver(&driver);
    driver.run(saxBytes(xml), "xl/part.xml", engine);
    recorder.setDriver(nullptr);
    return recorder.events;
}

// An empty string means the input was accepted. The recorder ends with this call, so it needs no
// detaching when the run throws.
std::string runError(std::string_view xml, SAXDriver::Engine engine) {
    EventRecorder recorder;
    SAXDriver driver(recorder);
    recorder.setDriver(&driver);
    try {
        driver.run(saxBytes(xml), "xl/part.xml", engine);
    } catch (const SheetError &error) {
        return error.what();
    }
    return "";
}

} // namespace

// Every name the reader accepts is decoded, each fixture made by an encoder independent of it.
TEST(SAXDriverFoundation, LegacyAndWideEncodingsGiveTheEventsOfTheirUTF8Twins) {
    std::vector<std::string_view> names = {"utf-16le", "utf-16be"};
    for (const std::string_view name : detail::LegacyEncodings::names())
        names.push_back(name);
    for (const std::string_view name : names) {
        // A name added to the legacy table needs two fixtures called after it, the encoded text
        // and its UTF-8 twin; without them the checks below fail.
        SCOPED_TRACE(name);
        const std::string encoded = testsupport::readFileBytes(
            testsupport::testdataPath("xml/encodings/" + std::string(name) + ".xml"));
        const std::string twin = testsupport::readFileBytes(
            testsupport::testdataPath("xml/encodings/" + std::string(name) + ".twin.xml"));
        ASSERT_FALSE(encoded.empty());
        ASSERT_NE(encoded, twin);
        EventRecorder recorder;
        recorder.captureNames = {"e"};
        ASSERT_EQ(parseError(encoded, recorder), std::nullopt);
        // The twin read by the same engine: rebuilt captures are comparable.
        const auto expected = eventsOf(twin, SAXDriver::Engine::foundation, {"e"});
        EXPECT_EQ(recorder.events, expected);
        // And without captures, by the scanner (CDATA may arrive as a run of its own).
        EXPECT_EQ(testsupport::mergedText(eventsOf(encoded, SAXDriver::Engine::automatic)),
                  testsupport::mergedText(eventsOf(twin, SAXDriver::Engine::scanner)));
        EXPECT_EQ(recorder.rootAttributes().at("b"), "x&y");
    }
}

TEST(SAXDriverFoundation, UTF8BodyDeclaringUTF16) {
    // The declaration cannot be true without a byte-order mark: the body is checked and read
    // as UTF-8 by the foundation engine.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-16\"?><r><e b='2' a='1'>"
                            "caf\xC3\xA9<!--c--></e></r>";
    EventRecorder recorder;
    recorder.captureNames = {"e"};
    ASSERT_EQ(parseError(xml, recorder), std::nullopt);
    // The start event keeps the attributes in document order, while the rebuilt capture sorts them
    // by name, uses double quotes and loses the comment.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"start r", "start e b=2 a=1",
                                        "capture e: <e a=\"1\" b=\"2\">caf\xC3\xA9</e>", "end r"}));
    EXPECT_EQ(parseError("<?xml encoding=\"utf-16\"?><r>\xC3</r>", recorder),
              "malformed part xl/part.xml: byte 28 is not valid UTF-8");
}

TEST(SAXDriverFoundation, EngineChoice) {
    // The capture tells the engines apart: exact bytes from the scanner, rebuilt from Expat.
    const std::string body = "<r><x:e b='2' a=\"1\">&#65;<!--c--><?p?><f/>&lt;\r</x:e></r>";
    const std::string exact = "capture e: <x:e b='2' a=\"1\">&#65;<!--c--><?p?><f/>&lt;\r</x:e>";
    // Compared with the exact bytes, the attributes are sorted and double-quoted, the character
    // reference is decoded, the comment and the instruction are gone, and the carriage return has
    // become a line feed, as XML line-end handling requires.
    const std::string rebuilt = "capture e: <x:e a=\"1\" b=\"2\">A<f/>&lt;\n</x:e>";
    struct Case {
        std::string_view name;
        std::string prolog;
        std::string capture;
    };
    // The choice follows what declaredEncoding finds. No result, as with the UTF-8 mark or the
    // blanks around the equals sign, means the scanner, and so does "utf-8" in any case. Other
    // names, even "utf8", go to foundation.
    const Case cases[] = {
        {"no declaration", "", exact},
        {"UTF-8 in any letter case", "<?xml version=\"1.0\" encoding=\"uTf-8\"?>", exact},
        {"UTF-8 mark hides a declaration", "\xEF\xBB\xBF<?xml encoding=\"latin1\"?>", exact},
        {"utf8 goes to the foundation engine", "<?xml version=\"1.0\" encoding=\"utf8\"?>",
         rebuilt},
        {"spaces around the equals sign", "<?xml version=\"1.0\" encoding = \"latin1\"?>", exact},
        {"legacy encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", rebuilt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto events = eventsOf(c.prolog + body, SAXDriver::Engine::automatic, {"e"});
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[2], c.capture);
    }
}

TEST(SAXDriverFoundation, CaptureRebuildsEmptyElementsAndEscapes) {
    const std::string xml = "<r><k><e a='x&#9;y&quot;'/><g>t&amp;<![CDATA[<c>]]></g>"
                            "<h></h></k></r>";
    for (const bool delivering : {false, true}) {
        SCOPED_TRACE(delivering);
        EventRecorder recorder;
        recorder.captureNames = {"k"};
        recorder.deliverWhileCapturing = delivering;
        SAXDriver driver(recorder);
        recorder.setDriver(&driver);
        driver.run(saxBytes(xml), "p", SAXDriver::Engine::foundation);
        std::vector<std::string> expected = {"start r", "start k"};
        if (delivering)
            for (const char *event : {"start e a=x\ty\"", "end e", "start g", "text t&<c>", "end g",
                                      "start h", "end h", "end k"})
                expected.emplace_back(event);
        // The tab is written back as a reference because a literal tab in an attribute would be
        // read as a space. CDATA returns as escaped text, and an element without content takes the
        // short form even if it was written as a pair.
        expected.emplace_back("capture k: <k><e a=\"x&#9;y&quot;\"/><g>t&amp;&lt;c&gt;</g>"
                              "<h/></k>");
        expected.emplace_back("end r");
        EXPECT_EQ(recorder.events, expected);
    }
}

TEST(SAXDriverFoundation, Failures) {
    struct Case {
        std::string_view name;
        std::string xml;
        std::string error;
    };
    std::string deep;
    // The bound is inclusive, which opens 1,001 elements, one more than the limit allows. The
    // refused tag is the last, after 1,000 tags of three bytes.
    for (int i = 0; i <= 1000; ++i)
        deep += "<e>";
    // Byte offsets refer to the input before decoding. The shift_jis declaration takes 42 bytes
    // and the root tag 3, giving 45; in UTF-16 the mark and three two-byte units put the lone
    // surrogate at 8. The latin1 declaration accounts for the 39.
    const Case cases[] = {
        {"mismatched tag", "<?xml version='1.0' encoding='latin1'?>\n<a></b>",
         "malformed part xl/part.xml: mismatched tag at line 2, column 5"},
        {"bytes invalid in the declared encoding",
         "<?xml version='1.0' encoding='shift_jis'?><a>\x81\x20</a>",
         "malformed part xl/part.xml: byte 45 is not valid shift_jis"},
        {"unpaired surrogate in UTF-16", std::string("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0", 18),
         "malformed part xl/part.xml: byte 8 is not valid utf-16le"},
        {"nesting past the limit", "<?xml version='1.0' encoding='latin1'?>" + deep,
         "malformed part xl/part.xml: element <e> is nested more than 1000 levels deep at byte "
             + std::to_string(39 + 3 * 1000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runError(c.xml, SAXDriver::Engine::automatic), c.error);
    }
}

TEST(SAXDriverFoundation, DepthRefusalIsWordedAsTheScannerWordsIt) {
    std::string deep;
    for (int i = 0; i <= 1000; ++i)
        deep += "<e>";
    const std::string expected = "malformed part xl/part.xml: element <e> is nested more than "
                                 "1000 levels deep at byte 3000";
    EXPECT_EQ(runError(deep, SAXDriver::Engine::scanner), expected);
    EXPECT_EQ(runError(deep, SAXDriver::Engine::foundation), expected);
}

TEST(SAXDriverFoundation, FailStopsTheParser) {
    EventRecorder recorder;
    recorder.onStart = [](EventRecorder &handler, std::string_view name) {
        if (name == "b")
            SAXDriver::fail(handler, SheetError::malformedPart("p", "stop"));
    };
    // The latin1 declaration sends this through foundation. Without the stop, the mismatched end
    // tag would be the error; with it, not even the end event of b is delivered.
    EXPECT_EQ(parseError("<?xml version='1.0' encoding='latin1'?><a><b/><c/></x>", recorder),
              "malformed part p: stop");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start a", "start b"}));
}

TEST(SAXDriverFoundation, EntityExpansionAndExternalEntitiesAreContained) {
    std::string laughs = "<?xml version='1.0' encoding='latin1'?><!DOCTYPE r [<!ENTITY l0 'ha'>";
    // Each level refers ten times to the one below, so l1 stands for 10 copies of the two-byte
    // text and l10 for ten thousand million.
    for (int i = 1; i <= 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k)
            laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "'>";
    }
    laughs += "]><r>&l10;</r>";
    // Fully expanded this would be 20 GB of text.
    EventRecorder recorder;
    const auto error = parseError(laughs, recorder);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->starts_with("malformed part xl/part.xml: limit on input amplification"))
        << *error;

    // An external entity is never fetched: its reference yields nothing.
    const std::string external = "<?xml version='1.0' encoding='latin1'?><!DOCTYPE r "
                                 "[<!ENTITY x SYSTEM 'file:///etc/hostname'>]><r>a&x;b</r>";
    EventRecorder second;
    EXPECT_EQ(parseError(external, second), std::nullopt);
    EXPECT_EQ(testsupport::mergedText(second.events),
              (std::vector<std::string>{"start r", "text ab", "end r"}));
}

TEST(SAXDriver, UncheckedBodiesAreRepairedByTheScanner) {
    // A legacy declaration behind a UTF-8 mark skips the UTF-8 check but still goes to the
    // scanner: its invalid bytes must not reach the handler unrepaired.
    EventRecorder recorder;
    ASSERT_EQ(parseError("\xEF\xBB\xBF<?xml encoding=\"latin1\"?><a b='\xE9'>\xE9</a>", recorder),
              std::nullopt);
    // In the attribute as in the text, the lone byte E9 is replaced by U+FFFD, whose UTF-8 form is
    // EF BF BD.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"start a b=\xEF\xBF\xBD", "text \xEF\xBF\xBD", "end a"}));
}
