/*
 * Translates the element names and namespace URIs of drawing XML into enum values, so that readers
 * can compare small integers instead of strings. Element names go through a hash table computed at
 * compile time, and URIs through a prefix test followed by a comparison of the remainder. The two
 * lookups are independent and keep no changing state. Whatever they do not recognise becomes
 * `other`, not an error.
 */
#include "DovevADAZ/reader/detail/DrawingNames.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace dovevadaz::detail {

// Sees only the local name, so a name used in several namespaces gives the same value for each; a
// caller that must tell them apart needs `drawingNamespace` too.
DrawingElement drawingElement(std::string_view localName) noexcept {
    using E = DrawingElement;
    // A new element needs both an enumerator and a row here, or it is reported as `other`. The
    // order of these rows is free, unlike the order of the enumerators, on which the range tests
    // in the header depend.
    static constexpr std::pair<std::string_view, E> names[] = {
        {"wsDr", E::wsDr},
        {"oneCellAnchor", E::oneCellAnchor},
        {"twoCellAnchor", E::twoCellAnchor},
        {"absoluteAnchor", E::absoluteAnchor},
        {"from", E::from},
        {"to", E::to},
        {"col", E::col},
        {"colOff", E::colOff},
        {"row", E::row},
        {"rowOff", E::rowOff},
        {"pos", E::pos},
        {"sp", E::sp},
        {"cxnSp", E::cxnSp},
        {"pic", E::pic},
        {"graphicFrame", E::graphicFrame},
        {"grpSp", E::grpSp},
        {"contentPart", E::contentPart},
        {"cNvPr", E::cNvPr},
        {"cNvSpPr", E::cNvSpPr},
        {"cNvPicPr", E::cNvPicPr},
        {"nvSpPr", E::nvSpPr},
        {"nvPicPr", E::nvPicPr},
        {"nvGrpSpPr", E::nvGrpSpPr},
        {"nvGraphicFramePr", E::nvGraphicFramePr},
        {"cNvGraphicFramePr", E::cNvGraphicFramePr},
        {"spPr", E::spPr},
        {"grpSpPr", E::grpSpPr},
        {"txBody", E::txBody},
        {"style", E::style},
        {"blipFill", E::blipFill},
        {"clientData", E::clientData},
        {"AlternateContent", E::alternateContent},
        {"xfrm", E::xfrm},
        {"ext", E::ext},
        {"chart", E::chart},
        {"custGeom", E::custGeom},
        {"avLst", E::avLst},
        {"effectLst", E::effectLst},
        {"effectDag", E::effectDag},
        {"gradFill", E::gradFill},
        {"pattFill", E::pattFill},
        {"solidFill", E::solidFill},
        {"lstStyle", E::lstStyle},
        {"defRPr", E::defRPr},
        {"endParaRPr", E::endParaRPr},
        {"bodyPr", E::bodyPr},
        {"pPr", E::pPr},
        {"extLst", E::extLst},
        {"prstGeom", E::prstGeom},
        {"graphicData", E::graphicData},
        {"off", E::off},
        {"chOff", E::chOff},
        {"chExt", E::chExt},
        {"p", E::p},
        {"r", E::r},
        {"fld", E::fld},
        {"br", E::br},
        {"rPr", E::rPr},
        {"latin", E::latin},
        {"ea", E::ea},
        {"cs", E::cs},
        {"srgbClr", E::srgbClr},
        {"schemeClr", E::schemeClr},
        {"prstClr", E::prstClr},
        {"sysClr", E::sysClr},
        {"t", E::t},
        {"gd", E::gd},
        {"srcRect", E::srcRect},
        {"tile", E::tile},
        {"blip", E::blip},
        {"ln", E::ln},
        {"fillRef", E::fillRef},
        {"lnRef", E::lnRef},
        {"effectRef", E::effectRef},
        {"fontRef", E::fontRef},
        {"noFill", E::noFill},
        {"lumMod", E::lumMod},
        {"lumOff", E::lumOff},
        {"shade", E::shade},
    };
    // Looked up for every element of a part: an open-addressed table keyed by the length and
    // three characters of the name, built by the compiler.
    struct Slot {
        // An empty name marks a free slot, which is what ends an unsuccessful search.
        std::string_view name;
        E element = E::other;
    };
    // Must stay larger than the number of names: with no free slot left, looking up an unknown
    // name would never end. The spare room also keeps the runs of occupied slots short.
    constexpr std::size_t tableSize = 512;
    // Needs a non-empty name, since it reads the first and last characters. The cast to unsigned
    // char keeps the result the same whether or not plain char is signed.
    constexpr auto slotOf = [](std::string_view name) -> std::size_t {
        const auto byte = [&name](std::size_t i) { return static_cast<unsigned char>(name[i]); };
        // For "pic" this is 3 * 131 + 112 * 31 + 99 * 7 + 105 = 4663, and 4663 % 512 gives slot
        // 55.
        return (name.size() * 131 + byte(0) * 31 + byte(name.size() - 1) * 7
                + byte(name.size() / 2))
               % tableSize;
    };
    static constexpr std::array<Slot, tableSize> table = [slotOf] {
        std::array<Slot, tableSize> slots{};
        for (const auto &[name, element] : names) {
            // On a collision the name moves to the next free slot, wrapping from 511 to 0. The
            // lookup below has to step in the same way, or it would miss names that were moved.
            std::size_t slot = slotOf(name);
            while (!slots[slot].name.empty())
                slot = (slot + 1) % tableSize;
            slots[slot] = {name, element};
        }
        return slots;
    }();
    // Has to precede the hash, which would read outside an empty name.
    if (localName.empty())
        return E::other;
    // The loop has no bound of its own; it ends at a match or at the first free slot.
    for (std::size_t slot = slotOf(localName);; slot = (slot + 1) % tableSize) {
        const Slot &candidate = table[slot];
        if (candidate.name.empty())
            return E::other;
        // Names of different length cannot match, so most strangers in a run are passed over
        // without comparing characters.
        if (candidate.name.size() == localName.size()) {
            // Names are short: a plain loop beats a library call.
            std::size_t i = 0;
            while (i < localName.size() && localName[i] == candidate.name[i])
                ++i;
            if (i == localName.size())
                return candidate.element;
        }
    }
}

DrawingNamespace drawingNamespace(std::string_view uri) noexcept {
    // Both forms of a namespace differ only in this prefix, so removing it leaves one set of
    // endings to compare: either prefix followed by "main" gives `drawingMain`.
    constexpr std::string_view transitional = "http://schemas.openxmlformats.org/drawingml/2006/";
    constexpr std::string_view strict = "http://purl.oclc.org/ooxml/drawingml/";
    std::string_view rest;
    if (uri.starts_with(transitional))
        rest = uri.substr(transitional.size());
    else if (uri.starts_with(strict))
        rest = uri.substr(strict.size());
    else
        return uri == "http://schemas.openxmlformats.org/markup-compatibility/2006"
                   ? DrawingNamespace::markupCompatibility
                   : DrawingNamespace::other;
    // The remainder must match as a whole; "chart" is recognised, but a longer ending that merely
    // begins with it falls through to `other`.
    if (rest == "spreadsheetDrawing")
        return DrawingNamespace::spreadsheetDrawing;
    if (rest == "main")
        return DrawingNamespace::drawingMain;
    if (rest == "chart")
        return DrawingNamespace::chart;
    return DrawingNamespace::other;
}

} // namespace dovevadaz::detail
