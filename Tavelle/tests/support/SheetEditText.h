/*
 * Turns one sheet edit into a line of text by trying the alternatives of its variant in turn, with
 * lists of positions joined by commas in the order they are stored.
 */
#pragma once

#include "ExcelEngine/document/SheetEdit.h"

#include <string>
#include <variant>

namespace tavelle::tavelletest {

/// An edit of the sheet list as one line, its case and payload: "add Sheet 3 at 2",
/// "reorder 1,3,0,2,4", "color 0,2 DC4C4C", "color 1 none".
inline std::string sheetEditText(const excelengine::SheetEdit &edit) {
    using excelengine::SheetEdit;
    // The comma goes in only once there is text: 0 and 2 give "0", then "0,2". An empty list gives
    // an empty string, so the line then ends in the space after its verb.
    const auto joined = [](const auto &indexes) {
        std::string text;
        for (const auto index : indexes)
            text += (text.empty() ? "" : ",") + std::to_string(index);
        return text;
    };
    if (const auto *add = std::get_if<SheetEdit::Add>(&edit.change))
        return "add " + add->name + " at " + std::to_string(add->at);
    if (const auto *copy = std::get_if<SheetEdit::Duplicate>(&edit.change))
        return "duplicate " + std::to_string(copy->position) + " as " + copy->name;
    if (const auto *rename = std::get_if<SheetEdit::Rename>(&edit.change))
        return "rename " + std::to_string(rename->position) + " to " + rename->name;
    if (const auto *reorder = std::get_if<SheetEdit::Reorder>(&edit.change))
        return "reorder " + joined(reorder->order);
    if (const auto *remove = std::get_if<SheetEdit::Delete>(&edit.change))
        return "delete " + joined(remove->positions);
    if (const auto *visibility = std::get_if<SheetEdit::Visibility>(&edit.change))
        return (visibility->visible ? "show " : "hide ") + joined(visibility->positions);
    // Color is what remains after the tests above; for an alternative not handled there,
    // `std::get` would throw `std::bad_variant_access`.
    const auto &color = std::get<SheetEdit::Color>(edit.change);
    return "color " + joined(color.positions) + " " + color.hex.value_or("none");
}

} // namespace tavelle::tavelletest
