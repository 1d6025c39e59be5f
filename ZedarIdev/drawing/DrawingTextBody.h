#pragma once

#include "ZedarIdev/styles/Alignment.h"
#include "ZedarIdev/styles/Font.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zedaridev {

/// The text of a drawing object (a shape's `txBody`), kept close to the file: the attributes of
/// the body, paragraph and run properties are held by name exactly as written, so nothing the
/// model cannot interpret is lost. A few readings interpret the attributes the system knows.
/// Attribute names and values match exactly and case-sensitively.
struct DrawingTextBody {
    /// One piece of a paragraph: a run of text, a line break or a field.
    struct Run {
        /// Open kind: any text is kept and compared by its text.
        struct Kind {
            std::string rawValue;

            static Kind text() { return {"text"}; }
            static Kind lineBreak() { return {"lineBreak"}; }
            static Kind field() { return {"field"}; }

            friend bool operator==(const Kind &, const Kind &) = default;
        };

        Kind kind;
        /// A line break carries a single line feed.
        std::string text;
        /// The run's character formatting in the model's font terms; absent when none is stated.
        std::optional<Font> font;
        std::optional<std::string> latinTypeface;
        std::optional<std::string> eastAsianTypeface;
        std::optional<std::string> complexScriptTypeface;
        /// The run properties' attributes by name as written.
        std::map<std::string, std::string> attributes;
        /// A field's `id` and `type`; absent for other kinds.
        std::optional<std::string> fieldID;
        std::optional<std::string> fieldType;

        void hashInto(Hasher &hasher) const;
        friend bool operator==(const Run &, const Run &) = default;
    };

    struct Paragraph {
        std::vector<Run> runs;
        /// The paragraph properties' attributes by name as written ("algn", ...).
        std::map<std::string, std::string> attributes;

        /// From "algn": "l", "ctr", "r", "just", "dist"; none for any other text or none given.
        [[nodiscard]] std::optional<Alignment::Horizontal> alignment() const;
        /// Every run's text joined with nothing between, whatever the run's kind.
        std::string text() const;

        void hashInto(Hasher &hasher) const;
        friend bool operator==(const Paragraph &, const Paragraph &) = default;
    };

    /// Text insets in EMU as written (12,700 per point); absent when not given or unreadable.
    struct Insets {
        std::optional<std::int64_t> left;
        std::optional<std::int64_t> right;
        std::optional<std::int64_t> top;
        std::optional<std::int64_t> bottom;
        friend bool operator==(const Insets &, const Insets &) = default;
    };

    /// The body properties' attributes by name as written ("lIns", "anchor", ...).
    std::map<std::string, std::string> attributes;
    std::vector<Paragraph> paragraphs;

    /// "lIns", "rIns", "tIns" and "bIns", each read on its own: a decimal integer with an
    /// optional sign and nothing else, within 64 bits. Anything else (empty, spaces, a
    /// fraction, an exponent) gives an absent inset; no defaults are filled in.
    Insets insets() const;
    /// From "anchor": "t", "ctr", "b", "just", "dist"; none for any other text or none given.
    [[nodiscard]] std::optional<Alignment::Vertical> verticalAlignment() const;
    /// The paragraphs' texts joined by single line feeds; a paragraph without runs is an empty
    /// line, and a body without paragraphs is empty text.
    std::string text() const;

    void hashInto(Hasher &hasher) const;
    friend bool operator==(const DrawingTextBody &, const DrawingTextBody &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::DrawingTextBody::Run::Kind> {
    std::size_t operator()(const zedaridev::DrawingTextBody::Run::Kind &kind) const noexcept {
        return std::hash<std::string>{}(kind.rawValue);
    }
};

template <>
struct std::hash<zedaridev::DrawingTextBody::Run> {
    std::size_t operator()(const zedaridev::DrawingTextBody::Run &run) const noexcept {
        zedaridev::Hasher hasher;
        run.hashInto(hasher);
        return hasher.value();
    }
};

template <>
struct std::hash<zedaridev::DrawingTextBody::Paragraph> {
    std::size_t operator()(const zedaridev::DrawingTextBody::Paragraph &paragraph) const noexcept {
        zedaridev::Hasher hasher;
        paragraph.hashInto(hasher);
        return hasher.value();
    }
};

template <>
struct std::hash<zedaridev::DrawingTextBody::Insets> {
    std::size_t operator()(const zedaridev::DrawingTextBody::Insets &insets) const noexcept;
};

template <>
struct std::hash<zedaridev::DrawingTextBody> {
    std::size_t operator()(const zedaridev::DrawingTextBody &body) const noexcept {
        zedaridev::Hasher hasher;
        body.hashInto(hasher);
        return hasher.value();
    }
};
