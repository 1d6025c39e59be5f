#pragma once

#include "ExcelEngine/document/ExcelDocument.h"
#include "Tavelle/state/EditorCaches.h"
#include "Tavelle/state/EditorEditing.h"
#include "Tavelle/state/Preferences.h"
#include "Tavelle/state/Scheduler.h"
#include "Tavelle/state/WorkbookViewState.h"
#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

/// A window in editing mode over a one-sheet workbook, with a scheduler on a manual clock, and
/// the picture files the tests of picture insertion and editing put on it.
namespace tavelle::testsupport {

/// A PNG that holds only its signature and header, declaring `width` × `height` pixels: enough
/// for anything that reads the header, and nothing to decode.
inline std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    std::string chunk = "IHDR";
    for (const std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += static_cast<char>((side >> shift) & 0xFF);
    chunk += std::string("\x08\x06\x00\x00\x00", 5);
    const std::uint32_t crc = zedaridev::CRC32::checksum(
        std::span(reinterpret_cast<const std::uint8_t *>(chunk.data()), chunk.size()));
    std::string bytes("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    bytes += chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((crc >> shift) & 0xFF);
    return bytes;
}

/// A GIF of `width` × `height` without image data.
inline std::string gifHeader(std::uint16_t width, std::uint16_t height) {
    std::string bytes = "GIF89a";
    for (const std::uint16_t side : {width, height}) {
        bytes += static_cast<char>(side & 0xFF);
        bytes += static_cast<char>(side >> 8);
    }
    bytes += std::string("\x00\x00\x00;", 4);
    return bytes;
}

/// An SVG of `width` × `height` SVG pixels holding `body`.
inline std::string svgText(double width, double height, const std::string &body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width)
           + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width)
           + " " + std::to_string(height) + "\">" + body + "</svg>";
}

struct PictureWindow {
    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(
        folder.filePath(QStringLiteral("Ombrel.conf")), QSettings::IniFormat)};
    WorkbookFile file;
    WorkbookViewState view{
        WorkbookBinding::to(file), true, "Book", preferences,
        [](std::string_view text, const excelmodel::ExcelFont &font, std::optional<double>) {
            return zedaridev::Size{static_cast<double>(text.size()) * font.size, font.size};
        }};
    ManualScheduler scheduler;
    /// Stands for the window: a delayed task holding it weakly does nothing once it is reset.
    std::shared_ptr<int> window = std::make_shared<int>(0);

    explicit PictureWindow(
        zedaridev::Workbook workbook = zedaridev::Workbook({zedaridev::Sheet("Sheet1")}))
        : file{excelengine::ExcelDocument::initFromWorkbook(std::move(workbook)), std::nullopt,
               false} {
        view.appear();
        view.state().caches().setScheduler(&scheduler);
    }

    EditorState &state() { return view.state(); }
    /// Selects the block from `anchor` to `focus`.
    void select(zedaridev::CellRef anchor, zedaridev::CellRef focus) {
        tavelle::select(state(), anchor, false);
        tavelle::select(state(), focus, true);
    }
    /// Writes `bytes` to a file called `name` in the window's folder.
    std::filesystem::path write(const std::string &name, const std::string &bytes) {
        const std::filesystem::path path =
            folder.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
    std::vector<excelengine::SourcePicture> pictures() {
        return tavelle::pictures(state(), file.document, /*withDraft=*/false);
    }
    /// The frame of the `index`th stored picture in the window's layout.
    zedaridev::Rect frame(std::size_t index = 0) {
        return view.geometry().pictureFrame(pictures().at(index));
    }
};

} // namespace tavelle::testsupport
