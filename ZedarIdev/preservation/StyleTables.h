#pragma once

#include "ZedarIdev/styles/Border.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/CellStyleList.h"
#include "ZedarIdev/styles/DifferentialStyle.h"
#include "ZedarIdev/styles/Fill.h"
#include "ZedarIdev/styles/Font.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zedaridev {

/// A source's styles part as read, so that a writer can keep its style indexes and write an
/// unchanged entry back as its exact XML. Each `...XML` list runs parallel to the model list
/// before it; the reader keeps that true, this record does not check it.
struct StyleTables {
    std::vector<Font> fonts;
    std::vector<Fill> fills;
    std::vector<Border> borders;
    /// Custom number formats by format id.
    std::map<std::int64_t, std::string> numberFormats;
    std::vector<std::string> fontXML;
    std::vector<std::string> fillXML;
    std::vector<std::string> borderXML;
    /// Attributes of the styles root element, namespace declarations included.
    std::map<std::string, std::string> rootAttributes;
    /// Exact XML of each named-style format, parallel to `cellStyleXfs`.
    std::vector<std::string> cellStyleXfXML;
    std::vector<CellStyle> cellStyleXfs;
    /// Named-style name to index into `cellStyleXfs`.
    std::map<std::string, std::int64_t> namedStyleXfIndex;
    /// The cell formats in index order, each distinct style kept once.
    CellStyleList cellXfs;
    /// The differential formats in index order, and the exact XML of each.
    std::vector<DifferentialStyle> dxfs;
    std::vector<std::string> dxfXML;

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const StyleTables &, const StyleTables &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::StyleTables> {
    std::size_t operator()(const zedaridev::StyleTables &tables) const noexcept {
        zedaridev::Hasher hasher;
        tables.hashInto(hasher);
        return hasher.value();
    }
};
