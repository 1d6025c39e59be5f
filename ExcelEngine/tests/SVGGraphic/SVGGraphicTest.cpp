/*
 * Checks the value types behind SVGGraphic by building them directly in memory. Two small helpers
 * make painted elements and two-stop gradients, which the colour and paint tests share. The other
 * tests cover when a graphic may be redrawn, equality and hashing of segments, and the order in
 * which transforms compose. The tests share no state, so they can run in any order.
 */
#include "ExcelEngine/SVGGraphic/SVGGraphic.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace excelengine {
namespace {

using zedaridev::ByteBuffer;

// The outline is a bare move and close, because the colour test looks at the paints alone.
SVGGraphic::Element paintedElement(SVGGraphic::Paint fill, SVGGraphic::Paint stroke) {
    SVGGraphic::Element element;
    element.name = "rect";
    element.segments = {SVGGraphic::Segment::move({0, 0}), SVGGraphic::Segment::close()};
    element.fill = std::move(fill);
    element.stroke = std::move(stroke);
    return element;
}

// The second stop's opacity of 0.5 matters to the paint test, which sets it to 1 to get an unequal
// gradient. With 1 here, the two would compare equal.
SVGGraphic::Gradient twoStopGradient(std::string first, std::string second) {
    SVGGraphic::Gradient gradient;
    gradient.stops = {{0, std::move(first), 1}, {1, std::move(second), 0.5}};
    return gradient;
}

TEST(SVGGraphicColors, ListsEachColourOnceInOrderOfFirstUse) {
    using Paint = SVGGraphic::Paint;
    // Expected order is fill before stroke, with gradient stops in sequence. The second element
    // adds 00FF00, repeats FF0000, then adds 0000FF from its stroke; the third adds 000000; the
    // last adds only FFFFFF. Paints of none add nothing.
    const std::vector<SVGGraphic::Element> elements = {
        paintedElement(Paint::color("FF0000"), Paint::none()),
        paintedElement(Paint::gradient(twoStopGradient("00FF00", "FF0000")),
                       Paint::color("0000FF")),
        paintedElement(Paint::none(), Paint::gradient(twoStopGradient("000000", "00FF00"))),
        paintedElement(Paint::color("0000FF"), Paint::color("FFFFFF")),
    };
    EXPECT_EQ(SVGGraphic::colorsOf(elements),
              (std::vector<std::string>{"FF0000", "00FF00", "0000FF", "000000", "FFFFFF"}));
    EXPECT_TRUE(SVGGraphic::colorsOf({}).empty());
}

TEST(SVGGraphicCanRedraw, IsFalseExactlyWithNotes) {
    SVGGraphic graphic(ByteBuffer::copyOf("<svg/>"), PreservingXML(ByteBuffer::copyOf("<svg/>")));
    EXPECT_TRUE(graphic.canRedraw());
    // One entry in the notes is enough to turn redrawing off, and the copy below must carry both
    // the note and the source XML.
    graphic.unsupported = {"filter"};
    EXPECT_FALSE(graphic.canRedraw());
    const SVGGraphic copy = graphic;
    EXPECT_FALSE(copy.canRedraw());
    EXPECT_EQ(copy.xml.data().view(), "<svg/>");
}

TEST(SVGGraphicSegment, HashAgreesWithEquality) {
    using Segment = SVGGraphic::Segment;
    // Neighbouring values differ in one respect: kind alone for the first two, coordinate order
    // for the lines, control point order for the cubics. A hash that ignores the kind or mixes its
    // parts without regard to order would collide here.
    const std::vector<Segment> distinct = {
        Segment::move({1, 2}),
        Segment::line({1, 2}),
        Segment::line({2, 1}),
        Segment::cubic({1, 2}, {3, 4}, {5, 6}),
        Segment::cubic({1, 2}, {5, 6}, {3, 4}),
        Segment::close(),
    };
    const std::hash<Segment> hash;
    for (std::size_t i = 0; i < distinct.size(); ++i)
        for (std::size_t j = 0; j < distinct.size(); ++j) {
            EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << " " << j;
            if (i != j) {
                // std::hash may legally collide for unequal values, so this asks more than the
                // contract does. A new hash function has to keep these six apart.
                EXPECT_NE(hash(distinct[i]), hash(distinct[j])) << i << " " << j;
            }
        }
    // -0.0 equals 0.0, so the two must hash alike.
    EXPECT_EQ(Segment::line({-0.0, 1}), Segment::line({0.0, 1}));
    EXPECT_EQ(hash(Segment::line({-0.0, 1})), hash(Segment::line({0.0, 1})));
    // The zero rule holds inside control points as well as end points.
    EXPECT_EQ(hash(Segment::cubic({0, -0.0}, {1, 1}, {2, 2})),
              hash(Segment::cubic({0, 0.0}, {1, 1}, {2, 2})));
}

TEST(SVGGraphicPaint, ComparesCaseAndPayload) {
    using Paint = SVGGraphic::Paint;
    const auto gradient = twoStopGradient("FF0000", "0000FF");
    auto otherStop = gradient;
    otherStop.stops[1].opacity = 1;
    auto otherTransform = gradient;
    otherTransform.transform.ty = 1;
    auto radial = gradient;
    radial.radial = true;
    // Each changed gradient differs from the base in one field, so an equality operator that skips
    // opacity, transform or the radial flag fails on that pair.
    const std::vector<Paint> distinct = {
        Paint::none(),
        Paint::color("FF0000"),
        Paint::color("0000FF"),
        Paint::gradient(gradient),
        Paint::gradient(otherStop),
        Paint::gradient(otherTransform),
        Paint::gradient(radial),
    };
    for (std::size_t i = 0; i < distinct.size(); ++i)
        for (std::size_t j = 0; j < distinct.size(); ++j)
            EXPECT_EQ(distinct[i] == distinct[j], i == j) << i << " " << j;
    EXPECT_EQ(Paint::gradient(twoStopGradient("FF0000", "0000FF")), Paint::gradient(gradient));
}

TEST(SVGGraphicTransform, ThenAppliesTheFirstTransformFirst) {
    const SVGGraphic::Transform scale{2, 0, 0, 3, 0, 0};
    const SVGGraphic::Transform shift{1, 0, 0, 1, 10, 20};
    // Scaling takes (1,1) to (2,3) and the shift then gives (12,23). In the other order the shift
    // gives (11,21) and scaling gives (22,63).
    EXPECT_EQ(scale.then(shift).apply({1, 1}), (SVGGraphic::Point{12, 23}));
    EXPECT_EQ(shift.then(scale).apply({1, 1}), (SVGGraphic::Point{22, 63}));
    // Unequal b and c expose a product that swaps the off-diagonal terms. Here (5,7) skews to
    // (9.75,13.5) and scales to (19.5,40.5).
    const SVGGraphic::Transform skew{1, 0.5, 0.25, 1, 3, 4};
    const auto composed = skew.then(scale).apply({5, 7});
    const auto stepwise = scale.apply(skew.apply({5, 7}));
    EXPECT_DOUBLE_EQ(composed.x, stepwise.x);
    EXPECT_DOUBLE_EQ(composed.y, stepwise.y);
}

} // namespace
} // namespace excelengine
