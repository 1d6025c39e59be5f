/*
 * Keeps an ordered sheet list with unique names across two paths. Sheets that come in through the
 * constructor, append or insert end in replaceSubrange, which settles their names before the list
 * is touched and leaves formulas alone. A store at a position goes through set, and a changed name
 * there goes on to applyRename, which settles the name and then rewrites formulas in the whole
 * list. Removal and exchange skip both paths.
 */
#include "ZedarIdev/workbook/Sheets.h"

#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/workbook/FormulaCellRewrite.h"

#include <cstdint>
#include <unordered_set>

namespace zedaridev {

Sheets::Sheets(std::vector<Sheet> sheets) {
    replaceSubrange(0, 0, std::move(sheets));
}

std::vector<std::string> Sheets::names() const {
    std::vector<std::string> result;
    result.reserve(size());
    for (const Sheet &sheet : *m_storage)
        result.push_back(sheet.name);
    return result;
}

void Sheets::set(std::size_t index, Sheet sheet) {
    std::vector<Sheet> &sheets = m_storage.write();
    // The old name is taken out before the sheet is overwritten, since applyRename needs it to
    // find the formulas to change.
    std::string oldName = std::move(sheets[index].name);
    sheets[index] = std::move(sheet);
    if (sheets[index].name != oldName)
        applyRename(index, oldName);
}

void Sheets::setRun(std::size_t first, std::vector<Sheet> run) {
    // Each store sees the names left by the one before. With sheets A, B and a run named B, A, the
    // first store finds B still taken and gets a numbered name; the second then becomes A.
    for (std::size_t offset = 0; offset < run.size(); ++offset)
        set(first + offset, std::move(run[offset]));
}

std::optional<std::size_t> Sheets::indexOfSheet(std::string_view name) const noexcept {
    for (std::size_t index = 0; index < m_storage->size(); ++index)
        if ((*m_storage)[index].name == name)
            return index;
    return std::nullopt;
}

std::optional<Sheet> Sheets::sheetNamed(std::string_view name) const {
    if (const auto index = indexOfSheet(name))
        return (*m_storage)[*index];
    return std::nullopt;
}

void Sheets::setSheetNamed(const std::string &key, std::optional<Sheet> sheet) {
    storeKeyed(key, indexOfSheet(key), std::move(sheet));
}

// `index` is where `key` was found before any change was made, so the list must not be altered
// between that look-up and this call.
void Sheets::storeKeyed(const std::string &key, std::optional<std::size_t> index,
                        std::optional<Sheet> sheet) {
    if (!sheet) {
        if (index)
            removeAt(*index);
        return;
    }
    if (index) {
        // The sheet stood at `index` under `key`; a store there renames it when needed.
        set(*index, std::move(*sheet));
        return;
    }
    // The key still goes through admission. With a sheet "Data" present, the key "data" is not
    // found by the exact look-up, but clashes once lower-cased and is numbered.
    sheet->name = key;
    append(std::move(*sheet));
}

void Sheets::replaceSubrange(std::size_t first, std::size_t end, std::vector<Sheet> incoming) {
    const std::vector<Sheet> &current = *m_storage;
    std::vector<std::string> taken;
    // Sheets that stay plus those coming in: 5 sheets with positions 1 to 2 replaced by 4 gives 5
    // - 2 + 4 = 7.
    taken.reserve(current.size() - (end - first) + incoming.size());
    // Names in the replaced range are left out, so an incoming sheet may take over the name of one
    // it replaces.
    for (std::size_t index = 0; index < current.size(); ++index)
        if (index < first || index >= end)
            taken.push_back(current[index].name);
    // The lower-cased names, so that a name no other sheet has is known in one look-up: a
    // workbook of many sheets is built at the cost of its sheet count, and only a clash pays
    // for the walk of `uniqueName`.
    std::unordered_set<std::string> lowered;
    if (!incoming.empty()) {
        lowered.reserve(taken.size() + incoming.size());
        for (const std::string &name : taken)
            lowered.insert(lowerCased(name));
    }
    for (Sheet &sheet : incoming) {
        // A result from validateTitle means the title is invalid.
        if (Sheet::validateTitle(sheet.name))
            sheet.name = "Sheet";
        std::string key = lowerCased(sheet.name);
        if (lowered.contains(key)) {
            sheet.name = Sheet::uniqueName(sheet.name, taken);
            key = lowerCased(sheet.name);
        }
        // Recording each admitted name makes later incoming sheets clash with it too: "Data"
        // followed by "data" leaves the second one numbered.
        lowered.insert(std::move(key));
        taken.push_back(sheet.name);
    }
    // Nothing to remove or add: return before write(), which would clone a shared list.
    if (first == end && incoming.empty())
        return;
    std::vector<Sheet> &sheets = m_storage.write();
    const auto at = sheets.begin() + static_cast<std::ptrdiff_t>(first);
    sheets.erase(at, sheets.begin() + static_cast<std::ptrdiff_t>(end));
    // The position is computed again because the erase can invalidate `at`.
    sheets.insert(sheets.begin() + static_cast<std::ptrdiff_t>(first),
                  std::make_move_iterator(incoming.begin()),
                  std::make_move_iterator(incoming.end()));
}

void Sheets::append(Sheet sheet) {
    std::vector<Sheet> one;
    one.push_back(std::move(sheet));
    replaceSubrange(size(), size(), std::move(one));
}

void Sheets::insert(std::size_t index, Sheet sheet) {
    std::vector<Sheet> one;
    one.push_back(std::move(sheet));
    replaceSubrange(index, index, std::move(one));
}

void Sheets::appendRepeating(const Sheet &sheet, std::size_t count) {
    for (std::size_t done = 0; done < count; ++done)
        append(sheet);
}

Sheet Sheets::removeAt(std::size_t index) {
    std::vector<Sheet> &sheets = m_storage.write();
    Sheet removed = std::move(sheets[index]);
    sheets.erase(sheets.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

void Sheets::removeRange(std::size_t first, std::size_t end) {
    if (first == end)
        return;
    std::vector<Sheet> &sheets = m_storage.write();
    sheets.erase(sheets.begin() + static_cast<std::ptrdiff_t>(first),
                 sheets.begin() + static_cast<std::ptrdiff_t>(end));
}

void Sheets::swapAt(std::size_t a, std::size_t b) {
    if (a == b)
        return;
    std::vector<Sheet> &sheets = m_storage.write();
    std::swap(sheets[a], sheets[b]);
}

// Expects the new name to be in place at `index` already, and `oldName` to be a separate string,
// as the name in the list is overwritten here.
void Sheets::applyRename(std::size_t index, const std::string &oldName) {
    std::vector<Sheet> &sheets = m_storage.write();
    Sheet &renamed = sheets[index];
    if (Sheet::validateTitle(renamed.name)) {
        renamed.name = oldName;
        return;
    }
    // The sheet's own name is left out, so changing only its case, "data" to "Data", is no clash
    // with itself.
    std::vector<std::string> others;
    others.reserve(sheets.size());
    for (std::size_t other = 0; other < sheets.size(); ++other)
        if (other != index)
            others.push_back(sheets[other].name);
    renamed.name = Sheet::uniqueName(renamed.name, others);
    // Numbering can lead back to the old name, and then no formula has to change.
    if (renamed.name == oldName)
        return;
    const std::string finalName = renamed.name;
    const FormulaCellRewrite rename = [&](const FormulaExpr &expression) {
        if (!expression.referencedSheetNames().contains(oldName))
            return std::optional<FormulaExpr>();
        return std::optional<FormulaExpr>(expression.renamingSheet(oldName, finalName));
    };
    // The renamed sheet is included, as its own formulas may name it explicitly.
    for (Sheet &sheet : sheets)
        rewriteFormulaCells(sheet, rename);
}

} // namespace zedaridev
