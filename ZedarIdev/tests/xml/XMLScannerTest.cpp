/*
 * Feeds XML text to the scanner and compares what comes back, written as plain strings such as
 * "start a x=1". For fixed inputs, scanOnce joins a recorder, a driver and a scanner for a single
 * call and turns a thrown SheetError into a value, so one table row can state events, resume
 * offset and error together. Separate tests cover offsets across several buffers, the nesting
 * limit and repeated attributes. The last test builds random documents and requires the same
 * events from expat and from SAXDriver, once text runs are merged on both sides.
 */
#include "ZedarIdev/xml/XMLScanner.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/xml/EventRecorder.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace zedaridev;
using zedaridev::testsupport::EventRecorder;
using zedaridev::testsupport::mergedText;

namespace {

// Events reported before a failure are kept next to the error, so a row can check both how far the
// scan got and why it stopped.
struct ScanOutcome {
    std::vector<std::string> events;
    // Offset returned by the scan, where a later call has to start again. It stays 0 when the scan
    // throws, because the assignment is then skipped.
    std::size_t resume = 0;
    std::optional<std::string> error;
};

/// Scans `input` with a fresh scanner from offset 0. The input is not marked as checked UTF-8,
/// so invalid bytes take the repairing path.
ScanOutcome scanOnce(std::string_view input, bool final) {
    // The recorder and the driver refer to each other, so the recorder is built first and gets the
    // driver's address afterwards. Both must outlive the scan.
    EventRecorder recorder;
    SAXDriver driver(recorder);
    recorder.setDriver(&driver);
    XMLScanner scanner(recorder, "xl/test.xml", driver);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(input.data());
    // The driver gets the same pointer and length as the scan call below. Change the two together,
    // or they describe different buffers.
    driver.setScannerBuffer(bytes, input.size());
    ScanOutcome outcome;
    try {
        outcome.resume = scanner.scan(bytes, input.size(), 0, final);
    } catch (const SheetError &error) {
        // Kind and path are checked here for each failing input, which leaves the table rows to
        // state the detail text alone.
        EXPECT_EQ(error.kind(), SheetError::Kind::malformedPart);
        EXPECT_EQ(error.path(), "xl/test.xml");
        outcome.error = error.detail();
    }
    // Copied after the catch so that a failed scan still shows its earlier events: "<a></b>"
    // yields "start a" and then the mismatch error.
    outcome.events = recorder.events;
    return outcome;
}

} // namespace

TEST(XMLScanner, CaseTable) {
    struct Case {
        std::string_view name;
        std::string_view input;
        // False means more bytes may follow. That decides whether an unfinished construct waits or
        // fails: "<a><b" resumes at 3 when false and is an unterminated start tag at byte 3 when
        // true.
        bool final;
        // Compared in failing rows too, where it lists what was delivered before the error.
        std::vector<std::string> events;
        std::size_t resume; // checked when no error is expected and the scan is not final
        // Empty when the scan must succeed. Otherwise it is the exact detail text, including the
        // byte offset.
        std::string_view error;
    };
    using V = std::vector<std::string>;
    // Offsets count bytes from 0 and mostly name the start of the construct at fault: in
    // "<a>&#xD800;</a>" the reference begins at 3, right after the start tag. An element left open
    // is reported at the end of the input instead, so "<a>hello" gives byte 8. Decimal 1114112 is
    // 0x110000, one past the last scalar 0x10FFFF. The row with a NUL passes a length of 10 (5
    // bytes of "text ", 4 of the scalar, 1 NUL), since a plain literal would end at the NUL.
    const Case cases[] = {
        {"predefined and character references", "<a>x&amp;y&#65;&#x42;</a>", true,
         V{"start a", "text x&yAB", "end a"}, 0, ""},
        {"unrecognised references stay as written", "<a>&unrecognised;&#X41;&#;&nbsp;&#x;</a>",
         true, V{"start a", "text &unrecognised;&#X41;&#;&nbsp;&#x;", "end a"}, 0, ""},
        {"ampersand without a close is ordinary", "<a>AT&T &amp</a>", true,
         V{"start a", "text AT&T &amp", "end a"}, 0, ""},
        {"surrogate reference", "<a>&#xD800;</a>", true, V{"start a"}, 0,
         "character reference out of range at byte 3"},
        {"decimal reference past the last scalar", "<a>&#1114112;</a>", true, V{"start a"}, 0,
         "character reference out of range at byte 3"},
        {"overflow found before a stray digit", "<a>&#x110000z;</a>", true, V{"start a"}, 0,
         "character reference out of range at byte 3"},
        {"last scalar and NUL are allowed", "<a>&#x10FFFF;&#0;</a>", true,
         V{"start a", std::string("text \xF4\x8F\xBF\xBF\0", 10), "end a"}, 0, ""},
        {"line ends in text", "<a>1\r\n2\r3</a>", true, V{"start a", "text 1\n2\n3", "end a"}, 0,
         ""},
        {"line ends and tabs in attributes", "<a v=\"1\r\n2\t3\n4&#10;\"/>", true,
         V{"start a v=1 2 3 4\n", "end a"}, 0, ""},
        {"attributes need no space between them", "<a x='1'y='2'/>", true,
         V{"start a x=1 y=2", "end a"}, 0, ""},
        {"repeated attribute keeps the last value", "<a x='1' y='0' x='2'/>", true,
         V{"start a x=2 y=0", "end a"}, 0, ""},
        {"markup characters inside values", "<a v='<\"x\">' w=\"'\"/>", true,
         V{"start a v=<\"x\"> w='", "end a"}, 0, ""},
        {"attribute without a value", "<a x>", true, V{}, 0, "attribute without a value at byte 3"},
        {"attribute with an empty name", "<a =\"1\">", true, V{}, 0,
         "attribute without a value at byte 3"},
        {"attribute value without quotes", "<a x=1>", true, V{}, 0,
         "attribute value without quotes at byte 3"},
        {"malformed start tag", "<a/ >", true, V{}, 0, "malformed start tag at byte 0"},
        {"malformed end tag", "<a></a b>", true, V{"start a"}, 0, "malformed end tag at byte 3"},
        {"malformed end tag even when not final", "<a></a b", false, V{"start a"}, 0,
         "malformed end tag at byte 3"},
        {"end tag mismatch", "<a></b>", true, V{"start a"}, 0,
         "end tag </b> does not match the open element at byte 3"},
        {"end tag with no open element", "<a/></a>", true, V{"start a", "end a"}, 0,
         "end tag </a> does not match the open element at byte 4"},
        {"end tag with space before the close", "<a></a \n>", true, V{"start a", "end a"}, 0, ""},
        {"never closed", "<a>", true, V{"start a"}, 0, "element <a> is never closed at byte 3"},
        {"empty buffer", "", true, V{}, 0, "no root element at byte 0"},
        {"only a comment", "<!-- c -->", true, V{}, 0, "no root element at byte 0"},
        {"tag without a name", "<a><></a>", true, V{"start a"}, 0, "tag without a name at byte 3"},
        {"space after the opening bracket", "< a/>", true, V{}, 0, "tag without a name at byte 0"},
        {"prolog is skipped",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"]>\"> <!ATTLIST a b CDATA '>'>]>"
         "<!-- c --><?pi x?><a/>",
         true, V{"start a", "end a"}, 0, ""},
        {"entity declarations have no effect", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", true,
         V{"start a", "text &e;", "end a"}, 0, ""},
        {"comments and instructions inside text split it", "<a>x<!--y-->z<?p q?>w</a>", true,
         V{"start a", "text x", "text z", "text w", "end a"}, 0, ""},
        {"short comment forms are not closed", "<a><!--></a>", true, V{"start a"}, 0,
         "unterminated comment at byte 3"},
        {"comment of one dash is not closed", "<a><!---></a>", true, V{"start a"}, 0,
         "unterminated comment at byte 3"},
        {"empty instruction form is not closed", "<a><?></a>", true, V{"start a"}, 0,
         "unterminated processing instruction at byte 3"},
        {"shortest instruction", "<a><?\?></a>", true, V{"start a", "end a"}, 0, ""},
        {"CDATA is its own verbatim event", "<a>x<![CDATA[<&amp;>\r\n]]>y</a>", true,
         V{"start a", "text x", "text <&amp;>\r\n", "text y", "end a"}, 0, ""},
        {"CDATA outside the root is delivered", "<![CDATA[o]]><a/>", true,
         V{"text o", "start a", "end a"}, 0, ""},
        {"byte-order mark is skipped", "\xEF\xBB\xBF<a/>", true, V{"start a", "end a"}, 0, ""},
        {"byte-order mark inside text is text", "<a>\xEF\xBB\xBF</a>", true,
         V{"start a", "text \xEF\xBB\xBF", "end a"}, 0, ""},
        {"text outside the root is never delivered", "x&#xD800;<a/>y&bad;", true,
         V{"start a", "end a"}, 0, ""},
        {"second top-level element", "<a/><b>t</b>", true,
         V{"start a", "end a", "start b", "text t", "end b"}, 0, ""},
        {"prefixes are kept and the local name delivered", "<x:a xmlns:x='u' x:v='1'/>", true,
         V{"start a xmlns:x=u x:v=1", "end a"}, 0, ""},
        {"invalid UTF-8 becomes U+FFFD", "<a b=\"\xFF\">\xC3(\xE2\x82</a>", true,
         V{"start a b=\xEF\xBF\xBD", "text \xEF\xBF\xBD(\xEF\xBF\xBD", "end a"}, 0, ""},
        {"pending text waits for more bytes", "<a>hello", false, V{"start a"}, 3, ""},
        {"pending text fails when final", "<a>hello", true, V{"start a", "text hello"}, 0,
         "element <a> is never closed at byte 8"},
        {"unfinished start tag waits", "<a><b", false, V{"start a"}, 3, ""},
        {"unfinished start tag fails when final", "<a><b", true, V{"start a"}, 0,
         "unterminated start tag at byte 3"},
        {"unfinished value waits", "<a><b c='1", false, V{"start a"}, 3, ""},
        {"unfinished empty-element close waits", "<a><b/", false, V{"start a"}, 3, ""},
        {"lone bracket waits", "<a>x<", false, V{"start a", "text x"}, 4, ""},
        {"lone bracket fails when final", "<a>x<", true, V{"start a", "text x"}, 0,
         "unterminated tag at byte 4"},
        {"unfinished end tag waits", "<a></a", false, V{"start a"}, 3, ""},
        {"unfinished end tag fails when final", "<a></", true, V{"start a"}, 0,
         "malformed end tag at byte 3"},
        {"unfinished comment waits", "<a><!-- x", false, V{"start a"}, 3, ""},
        {"unfinished comment fails when final", "<a><!-- x", true, V{"start a"}, 0,
         "unterminated comment at byte 3"},
        {"unfinished CDATA waits", "<a><![CDATA[x]]", false, V{"start a"}, 3, ""},
        {"unfinished CDATA fails when final", "<a><![CDATA[x]]", true, V{"start a"}, 0,
         "unterminated CDATA section at byte 3"},
        {"short declaration waits", "<!D", false, V{}, 0, ""},
        {"unfinished declaration fails when final", "<!DOCTYPE a [ <!ENTITY e ']>'>", true, V{}, 0,
         "unterminated declaration at byte 0"},
        {"unfinished instruction fails when final", "<?xml version='1.0'", true, V{}, 0,
         "unterminated processing instruction at byte 0"},
        {"complete document, not final", "<a>t</a>tail", false, V{"start a", "text t", "end a"}, 12,
         ""},
    };
    for (const Case &c : cases) {
        // The checks below don't stop the loop, so the row name is what tells one failure from
        // another.
        SCOPED_TRACE(c.name);
        const ScanOutcome outcome = scanOnce(c.input, c.final);
        EXPECT_EQ(outcome.events, c.events);
        if (c.error.empty()) {
            EXPECT_EQ(outcome.error, std::nullopt);
            // The returned offset matters when the caller will come back with more bytes, so it
            // goes unchecked after a final scan.
            if (!c.final) {
                EXPECT_EQ(outcome.resume, c.resume);
            }
        } else {
            // An outcome without an error is an empty optional, which equals no string, so a scan
            // that wrongly succeeds fails here too.
            EXPECT_EQ(outcome.error, std::string(c.error));
        }
    }
}

TEST(XMLScanner, PositionsCountDroppedBytes) {
    // A reader that dropped 100 consumed bytes reports offsets in the whole document.
    EventRecorder recorder;
    SAXDriver driver(recorder);
    recorder.setDriver(&driver);
    XMLScanner scanner(recorder, "xl/test.xml", driver);
    const std::string first = "<a>";
    // The complete tag is consumed, so the result is 3 and no bytes have to be carried into the
    // next buffer.
    EXPECT_EQ(
        scanner.scan(reinterpret_cast<const std::uint8_t *>(first.data()), first.size(), 0, false),
        3u);
    // The reported position is this amount plus the offset in the current buffer, here 100 + 0.
    // The figure differs from the 3 bytes really scanned on purpose: a scanner that added those by
    // itself would report 103.
    scanner.advance(100);
    const std::string rest = "</b>";
    try {
        (void)scanner.scan(reinterpret_cast<const std::uint8_t *>(rest.data()), rest.size(), 0,
                           true);
        // Reached when no exception is thrown; without it the test would pass silently.
        FAIL() << "the mismatched end tag was accepted";
    } catch (const SheetError &error) {
        EXPECT_EQ(error.detail(), "end tag </b> does not match the open element at byte 100");
    }
}

TEST(XMLScanner, RefusesNestingPastTheLimit) {
    // Builds depth start tags followed by as many end tags: nested(2) is "<e><e></e></e>". Each
    // start tag takes 3 bytes, which the expected offsets below rely on.
    const auto nested = [](std::size_t depth) {
        std::string xml;
        for (std::size_t i = 0; i < depth; ++i)
            xml += "<e>";
        for (std::size_t i = 0; i < depth; ++i)
            xml += "</e>";
        return xml;
    };
    // The limit itself is still allowed; the first refusal comes one level deeper.
    EXPECT_EQ(scanOnce(nested(SAXDriver::maximumDepth), true).error, std::nullopt);
    const std::string tooDeep = nested(SAXDriver::maximumDepth + 1);
    // The first 1000 start tags fill bytes 0 to 2999, so the one that goes too deep begins at
    // 3000. The expected text spells out both numbers and has to be edited if maximumDepth
    // changes.
    EXPECT_EQ(scanOnce(tooDeep, true).error,
              "element <e> is nested more than 1000 levels deep at byte 3000");
    // An empty element one level too deep is refused as well.
    std::string emptyTooDeep = nested(SAXDriver::maximumDepth);
    // Inserted right after the last start tag, where all the outer elements are still open. It
    // would be level 1001 even though it closes at once.
    emptyTooDeep.insert(3 * SAXDriver::maximumDepth, "<z/>");
    EXPECT_EQ(scanOnce(emptyTooDeep, true).error,
              "element <z> is nested more than 1000 levels deep at byte 3000");
}

TEST(XMLScanner, ManyAttributesStayCorrect) {
    // Past a handful of attributes repeated names are found through an index; the last value
    // must still win and the order stay that of first appearance.
    std::string xml = "<a";
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i)
        xml += " n" + std::to_string(i) + "='" + std::to_string(i) + "'";
    // One repeated name sits near the front of the list and the other near its end, so both an
    // early and a late entry must be found again and overwritten.
    xml += " n3='x' n35='y'/>";
    std::string line = "start a";
    // The new values appear at the old places: "n3=x" stands between "n2=2" and "n4=4", and the
    // two repeats add no entries at the end.
    for (int i = 0; i < 40; ++i)
        line += " n" + std::to_string(i) + "="
                + (i == 3    ? std::string("x")
                   : i == 35 ? std::string("y")
                             : std::to_string(i));
    const ScanOutcome outcome = scanOnce(xml, true);
    ASSERT_EQ(outcome.error, std::nullopt);
    EXPECT_EQ(outcome.events, (std::vector<std::string>{line, "end a"}));
}

namespace {

/// Random well-formed documents with the constructs parts use: prefixes and namespace
/// declarations (kept as attributes), references, line ends, CDATA, comments and instructions.
class DocumentGenerator {
public:
    // On a given build the same seed yields the same documents, so a failing one can be produced
    // again. Adding or removing a random draw changes everything generated after it.
    explicit DocumentGenerator(unsigned seed)
        : m_random(seed) {}

    // The XML declaration has to come first, as XML allows nothing before it. Outside the root
    // there are only comments and white space, because expat rejects other text there while this
    // scanner drops it.
    std::string document() {
        std::string xml;
        if (chance(2))
            xml += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
        if (chance(3))
            xml += "<!-- before -->\n";
        element(xml, 0);
        if (chance(3))
            xml += "\n<!-- after --> ";
        return xml;
    }

private:
    // True about once in outOf draws, so chance(4) is one in four. outOf must not be 0, since it
    // is the divisor.
    bool chance(unsigned outOf) { return m_random() % outOf == 0; }
    template <std::size_t N>
    const char *pick(const char *const (&pool)[N]) {
        return pool[m_random() % N];
    }

    // Joins 0 to 4 pieces, so the result may be empty. The pool has no bare "<" or "&", and no "]"
    // that could form a forbidden "]]>" with a following ">". Neighbouring pieces can combine:
    // "\r" and then "\n" make a single line end.
    std::string text(bool attribute) {
        static const char *const pool[] = {
            "abc",    " ",      "\n",       "\r\n",         "\r",
            "\t",     "&amp;",  "&lt;",     "&gt;",         "&quot;",
            "&apos;", "&#65;",  "&#x42;",   "&#x1F600;",    "&#10;",
            "&#13;",  "&#9;",   "\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80",
            ">",      "'",      "x y",      "0.25",         "&#xe9;",
            "&#233;", "_x000D_"};
        std::string out;
        const unsigned pieces = m_random() % 5;
        for (unsigned i = 0; i < pieces; ++i)
            out += pick(pool);
        // A raw double quote would end an attribute value early, as element() wraps values in
        // double quotes. It is therefore added to element text only.
        if (!attribute && chance(6))
            out += "\"";
        return out;
    }

    void element(std::string &xml, unsigned depth) {
        // Prefixes may be used without a declaration, because the expat parser below is created
        // without namespace processing and takes "x:e" as an ordinary name.
        static const char *const names[] = {"c", "row", "x:e", "x14:cfRule", "v", "t", "si"};
        static const char *const attributeNames[] = {"r",       "s",     "t",           "x:id",
                                                     "xmlns:x", "xmlns", "mc:Ignorable"};
        const std::string name = pick(names);
        xml += "<" + name;
        // Expat rejects a start tag that repeats an attribute name. A name drawn twice is skipped,
        // so a tag may carry fewer attributes than were drawn.
        std::vector<std::string> used;
        const unsigned attributes = m_random() % 4;
        for (unsigned i = 0; i < attributes; ++i) {
            const std::string attribute = pick(attributeNames);
            if (std::find(used.begin(), used.end(), attribute) != used.end())
                continue;
            used.push_back(attribute);
            xml += (chance(4) ? "\n  " : " ") + attribute + (chance(5) ? " = " : "=");
            xml += "\"" + text(/*attribute=*/true) + "\"";
        }
        if (chance(4)) {
            xml += chance(2) ? "/>" : " />";
            return;
        }
        xml += ">";
        const unsigned children = m_random() % 5;
        for (unsigned i = 0; i < children; ++i) {
            // Text fills two of the six cases and is thus twice as likely as the other kinds. From
            // depth 5 on, case 2 adds nothing, which ends the recursion after six levels.
            switch (m_random() % 6) {
            case 0:
            case 1:
                xml += text(/*attribute=*/false);
                break;
            case 2:
                if (depth < 5)
                    element(xml, depth + 1);
                break;
            // With the extra bracket the section ends in "]]]>", whose first "]" is content. This
            // tests that the closing sequence is found at the right byte.
            case 3:
                // Line ends inside CDATA stay out: this reader keeps them verbatim.
                xml += "<![CDATA[a<b>&amp;" + std::string(chance(2) ? "]" : "") + "]]>";
                break;
            case 4:
                // The space between the dashes is needed, as "--" is not allowed inside an XML
                // comment.
                xml += "<!-- note - -->";
                break;
            default:
                xml += "<?pi data?>";
                break;
            }
        }
        xml += "</" + name + (chance(4) ? " >" : ">");
    }

    std::mt19937 m_random;
};

// Writes expat's callbacks in the recorder's string format so that the two lists can be compared
// directly. The callbacks are static because expat is a C library; the object reaches them through
// the user data pointer.
struct ExpatEvents {
    std::vector<std::string> events;

    // Without a colon rfind returns npos, and adding 1 wraps to 0, which keeps the whole name. For
    // "x14:cfRule" the colon is at 3, so the result starts at 4.
    static std::string_view localName(std::string_view name) {
        return name.substr(name.rfind(':') + 1);
    }
    static void start(void *data, const XML_Char *name, const XML_Char **attributes) {
        std::string line = "start " + std::string(localName(name));
        // Expat passes names and values in turn and ends the array with a null pointer, hence the
        // step of two. Attribute names keep their prefix, unlike element names.
        for (const XML_Char **a = attributes; *a != nullptr; a += 2)
            line += " " + std::string(a[0]) + "=" + std::string(a[1]);
        static_cast<ExpatEvents *>(data)->events.push_back(line);
    }
    static void end(void *data, const XML_Char *name) {
        static_cast<ExpatEvents *>(data)->events.push_back("end " + std::string(localName(name)));
    }
    // The text has no terminating NUL, so the length must be used. Expat may also deliver one run
    // of text in several calls.
    static void characters(void *data, const XML_Char *text, int length) {
        static_cast<ExpatEvents *>(data)->events.push_back(
            "text " + std::string(text, static_cast<std::size_t>(length)));
    }
};

} // namespace

TEST(XMLScannerDifferential, MatchesExpatOnGeneratedDocuments) {
    DocumentGenerator generator(20260611);
    for (int n = 0; n < 500; ++n) {
        const std::string xml = generator.document();
        SCOPED_TRACE(xml);

        // Declared before the parser, which holds a pointer to it, so that it is destroyed after
        // the parser.
        ExpatEvents expat;
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate(nullptr), &XML_ParserFree);
        XML_SetUserData(parser.get(), &expat);
        XML_SetElementHandler(parser.get(), &ExpatEvents::start, &ExpatEvents::end);
        XML_SetCharacterDataHandler(parser.get(), &ExpatEvents::characters);
        // A failure here means the generator wrote something that isn't well-formed, and comparing
        // events would then say nothing about the scanner.
        ASSERT_EQ(XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE),
                  XML_STATUS_OK)
            << XML_ErrorString(XML_GetErrorCode(parser.get()));

        EventRecorder recorder;
        SAXDriver::parseData(xml, "xl/part.xml", recorder);
        // The parsers cut text at different places, for instance the scanner splits it at comments
        // and CDATA, so both lists are merged before the comparison.
        ASSERT_EQ(mergedText(recorder.events), mergedText(expat.events));
    }
}
