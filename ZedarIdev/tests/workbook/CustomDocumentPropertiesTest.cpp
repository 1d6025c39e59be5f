/*
 * Checks a single typed property value first, then the ordered list that holds such properties
 * under unique names. The list tests change it by name, by position and through a callback on an
 * optional value, then compare the name order, since a change must keep the place of names it does
 * not touch. Names in the list match by canonical equivalence but not across letter case, while
 * equality of two properties compares the spelling exactly. Each test builds its own objects and
 * shares only the two spelling constants.
 */
#include "ZedarIdev/workbook/CustomDocumentProperties.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zedaridev;

namespace {

using Property = CustomDocumentProperty;
using Strings = std::vector<std::string>;

// "Café" with a precomposed é, and with e followed by a combining acute accent.
const std::string composed = "Caf\xC3\xA9";
const std::string decomposed = "Cafe\xCC\x81";

} // namespace

// Each case builds a property through one factory and records which typed reads answer for it. No
// read converts: the integer 5 gives nothing as a number, and 5.0 gives nothing as an integer
// although the value is whole.
TEST(CustomDocumentPropertyValue, TypedReadsOnlyForTheirOwnCase) {
    struct Case {
        std::string_view name;
        Property property;
        std::string reads; // which of the six typed reads give a value
    };
    const Case cases[] = {
        {"text", Property::text("p", "x"), "text"},
        {"integer", Property::integer("p", 5), "integer"},
        {"number", Property::number("p", 5.0), "number"},
        {"bool", Property::boolean("p", false), "bool"},
        {"date", Property::date("p", AbsoluteTime{86400.5}), "date"},
        {"link", Property::link("p", "_Toc1"), "link"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Property &p = c.property;
        std::string reads;
        for (const auto &[name, present] : {std::pair{"text", p.textValue().has_value()},
                                            std::pair{"integer", p.integerValue().has_value()},
                                            std::pair{"number", p.numberValue().has_value()},
                                            std::pair{"bool", p.boolValue().has_value()},
                                            std::pair{"date", p.dateValue().has_value()},
                                            std::pair{"link", p.linkValue().has_value()}})
            if (present)
                reads += reads.empty() ? name : std::string(" ") + name;
        EXPECT_EQ(reads, c.reads);
    }
    // Comparing an optional with a plain value also fails when the optional is empty. That matters
    // for the boolean: false must come back as a present false, not as absence.
    EXPECT_EQ(Property::integer("p", 5).integerValue(), 5);
    EXPECT_EQ(Property::number("p", 2.5).numberValue(), 2.5);
    EXPECT_EQ(Property::boolean("p", false).boolValue(), false);
    EXPECT_EQ(Property::text("p", "x").textValue(), "x");
    EXPECT_EQ(Property::link("p", "_Toc1").linkValue(), "_Toc1");
    EXPECT_EQ(Property::date("p", AbsoluteTime{86400.5}).dateValue(), AbsoluteTime{86400.5});
}

TEST(CustomDocumentPropertyValue, CasesNeverEqualEachOther) {
    struct Case {
        std::string_view name;
        Property a;
        Property b;
        bool equal;
    };
    const Case cases[] = {
        {"integer 1 against number 1.0", Property::integer("p", 1), Property::number("p", 1.0),
         false},
        {"text against link", Property::text("p", "x"), Property::link("p", "x"), false},
        {"number 0.0 against -0.0", Property::number("p", 0.0), Property::number("p", -0.0), true},
        {"same instant", Property::date("p", AbsoluteTime{10.0}),
         Property::date("p", AbsoluteTime{10.0}), true},
        {"names differing in case", Property::integer("p", 1), Property::integer("P", 1), false},
        {"names canonically equal but spelled apart", Property::integer(composed, 1),
         Property::integer(decomposed, 1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Equal properties must hash alike for unordered containers to work. The other direction
        // is stricter than std::hash asks, as unequal values may collide, so a new hash function
        // could fail here by chance.
        EXPECT_EQ(std::hash<Property>{}(c.a) == std::hash<Property>{}(c.b), c.equal);
    }
}

// A new name goes to the end, while a known one gets its new value where it stands: Owner is set
// first and again third, yet stays ahead of Client.
TEST(CustomDocumentProperties, AssignmentByNameKeepsFirstPlace) {
    CustomDocumentProperties properties;
    properties.set("Owner", Property::Text{"A"});
    properties.set("Client", Property::Integer{7});
    properties.set("Owner", Property::Text{"B"});
    EXPECT_EQ(properties.names(), (Strings{"Owner", "Client"}));
    EXPECT_EQ(properties.value("Owner"), Property::Value(Property::Text{"B"}));
    EXPECT_EQ(properties.value("owner"), std::nullopt);
    EXPECT_FALSE(properties.contains("owner"));

    // An absent value for a missing name changes nothing.
    const CustomDocumentProperties before = properties;
    properties.set("Missing", std::nullopt);
    EXPECT_FALSE(properties.removeValue("Missing"));
    EXPECT_EQ(properties, before);

    // An absent value for a present name removes it.
    properties.set("Owner", std::nullopt);
    EXPECT_EQ(properties.names(), (Strings{"Client"}));
}

// Building from a list behaves as if its entries were assigned in turn: Owner 1, Client 2, Owner 3
// ends as Owner 3, Client 2.
TEST(CustomDocumentProperties, BuiltFromListKeepsFirstPlaceAndLastValue) {
    const std::vector<Property> list = {Property::integer("Owner", 1),
                                        Property::integer("Client", 2),
                                        Property::integer("Owner", 3)};
    const CustomDocumentProperties fromVector(list);
    const CustomDocumentProperties fromLiteral = {Property::integer("Owner", 1),
                                                  Property::integer("Client", 2),
                                                  Property::integer("Owner", 3)};
    for (const CustomDocumentProperties *properties : {&fromVector, &fromLiteral}) {
        ASSERT_EQ(properties->size(), 2u);
        EXPECT_EQ((*properties)[0], Property::integer("Owner", 3));
        EXPECT_EQ((*properties)[1], Property::integer("Client", 2));
    }
    EXPECT_EQ(fromVector, fromLiteral);
}

// The list is filled with the decomposed spelling and then addressed with the composed one. Later
// writes keep the spelling that entered first, so reading the names back gives the text as it was
// stored.
TEST(CustomDocumentProperties, CanonicallyEquivalentNamesMatchAndStoredSpellingStays) {
    CustomDocumentProperties properties = {Property::text(decomposed, "x"),
                                           Property::integer("Other", 1)};
    EXPECT_TRUE(properties.contains(composed));
    EXPECT_EQ(properties.value(composed), Property::Value(Property::Text{"x"}));

    properties.set(composed, Property::Text{"y"});
    EXPECT_EQ(properties.names(), (Strings{decomposed, "Other"}));
    EXPECT_EQ(properties[0].textValue(), "y");

    properties.modifyValue(composed, [](std::optional<Property::Value> &value) {
        // On failure an ASSERT macro returns from the enclosing function, here only the lambda,
        // which must return void for that. It keeps the dereference below from touching an empty
        // optional.
        ASSERT_TRUE(value.has_value());
        *value = Property::Text{"z"};
    });
    EXPECT_EQ(properties.names(), (Strings{decomposed, "Other"}));
    EXPECT_EQ(properties[0].textValue(), "z");

    // A list naming one property both ways holds it once, under its first spelling.
    const CustomDocumentProperties built = {Property::integer(composed, 1),
                                            Property::integer(decomposed, 2)};
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0], Property::integer(composed, 2));

    EXPECT_TRUE(properties.removeValue(composed));
    EXPECT_EQ(properties.names(), (Strings{"Other"}));
}

TEST(CustomDocumentProperties, RemovalKeepsTheOrderOfTheRest) {
    CustomDocumentProperties properties = {Property::integer("A", 1), Property::integer("B", 2),
                                           Property::integer("C", 3), Property::integer("D", 4),
                                           Property::integer("", 5)};
    EXPECT_EQ(properties.value(""), Property::Value(Property::Integer{5}));

    // Removing by position hands back the removed property. The entries behind it move up by one,
    // and the removals by name that follow must still find them at their new places.
    EXPECT_EQ(properties.remove(1), Property::integer("B", 2));
    EXPECT_EQ(properties.names(), (Strings{"A", "C", "D", ""}));
    EXPECT_TRUE(properties.removeValue("C"));
    EXPECT_EQ(properties.names(), (Strings{"A", "D", ""}));
    EXPECT_TRUE(properties.removeValue(""));
    EXPECT_EQ(properties.names(), (Strings{"A", "D"}));
    // Names removed earlier can come back, at the end.
    properties.set("B", Property::Integer{9});
    EXPECT_EQ(properties.names(), (Strings{"A", "D", "B"}));
    EXPECT_EQ(properties.value("B"), Property::Value(Property::Integer{9}));

    EXPECT_EQ(std::distance(properties.begin(), properties.end()), 3);
    // With three entries left, 3 is the first position out of range. The last check shows that the
    // failed removal took nothing away.
    EXPECT_THROW((void)properties.at(3), std::out_of_range);
    EXPECT_THROW((void)properties.remove(3), std::out_of_range);
    EXPECT_EQ(properties.names(), (Strings{"A", "D", "B"}));
}

TEST(CustomDocumentProperties, ModifyValueIsLookupThenAssignment) {
    CustomDocumentProperties properties = {Property::integer("Count", 1),
                                           Property::text("Note", "n")};
    // Handles both states of the optional: a present count goes up by one, an absent one starts at
    // 0. std::get throws if the value is not an integer, so use it on integer properties only.
    const auto increment = [](std::optional<Property::Value> &value) {
        if (value)
            *value = Property::Integer{std::get<Property::Integer>(*value).integer + 1};
        else
            value = Property::Integer{0};
    };
    properties.modifyValue("Count", increment);
    properties.modifyValue("Fresh", increment);
    properties.modifyValue("Note", [](std::optional<Property::Value> &value) { value.reset(); });
    EXPECT_EQ(properties, (CustomDocumentProperties{Property::integer("Count", 2),
                                                    Property::integer("Fresh", 0)}));
}

TEST(CustomDocumentProperties, EqualityIsOrderedAndHashingFollowsIt) {
    const CustomDocumentProperties ab = {Property::integer("A", 1), Property::integer("B", 2)};
    const CustomDocumentProperties ba = {Property::integer("B", 2), Property::integer("A", 1)};
    // Reaches the same content as ab by another route: A starts at 0 and is reassigned to 1 after
    // B was added, keeping its first place. Equality and hash must depend on content and order,
    // not on the path taken.
    CustomDocumentProperties rebuilt;
    rebuilt.set("A", Property::Integer{0});
    rebuilt.set("B", Property::Integer{2});
    rebuilt.set("A", Property::Integer{1});
    const auto hash = std::hash<CustomDocumentProperties>{};
    EXPECT_NE(ab, ba);
    EXPECT_NE(hash(ab), hash(ba));
    EXPECT_EQ(ab, rebuilt);
    EXPECT_EQ(hash(ab), hash(rebuilt));
}
