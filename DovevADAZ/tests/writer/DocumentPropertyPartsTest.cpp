/*
 * Checks the text written for the core and custom document property parts, and the instant format
 * their dates use. Expected strings are built from coreStart, customStart and dates() and mostly
 * compared whole, so the order of elements and attributes, the spacing and the escaping are all
 * under test. Two tests also feed the finished text to the SAX driver, whose handler ignores every
 * event, so that only a parse failure can fail them. Values without a written form, such as NaN or
 * a date past year 9999, are expected to be left out or replaced by a fallback.
 */
#include "DovevADAZ/writer/DocumentPropertyParts.h"

#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace dovevadaz {
namespace {

using zedaridev::AbsoluteTime;
using zedaridev::CustomDocumentProperties;
using zedaridev::CustomDocumentProperty;
using zedaridev::DocumentProperties;

// Stops after the root's opening tag, so each test adds the children and the closing tag itself.
// The namespace declarations take part in a whole-string comparison, so their order and spacing
// matter.
const std::string coreStart =
    R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)";
// The default namespace covers the property elements, so these are expected without a prefix while
// their typed values carry vt.
const std::string customStart =
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" )"
    R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)";

// Takes both instants as finished text, so a test states the date it expects after fallbacks
// instead of computing it with the code under test.
std::string dates(std::string_view created, std::string_view modified) {
    return R"(<dcterms:created xsi:type="dcterms:W3CDTF">)" + std::string(created)
           + R"(</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">)"
           + std::string(modified) + "</dcterms:modified>";
}

/// Accepts any element; a part that is not well-formed XML makes the driver throw.
struct AnyElements final : zedaridev::SAXHandler {
    void didStartElement(std::string_view, const zedaridev::SAXAttributes &) override {}
    void foundCharacters(std::string_view) override {}
    void didEndElement(std::string_view) override {}
};

// Seconds are rounded down, not towards zero: -0.5 becomes -1 and prints 23:59:59 of the day
// before, and 3661.9 seconds into a day print as 01:01:01. Results outside years 1 to 9999 have no
// text.
TEST(InstantText, PrintsUTCFromTheSecondsAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        double seconds;
        std::optional<std::string> expected;
    };
    // The 1900 row is 25508 days before the epoch. 1900-01-01 is 25567 days before it, so the row
    // lies 59 days into the year: 1 March with a 28-day February, but 29 February if 1900 were
    // taken for a leap year. The bounds are tested on both sides, with fractions that must not
    // push a value across.
    const Case cases[] = {
        {"the epoch", 0, "1970-01-01T00:00:00Z"},
        {"the fallback instant", 1767225600, "2026-01-01T00:00:00Z"},
        {"a leap day with a fraction", 951782400 + 3661.9, "2000-02-29T01:01:01Z"},
        {"half a second before the epoch", -0.5, "1969-12-31T23:59:59Z"},
        {"1900, not a leap year", -2203891200, "1900-03-01T00:00:00Z"},
        {"first writable second", -62135596800.0, "0001-01-01T00:00:00Z"},
        {"last writable second", 253402300799.75, "9999-12-31T23:59:59Z"},
        {"year 10000", 253402300800.0, std::nullopt},
        {"year 0", -62135596800.5, std::nullopt},
        {"NaN", nan, std::nullopt},
        {"infinity", infinity, std::nullopt},
        {"minus infinity", -infinity, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An instant that cannot be written must give nullopt; an empty string would not compare
        // equal to it.
        EXPECT_EQ(instantText(AbsoluteTime{c.seconds}), c.expected);
    }
}

TEST(CorePropertiesXML, DefaultPropertiesGolden) {
    EXPECT_EQ(corePropertiesXML(DocumentProperties{}),
              coreStart + "<dc:creator>Corvane</dc:creator>"
                  + dates("2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z") + "</cp:coreProperties>");
    // An empty creator is still a value: the element is written empty, and the default name does
    // not come back.
    DocumentProperties anonymous;
    anonymous.creator = "";
    EXPECT_EQ(corePropertiesXML(anonymous),
              coreStart + "<dc:creator></dc:creator>"
                  + dates("2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z") + "</cp:coreProperties>");
}

// The fields are set in a different order from the expected elements, so the output order has to
// come from the writer. The two dates sit between language and lastModifiedBy.
TEST(CorePropertiesXML, EveryFieldInItsPlace) {
    DocumentProperties properties;
    properties.creator = "Ann";
    properties.lastModifiedBy = "Bob";
    // Ampersand, angle brackets and double quotes are escaped, while the apostrophe stays as it
    // is.
    properties.title = "Q&A <draft> \"v2\" it's";
    properties.subject = "";
    // The line break is kept, but U+0001 is dropped because XML 1.0 does not allow that character
    // even as a reference.
    properties.description = "line\nbreak\x01";
    properties.keywords = "k";
    properties.category = "c";
    properties.contentStatus = "s";
    properties.identifier = "i";
    properties.language = "en";
    properties.version = "1.0";
    properties.revision = "7";
    properties.created = AbsoluteTime{1721051130};
    properties.modified = AbsoluteTime{1721051131};
    // Zero is a real instant, the epoch, and must not be mistaken for an absent date.
    properties.lastPrinted = AbsoluteTime{0};
    const std::string xml = corePropertiesXML(properties);
    EXPECT_EQ(xml, coreStart
                       + "<dc:title>Q&amp;A &lt;draft&gt; &quot;v2&quot; it's</dc:title>"
                         "<dc:subject></dc:subject><dc:creator>Ann</dc:creator>"
                         "<dc:description>line\nbreak</dc:description>"
                         "<dc:identifier>i</dc:identifier><dc:language>en</dc:language>"
                       + dates("2024-07-15T13:45:30Z", "2024-07-15T13:45:31Z")
                       + "<cp:lastModifiedBy>Bob</cp:lastModifiedBy><cp:category>c</cp:category>"
                         "<cp:contentStatus>s</cp:contentStatus><cp:version>1.0</cp:version>"
                         "<cp:revision>7</cp:revision><cp:keywords>k</cp:keywords>"
                         "<cp:lastPrinted>1970-01-01T00:00:00Z</cp:lastPrinted>"
                         "</cp:coreProperties>");
    AnyElements handler;
    EXPECT_NO_THROW(zedaridev::SAXDriver::parseData(xml, "docProps/core.xml", handler));
}

// Modified falls back to created, and created to the fixed instant 2026-01-01. The chain runs one
// way only: a lone modified date does not fill in created.
TEST(CorePropertiesXML, ResolvesTheTwoMandatoryDates) {
    struct Case {
        const char *name;
        std::optional<double> created;
        std::optional<double> modified;
        std::string expected;
    };
    // 1e13 seconds lies beyond the last writable second, 253402300799, so that date is treated as
    // if it were unset. With modified absent too, both dates end at the fixed instant.
    const Case cases[] = {
        {"only modified", std::nullopt, 0, dates("2026-01-01T00:00:00Z", "1970-01-01T00:00:00Z")},
        {"only created", 0, std::nullopt, dates("1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z")},
        {"created past 9999 counts as absent", 1e13, std::nullopt,
         dates("2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z")},
        {"modified not finite falls back to created", 0, std::nan(""),
         dates("1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentProperties properties;
        // Assigned only when the case has a value, so that an absent date is tested as the default
        // state of the properties.
        if (c.created)
            properties.created = AbsoluteTime{*c.created};
        if (c.modified)
            properties.modified = AbsoluteTime{*c.modified};
        EXPECT_EQ(corePropertiesXML(properties), coreStart + "<dc:creator>Corvane</dc:creator>"
                                                     + c.expected + "</cp:coreProperties>");
    }
    // The last printing date is optional, so an instant before year 1 removes the element where
    // created and modified would get a substitute.
    DocumentProperties farPrinted;
    farPrinted.lastPrinted = AbsoluteTime{-1e13};
    EXPECT_EQ(corePropertiesXML(farPrinted).find("lastPrinted"), std::string::npos);
}

// Integers change type at the 32-bit limit: -2147483648 still fits vt:i4, while 2147483648 is one
// too large and becomes vt:i8. A link puts its target in an attribute and leaves its value element
// empty.
TEST(CustomPropertiesXML, EveryValueCaseGolden) {
    const CustomDocumentProperties properties{
        CustomDocumentProperty::text("Client", "A & B"),
        CustomDocumentProperty::integer("Small", -2147483648),
        CustomDocumentProperty::integer("Large", 2147483648),
        CustomDocumentProperty::number("Two", 2.0),
        CustomDocumentProperty::number("Tenth", 0.1),
        CustomDocumentProperty::boolean("No", false),
        CustomDocumentProperty::boolean("Yes", true),
        CustomDocumentProperty::date("When", AbsoluteTime{1767225600}),
        CustomDocumentProperty::link("Linked \"x\"", "Sheet1!$A$1"),
    };
    // Repeated for each property with the same fmtid; only the pid, counted from 2, and what
    // follows it differ.
    const std::string property = R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" )";
    const std::string xml = customPropertiesXML(properties);
    EXPECT_EQ(
        xml,
        customStart + property
            + R"(pid="2" name="Client"><vt:lpwstr>A &amp; B</vt:lpwstr></property>)" + property
            + R"(pid="3" name="Small"><vt:i4>-2147483648</vt:i4></property>)" + property
            + R"(pid="4" name="Large"><vt:i8>2147483648</vt:i8></property>)" + property
            + R"(pid="5" name="Two"><vt:r8>2</vt:r8></property>)" + property
            + R"(pid="6" name="Tenth"><vt:r8>0.1</vt:r8></property>)" + property
            + R"(pid="7" name="No"><vt:bool>0</vt:bool></property>)" + property
            + R"(pid="8" name="Yes"><vt:bool>1</vt:bool></property>)" + property
            + R"(pid="9" name="When"><vt:filetime>2026-01-01T00:00:00Z</vt:filetime></property>)"
            + property
            + R"(pid="10" name="Linked &quot;x&quot;" linkTarget="Sheet1!$A$1"><vt:lpwstr/></property>)"
            + "</Properties>");
    AnyElements handler;
    EXPECT_NO_THROW(zedaridev::SAXDriver::parseData(xml, "docProps/custom.xml", handler));
}

// A skipped property uses up no pid: "Kept" is third in the list but gets 2, the first number. Its
// empty text still counts as a value and is written.
TEST(CustomPropertiesXML, LeavesOutWhatCannotBeWritten) {
    EXPECT_EQ(customPropertiesXML({}), customStart + "</Properties>");
    const CustomDocumentProperties properties{
        CustomDocumentProperty::number("NaN", std::nan("")),
        CustomDocumentProperty::date("Far", AbsoluteTime{1e13}),
        CustomDocumentProperty::text("Kept", ""),
    };
    EXPECT_EQ(customPropertiesXML(properties),
              customStart
                  + R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" )"
                    R"(name="Kept"><vt:lpwstr></vt:lpwstr></property></Properties>)");
}

} // namespace
} // namespace dovevadaz
