/*
 * Flattens a comment thread to plain text and hashes threads and their replies. The thread hash
 * feeds each reply through the reply hash, in order, so swapping two replies normally changes the
 * result. Both hashes take in the fields that operator== compares, which keeps equal values on
 * equal hashes.
 */
#include "ZedarIdev/cells/CommentThread.h"

namespace zedaridev {

std::string CommentThread::flattenedText() const {
    std::string result = text;
    for (const Reply &reply : replies) {
        result += "\n\n";
        result += reply.author;
        result += ": ";
        result += reply.text;
    }
    return result;
}

} // namespace zedaridev

std::size_t std::hash<zedaridev::CommentThread::Reply>::operator()(
    const zedaridev::CommentThread::Reply &reply) const noexcept {
    zedaridev::Hasher hasher;
    hasher.add(std::string_view(reply.author)).add(std::string_view(reply.text));
    // The presence flag goes in first, so a missing date is hashed as such rather than skipped.
    hasher.add(reply.created.has_value());
    if (reply.created)
        hasher.add(*reply.created);
    return hasher.value();
}

std::size_t std::hash<zedaridev::CommentThread>::operator()(
    const zedaridev::CommentThread &thread) const noexcept {
    zedaridev::Hasher hasher;
    hasher.add(std::string_view(thread.author)).add(std::string_view(thread.text));
    hasher.add(thread.created.has_value());
    if (thread.created)
        hasher.add(*thread.created);
    hasher.add(thread.resolved).add(thread.replies.size());
    for (const auto &reply : thread.replies)
        hasher.add(reply);
    return hasher.value();
}
