#pragma once

#include "ExcelEngine/evaluation/FormulaEvaluator.h"
#include "ExcelLayout/DisplayStyle.h"
#include "ExcelLayout/ExcelLayoutMemo.h"
#include "ExcelModel/ExcelScene.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/features/ConditionalFormatting.h"
#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/formula/ReferenceMove.h"
#include "ZedarIdev/styles/CellStyle.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zedaridev {
class Theme;
class Workbook;
} // namespace zedaridev

namespace excellayout {

/// What conditional formats add to the display of one cell.
struct ConditionalDecoration {
    /// The cell's style after the matching rules.
    zedaridev::CellStyle style;
    std::optional<excelmodel::ExcelDataBar> dataBar;
    /// A glyph drawn with the value.
    std::optional<std::string> icon;
    /// The value text is not drawn.
    bool hidesValue = false;
};

/// Turns the conditional formats of one sheet into what they add to each cell's display: the
/// differential formats of matching rules and colour-scale fills, data bars, icons, and whether
/// the value is hidden. Rules that are kept in the document but shown only approximately, or
/// not at all, leave display notes in `diagnostics`.
///
/// Made for one layout pass and dropped with it. Reads the workbook and the session and changes
/// neither. The calculated values and sorted numbers of a block are worked out on first use and
/// then served to every cell of the pass (or of every pass sharing the memo), so a rule over a
/// long column costs one calculation of the column. Never throws: a rule that cannot be decided
/// does not match.
///
/// Holds references to the workbook, theme, session and memo; all must outlive the resolver.
class ConditionalResolver {
public:
    using Rule = zedaridev::ConditionalFormattingRule;
    using Session = excelengine::FormulaEvaluator::Session;

    /// `index` must name a sheet of `workbook`. With a memo the block data live there and are
    /// shared with other passes over the same workbook state and session.
    ConditionalResolver(const zedaridev::Workbook &workbook, std::int64_t index,
                        const zedaridev::Theme &theme, Session &calculation,
                        ExcelLayoutMemo *memo = nullptr);

    /// True when some block with rules covers the cell; otherwise `decoration` gives `base`
    /// unchanged, and a caller may skip it.
    bool touches(std::int64_t row, std::int64_t column) const noexcept;

    /// The decoration of the cell, whose calculated value as shown is `value` (null for none)
    /// and whose own style is `base`.
    ConditionalDecoration decoration(std::int64_t row, std::int64_t column,
                                     const zedaridev::CellValue *value,
                                     const zedaridev::CellStyle &base);

    /// Whether `rule` of block `block`, anchored at (anchorRow, anchorColumn), matches the
    /// cell.
    bool ruleMatches(const Rule &rule, const zedaridev::CellValue *value, std::int64_t row,
                     std::int64_t column, std::int64_t anchorRow, std::int64_t anchorColumn,
                     std::size_t block);

    /// The calculated values of the block's stored cells, row by row, each cell once; cells
    /// calculated as blank contribute nothing.
    const std::vector<zedaridev::CellValue> &blockValues(std::size_t block);
    /// The numbers among `blockValues`, ascending.
    const std::vector<double> &blockNumbers(std::size_t block);

    /// The number a threshold stands for over `numbers` (ascending). Unreadable text counts
    /// as 0. A formula is evaluated unmoved with `at` as its current cell: the block's anchor,
    /// as one threshold serves the whole block.
    double threshold(const zedaridev::ConditionalValue &value, std::span<const double> numbers,
                     std::optional<zedaridev::CellRef> at = std::nullopt);

    /// The value of a rule formula for the cell: its relative references moved by the cell's
    /// distance from the anchor, evaluated with the cell as its current cell. A result that is
    /// none or "#NAME?" leaves a note.
    std::optional<zedaridev::CellValue> evaluateRuleFormula(std::string_view text, std::int64_t row,
                                                            std::int64_t column,
                                                            std::int64_t anchorRow,
                                                            std::int64_t anchorColumn);

    /// The expression with its relative references moved as a conditional-format rule's
    /// formula moves (`zedaridev::ReferenceMove::conditionalFormat`): a reference moved off the
    /// sheet, and a range with such an end, becomes "#REF!".
    static zedaridev::FormulaExpr offsetFormula(const zedaridev::FormulaExpr &expression,
                                                std::int64_t rows, std::int64_t columns);

    /// Display notes in the order raised; a note may repeat.
    const std::vector<std::string> &diagnostics() const noexcept { return m_diagnostics; }

private:
    struct Block {
        const zedaridev::ConditionalFormatting *formatting;
        std::optional<zedaridev::CellRef> anchor;
    };
    struct Candidate {
        const Rule *rule;
        std::size_t block;
        std::int64_t anchorRow;
        std::int64_t anchorColumn;
    };

    ConditionalBlockData &blockData(std::size_t block) { return (*m_blockData)[block]; }
    std::size_t foldedTextCount(std::size_t block, const std::string &foldedText);
    const ConditionalBlockData::Spread &spread(std::size_t block);
    zedaridev::PlannedReferenceMove &parsedFormula(std::string_view text);
    void apply(const Candidate &candidate, const zedaridev::CellValue *value,
               ConditionalDecoration &result);
    excelmodel::ExcelColor resolvedColor(const zedaridev::Color &color) const {
        return m_styles.color(color);
    }

    const zedaridev::Workbook &m_workbook;
    std::int64_t m_index;
    const zedaridev::Theme &m_theme;
    Session &m_calculation;
    DisplayStyleResolver m_styles;
    std::vector<Block> m_blocks;
    std::map<std::size_t, ConditionalBlockData> m_ownBlockData;
    std::map<std::size_t, ConditionalBlockData> *m_blockData;
    std::unordered_map<std::string, zedaridev::PlannedReferenceMove> m_formulas;
    std::vector<Candidate> m_candidates;
    std::vector<std::string> m_diagnostics;
};

} // namespace excellayout
