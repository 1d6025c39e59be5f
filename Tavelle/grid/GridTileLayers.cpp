#include "Tavelle/grid/GridTileLayers.h"

#include "Tavelle/state/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavelle {

zedaridev::Size GridTileSource::extent(GridPane pane) const {
    switch (pane) {
    case GridPane::main:
        return sheetSize;
    case GridPane::top:
        return {sheetSize.width, frozen.height};
    case GridPane::left:
        return {frozen.width, sheetSize.height};
    case GridPane::corner:
        return frozen;
    }
    return {};
}

GridTileLayers::GridTileLayers(GridPane pane, GridTileRenderer renderer,
                               std::shared_ptr<GridTileWorkers> workers,
                               std::shared_ptr<Scheduler> scheduler)
    : m_pane(pane)
    , m_renderer(std::move(renderer))
    , m_workers(std::move(workers))
    , m_scheduler(std::move(scheduler)) {}

std::vector<TileKey> GridTileLayers::tileKeys(const zedaridev::Rect &rect, double width,
                                              double height, double side) {
    const double minX = std::max(rect.minX(), 0.0), maxX = std::min(rect.maxX(), width);
    const double minY = std::max(rect.minY(), 0.0), maxY = std::min(rect.maxY(), height);
    // NaN edges fail these comparisons too, and give no keys.
    if (!(maxX > minX) || !(maxY > minY) || !(side > 0))
        return {};
    const auto first = [side](double edge) {
        return static_cast<std::int64_t>(std::floor(edge / side));
    };
    // The 0.001 keeps a rectangle that ends on a tile edge out of the next tile.
    const auto last = [side](double edge) {
        return static_cast<std::int64_t>(std::floor((edge - 0.001) / side));
    };
    const std::int64_t firstColumn = first(minX), lastColumn = last(maxX);
    const std::int64_t firstRow = first(minY), lastRow = last(maxY);
    std::vector<TileKey> keys;
    if (lastColumn < firstColumn || lastRow < firstRow)
        return keys;
    keys.reserve(
        static_cast<std::size_t>((lastColumn - firstColumn + 1) * (lastRow - firstRow + 1)));
    for (std::int64_t row = firstRow; row <= lastRow; ++row)
        for (std::int64_t column = firstColumn; column <= lastColumn; ++column)
            keys.push_back({column, row});
    return keys;
}

void GridTileLayers::configure(GridTileSource source, zedaridev::Point origin, double scale) {
    if (!m_source || m_source->generation != source.generation
        || m_source->appearance != source.appearance)
        m_pending.clear();
    m_source = std::move(source);
    m_origin = origin;
    m_scale = scale;
}

GridTileLayers::Layer &GridTileLayers::makeLayer(TileKey key) {
    Layer &layer = m_layers[key];
    layer.contentsScale = m_scale;
    return layer;
}

void GridTileLayers::update(const zedaridev::Rect &rect) {
    if (!m_source)
        return;
    const zedaridev::Size extent = m_source->extent(m_pane);
    if (!(extent.width > 0) || !(extent.height > 0)) {
        m_layers.clear();
        m_drawn.clear();
        return;
    }
    const zedaridev::Rect shown{rect.x - m_origin.x, rect.y - m_origin.y, rect.width, rect.height};
    const std::vector<TileKey> visible = tileKeys(shown, extent.width, extent.height, tileSide);
    const std::vector<TileKey> kept =
        tileKeys({shown.x - tileSide, shown.y - tileSide, shown.width + 2 * tileSide,
                  shown.height + 2 * tileSide},
                 extent.width, extent.height, tileSide);
    const std::unordered_set<TileKey> keptSet(kept.begin(), kept.end());
    std::erase_if(m_layers, [&](const auto &entry) { return !keptSet.contains(entry.first); });
    std::erase_if(m_drawn, [&](const auto &entry) { return !keptSet.contains(entry.first); });

    const std::unordered_set<TileKey> visibleSet(visible.begin(), visible.end());
    std::vector<TileKey> work = visible;
    for (const TileKey &key : kept)
        if (!visibleSet.contains(key))
            work.push_back(key);

    const Drawn current{m_source->generation, m_source->appearance};
    std::vector<TileKey> now;
    std::vector<TileKey> later;
    for (const TileKey &key : work) {
        auto found = m_layers.find(key);
        Layer &layer = found != m_layers.end() ? found->second : makeLayer(key);
        layer.frame = {static_cast<double>(key.column) * tileSide + m_origin.x,
                       static_cast<double>(key.row) * tileSide + m_origin.y, tileSide, tileSide};
        if (const auto drawn = m_drawn.find(key);
            drawn != m_drawn.end() && drawn->second == current)
            continue;
        if (m_pending.contains(key))
            continue;
        if (!layer.image && visibleSet.contains(key)
            && static_cast<int>(now.size()) < synchronousLimit)
            now.push_back(key);
        else
            later.push_back(key);
    }

    // Scenes are laid out on the main thread only. The tiles painted now have the workers to
    // themselves: the scenes of the queued tiles are laid out while they paint, and their renders
    // are submitted once they are done, so they do not compete for the cores.
    std::vector<std::function<void()>> renders;
    renders.reserve(later.size());
    const auto prepareLater = [&] {
        for (const TileKey &key : later)
            renders.push_back(prepareRender(key));
    };
    if (now.empty())
        prepareLater();
    else {
        std::vector<excelmodel::ExcelScene> scenes;
        scenes.reserve(now.size());
        for (const TileKey &key : now)
            scenes.push_back(m_source->scene(m_pane, key));
        std::vector<GridTileImage> images(now.size());
        std::vector<std::function<void()>> jobs;
        jobs.reserve(now.size());
        // The painters read only these copies and the scenes while the main thread goes on.
        const double zoom = m_source->zoom, scale = m_scale;
        const excelmodel::ExcelAppearance appearance = current.appearance;
        for (std::size_t i = 0; i < now.size(); ++i)
            jobs.emplace_back([this, &scenes, &images, i, zoom, scale, appearance] {
                images[i] = m_renderer(scenes[i], appearance, zoom, scale);
            });
        m_workers->runAll(jobs, prepareLater);
        for (std::size_t i = 0; i < now.size(); ++i) {
            // A tile whose bitmap could not be made gets no drawn entry, so the next pass tries
            // it again instead of leaving it blank for the whole generation.
            if (!images[i])
                continue;
            m_layers[now[i]].image = std::move(images[i]);
            m_drawn[now[i]] = current;
        }
    }
    for (auto &render : renders)
        m_workers->submit(std::move(render));
}

std::function<void()> GridTileLayers::prepareRender(TileKey key) {
    m_pending.insert(key);
    Drawn drawnFor{m_source->generation, m_source->appearance};
    // The queued render holds the layers weakly: layers dropped before it runs are not kept
    // alive (nor kept in a cycle through the workers that hold the render) and paint nothing.
    return [weak = weak_from_this(), scene = m_source->scene(m_pane, key), zoom = m_source->zoom,
            scale = m_scale, key, drawnFor = std::move(drawnFor)]() mutable {
        std::shared_ptr<GridTileLayers> self = weak.lock();
        if (!self)
            return;
        GridTileImage image;
        try {
            image = self->m_renderer(scene, drawnFor.appearance, zoom, scale);
        } catch (...) {
            // Painting reports nothing: a failed tile is installed without an image, which
            // ends its pending render so the next pass can try again.
        }
        const std::shared_ptr<Scheduler> scheduler = self->m_scheduler;
        self.reset();
        scheduler->post([weak = std::move(weak), key, drawnFor = std::move(drawnFor),
                         image = std::move(image)]() mutable {
            if (const auto layers = weak.lock())
                layers->install(key, drawnFor, std::move(image));
        });
    };
}

void GridTileLayers::install(TileKey key, const Drawn &drawnFor, GridTileImage image) {
    m_pending.erase(key);
    if (!m_source || m_source->generation != drawnFor.generation
        || m_source->appearance != drawnFor.appearance)
        return;
    const auto layer = m_layers.find(key);
    if (layer == m_layers.end() || !image)
        return;
    layer->second.image = std::move(image);
    m_drawn[key] = drawnFor;
    if (onInstalled)
        onInstalled(key);
}

} // namespace tavelle
