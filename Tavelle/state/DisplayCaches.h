#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "ExcelEngine/evaluation/FormulaEvaluatorSession.h"
#include "ExcelLayout/ExcelLayoutCache.h"
#include "ExcelModel/ExcelScene.h"
#include "Tavelle/grid/GridPane.h"
#include "Tavelle/state/Observation.h"
#include "ZedarIdev/support/Hash.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavelle {

class Scheduler;

/// The cached Count and Sum of the selection.
struct SelectionSummary {
    std::int64_t count = 0;
    double sum = 0;
    friend bool operator==(const SelectionSummary &, const SelectionSummary &) = default;
};

/// A square grid tile of 256 points, counted from 0.
struct TileKey {
    std::int64_t column = 0;
    std::int64_t row = 0;
    friend bool operator==(const TileKey &, const TileKey &) = default;
};

/// The key of a laid-out tile: its pane and its position.
struct PaneTile {
    GridPane pane = GridPane::main;
    TileKey tile;
    friend bool operator==(const PaneTile &, const PaneTile &) = default;
};

} // namespace tavelle

template <>
struct std::hash<tavelle::TileKey> {
    std::size_t operator()(const tavelle::TileKey &key) const noexcept {
        return zedaridev::Hasher().add(key.column).add(key.row).value();
    }
};

template <>
struct std::hash<tavelle::PaneTile> {
    std::size_t operator()(const tavelle::PaneTile &key) const noexcept {
        return zedaridev::Hasher()
            .add(static_cast<std::int64_t>(key.pane))
            .add(key.tile.column)
            .add(key.tile.row)
            .value();
    }
};

namespace tavelle {

/// What the editor state computes once and keeps until what it depends on changes: the
/// calculation session of a revision, the selection's Count and Sum, the shown sheet's shapes
/// and pictures, the laid-out tile scenes of a generation with their display notes, and the
/// layout cache. Only the editor state fills them; the readers that list a sheet's pictures and
/// shapes and the scheduler of the settle task are set by whoever makes the window.
class DisplayCaches {
public:
    using Document = excelengine::ExcelDocument;
    using PictureReader =
        std::function<std::vector<excelengine::SourcePicture>(const Document &, std::int64_t)>;
    using DrawingReader =
        std::function<std::vector<excelengine::SourceDrawing>(const Document &, std::int64_t)>;

    DisplayCaches() = default;
    DisplayCaches(const DisplayCaches &) = delete;
    DisplayCaches &operator=(const DisplayCaches &) = delete;

    /// Lists the pictures (shapes) of a sheet of a document; may throw. By default the
    /// document's own, read from its package; unset, a sheet has none.
    const PictureReader &pictureReader() const { return m_pictureReader; }
    /// Forgets the pictures read so far.
    void setPictureReader(PictureReader value) {
        m_pictureReader = std::move(value);
        m_pictureRevision = -1;
    }
    const DrawingReader &drawingReader() const { return m_drawingReader; }
    void setDrawingReader(DrawingReader value) { m_drawingReader = std::move(value); }
    /// Lists the shapes of a sheet that are selected as pictures are; may throw. By default the
    /// document's anchored shapes; unset, a sheet has none.
    void setShapeReader(PictureReader value) {
        m_shapeReader = std::move(value);
        m_shapeRevision = -1;
    }
    /// Runs the settle task; without one the settled viewport follows at once.
    Scheduler *scheduler() const { return m_scheduler; }
    void setScheduler(Scheduler *value) { m_scheduler = std::move(value); }
    const std::optional<excelengine::FormulaEvaluator::Session> &calculation() const {
        return m_calculation;
    }
    /// The revision `calculation` was made for; -1 before any.
    const std::int64_t &calculationRevision() const { return m_calculationRevision; }
    const std::string &summaryKey() const { return m_summaryKey; }
    const SelectionSummary &cachedSummary() const { return m_cachedSummary; }
    const std::int64_t &drawingRevision() const { return m_drawingRevision; }
    const std::int64_t &drawingSheet() const { return m_drawingSheet; }
    const std::vector<excelengine::SourceDrawing> &cachedDrawings() const {
        return m_cachedDrawings;
    }
    const std::int64_t &pictureRevision() const { return m_pictureRevision; }
    const std::int64_t &pictureSheet() const { return m_pictureSheet; }
    const std::vector<excelengine::SourcePicture> &cachedPictures() const {
        return m_cachedPictures;
    }
    const std::vector<excelengine::SourcePicture> &cachedShapes() const { return m_cachedShapes; }
    const std::unordered_map<PaneTile, excelmodel::ExcelScene> &tileScenes() const {
        return m_tileScenes;
    }
    /// The scenes themselves, to empty the cache or mark a scene laid out before.
    std::unordered_map<PaneTile, excelmodel::ExcelScene> &tileScenes() { return m_tileScenes; }
    const std::string &tileGeneration() const { return m_tileGeneration; }
    const excellayout::ExcelLayoutCache &layoutCache() const { return m_layoutCache; }
    /// The display notes of every tile laid out in this generation, distinct and sorted: what
    /// the shown sheet draws differently from the workbook or not at all. Grows as tiles are
    /// laid out and empties with a new generation.
    const Tracked<std::vector<std::string>> &tileNotes() const { return m_tileNotes; }
    void setTileNotes(std::vector<std::string> value) { m_tileNotes.set(std::move(value)); }
    template <typename Change>
    void modifyTileNotes(Change &&change) {
        m_tileNotes.modify(std::forward<Change>(change));
    }

    /// The most scenes `tileScenes` holds before it is emptied.
    static constexpr std::size_t tileSceneLimit = 300;

    /// The session of `revision`, made over a copy of the workbook when missing or made for
    /// another revision.
    excelengine::FormulaEvaluator::Session &calculationFor(const zedaridev::Workbook &workbook,
                                                           std::int64_t revision) {
        if (!m_calculation || m_calculationRevision != revision)
            renewCalculation(workbook, revision);
        return *m_calculation;
    }
    /// A new session over a copy of the workbook, current for `revision`.
    void renewCalculation(const zedaridev::Workbook &workbook, std::int64_t revision) {
        m_calculation.emplace(workbook);
        m_calculationRevision = revision;
    }
    /// The document's own calculation (its date, and the stored results its edits put out of
    /// date), current for `revision`: what a save of the document stores.
    void renewCalculation(const Document &document, std::int64_t revision) {
        m_calculation.emplace(document.workbook(),
                              document.calculationDate().value_or(zedaridev::AbsoluteTime::now()),
                              zedaridev::TimeZone::current(), document.staleResults());
        m_calculationRevision = revision;
    }
    /// Keeps the selection's Count and Sum under `key`, which names what they were made from.
    void setSummary(std::string key, SelectionSummary summary) {
        m_summaryKey = std::move(key);
        m_cachedSummary = summary;
    }
    /// Reads sheet `sheet`'s pictures (shapes) of the document again when they were read for
    /// another revision or sheet. A failed read empties the list and keeps the failure's
    /// sentence (`pictureFailure`, `drawingFailure`, `shapeFailure`) until the next read; it is
    /// not retried until the revision or the sheet changes.
    void refreshPictures(const Document &document, std::int64_t revision, std::int64_t sheet);
    void refreshDrawings(const Document &document, std::int64_t revision, std::int64_t sheet);
    void refreshShapes(const Document &document, std::int64_t revision, std::int64_t sheet);
    /// The library's sentence of the last read of the pictures (shapes) when it failed.
    const std::optional<std::string> &pictureFailure() const { return m_pictureFailure; }
    const std::optional<std::string> &drawingFailure() const { return m_drawingFailure; }
    const std::optional<std::string> &shapeFailure() const { return m_shapeFailure; }
    /// Starts the tile generation `key` when it differs from the current one, emptying
    /// `tileScenes` and `tileNotes`.
    void startTileGeneration(std::string key);
    /// Stores a laid-out tile, emptying `tileScenes` first when it holds more than
    /// `tileSceneLimit`.
    const excelmodel::ExcelScene &storeTileScene(const PaneTile &key, excelmodel::ExcelScene scene);
    excellayout::ExcelLayoutCache &layoutCache() { return m_layoutCache; }

private:
    excellayout::ExcelLayoutCache m_layoutCache;
    PictureReader m_pictureReader = [](const Document &document, std::int64_t sheet) {
        return document.pictures(sheet);
    };
    DrawingReader m_drawingReader = [](const Document &document, std::int64_t sheet) {
        return document.sourceDrawings(sheet);
    };
    PictureReader m_shapeReader = [](const Document &document, std::int64_t sheet) {
        return document.anchoredShapes(sheet);
    };
    Scheduler *m_scheduler = nullptr;
    std::optional<excelengine::FormulaEvaluator::Session> m_calculation;
    std::int64_t m_calculationRevision{-1};
    std::string m_summaryKey;
    SelectionSummary m_cachedSummary;
    std::int64_t m_drawingRevision{-1};
    std::int64_t m_drawingSheet{-1};
    std::vector<excelengine::SourceDrawing> m_cachedDrawings;
    std::int64_t m_pictureRevision{-1};
    std::int64_t m_pictureSheet{-1};
    std::vector<excelengine::SourcePicture> m_cachedPictures;
    std::optional<std::string> m_pictureFailure;
    std::optional<std::string> m_drawingFailure;
    std::int64_t m_shapeRevision{-1};
    std::int64_t m_shapeSheet{-1};
    std::vector<excelengine::SourcePicture> m_cachedShapes;
    std::optional<std::string> m_shapeFailure;
    std::unordered_map<PaneTile, excelmodel::ExcelScene> m_tileScenes;
    std::string m_tileGeneration;
    Tracked<std::vector<std::string>> m_tileNotes;
};

} // namespace tavelle
