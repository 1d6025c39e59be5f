#pragma once

#include "Tavelle/document/WorkbookFile.h"
#include "Tavelle/panels/DataMapModel.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

namespace tavelle {

/// The data map: where the sheet holds data, as a heat map of 80 × 40 buckets with a ring on the
/// selected cell. A tap on the map, "First Data Cell" or "Last Data Cell" reports a populated
/// cell through `jump` and closes the panel; "Done" closes it reporting nothing. The model is
/// built from the sheet when the panel is first shown and kept while it is open.
///
/// Controls by object name: "sheet-data-map" (the canvas, which takes taps), "data-map-range",
/// "data-map-count", "first-data-cell", "last-data-cell", "empty-sheet" (the placeholder shown
/// without data) and "done".
class SheetDataMap : public QDialog {
public:
    using Jump = std::function<void(zedaridev::CellRef)>;

    SheetDataMap(zedaridev::Sheet sheet, zedaridev::CellRef selected, Jump jump,
                 QWidget *parent = nullptr);
    ~SheetDataMap() override;

    /// None until the panel has been shown.
    const std::optional<DataMapModel> &model() const noexcept;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showModel();
    void jumpTo(std::optional<zedaridev::CellRef> cell);

    struct Parts;
    std::unique_ptr<Parts> d;
};

class EditorState;

/// The data map as a window shows it: the shown sheet as displayed (its temporary filter
/// applied), the focused cell marked, and a jump that commits the typed draft and, unless the
/// cell is still being edited, turns flag focus off when the cell lies outside the flagged rows
/// or columns, then selects the cell. Closing the map turns `showDataMap` off. `state` and
/// `file` must outlive the map.
std::unique_ptr<SheetDataMap> windowSheetDataMap(EditorState &state, WorkbookBinding file,
                                                 QWidget *parent = nullptr);

} // namespace tavelle
