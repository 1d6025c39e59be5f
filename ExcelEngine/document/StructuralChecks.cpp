/*
 * Answers yes-or-no questions about written XML and part names without changing either. A row
 * passes when its `c` children each pass the empty-cell test, which reads the attributes first and
 * then the children. The macro test looks at names alone and opens no part.
 */
#include "ExcelEngine/document/StructuralChecks.h"

#include "ExcelEngine/document/detail/StartTags.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <string_view>

namespace excelengine {

namespace {

bool isBlank(std::string_view text) {
    return zedaridev::trimmedWhiteSpace(text).empty();
}

} // namespace

bool isEmptyCellElement(const XMLPiece &cell) {
    bool plainAttributes = true;
    const std::string_view opening = cell.opening();
    cell.scanAttributes([&](std::string_view name, ByteRange, ByteRange value) {
        if (name == "t")
            plainAttributes =
                PreservingXML::decodeEntities(opening.substr(value.begin, value.end - value.begin))
                == "n";
        else
            plainAttributes = name == "r" || name == "s";
        // The flag is overwritten for each attribute, so the scan has to end at the first refused
        // one: in `x="1" r="A1"` the later r would otherwise set it back to true.
        return !plainAttributes;
    });
    if (!plainAttributes)
        return false;
    for (std::size_t i = 0; i < cell.childCount(); ++i) {
        const XMLPiece child = cell.child(i);
        // A piece without a tag is not an element; its written form is tested, so a comment counts
        // as content.
        if (child.tag().empty()) {
            if (!isBlank(child.written()))
                return false;
        } else if (child.localName() != "v" || detail::hasAttributes(child)
                   || !isBlank(child.text())) {
            return false;
        }
    }
    return true;
}

bool rowChildrenAreShiftableCells(const std::vector<XMLPiece> &children) {
    return std::all_of(children.begin(), children.end(), [](const XMLPiece &child) {
        if (child.tag().empty())
            return isBlank(child.written());
        return child.localName() == "c" && isEmptyCellElement(child);
    });
}

bool hasVBAProjectPart(const std::vector<std::string> &partNames) {
    return std::any_of(partNames.begin(), partNames.end(), [](const std::string &name) {
        return zedaridev::lowerCased(name).find("vbaproject") != std::string::npos;
    });
}

} // namespace excelengine
