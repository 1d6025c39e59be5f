#pragma once

#include "ExcelEngine/SVGGraphic/SVGGraphic.h"
#include "ExcelEngine/document/SourceDrawing.h"
#include "ExcelEngine/document/SourcePicture.h"
#include "Tavelle/state/Observation.h"
#include "ZedarIdev/support/PlaneGeometry.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace tavelle {

/// The unsaved change of the selected picture. Compared by no one: every assignment notifies.
struct PictureDraft {
    excelengine::SourcePicture::ID id;
    /// A new anchor from a drag or resize.
    std::optional<excelengine::SourceDrawing::Anchor> anchor;
    /// The new frame.
    std::optional<zedaridev::Rect> bounds;
    /// The recoloured or path-edited picture.
    std::optional<excelengine::SVGGraphic> svg;
};

/// The selected picture, the element of its paths being edited and its unsaved change.
class PictureSelection {
public:
    PictureSelection() {
        m_pictureDraft.onStore(
            [this](const std::optional<PictureDraft> &) { ++m_pictureDraftGeneration; });
    }
    PictureSelection(const PictureSelection &) = delete;
    PictureSelection &operator=(const PictureSelection &) = delete;

    const Tracked<std::optional<excelengine::SourcePicture::ID>> &selectedPicture() const {
        return m_selectedPicture;
    }
    void setSelectedPicture(std::optional<excelengine::SourcePicture::ID> value) {
        m_selectedPicture.set(std::move(value));
    }
    /// The selected picture's paths are being edited.
    const Tracked<bool> &pathEditing() const { return m_pathEditing; }
    void setPathEditing(bool value) { m_pathEditing.set(std::move(value)); }
    const Tracked<std::optional<std::int64_t>> &selectedPathElement() const {
        return m_selectedPathElement;
    }
    void setSelectedPathElement(std::optional<std::int64_t> value) {
        m_selectedPathElement.set(std::move(value));
    }
    /// Every assignment raises `pictureDraftGeneration`.
    const Tracked<std::optional<PictureDraft>, TrackedEquality::none> &pictureDraft() const {
        return m_pictureDraft;
    }
    void setPictureDraft(std::optional<PictureDraft> value) {
        m_pictureDraft.set(std::move(value));
    }

    /// Raised, wrapping, by every assignment of `pictureDraft`.
    std::uint64_t pictureDraftGeneration() const { return m_pictureDraftGeneration; }
    void setPictureDraftGeneration(std::uint64_t generation) {
        m_pictureDraftGeneration = generation;
    }

private:
    std::uint64_t m_pictureDraftGeneration = 0;
    Tracked<std::optional<excelengine::SourcePicture::ID>> m_selectedPicture;
    Tracked<bool> m_pathEditing{false};
    Tracked<std::optional<std::int64_t>> m_selectedPathElement;
    Tracked<std::optional<PictureDraft>, TrackedEquality::none> m_pictureDraft;
};

} // namespace tavelle
