/*
 * Checks the helpers that write XML text, first by exact output and then by reading the result
 * back. The exact tests cover escaping, attributes, number text and UTF-8 repair, and a million
 * random doubles must survive being written and parsed. For the read-back tests, WrittenThenRead
 * collects one attribute and one element's text from a small part, which runs through both
 * SAXDriver engines so that neither can depend on a quirk of the other.
 */
#include "ZedarIdev/xml/XML.h"

#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/tests/xml/EventRecorder.h"
#include "ZedarIdev/xml/OOXMLEscape.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace zedaridev;
using zedaridev::testsupport::EventRecorder;

TEST(XML, Escaping) {
    struct Case {
        std::string_view input;
        // Tab and line feed become references here, since an XML parser turns the raw characters
        // into spaces inside an attribute value.
        std::string_view attribute;
        // Tab and line feed stay raw in element text, but a carriage return is still written as a
        // reference, because parsers turn a raw one into a line feed.
        std::string_view text;
    };
    const Case cases[] = {
        {"\t\x01'>", "&#9;'&gt;", "\t'&gt;"},
        {"a\"b&c<d", "a&quot;b&amp;c&lt;d", "a&quot;b&amp;c&lt;d"},
        {"1\r\n2\n3", "1&#13;&#10;2&#10;3", "1&#13;\n2\n3"},
        {"\x1F\x7F caf\xC3\xA9 \xF0\x9F\x98\x80", "\x7F caf\xC3\xA9 \xF0\x9F\x98\x80",
         "\x7F caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"", "", ""},
        // Noncharacters XML cannot carry are dropped; ill-formed UTF-8 becomes U+FFFD, one per
        // maximal subpart (a lone surrogate is three).
        {"a\xEF\xBF\xBE b\xEF\xBF\xBF c\xEF\xBF\xBD", "a b c\xEF\xBF\xBD", "a b c\xEF\xBF\xBD"},
        {"\xED\xA0\x80<", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD&lt;",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD&lt;"},
        {"x\xC3", "x\xEF\xBF\xBD", "x\xEF\xBF\xBD"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        EXPECT_EQ(XML::escape(c.input), c.attribute);
        EXPECT_EQ(XML::escapeText(c.input), c.text);
        // Starts with content to show that the helper appends and leaves what the buffer already
        // holds.
        std::string appended = "x";
        XML::appendEscaped(appended, c.input);
        EXPECT_EQ(appended, "x" + std::string(c.attribute));
    }
}

TEST(XML, EscapingKeepsControlsAsSpreadsheetEscapes) {
    // The first literal is split after \x01 because a hex escape takes in all following hex digits
    // and would swallow the "b". The second needs its length of 5, as it contains a NUL.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a\x01"
         "b\x1F\x0B",
         "a_x0001_b_x001f__x000b_"},
        // Tab, line feed and carriage return keep their references; U+0000 is still dropped.
        {std::string_view("\t\n\r\0<", 5), "&#9;&#10;&#13;&lt;"},
        // A literal escape is written as it stands.
        {"_x0041_ & \xC3\xA9", "_x0041_ &amp; \xC3\xA9"},
    };
    for (const auto &[input, expected] : cases) {
        std::string out;
        XML::appendEscapedKeepingControls(out, input);
        EXPECT_EQ(out, expected) << testing::PrintToString(input);
    }
}

TEST(XML, Attributes) {
    // A missing value writes nothing, while an empty string still writes the attribute. Output
    // begins with a space, so it can directly follow an element name.
    EXPECT_EQ(XML::attribute("r", std::nullopt), "");
    EXPECT_EQ(XML::attribute("r", "a<b"), " r=\"a&lt;b\"");
    EXPECT_EQ(XML::attribute("r", ""), " r=\"\"");
    EXPECT_EQ(XML::flagAttribute("hidden", false), "");
    EXPECT_EQ(XML::flagAttribute("hidden", true), " hidden=\"1\"");
    EXPECT_EQ(XML::intAttribute("x", -3), " x=\"-3\"");
    EXPECT_EQ(XML::intAttribute("x", std::nullopt), "");
    // This value has no positive counterpart in long long, so a conversion that negates first
    // would overflow.
    EXPECT_EQ(XML::intAttribute("x", std::numeric_limits<long long>::min()),
              " x=\"-9223372036854775808\"");
}

TEST(XML, NumberText) {
    struct Case {
        double value;
        std::string_view text;
    };
    // Whole numbers below 1e15 in magnitude are written as plain digits; 1e15 itself gets ".0".
    // Negative zero loses its sign.
    const Case cases[] = {
        {3.0, "3"},
        {-12.0, "-12"},
        {-0.0, "0"},
        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {1e15, "1000000000000000.0"},
        {1e-7, "1e-07"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XML::numberText(c.value), c.text);
    }
}

TEST(XML, NumberTextRoundTripsRandomDoubles) {
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> integral(-1e15, 1e15);
    for (int n = 0; n < 1000000; ++n) {
        // Every bit pattern, and whole numbers around the integer boundary.
        double value =
            n % 4 == 0 ? std::nearbyint(integral(random)) : std::bit_cast<double>(random());
        // About one random bit pattern in 2048 is an infinity or NaN, which this round trip leaves
        // out.
        if (!std::isfinite(value))
            continue;
        const std::string text = XML::numberText(value);
        const auto back = parseDouble(text);
        ASSERT_TRUE(back.has_value()) << text;
        // Bits are compared because == treats 0.0 and -0.0 as equal. Negative zero is written as
        // "0", so positive zero is expected back for it.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*back),
                  std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value))
            << text;
        if (std::fabs(value) < 1e15 && value == std::nearbyint(value)) {
            ASSERT_EQ(text.find_first_not_of("-0123456789"), std::string::npos) << text;
        }
    }
}

TEST(XML, NeedsPreservedSpaceAndLocalName) {
    EXPECT_FALSE(XML::needsPreservedSpace(""));
    EXPECT_FALSE(XML::needsPreservedSpace("abc"));
    EXPECT_TRUE(XML::needsPreservedSpace(" abc"));
    EXPECT_TRUE(XML::needsPreservedSpace("abc "));
    // A non-ASCII character at the end counts as needing preservation, although it isn't white
    // space.
    EXPECT_TRUE(XML::needsPreservedSpace("caf\xC3\xA9"));
    EXPECT_TRUE(XML::needsPreservedSpace("\tx"));
    EXPECT_FALSE(XML::needsPreservedSpace("a b"));
    EXPECT_EQ(XML::localName("x14:cfRule"), "cfRule");
    EXPECT_EQ(XML::localName("a:b:c"), "c");
    EXPECT_EQ(XML::localName("row"), "row");
    EXPECT_EQ(std::string(XML::posixLocale().getName()), "en_US_POSIX");
    // Equal addresses show that repeated calls return one shared object.
    EXPECT_EQ(&XML::posixLocale(), &XML::posixLocale());
}

TEST(XML, DecodeUTF8Repairing) {
    EXPECT_EQ(decodeUTF8Repairing("caf\xC3\xA9"),
              std::make_pair(std::string("caf\xC3\xA9"), false));
    // The flag reports that something was replaced. The lone \xC3 gives one U+FFFD and the "("
    // after it survives; the cut-off pair \xE2\x82 gives a single one.
    EXPECT_EQ(decodeUTF8Repairing("a\xC3(\xE2\x82"),
              std::make_pair(std::string("a\xEF\xBF\xBD(\xEF\xBF\xBD"), true));
}

namespace {

/// Builds a part with the writing helpers and reads it back with both engines.
class WrittenThenRead : public SAXHandler {
public:
    std::string attribute;
    // Kept as delivered and not unescaped, because text can arrive in several runs and an escape
    // such as _x0041_ might be split between two of them.
    std::string text;
    bool inText = false;

    void didStartElement(std::string_view name, const SAXAttributes &attributes) override {
        // The fallback makes a lost attribute show up as "missing" and not pass for an empty
        // value.
        if (name == "c")
            attribute = OOXMLEscape::unescape(attributes.value("v").value_or("missing"));
        inText = name == "t";
    }
    void foundCharacters(std::string_view run) override {
        if (inText)
            text += run;
    }
    void didEndElement(std::string_view) override { inText = false; }
};

} // namespace

TEST(XMLWriteRead, TextSurvivesWriteThenRead) {
    const std::string samples[] = {
        "tab\there",
        "line\nfeed",
        "carriage\rreturn and pair\r\n",
        "controls \x01\x08\x0B\x0C\x1A\x1F end",
        "literal _x0041_ and _x005F_ and _X0041_ and _x12_",
        "  padded \"quoted\" <markup> & more  ",
        "caf\xC3\xA9 \xF0\x9F\x98\x80",
    };
    for (const std::string &sample : samples) {
        SCOPED_TRACE(testing::PrintToString(sample));
        // Two layers are applied: the spreadsheet escape first, then the XML one. Reading undoes
        // them in reverse, the parser first and unescape last.
        const std::string escaped = OOXMLEscape::escape(sample);
        const std::string part = "<r><c" + XML::attribute("v", escaped) + "/><t>"
                                 + XML::escapeText(OOXMLEscape::escape(sample)) + "</t></r>";
        for (const auto engine : {SAXDriver::Engine::scanner, SAXDriver::Engine::foundation}) {
            // A new reader for each engine, since text is appended and would otherwise still hold
            // the first engine's result.
            WrittenThenRead reader;
            SAXDriver driver(reader);
            reader.setDriver(&driver);
            driver.run(std::span(reinterpret_cast<const std::uint8_t *>(part.data()), part.size()),
                       "p", engine);
            EXPECT_EQ(reader.attribute, sample);
            EXPECT_EQ(OOXMLEscape::unescape(reader.text), sample);
        }
    }
}

// What the helpers write must read back under both engines, even from text that XML cannot
// hold as it stands.
TEST(XMLWriteRead, UnwritableCharactersStillGiveAReadablePart) {
    // The two noncharacters vanish. The lone surrogate's three bytes become three U+FFFD, and the
    // four bytes of a value above 0x10FFFF become four.
    const std::string sample = "a\xEF\xBF\xBE\xEF\xBF\xBF \xED\xA0\x80 \xF4\x90\x80\x80 z";
    const std::string cleaned = "a \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
                                "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD z";
    const std::string part =
        "<r><c" + XML::attribute("v", sample) + "/><t>" + XML::escapeText(sample) + "</t></r>";
    for (const auto engine : {SAXDriver::Engine::scanner, SAXDriver::Engine::foundation}) {
        SCOPED_TRACE(engine == SAXDriver::Engine::scanner ? "scanner" : "foundation");
        WrittenThenRead reader;
        SAXDriver driver(reader);
        reader.setDriver(&driver);
        EXPECT_NO_THROW(
            driver.run(std::span(reinterpret_cast<const std::uint8_t *>(part.data()), part.size()),
                       "p", engine));
        EXPECT_EQ(reader.attribute, cleaned);
        EXPECT_EQ(reader.text, cleaned);
    }
}
