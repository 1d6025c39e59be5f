#pragma once

#include <cstdint>

namespace excelengine::detail {

/// What the evaluator remembers on formula nodes (`FormulaExpr::notes`), so that asking the
/// same tree again costs no walk and no name lookup. Everything kept follows from the tree and
/// the compile-time function table alone, never from a workbook.
namespace FormulaNotes {
/// The low byte of a call node, and of its shared name (`FormulaExpr::callNameNotes`): its
/// function's id plus one, or `noFunction` when the name is no function the evaluator knows;
/// zero until the name was first looked up.
inline constexpr std::uint16_t functionMask = 0x00ff;
inline constexpr std::uint16_t noFunction = 0x00ff;
/// On the root of a tree the support test was asked about: the shape test ran, and what it
/// found.
inline constexpr std::uint16_t shapeChecked = 0x0100;
inline constexpr std::uint16_t shapeSupported = 0x0200;
inline constexpr std::uint16_t shapeNeedsResolution = 0x0400;
} // namespace FormulaNotes

} // namespace excelengine::detail
