#pragma once

#include "ZedarIdev/support/Hash.h"

#include <string>
#include <string_view>

namespace zedaridev {

/// A legacy note, shown in a box beside its cell. No field is validated.
struct CellNote {
    /// The text that opens the legacy note a workbook keeps beside a threaded comment.
    static constexpr std::string_view threadedCommentPrefix = "[Threaded comment]";

    std::string text;
    std::string author;
    /// Size of the note box in pixels.
    double width = 144;
    double height = 79;

    CellNote() = default;
    /// A note with the default box of 144 × 79 pixels.
    CellNote(std::string text, std::string author)
        : text(std::move(text))
        , author(std::move(author)) {}
    CellNote(std::string text, std::string author, double width, double height)
        : text(std::move(text))
        , author(std::move(author))
        , width(width)
        , height(height) {}

    /// True for the note a workbook file keeps beside a threaded comment: its text begins with
    /// "[Threaded comment]" or its author with "tc=" (both case-sensitive).
    bool isThreadedCommentPlaceholder() const noexcept {
        return text.starts_with(threadedCommentPrefix) || author.starts_with("tc=");
    }

    friend bool operator==(const CellNote &, const CellNote &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CellNote> {
    std::size_t operator()(const zedaridev::CellNote &note) const noexcept {
        return zedaridev::Hasher()
            .add(std::string_view(note.text))
            .add(std::string_view(note.author))
            .add(note.width)
            .add(note.height)
            .value();
    }
};
