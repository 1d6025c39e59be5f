#pragma once

#include "DovevADAZ/reader/CellValueText.h"
#include "DovevADAZ/reader/FontAttributes.h"
#include "DovevADAZ/reader/PhoneticCollector.h"
#include "DovevADAZ/reader/StylesParser.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/cells/SharedValueCopies.h"
#include "ZedarIdev/cells/TextRun.h"
#include "ZedarIdev/xml/SAXAttributes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// The cell grid of a worksheet part as both worksheet readers see it: where the read stands
/// (row and column), the cell being read (its address, type, style, value and formula texts,
/// inline string) and the events inside a cell (`v`, `f`, `is` and what an inline string holds).
/// The whole-sheet reader (`SheetParser`) and the row-by-row reader (`StreamingSheetParser`)
/// feed it their events and store the cells it reads each in their own way, so a cell reads the
/// same either way.
///
/// The owner handles `row` and `c` themselves (they start and store what it keeps) and passes
/// every other event of the cell grid here first; a start or end that is not on the cell path
/// is answered false. A phonetic run outside an inline string, and all it holds, is passed over.
///
/// Nothing fails: an unreadable address gives the next column, an unreadable value no value.
/// Allocates nothing per cell once its buffers have grown, beyond what a value itself needs.
/// One reader serves one part on one thread; the shared strings, their phonetic guides and the
/// styles reader must outlive it.
class SheetCellReader {
public:
    /// `styles` may be null: every number then reads as plain. `phonetics`, when not empty,
    /// gives each shared string's phonetic guide by index.
    SheetCellReader(std::span<const zedaridev::CellValue> sst,
                    std::span<const std::optional<zedaridev::PhoneticText>> phonetics,
                    const StylesParser *styles, zedaridev::DateEpoch epoch) noexcept
        : m_sst(sst)
        , m_sharedStrings(sst)
        , m_phonetics(phonetics)
        , m_styles(styles)
        , m_epoch(epoch) {}

    /// Inside a passed-over subtree, counts a start (or an end) and answers true.
    bool skipsStart() noexcept {
        if (m_skipDepth == 0)
            return false;
        ++m_skipDepth;
        return true;
    }
    bool skipsEnd() noexcept {
        if (m_skipDepth == 0)
            return false;
        --m_skipDepth;
        return true;
    }

    /// The row the next cell without an address belongs to.
    std::int64_t currentRow() const noexcept { return m_currentRow; }
    /// Starts row `row`: its first cell without an address is column A.
    void startRow(std::int64_t row) noexcept {
        m_currentRow = row;
        m_lastColumn = 0;
    }

    /// A `c` start tag's metadata indexes ("cm", "vm"), viewing the tag: valid during the event.
    struct CellMetadataText {
        std::optional<std::string_view> cell;
        std::optional<std::string_view> value;
    };
    /// Starts the cell of a `c` start tag: its address ("r", else the column after the last one
    /// in the current row), type ("t") and cell format ("s"); the texts of the cell before are
    /// dropped.
    CellMetadataText startCell(const zedaridev::SAXAttributes &attributes);
    /// The address of the open cell, none between cells.
    const std::optional<zedaridev::CellRef> &openCell() const noexcept { return m_cellRef; }
    /// Closes the open cell; its texts stay readable until the next cell starts.
    std::optional<zedaridev::CellRef> takeOpenCell() noexcept {
        std::optional<zedaridev::CellRef> cell = m_cellRef;
        m_cellRef.reset();
        return cell;
    }
    /// The cell format index of the cell ("s", 0 when absent or unreadable).
    std::int64_t cellStyle() const noexcept { return m_cellStyle; }

    /// An element start (end) inside a cell; false for one that is not on the cell path.
    bool startElement(std::string_view name, const zedaridev::SAXAttributes &attributes);
    bool endElement(std::string_view name);
    /// Character data of a value, formula or inline-string text; false for any other.
    bool characters(std::string_view text) {
        if (m_inV) {
            m_vText.append(text);
        } else if (m_inF) {
            m_fText.append(text);
        } else if (m_inT && m_skipDepth == 0) {
            if (m_isPhonetic.inRPh)
                m_isPhonetic.runText.append(text);
            else if (m_inR)
                m_runText.append(text);
            else
                m_isText.append(text);
        } else {
            return false;
        }
        return true;
    }

    /// The cell's value text decoded by its type: a shared string is a copy sharing the
    /// string's box. With `phonetic` given, it receives the guide of a shared or inline string
    /// (none for other values).
    std::optional<zedaridev::CellValue>
    decodeValue(std::optional<zedaridev::PhoneticText> *phonetic = nullptr);

    /// The text of the cell's formula (`f`), empty when it has none.
    const std::string &formulaText() const noexcept { return m_fText; }
    /// The formula's "t", "ref" and "si" attributes; null when absent. Valid until the next
    /// cell starts.
    const std::string *formulaType() const noexcept {
        return m_hasFormulaType ? &m_formulaType : nullptr;
    }
    const std::string *formulaRef() const noexcept {
        return m_hasFormulaRef ? &m_formulaRef : nullptr;
    }
    const std::string *sharedFormulaIndex() const noexcept {
        return m_hasSharedFormulaIndex ? &m_sharedFormulaIndex : nullptr;
    }

private:
    void endRun();

    std::span<const zedaridev::CellValue> m_sst;
    zedaridev::SharedValueCopies m_sharedStrings;
    std::span<const std::optional<zedaridev::PhoneticText>> m_phonetics;
    const StylesParser *m_styles;
    zedaridev::DateEpoch m_epoch;

    std::int64_t m_skipDepth = 0;
    std::int64_t m_currentRow = 0;
    std::int64_t m_lastColumn = 0;

    // The cell being read.
    std::optional<zedaridev::CellRef> m_cellRef;
    CellTextType m_cellType = CellTextType::number;
    std::int64_t m_cellStyle = 0;
    std::string m_vText;
    std::string m_fText;
    bool m_inV = false;
    bool m_inF = false;
    // The `f` element's "t", "ref" and "si"; buffers are reused, the flags say which are there.
    std::string m_formulaType;
    std::string m_formulaRef;
    std::string m_sharedFormulaIndex;
    bool m_hasFormulaType = false;
    bool m_hasFormulaRef = false;
    bool m_hasSharedFormulaIndex = false;

    // The inline string being read.
    std::string m_isText;
    std::vector<zedaridev::TextRun> m_isRuns;
    std::string m_runText;
    std::optional<FontAttributes> m_runFont;
    PhoneticCollector m_isPhonetic;
    bool m_inIS = false;
    bool m_inT = false;
    bool m_inR = false;
    bool m_inRPr = false;
    bool m_isHasRuns = false;
};

} // namespace dovevadaz
