#pragma once

#include "ExcelModel/ExcelAppearance.h"
#include "ExcelModel/ExcelScene.h"
#include "Tavelle/grid/GridPane.h"
#include "Tavelle/state/EditorState.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavelle {

class Scheduler;

/// What every pane's tiles are drawn from, rebuilt by the window on each update and given
/// unchanged to the four panes. Lengths are view points (sheet points × zoom).
struct GridTileSource {
    /// The drawing generation; an image drawn for another text is stale.
    std::string generation;
    excelmodel::ExcelAppearance appearance = excelmodel::ExcelAppearance::light;
    /// The laid-out sheet.
    zedaridev::Size sheetSize;
    /// Width of the frozen columns and height of the frozen rows; (0, 0) when nothing is frozen.
    zedaridev::Size frozen;
    double zoom = 1;
    /// Lays out the scene of one tile of one pane. Main thread only.
    std::function<excelmodel::ExcelScene(GridPane, TileKey)> scene;

    /// The area a pane's tiles are clipped to: the sheet, narrowed to the frozen part on each
    /// axis the pane does not scroll.
    zedaridev::Size extent(GridPane pane) const;
};

/// A painted tile bitmap. The painter that the grid view injects makes the concrete kind, and
/// the view draws it; this module only passes it along.
class GridTileBitmap {
public:
    virtual ~GridTileBitmap() = default;
};

/// A tile's image, shared and immutable; null when no bitmap could be made.
using GridTileImage = std::shared_ptr<const GridTileBitmap>;

/// Paints one scene into a square bitmap of 256 × scale pixels per side; null when none can be
/// made. Called on worker threads, several at once, so it must touch no shared mutable state.
using GridTileRenderer =
    std::function<GridTileImage(const excelmodel::ExcelScene &scene,
                                excelmodel::ExcelAppearance appearance, double zoom, double scale)>;

/// The threads that paint tiles.
class GridTileWorkers {
public:
    virtual ~GridTileWorkers() = default;
    /// Runs `job` later on some worker thread.
    virtual void submit(std::function<void()> job) = 0;
    /// Runs every job, possibly several at once, and returns once all have ended; `meanwhile`
    /// runs on the calling thread after the jobs were handed out and before it waits for them.
    virtual void runAll(std::vector<std::function<void()>> &jobs,
                        const std::function<void()> &meanwhile) = 0;
};

/// The tiles of one pane of the grid: square tiles of 256 view points that cover the visible
/// rectangle plus a margin of one tile, each with the bitmap last painted for it.
///
/// Used on the main thread only, and always held by a `std::shared_ptr` (a render in flight
/// keeps the object alive until its bitmap is painted; the hop back to the main thread holds it
/// only weakly). Up to six visible tiles without an image are painted during a layout pass;
/// every other tile is painted on the workers and installed through the scheduler if its
/// generation and appearance are still current. A tile keeps its previous image until the new
/// one arrives, so scrolling, zooming and editing never blank a tile that had one.
class GridTileLayers : public std::enable_shared_from_this<GridTileLayers> {
public:
    static constexpr double tileSide = 256;
    /// The most image-less visible tiles one layout pass paints before returning.
    static constexpr int synchronousLimit = 6;

    /// One tile on screen: where it sits in the container and the image it shows.
    struct Layer {
        zedaridev::Rect frame;
        GridTileImage image;
        /// Pixels per point of the scale the layer was made at.
        double contentsScale = 2;
    };
    /// What a tile's image was drawn for.
    struct Drawn {
        std::string generation;
        excelmodel::ExcelAppearance appearance = excelmodel::ExcelAppearance::light;
        friend bool operator==(const Drawn &, const Drawn &) = default;
    };

    /// `scheduler` runs installs on the main thread and must be safe to post to from any
    /// thread.
    GridTileLayers(GridPane pane, GridTileRenderer renderer,
                   std::shared_ptr<GridTileWorkers> workers, std::shared_ptr<Scheduler> scheduler);
    GridTileLayers(const GridTileLayers &) = delete;
    GridTileLayers &operator=(const GridTileLayers &) = delete;

    /// The keys of the tiles of side `side` that meet `rect` within (0, 0, width, height), row
    /// by row from the top, each row from the left. A rectangle ending exactly on a tile edge
    /// does not reach into the next tile.
    static std::vector<TileKey> tileKeys(const zedaridev::Rect &rect, double width, double height,
                                         double side);

    /// Takes the source, where tile (0, 0) sits in the container, and the pixels per point of
    /// later renders. A source of another generation or appearance than the last forgets the
    /// renders in flight, so they no longer hold back new ones; their results are dropped.
    void configure(GridTileSource source, zedaridev::Point origin, double scale);

    /// One layout pass over `rect`, the visible area in the container's coordinates: drops the
    /// tiles outside the kept area, places the rest and paints or queues those not current.
    /// Nothing happens before a source; a pane of zero extent loses all its tiles.
    void update(const zedaridev::Rect &rect);

    /// Installs a bitmap painted off the main thread, if its generation and appearance are
    /// still the source's and the tile still exists. Always ends the tile's pending render.
    void install(TileKey key, const Drawn &drawnFor, GridTileImage image);

    GridPane pane() const noexcept { return m_pane; }
    const std::optional<GridTileSource> &source() const noexcept { return m_source; }
    zedaridev::Point origin() const noexcept { return m_origin; }
    double scale() const noexcept { return m_scale; }
    const std::unordered_map<TileKey, Layer> &layers() const noexcept { return m_layers; }
    const std::unordered_map<TileKey, Drawn> &drawn() const noexcept { return m_drawn; }
    const std::unordered_set<TileKey> &pending() const noexcept { return m_pending; }

    /// Runs on the main thread after an install changed a tile's image.
    std::function<void(TileKey)> onInstalled;

private:
    Layer &makeLayer(TileKey key);
    /// Marks the tile pending, lays out its scene and gives the render to submit: paint on a
    /// worker, then install through the scheduler.
    std::function<void()> prepareRender(TileKey key);

    GridPane m_pane;
    GridTileRenderer m_renderer;
    std::shared_ptr<GridTileWorkers> m_workers;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unordered_map<TileKey, Layer> m_layers;
    std::unordered_map<TileKey, Drawn> m_drawn;
    std::unordered_set<TileKey> m_pending;
    std::optional<GridTileSource> m_source;
    zedaridev::Point m_origin;
    double m_scale = 2;
};

} // namespace tavelle
