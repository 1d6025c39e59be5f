#pragma once

/// The parts of notes and threaded comments as a package write makes them: the legacy
/// comments part, the threaded comments part with the placeholder notes that stand for its
/// threads in older readers, and the workbook's persons part; and the planning of a sheet's
/// notes and threads.

#include "DovevADAZ/writer/FeaturePartPlanning.h"
#include "ZedarIdev/cells/CellNote.h"
#include "ZedarIdev/cells/CellRef.h"
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/cells/CommentThread.h"
#include "ZedarIdev/support/UUID.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovevadaz {

/// The legacy comments part (no XML declaration): the distinct authors in order of first use
/// (one empty author for no notes) and one plain-text comment per note in list order.
std::string
commentsPartXML(const std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> &notes);

/// What `threadedCommentsXML` makes of a sheet's threads.
struct ThreadedCommentsText {
    /// The part, without the XML declaration.
    std::string xml;
    /// One note per thread, in list order, for readers that know only legacy notes.
    std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> placeholders;
};

/// The threaded comments part of `threads` and their placeholder notes. Each thread and reply
/// gets an id from `newUUID`; an entry without a date is dated `now`. Authors not yet in
/// `personIDs` (display name to person id) are added with `personIdentifier`, so every written
/// person id is in the dictionary.
ThreadedCommentsText threadedCommentsXML(
    const std::vector<std::pair<zedaridev::CellRef, zedaridev::CommentThread>> &threads,
    std::map<std::string, std::string> &personIDs, const std::function<zedaridev::UUID()> &newUUID,
    const zedaridev::CivilDateTime &now);

/// A person id made from the 64-bit FNV-1a hash of the name's UTF-8 bytes, in the form of a
/// version-4 GUID in braces; the same name always gives the same id.
std::string personIdentifier(std::string_view name);

/// The persons part (no XML declaration) listing the (id, name) pairs in the order given.
std::string personListXML(const std::vector<std::pair<std::string, std::string>> &persons);

/// Where the ids of written threads and the time of undated ones come from.
struct CommentSources {
    std::function<zedaridev::UUID()> newUUID = &zedaridev::UUID::random;
    std::function<zedaridev::CivilDateTime()> clock = &zedaridev::CivilDateTime::now;
};

/// Plans the notes and threads of sheet `index`, whose notes or threads differ from the kept
/// ones: the kept comments, notes drawing and threaded comments parts are dropped (with a
/// warning when the notes drawing also held form controls or buttons, which are lost) and,
/// when the sheet still has notes or threads, regenerated under their old names or the first
/// free ones. Threads add their placeholder notes on cells without a note of their own, and
/// their authors to `plans.persons`.
void planCommentParts(const zedaridev::Sheet &sheet, std::size_t index, FeaturePlanningState &state,
                      FeaturePlans &plans, const CommentSources &sources);

/// The persons part text when a sheet's plan writes threaded comments: the persons of
/// `plans.persons` ordered by id.
std::optional<std::string> plannedPersonListXML(const FeaturePlans &plans);

} // namespace dovevadaz
