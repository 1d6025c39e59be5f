#include "Tavelle/state/DisplayCaches.h"

#include "Tavelle/document/WorkbookFile.h"

#include <exception>

namespace tavelle {

namespace {

/// Reads a sheet's list again when the revision or the sheet changed since it was read.
template <typename Item, typename Reader>
std::optional<std::string>
refreshSheetList(const Reader &reader, const excelengine::ExcelDocument &document,
                 std::int64_t revision, std::int64_t sheet, std::vector<Item> &cache,
                 std::int64_t &cachedRevision, std::int64_t &cachedSheet) {
    if (cachedRevision == revision && cachedSheet == sheet)
        return std::nullopt;
    std::optional<std::string> failed;
    try {
        cache = reader ? reader(document, sheet) : std::vector<Item>();
    } catch (const std::exception &failure) {
        cache.clear();
        failed = localizedErrorSentence(failure);
    }
    cachedRevision = revision;
    cachedSheet = sheet;
    return failed;
}

} // namespace

std::optional<std::string> DisplayCaches::refreshPictures(const Document &document,
                                                          std::int64_t revision,
                                                          std::int64_t sheet) {
    return refreshSheetList(m_pictureReader, document, revision, sheet, m_cachedPictures,
                            m_pictureRevision, m_pictureSheet);
}

std::optional<std::string> DisplayCaches::refreshDrawings(const Document &document,
                                                          std::int64_t revision,
                                                          std::int64_t sheet) {
    return refreshSheetList(m_drawingReader, document, revision, sheet, m_cachedDrawings,
                            m_drawingRevision, m_drawingSheet);
}

std::optional<std::string> DisplayCaches::refreshShapes(const Document &document,
                                                        std::int64_t revision, std::int64_t sheet) {
    return refreshSheetList(m_shapeReader, document, revision, sheet, m_cachedShapes,
                            m_shapeRevision, m_shapeSheet);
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
    if (m_tileScenes.size() > tileSceneLimit)
        m_tileScenes.clear();
    return m_tileScenes.insert_or_assign(key, std::move(scene)).first->second;
}

} // namespace tavelle
