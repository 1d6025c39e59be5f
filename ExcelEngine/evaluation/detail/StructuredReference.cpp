#include "ExcelEngine/evaluation/detail/StructuredReference.h"

#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace excelengine::detail {

namespace {

// One bracketed item: its text with each "'" escape replaced by the character it protects, and
// whether it is a "#" word, which only a "#" without its escape starts (['#Qty] is the column
// #Qty).
struct BracketedItem {
    std::string text;
    bool keyword = false;
};

// Reads the item from `at` (which holds "[") and moves `at` past its closing "]". None when it
// never closes.
std::optional<BracketedItem> bracketedItem(std::string_view text, std::size_t &at) {
    BracketedItem item;
    item.keyword = at + 1 < text.size() && text[at + 1] == '#';
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            if (++i == text.size())
                return std::nullopt;
            item.text += text[i];
        } else if (c == ']') {
            at = i + 1;
            return item;
        } else if (c == '[') {
            return std::nullopt;
        } else {
            item.text += c;
        }
    }
    return std::nullopt;
}

// A column name as it stands between the outer brackets (Sales[Unit Price]): escapes taken out.
std::optional<std::string> plainColumn(std::string_view text) {
    std::string column;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[' || text[i] == ']')
            return std::nullopt;
        if (text[i] == '\'' && ++i == text.size())
            return std::nullopt;
        column += text[i];
    }
    return column;
}

void skipSpaces(std::string_view text, std::size_t &at) {
    while (at < text.size() && text[at] == ' ')
        ++at;
}

// Marks the area a "#" word names; false for an unknown word.
bool readKeyword(std::string_view word, StructuredReference &reference) {
    using zedaridev::compareCaseInsensitive;
    if (compareCaseInsensitive(word, "#All") == 0)
        reference.all = true;
    else if (compareCaseInsensitive(word, "#Data") == 0)
        reference.data = true;
    else if (compareCaseInsensitive(word, "#Headers") == 0)
        reference.headers = true;
    else if (compareCaseInsensitive(word, "#Totals") == 0)
        reference.totals = true;
    else if (compareCaseInsensitive(word, "#This Row") == 0)
        reference.thisRow = true;
    else
        return false;
    return true;
}

bool setColumns(StructuredReference &reference, std::string first, std::string last) {
    if (reference.firstColumn)
        return false;
    reference.firstColumn = std::move(first);
    reference.lastColumn = std::move(last);
    return true;
}

// [#This Row],[Qty], [#Data],[A]:[B] or [Qty]: items separated by commas, a column item
// optionally followed by ":" and the last column of a span.
bool readItems(std::string_view text, StructuredReference &reference) {
    std::size_t at = 0;
    while (true) {
        skipSpaces(text, at);
        if (at >= text.size() || text[at] != '[')
            return false;
        auto item = bracketedItem(text, at);
        if (!item)
            return false;
        if (item->keyword) {
            if (!readKeyword(item->text, reference))
                return false;
        } else {
            std::string last = item->text;
            skipSpaces(text, at);
            if (at < text.size() && text[at] == ':') {
                ++at;
                skipSpaces(text, at);
                if (at >= text.size() || text[at] != '[')
                    return false;
                auto end = bracketedItem(text, at);
                if (!end || end->keyword)
                    return false;
                last = std::move(end->text);
            }
            if (!setColumns(reference, std::move(item->text), std::move(last)))
                return false;
        }
        skipSpaces(text, at);
        if (at == text.size())
            return true;
        if (text[at] != ',')
            return false;
        ++at;
    }
}

} // namespace

std::optional<StructuredReference> StructuredReference::parse(std::string_view text) {
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos || text.size() < open + 2 || text.back() != ']')
        return std::nullopt;
    StructuredReference reference;
    reference.table = std::string(text.substr(0, open));
    std::string_view inner = text.substr(open + 1, text.size() - open - 2);
    if (inner.starts_with('@')) {
        // [@Qty] and [@[Unit Price]] are [[#This Row],[Qty]]; [@] is the whole row.
        reference.thisRow = true;
        inner.remove_prefix(1);
        if (inner.empty())
            return reference;
        if (inner.starts_with('['))
            return readItems(inner, reference) ? std::optional(reference) : std::nullopt;
    } else if (inner.starts_with('[')) {
        return readItems(inner, reference) ? std::optional(reference) : std::nullopt;
    } else if (inner.starts_with('#')) {
        return readKeyword(inner, reference) ? std::optional(reference) : std::nullopt;
    } else if (inner.empty()) {
        return reference;
    }
    auto column = plainColumn(inner);
    if (!column)
        return std::nullopt;
    reference.lastColumn = *column;
    reference.firstColumn = std::move(column);
    return reference;
}

bool isPlainColumnName(std::string_view name) noexcept {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || c == '_' || (c >= '0' && c <= '9')
               || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

std::string bracketedColumn(std::string_view name) {
    std::string text = "[";
    for (const char c : name) {
        if (c == '[' || c == ']' || c == '#' || c == '\'')
            text += '\'';
        text += c;
    }
    text += ']';
    return text;
}

std::string StructuredReference::fileText() const {
    std::vector<std::string> items;
    const std::pair<bool, std::string_view> keywords[] = {{all, "[#All]"},
                                                          {data, "[#Data]"},
                                                          {headers, "[#Headers]"},
                                                          {totals, "[#Totals]"},
                                                          {thisRow, "[#This Row]"}};
    for (const auto &[present, keyword] : keywords)
        if (present)
            items.emplace_back(keyword);
    const bool span = firstColumn && lastColumn && *lastColumn != *firstColumn;
    if (firstColumn)
        items.push_back(bracketedColumn(*firstColumn)
                        + (span ? ":" + bracketedColumn(*lastColumn) : std::string()));
    std::string text = table;
    // One item stands alone in the outer brackets; a single column needs no second pair.
    if (items.size() == 1 && (!firstColumn || !span))
        return text + items.front();
    text += '[';
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : ",") + items[i];
    return text + ']';
}

} // namespace excelengine::detail
