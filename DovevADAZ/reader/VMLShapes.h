#pragma once

#include "ZedarIdev/cells/CellNote.h"
#include "ZedarIdev/cells/CellRef.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovevadaz {

/// The shapes of a legacy (VML) drawing as far as notes need them: the size of each note's
/// box, whether anything else lives in the part, and the part written for a list of notes.
///
/// VML is scanned as text in one forward pass, not parsed: only the substrings ":shape ",
/// ":shape>", `ObjectType="Note"`, "Row>", "Column>", "width:" and "height:" matter, so any
/// prefix and any formatting is accepted. All of them are ASCII, so the bytes are scanned as
/// they are: repairing ill-formed UTF-8 first could not change what matches.
class VMLShapes {
public:
    VMLShapes() = delete;

    /// One shape of the part; no ref when it is not a note or its row or column cannot be read
    /// (or lies beyond the sheet).
    struct Note {
        std::optional<zedaridev::CellRef> ref;
        std::optional<double> width;
        std::optional<double> height;

        friend bool operator==(const Note &, const Note &) = default;
    };

    /// One entry per `v:shape` (any prefix) in document order; `v:shapetype` is not a shape.
    static std::vector<Note> noteShapes(std::string_view text);
    /// Copies the width and height of each note shape onto the note of its cell; shapes of
    /// cells without a note are ignored. Never creates a note or changes its text or author.
    static void applyNoteSizes(std::span<const std::uint8_t> bytes,
                               std::map<zedaridev::CellRef, zedaridev::CellNote> &notes);
    /// True when the part holds more client-data elements than note shapes: form controls or
    /// buttons that a part regenerated for the notes would lose.
    static bool hasNonNoteShapes(std::span<const std::uint8_t> bytes);
    /// The whole part for `notes`, in list order: shape ids from "_x0000_s1026", hidden boxes of
    /// the notes' sizes in pixels, anchored by their 0-based row and column.
    static std::string
    notesXML(const std::vector<std::pair<zedaridev::CellRef, zedaridev::CellNote>> &notes);
};

/// The length after `key` in a VML style text, in pixels: the leading run of digits and "."
/// of the value (up to ";", a double quote or the end), times 96 / 72 when the value ends in
/// "pt"; any other unit counts as pixels. None when the key is absent or no number leads.
std::optional<double> vmlStyleLength(std::string_view key, std::string_view text);

} // namespace dovevadaz
