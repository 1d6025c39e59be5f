#include "Tavelle/commands/FillCells.h"

#include "Tavelle/grid/CellInputText.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/formula/ReferenceMove.h"
#include "ZedarIdev/styles/CellStyle.h"
#include "ZedarIdev/styles/NumberFormat.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tavelle {

namespace {

using zedaridev::CellRef;
using zedaridev::CellStyle;
using zedaridev::CellValue;
using zedaridev::FormulaExpr;

constexpr std::string_view textFormat = "@";

/// One source cell as a fill reads it.
struct FillSource {
    std::optional<CellValue> value;
    CellStyle style;
    bool isFormula() const { return value && value->kind() == CellValue::Kind::formula; }
    /// A formula under the text format "@" would be stored as text; it is written under
    /// "General" and gets its "@" back afterwards.
    bool isTextFormattedFormula() const { return isFormula() && style.numberFormat == textFormat; }
};

/// The text that `editCells` reads back as the source's value, moved to `target`.
std::string fillText(const FillSource &source, CellRef sourceCell, CellRef target) {
    if (!source.value)
        return {};
    if (!source.isFormula())
        return tavelle::cellInputText(*source.value);
    return zedaridev::moveReferences(*source.value->formulaExpression(),
                                     target.row - sourceCell.row, target.column - sourceCell.column,
                                     zedaridev::ReferenceMove::fill())
        .displayText();
}

/// Targets sharing one style, gathered into rectangles. A line is a column of a Fill Down (a row
/// of a Fill Right): every target on it has the same source cell, hence the same style. Each
/// line's targets split into runs of consecutive positions, and a run extends the rectangle of
/// the previous line when that rectangle has the same run and the same style.
class FillStyleBands {
public:
    explicit FillStyleBands(FillDirection direction)
        : m_down(direction == FillDirection::down) {}

    void add(CellRef target) {
        m_lines[m_down ? target.column : target.row].push_back(m_down ? target.row : target.column);
    }

    /// Calls `apply` with each rectangle and the style its line gives, lines in ascending order.
    /// `styleOf` is called once per line and gives none for a line to leave alone.
    template <typename StyleOf, typename Apply>
    void forEach(StyleOf &&styleOf, Apply &&apply) {
        struct Open {
            std::int64_t firstLine = 0;
            std::int64_t lastLine = 0;
            CellStyle style;
        };
        // Open rectangles by their run along the line.
        std::map<std::pair<std::int64_t, std::int64_t>, Open> open;
        const auto close = [&](const std::pair<std::int64_t, std::int64_t> &run, const Open &r) {
            apply(rectangle(r.firstLine, r.lastLine, run.first, run.second), r.style);
        };
        for (auto &[line, positions] : m_lines) {
            const std::optional<CellStyle> style = styleOf(line);
            std::sort(positions.begin(), positions.end());
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
            std::map<std::pair<std::int64_t, std::int64_t>, Open> next;
            if (style) {
                for (std::size_t i = 0; i < positions.size();) {
                    std::size_t j = i;
                    while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1)
                        ++j;
                    const std::pair run{positions[i], positions[j]};
                    const auto found = open.find(run);
                    if (found != open.end() && found->second.lastLine == line - 1
                        && found->second.style == *style) {
                        Open extended = std::move(found->second);
                        extended.lastLine = line;
                        open.erase(found);
                        next.emplace(run, std::move(extended));
                    } else {
                        next.emplace(run, Open{line, line, *style});
                    }
                    i = j + 1;
                }
            }
            for (const auto &[run, rectangle] : open)
                close(run, rectangle);
            open = std::move(next);
        }
        for (const auto &[run, rectangle] : open)
            close(run, rectangle);
    }

private:
    zedaridev::CellRange rectangle(std::int64_t firstLine, std::int64_t lastLine,
                                   std::int64_t firstPosition, std::int64_t lastPosition) const {
        return m_down ? zedaridev::CellRange(firstPosition, firstLine, lastPosition, lastLine)
                      : zedaridev::CellRange(firstLine, firstPosition, lastLine, lastPosition);
    }

    bool m_down;
    std::map<std::int64_t, std::vector<std::int64_t>> m_lines;
};

} // namespace

void fillCells(excelengine::ExcelDocument &document, const std::vector<CellRef> &targets,
               FillDirection direction, std::int64_t sourceRow, std::int64_t sourceColumn,
               const zedaridev::Sheet &shownSheet, std::int64_t sheetIndex) {
    const bool down = direction == FillDirection::down;
    // Sources by line: the column of a Fill Down, the row of a Fill Right.
    std::map<std::int64_t, FillSource> sources;
    const auto sourceCellOf = [&](std::int64_t line) {
        return down ? CellRef(sourceRow, line) : CellRef(line, sourceColumn);
    };
    const auto sourceOf = [&](std::int64_t line) -> const FillSource & {
        auto found = sources.find(line);
        if (found == sources.end()) {
            const CellRef cell = sourceCellOf(line);
            FillSource source;
            if (const auto stored = shownSheet.storedCell(cell.row, cell.column)) {
                if (const CellValue *value = stored->value())
                    source.value = *value;
                source.style = stored->style();
            }
            found = sources.emplace(line, std::move(source)).first;
        }
        return found->second;
    };

    std::vector<excelengine::ExcelDocument::CellEntry> batch;
    batch.reserve(targets.size());
    FillStyleBands rectangles(direction);
    for (const CellRef &target : targets) {
        const std::int64_t line = down ? target.column : target.row;
        const CellRef sourceCell = sourceCellOf(line);
        if (target == sourceCell)
            continue;
        batch.emplace_back(target, fillText(sourceOf(line), sourceCell, target));
        rectangles.add(target);
    }

    // Pass 1: every target takes its source's style, "General" for a formula under "@".
    rectangles.forEach(
        [&](std::int64_t line) -> std::optional<CellStyle> {
            const FillSource &source = sourceOf(line);
            if (!source.isTextFormattedFormula())
                return source.style;
            CellStyle general = source.style;
            general.numberFormat = std::string(zedaridev::NumberFormat::general);
            return general;
        },
        [&](const zedaridev::CellRange &range, const CellStyle &style) {
            document.setCellStyle(sheetIndex, range, style);
        });
    // Pass 2: the contents, in one batch.
    document.editCells(sheetIndex, batch);
    // Pass 3: formulas under "@" get their format back, now that they are stored as formulas.
    rectangles.forEach(
        [&](std::int64_t line) -> std::optional<CellStyle> {
            const FillSource &source = sourceOf(line);
            if (!source.isTextFormattedFormula())
                return std::nullopt;
            return source.style;
        },
        [&](const zedaridev::CellRange &range, const CellStyle &style) {
            document.setCellStyle(sheetIndex, range, style);
        });
}

} // namespace tavelle
