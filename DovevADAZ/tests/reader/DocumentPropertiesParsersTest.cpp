/*
 * Feeds small XML texts through the SAX driver into the parsers for a package's core, app and
 * custom property parts, then compares what each parser holds. A case builds its parser, parses
 * once and reads the results from that same object, so no state passes between cases. The date
 * reader is checked directly first. The core and custom cases then show what becomes of a date it
 * refuses: an absent value in the one, plain text in the other.
 */
#include "DovevADAZ/reader/DocumentPropertiesParsers.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::AbsoluteTime;
using zedaridev::CustomDocumentProperty;

// Leaves the root element open, so the user of this text adds a body and, for well-formed input,
// the closing tag.
constexpr const char *coreOpen =
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
    "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";

// The parser lives only for this call. A case that expects a throw and wants to look at the parser
// afterwards must own one itself.
zedaridev::DocumentProperties core(const std::string &body) {
    CorePropertiesParser parser;
    zedaridev::SAXDriver::parseData(std::string(coreOpen) + body + "</cp:coreProperties>",
                                    "docProps/core.xml", parser);
    return parser.properties();
}

TEST(InternetDateTime, ReadsTheProfileAndRefusesTheRest) {
    struct Case {
        const char *text;
        bool allowsFraction;
        // No value means the text must be refused.
        std::optional<double> seconds;
    };
    // Three spellings of one moment must agree: 14:30:15 less 2 hours and 10:00:15 plus 2 hours 30
    // minutes are both 12:30:15 UTC, 1709209815. The same .5 fraction is read or refused by the
    // flag alone, and 29 February is refused for 2023, which is no leap year.
    const std::vector<Case> cases = {
        {"1970-01-01T00:00:00Z", false, 0.0},
        {"2024-02-29T12:30:15Z", false, 1709209815.0},
        {"2024-02-29T14:30:15+02:00", false, 1709209815.0},
        {"2024-02-29T10:00:15-02:30", false, 1709209815.0},
        {"2024-02-29T12:30:15.5Z", true, 1709209815.5},
        {"2024-02-29T12:30:15.5Z", false, std::nullopt},
        {"2024-02-29", false, std::nullopt},
        {"2024-02-29T12:30:15", false, std::nullopt},
        {"2024-02-29T12:30Z", false, std::nullopt},
        {"2023-02-29T12:30:15Z", false, std::nullopt},
        {"2024-13-01T00:00:00Z", false, std::nullopt},
        {"2024-01-01T24:00:00Z", false, std::nullopt},
        {"2024-01-01T00:00:00Zjunk", false, std::nullopt},
        {"2024-01-01T00:00:00.Z", true, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<AbsoluteTime> time = parseInternetDateTime(c.text, c.allowsFraction);
        // A mismatch ends the test here, so the expected value is only dereferenced below when it
        // is present.
        ASSERT_EQ(time.has_value(), c.seconds.has_value());
        if (time) {
            EXPECT_DOUBLE_EQ(time->secondsSince1970, *c.seconds);
        }
    }
}

TEST(CorePropertiesParser, StoresTextsAsCollectedAndDatesOnlyWhenTheyRead) {
    // With no elements in the part the defaults stay as they are, and the default creator is
    // itself not empty.
    const zedaridev::DocumentProperties none = core("");
    EXPECT_EQ(none, zedaridev::DocumentProperties{});
    EXPECT_EQ(none.creator, "Corvane");

    const zedaridev::DocumentProperties p =
        core("<dc:creator>Ann</dc:creator><dc:title>  </dc:title><dc:subject/>"
             "<cp:keywords>a b</cp:keywords><cp:lastModifiedBy>Bo</cp:lastModifiedBy>"
             "<cp:revision>3</cp:revision><dc:language>de</dc:language>"
             "<dcterms:created xsi:type=\"dcterms:W3CDTF\">\n 2020-01-02T03:04:05Z \n"
             "</dcterms:created>"
             "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2020-01-02T03:04:05.25Z"
             "</dcterms:modified><cp:lastPrinted>2020-01-02</cp:lastPrinted>");
    EXPECT_EQ(p.creator, "Ann");
    // Core texts are not trimmed, unlike Application and the custom values further down.
    EXPECT_EQ(p.title, "  ");
    // An element without content gives an empty string, while description, which the part does not
    // contain, stays without a value.
    EXPECT_EQ(p.subject, "");
    EXPECT_EQ(p.keywords, "a b");
    EXPECT_EQ(p.lastModifiedBy, "Bo");
    EXPECT_EQ(p.revision, "3");
    EXPECT_EQ(p.language, "de");
    EXPECT_EQ(p.description, std::nullopt);
    // The line breaks and spaces around the date do not stop it from being read.
    ASSERT_TRUE(p.created);
    EXPECT_DOUBLE_EQ(p.created->secondsSince1970, 1577934245.0);
    // Both dates are dropped without an error: modified has the fraction .25, which core dates do
    // not allow, and lastPrinted has no time of day.
    EXPECT_EQ(p.modified, std::nullopt);
    EXPECT_EQ(p.lastPrinted, std::nullopt);
}

TEST(CorePropertiesParser, KeepsWhatWasReadBeforeMalformedXML) {
    CorePropertiesParser parser;
    // The text breaks off inside the subject. The title's end tag has been seen by then, so its
    // value must outlast the exception.
    EXPECT_THROW(zedaridev::SAXDriver::parseData(std::string(coreOpen)
                                                     + "<dc:title>T</dc:title><dc:subject>S<",
                                                 "docProps/core.xml", parser),
                 zedaridev::SheetError);
    EXPECT_EQ(parser.properties().title, "T");
}

TEST(AppPropertiesParser, TrimsApplicationAndVersionAndIgnoresOtherCase) {
    struct Case {
        const char *body;
        std::optional<std::string> application;
        std::optional<std::string> version;
    };
    // Trimming can leave an empty string, which still counts as present: two spaces give "", not a
    // missing value. Element names are matched with their case, so application and appVersion set
    // nothing.
    const std::vector<Case> cases = {
        {"", std::nullopt, std::nullopt},
        {"<Application> Microsoft Excel\n</Application><AppVersion>16.0300</AppVersion>",
         "Microsoft Excel", "16.0300"},
        {"<Application>  </Application>", "", std::nullopt},
        {"<application>x</application><appVersion>1</appVersion>", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        AppPropertiesParser parser;
        zedaridev::SAXDriver::parseData(
            std::string("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/"
                        "2006/extended-properties\">")
                + c.body + "</Properties>",
            "docProps/app.xml", parser);
        EXPECT_EQ(parser.application(), c.application);
        EXPECT_EQ(parser.version(), c.version);
    }
}

TEST(CustomPropertiesParser, TypesValuesByTheirElement) {
    struct Case {
        const char *property;
        std::optional<CustomDocumentProperty::Value> value;
    };
    using P = CustomDocumentProperty;
    // Text that does not fit its element's type is kept as text: 12.5 under i4, soon under
    // filetime, and twenty nines under i8, which exceed the largest 64-bit integer. A bool has no
    // such fallback, so yes becomes false. The ui8 element still takes a negative number, and a
    // vector gives the text of the element inside it.
    const std::vector<Case> cases = {
        {"<vt:lpwstr>  padded  </vt:lpwstr>", P::Text{"padded"}},
        {"<vt:i4>42</vt:i4>", P::Integer{42}},
        {"<vt:i4>12.5</vt:i4>", P::Text{"12.5"}},
        {"<vt:ui8>-7</vt:ui8>", P::Integer{-7}},
        {"<vt:i8>99999999999999999999</vt:i8>", P::Text{"99999999999999999999"}},
        {"<vt:r8>1e3</vt:r8>", P::Number{1000.0}},
        {"<vt:r8>abc</vt:r8>", P::Text{"abc"}},
        {"<vt:bool>TRUE</vt:bool>", P::Bool{true}},
        {"<vt:bool>1</vt:bool>", P::Bool{true}},
        {"<vt:bool>yes</vt:bool>", P::Bool{false}},
        {"<vt:filetime>2020-01-02T03:04:05.5Z</vt:filetime>", P::Date{AbsoluteTime{1577934245.5}}},
        {"<vt:filetime>soon</vt:filetime>", P::Text{"soon"}},
        {"<vt:cy>1.5</vt:cy>", P::Text{"1.5"}},
        {"<vt:vector size=\"1\" baseType=\"lpwstr\"><vt:lpwstr>last</vt:lpwstr></vt:vector>",
         P::Text{"last"}},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property);
        CustomPropertiesParser parser;
        zedaridev::SAXDriver::parseData(
            std::string("<Properties xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/"
                        "2006/docPropsVTypes\"><property fmtid=\"x\" pid=\"2\" name=\"p\">")
                + c.property + "</property></Properties>",
            "docProps/custom.xml", parser);
        EXPECT_EQ(parser.properties().value("p"), c.value);
    }
}

TEST(CustomPropertiesParser, NamesLinksAndRepeats) {
    CustomPropertiesParser parser;
    zedaridev::SAXDriver::parseData(
        "<Properties xmlns:vt=\"v\">"
        "<property name=\"a\"><vt:lpwstr>1</vt:lpwstr></property>"
        "<property name=\"\"><vt:lpwstr>empty name</vt:lpwstr></property>"
        "<property name=\"novalue\"></property>"
        "<property name=\"b\" linkTarget=\"Range1\"><vt:lpwstr>shown</vt:lpwstr></property>"
        "<property name=\"A\"><vt:i4>3</vt:i4></property>"
        "<property name=\"a\"><vt:lpwstr>2</vt:lpwstr></property>"
        "</Properties>",
        "docProps/custom.xml", parser);
    const zedaridev::CustomDocumentProperties &properties = parser.properties();
    // Six property elements leave three entries: the one with an empty name and the one without a
    // value are dropped, and the second "a" replaces the first.
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_EQ(properties[0].name, "a");
    // The later value wins but keeps the earlier place, so "a" stays at index 0.
    EXPECT_EQ(properties[0].value,
              CustomDocumentProperty::Value(CustomDocumentProperty::Text{"2"}));
    EXPECT_EQ(properties[1].name, "b");
    // A linkTarget takes precedence over the value element written beside it.
    EXPECT_EQ(properties[1].value,
              CustomDocumentProperty::Value(CustomDocumentProperty::Link{"Range1"}));
    // Names differ by case, so "A" is an entry of its own.
    EXPECT_EQ(properties[2].name, "A");
}

} // namespace
} // namespace dovevadaz
