#pragma once

#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/support/Hash.h"

#include <optional>
#include <string>
#include <vector>

namespace zedaridev {

/// A threaded comment on a cell: the opening comment and its replies in order.
struct CommentThread {
    struct Reply {
        std::string author;
        std::string text;
        std::optional<CivilDateTime> created;

        Reply() = default;
        /// The text comes first, as in the thread's own constructor.
        Reply(std::string text, std::string author, std::optional<CivilDateTime> created)
            : author(std::move(author))
            , text(std::move(text))
            , created(created) {}

        friend bool operator==(const Reply &, const Reply &) = default;
    };

    std::string author;
    std::string text;
    std::optional<CivilDateTime> created;
    bool resolved = false;
    std::vector<Reply> replies;

    CommentThread() = default;
    /// An open thread without replies.
    CommentThread(std::string text, std::string author, std::optional<CivilDateTime> created)
        : author(std::move(author))
        , text(std::move(text))
        , created(created) {}

    /// The opening text, then "\n\n" + author + ": " + text for each reply. The opening author
    /// and all dates are left out.
    std::string flattenedText() const;

    friend bool operator==(const CommentThread &, const CommentThread &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CommentThread::Reply> {
    std::size_t operator()(const zedaridev::CommentThread::Reply &reply) const noexcept;
};

template <>
struct std::hash<zedaridev::CommentThread> {
    std::size_t operator()(const zedaridev::CommentThread &thread) const noexcept;
};
