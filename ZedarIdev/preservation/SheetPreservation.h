#pragma once

#include "ZedarIdev/cells/CellNote.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CommentThread.h"
#include "ZedarIdev/drawing/Chart.h"
#include "ZedarIdev/drawing/Shape.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/features/SparklineGroup.h"
#include "ZedarIdev/preservation/ForeignSheet.h"
#include "ZedarIdev/preservation/Relationship.h"
#include "ZedarIdev/preservation/XMLFragment.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zedaridev {

/// What a read kept of one sheet beyond its model, so that a write can put the sheet back around
/// its cells: where the sheet's part was, the part's unmodelled children, relationships and root
/// attributes, and the sheet's notes, comments, drawing content and sparklines exactly as read.
/// The sheet's own lists hold the current drawing content; these hold the source's, so a writer
/// can tell what changed. A sheet without a readable grid keeps its whole part as `foreignSheet`.
///
/// A plain value filled by the reader and copied with its sheet. A record made with no arguments
/// is the one every new sheet starts with. Compared and hashed field by field; list order counts.
struct SheetPreservation {
    /// Package path of the sheet's part ("xl/worksheets/sheet1.xml"); none for a sheet built in
    /// memory.
    std::optional<std::string> partPath;
    /// Id of the workbook relationship that points at the sheet's part.
    std::optional<std::string> relationshipId;
    /// The sheet's `sheetId` in the source workbook part.
    std::optional<std::int64_t> sheetId;
    /// Children of the part's root the model does not hold, verbatim, in source order.
    std::vector<XMLFragment> fragments;
    /// The part's own relationships, from its relationships part.
    std::vector<Relationship> relationships;
    /// Attributes of the part's root element, namespace declarations included.
    std::map<std::string, std::string> rootAttributes;
    /// Relationship id of the printer settings named by the sheet's `pageSetup`.
    std::optional<std::string> pageSetupRelationshipId;
    /// Legacy notes by cell, as read.
    std::map<CellRef, CellNote> comments;
    /// Threaded comments by cell, as read.
    std::map<CellRef, CommentThread> threads;
    /// Pictures, charts and shapes of the sheet's drawing, as read.
    std::vector<SheetImage> images;
    std::vector<Chart> charts;
    std::vector<Shape> shapes;
    /// Sparkline groups, as read.
    std::vector<SparklineGroup> sparklines;
    /// Conditional formats of the extension list that matched no modelled rule.
    std::int64_t unmatchedConditionalExtensions = 0;
    /// Package path of the sheet's drawing part.
    std::optional<std::string> drawingPath;
    /// Package paths of the parts of the drawing that the drawing model accounts for.
    std::vector<std::string> drawingParts;
    /// One phrase per drawing object the model does not hold ("SmartArt", "a group of shapes",
    /// "an embedded object", ...).
    std::vector<std::string> drawingUnmodelled;
    /// The whole sheet part, when the sheet has no readable grid or was left unread.
    std::optional<ForeignSheet> foreignSheet;
    /// True when the read left the sheet out on request.
    bool isUnread = false;

    /// True when there are no fragments, no relationships and no foreign sheet; notes, drawing
    /// content and the other fields are not looked at.
    bool isEmpty() const noexcept {
        return fragments.empty() && relationships.empty() && !foreignSheet;
    }

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const SheetPreservation &, const SheetPreservation &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::SheetPreservation>
    : zedaridev::HashByHashInto<zedaridev::SheetPreservation> {};
