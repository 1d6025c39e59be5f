#include "Tavelle/panels/SheetListOrders.h"

#include "ZedarIdev/support/Unicode.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <charconv>
#include <numeric>
#include <unordered_set>

namespace tavelle {

namespace {

/// The form two names share when they are equal ignoring case, as the document compares them.
std::string foldedSheetName(std::string_view name) {
    return zedaridev::caseFolded(zedaridev::nfcNormalized(name));
}

SheetOrder identityOrder(std::int64_t count) {
    SheetOrder order(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    std::iota(order.begin(), order.end(), std::int64_t{0});
    return order;
}

} // namespace

std::optional<excelmodel::ExcelColor> sheetTabColor(const zedaridev::Sheet &sheet) {
    const auto &color = sheet.tabColor();
    if (!color)
        return std::nullopt;
    const auto *rgb = std::get_if<zedaridev::Color::Rgb>(&color->payload());
    if (!rgb)
        return std::nullopt;
    // Bytes stand in for characters here: when the last six characters are hexadecimal digits
    // they are the last six bytes, and otherwise a byte of a character that is not a digit is
    // among the last six bytes, so the reading fails either way.
    const std::string_view text = rgb->text;
    const std::string_view digits = text.size() > 6 ? text.substr(text.size() - 6) : text;
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, failure] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (failure != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return excelmodel::ExcelColor{static_cast<double>((value >> 16) & 0xFF) / 255.0,
                                  static_cast<double>((value >> 8) & 0xFF) / 255.0,
                                  static_cast<double>(value & 0xFF) / 255.0, 1.0};
}

std::string uniqueSheetName(const std::vector<std::string> &names, std::string_view base) {
    const std::string cut(base.substr(0, zedaridev::leadingGraphemeBytes(base, 26)));
    std::unordered_set<std::string> taken;
    taken.reserve(names.size());
    for (const auto &name : names)
        taken.insert(foldedSheetName(name));
    // At most names.size() candidates are taken, so the loop ends by then.
    std::string candidate = cut;
    for (std::int64_t counter = 2; taken.contains(foldedSheetName(candidate)); ++counter)
        candidate = cut + " " + std::to_string(counter);
    return candidate;
}

std::vector<std::int64_t> listedSheetIndices(const std::vector<std::string> &names,
                                             std::string_view query) {
    std::vector<std::int64_t> listed;
    listed.reserve(names.size());
    const std::string folded = query.empty() ? std::string() : zedaridev::caseFolded(query);
    for (std::size_t index = 0; index < names.size(); ++index)
        if (query.empty() || zedaridev::caseFolded(names[index]).find(folded) != std::string::npos)
            listed.push_back(static_cast<std::int64_t>(index));
    return listed;
}

SheetOrder sheetNameOrder(const std::vector<std::string> &names, bool descending) {
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const auto &name : names)
        keys.push_back(collator.sortKey(QString::fromStdString(name)));
    SheetOrder order = identityOrder(static_cast<std::int64_t>(names.size()));
    // Stable, so names that compare equal keep their relative order in both directions.
    std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        const int comparison =
            keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]);
        return descending ? comparison > 0 : comparison < 0;
    });
    return order;
}

SheetOrder movedSheetsOrder(std::int64_t count, const std::set<std::int64_t> &chosen, bool toEnd) {
    SheetOrder moved;
    SheetOrder others;
    for (std::int64_t index = 0; index < count; ++index)
        (chosen.contains(index) ? moved : others).push_back(index);
    SheetOrder &first = toEnd ? others : moved;
    const SheetOrder &second = toEnd ? moved : others;
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

SheetOrder movedRowsOrder(std::int64_t count, const std::set<std::int64_t> &offsets,
                          std::int64_t destination) {
    SheetOrder before;
    SheetOrder moved;
    SheetOrder after;
    for (std::int64_t index = 0; index < count; ++index) {
        if (offsets.contains(index))
            moved.push_back(index);
        else
            (index < destination ? before : after).push_back(index);
    }
    before.insert(before.end(), moved.begin(), moved.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

std::optional<SheetOrder> droppedTextOrder(const std::vector<std::string> &names,
                                           std::string_view dropped, std::int64_t target) {
    const auto found = std::find(names.begin(), names.end(), dropped);
    if (found == names.end() || target < 0 || target >= static_cast<std::int64_t>(names.size()))
        return std::nullopt;
    const auto dragged = static_cast<std::int64_t>(found - names.begin());
    // Without the dragged sheet its own row is no longer in the order, so such a drop is
    // taken as no move at all.
    if (dragged == target)
        return std::nullopt;
    SheetOrder order;
    order.reserve(names.size());
    for (std::int64_t index = 0; index < static_cast<std::int64_t>(names.size()); ++index) {
        if (index == target)
            order.push_back(dragged);
        if (index != dragged)
            order.push_back(index);
    }
    return order;
}

} // namespace tavelle
