/*
 * Keeps a sheet's lists and its laid-out tiles until their keys change. The three refresh methods
 * share one template, each with its own reader, list, key and failure, so a failed read of one
 * list leaves the others alone. Tile scenes carry no generation of their own, so
 * startTileGeneration has to come before storing tiles of a new one.
 */
#include "Tavelle/state/DisplayCaches.h"

#include <exception>

namespace tavelle {

namespace {

/// Reads a sheet's list again when the revision or the sheet changed since it was read.
template <typename Item, typename Reader>
void refreshSheetList(const Reader &reader, const excelengine::ExcelDocument &document,
                      std::int64_t revision, std::int64_t sheet, std::vector<Item> &cache,
                      std::int64_t &cachedRevision, std::int64_t &cachedSheet,
                      std::optional<std::string> &failure) {
    if (cachedRevision == revision && cachedSheet == sheet)
        return;
    failure.reset();
    try {
        cache = reader ? reader(document, sheet) : std::vector<Item>();
    } catch (const std::exception &failed) {
        cache.clear();
        failure = failed.what();
    }
    // Reached after a caught failure too, which is what stops a retry on each call.
    cachedRevision = revision;
    cachedSheet = sheet;
}

} // namespace

void DisplayCaches::refreshPictures(const Document &document, std::int64_t revision,
                                    std::int64_t sheet) {
    refreshSheetList(m_pictureReader, document, revision, sheet, m_cachedPictures,
                     m_pictureRevision, m_pictureSheet, m_pictureFailure);
}

void DisplayCaches::refreshDrawings(const Document &document, std::int64_t revision,
                                    std::int64_t sheet) {
    refreshSheetList(m_drawingReader, document, revision, sheet, m_cachedDrawings,
                     m_drawingRevision, m_drawingSheet, m_drawingFailure);
}

void DisplayCaches::refreshShapes(const Document &document, std::int64_t revision,
                                  std::int64_t sheet) {
    refreshSheetList(m_shapeReader, document, revision, sheet, m_cachedShapes, m_shapeRevision,
                     m_shapeSheet, m_shapeFailure);
}

void DisplayCaches::startTileGeneration(std::string key) {
    if (key == m_tileGeneration)
        return;
    m_tileScenes.clear();
    m_tileGeneration = std::move(key);
    if (!m_tileNotes.peek().empty())
        m_tileNotes.set({});
}

const excelmodel::ExcelScene &DisplayCaches::storeTileScene(const PaneTile &key,
                                                            excelmodel::ExcelScene scene) {
    // The size is checked before inserting: at 300 scenes a new key still goes in and makes 301,
    // and the next call empties the map first, even for a key it already holds. The returned
    // reference survives rehashing but not such a clearing.
    if (m_tileScenes.size() > tileSceneLimit)
        m_tileScenes.clear();
    return m_tileScenes.insert_or_assign(key, std::move(scene)).first->second;
}

} // namespace tavelle
