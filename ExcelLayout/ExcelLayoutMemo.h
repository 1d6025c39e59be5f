#pragma once

#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelModel/ExcelVectorGraphic.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/support/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace excellayout {

/// What the conditional display of one block of a sheet needs of the whole block, worked out
/// once: the calculated values of its stored cells in row-major order, their numbers sorted
/// ascending, and two summaries of them. Every entry is filled on first use and never changes.
struct ConditionalBlockData {
    std::optional<std::vector<zedaridev::CellValue>> values;
    std::optional<std::vector<double>> sortedNumbers;
    /// How many values have each text, the texts case-folded.
    std::optional<std::unordered_map<std::string, std::size_t>> foldedTextCounts;
    /// Mean and population standard deviation of the values' numbers, in value order.
    struct Spread {
        std::size_t count = 0;
        double mean = 0;
        double deviation = 0;
    };
    std::optional<Spread> spread;
};

/// The block data of every sheet, by sheet index and block position.
using ConditionalBlockTable = std::map<std::int64_t, std::map<std::size_t, ConditionalBlockData>>;

/// The drawable form of one SVG picture and the SVG bytes it was converted from.
struct ConvertedVectorGraphic {
    zedaridev::ByteBuffer source;
    std::shared_ptr<const excelmodel::ExcelVectorGraphic> graphic;
};

/// Work that several layout passes over one workbook state can share: a whole column behind a
/// colour scale is calculated and sorted once, not once per tile, and an SVG picture that many
/// tiles meet is converted once and shared by their scenes.
///
/// The owner keeps one memo for one render revision and one calculation session and drops it
/// when either changes: nothing in it is ever invalidated, so a memo used across a change would
/// serve stale values. A pass given a memo gives exactly the scene it gives without one. Not for
/// use from several threads.
class ExcelLayoutMemo {
public:
    ConditionalBlockTable &conditionalBlocks() noexcept { return m_conditionalBlocks; }
    /// By source picture. An entry is used only while its SVG bytes are the very buffer the
    /// picture holds, so a picture edited under the same position is converted afresh.
    std::unordered_map<excelengine::SourcePicture::ID, ConvertedVectorGraphic> &
    vectorGraphics() noexcept {
        return m_vectorGraphics;
    }

private:
    ConditionalBlockTable m_conditionalBlocks;
    std::unordered_map<excelengine::SourcePicture::ID, ConvertedVectorGraphic> m_vectorGraphics;
};

} // namespace excellayout
