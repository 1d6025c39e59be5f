#pragma once

#include "ZedarIdev/support/ByteBuffer.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <string>

namespace excelrendering {

/// The one decoder of picture bytes for display: PNG, JPEG, GIF and BMP, and TIFF and WebP where
/// the image-format plugins are installed. The format is taken from the bytes, never from a name.
///
/// Only the first image of a file is decoded (GIF, TIFF and WebP may hold more), its pixels as
/// stored: no EXIF rotation and no colour-space conversion. The header is read before any pixel
/// is allocated, so a picture that would not fit the caller's bounds costs nothing. Formats that
/// cannot be decoded here (EMF, WMF, JPEG XR, anything unknown or damaged) decode to nothing,
/// and the caller leaves the picture's area untouched.
///
/// Safe to call from several threads at once; the bytes are read in place, not copied.
class PictureDecoder {
public:
    /// What the caller can afford for one picture.
    struct Bounds {
        /// The pixels worth decoding in each direction (for a picture on a sheet, its frame at
        /// the largest zoom and the device's pixel ratio). A picture with more than it needs to
        /// cover this size is decoded scaled down (see `decodedSize`); an empty size sets no
        /// limit.
        QSize pixels;
        /// The most bytes the decode may allocate for pixels; a picture that still needs more
        /// after scaling is not decoded.
        std::uint64_t bytes = std::uint64_t(256) << 20;
    };

    /// A picture's header: its format ("png", "jpeg", "gif", "bmp", "tiff", "webp") and its
    /// size in pixels.
    struct Header {
        std::string format;
        QSize size;
    };

    /// Reads the header only; none when the bytes are no picture this decoder reads or the
    /// header declares no positive size.
    [[nodiscard]] static std::optional<Header> probe(const zedaridev::ByteBuffer &data);

    /// The size a picture of `size` pixels is decoded at under `bounds`: unchanged when it fits
    /// (or `bounds` is empty), otherwise the smallest size with the picture's aspect ratio (to
    /// within one pixel) that still covers `bounds` in both directions.
    static QSize decodedSize(QSize size, QSize bounds);

    /// The first image of the bytes, decoded at `decodedSize` of its header size, except that a
    /// JPEG is decoded at the size of its decoder's own 1/8-step scaling when that size can be
    /// asked for exactly (it covers `decodedSize` and keeps the aspect within one pixel). A null
    /// image when the bytes cannot be decoded or the decode would allocate more than
    /// `bounds.bytes`.
    static QImage decode(const zedaridev::ByteBuffer &data, const Bounds &bounds);
};

} // namespace excelrendering
