#pragma once

#include "ZedarIdev/cells/CellControl.h"
#include "ZedarIdev/cells/CellNote.h"
#include "ZedarIdev/cells/CommentThread.h"
#include "ZedarIdev/cells/Hyperlink.h"
#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/support/RcPtr.h"

#include <optional>

namespace zedaridev {

/// A cell's rare annotations, shared by reference and never changed after construction. A cell
/// refers to one only while at least one annotation is present.
class CellExtras final : public RefCounted {
public:
    CellExtras(std::optional<Hyperlink> hyperlink, std::optional<CellNote> note,
               std::optional<CellControl> control, std::optional<PhoneticText> phonetic,
               std::optional<CommentThread> thread)
        : hyperlink(std::move(hyperlink))
        , note(std::move(note))
        , control(control)
        , phonetic(std::move(phonetic))
        , thread(std::move(thread)) {}

    bool isEmpty() const noexcept {
        return !hyperlink && !note && !control && !phonetic && !thread;
    }

    const std::optional<Hyperlink> hyperlink;
    const std::optional<CellNote> note;
    const std::optional<CellControl> control;
    const std::optional<PhoneticText> phonetic;
    const std::optional<CommentThread> thread;
};

} // namespace zedaridev
