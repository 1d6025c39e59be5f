#pragma once

#include "ExcelEngine/document/SourcePicture.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tavelle {

/// A window's choices for its pictures: whether resizing one keeps its aspect, and a
/// recolouring being edited with the cancel of its debounced commit.
class PictureChoices {
public:
    /// A picture recolouring being edited: the colour it had and the one chosen, and the
    /// picture it belongs to.
    struct PictureColor {
        std::string original;
        std::string current;
        excelengine::SourcePicture::ID picture;
    };

    PictureChoices() = default;
    PictureChoices(const PictureChoices &) = delete;
    PictureChoices &operator=(const PictureChoices &) = delete;

    bool keepsPictureAspect() const { return m_keepsPictureAspect; }
    void setKeepsPictureAspect(bool value) { m_keepsPictureAspect = value; }
    const std::optional<PictureColor> &pendingPictureColor() const { return m_pendingPictureColor; }
    void setPendingPictureColor(std::optional<PictureColor> value) {
        m_pendingPictureColor = std::move(value);
    }
    /// Cancels the debounced commit of that recolouring; empty when none is pending.
    const std::function<void()> &pictureColorCommit() const { return m_pictureColorCommit; }
    void setPictureColorCommit(std::function<void()> value) {
        m_pictureColorCommit = std::move(value);
    }

private:
    bool m_keepsPictureAspect = true;
    std::optional<PictureColor> m_pendingPictureColor;
    std::function<void()> m_pictureColorCommit;
};

} // namespace tavelle
