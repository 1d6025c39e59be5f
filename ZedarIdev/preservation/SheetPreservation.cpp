/*
 * Hashes a sheet's preservation record over every field its equality compares.
 */
#include "ZedarIdev/preservation/SheetPreservation.h"

#include "ZedarIdev/support/FieldHash.h"

namespace zedaridev {

void SheetPreservation::hashInto(Hasher &hasher) const {
    // A field added to the struct joins the defaulted equality by itself but has to be added here
    // by hand.
    feedFields(hasher, partPath, relationshipId, sheetId, fragments, relationships, rootAttributes,
               pageSetupRelationshipId, comments, threads, images, charts, shapes, sparklines,
               unmatchedConditionalExtensions, drawingPath, drawingParts, drawingUnmodelled,
               foreignSheet, isUnread);
}

} // namespace zedaridev
