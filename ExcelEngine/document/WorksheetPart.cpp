#include "ExcelEngine/document/WorksheetPart.h"

#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ZedarIdev/support/NumberText.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory_resource>
#include <span>
#include <string_view>
#include <utility>

namespace excelengine {

using detail::decodedAttribute;
using detail::integerAttribute;
using detail::localNameOfOpening;
using zedaridev::CellRange;
using zedaridev::CellRef;

namespace {

constexpr std::uint8_t rowKind = firstKind;
constexpr std::uint8_t cellKind = secondKind;

// The row number of 1 to 9 digits; 0 for anything else.
std::uint32_t rowNumberKey(std::string_view text) noexcept {
    if (text.empty() || text.size() > 9)
        return 0;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// The key of a c whose "r" is `text`: the column of its 1 to 3 leading ASCII letters of either
// case, and whether the rest is a row number from 1 to 1,048,576 in at most seven digits.
ChildKey cellKey(std::string_view text) noexcept {
    const CellRef::LeadingColumn letters = CellRef::leadingColumn(text, /*anyCase=*/true);
    const std::string_view rest = text.substr(letters.letterCount);
    ChildKey key;
    key.flags = cellKind;
    // A fourth letter leaves the reference without a column of three letters.
    if (CellRef::leadingColumn(rest, /*anyCase=*/true).letterCount == 0)
        key.key = static_cast<std::uint32_t>(letters.column);
    const std::uint32_t row = rest.size() <= 7 ? rowNumberKey(rest) : 0;
    if (key.key == 0 || row < 1 || row > CellRef::rowLimit)
        key.flags |= inexactKey;
    return key;
}

// The key of a row (`isRow`) or c whose start tag is written as they mostly are: "<" and the
// tag, then ` r="` and the value, read in one pass up to the quote that ends it, where `ok`
// is set. A tag written otherwise leaves `ok` false, and `worksheetChildKey` then reads it in
// general, with the same result. The parse asks this of every cell, so it is kept lean: no
// search for the end of the value, no optional, no bounds-checked views.
ChildKey usualKey(const char *tag, std::size_t n, const char *p, const char *end, bool isRow,
                  bool &ok) noexcept {
    ok = false;
    if (end - p < static_cast<std::ptrdiff_t>(n + 6) || p[n + 1] != ' ' || p[n + 2] != 'r'
        || p[n + 3] != '=' || p[n + 4] != '"')
        return {};
    for (std::size_t i = 0; i < n; ++i)
        if (p[1 + i] != tag[i])
            return {};
    ok = true;
    p += n + 5;
    ChildKey key{0, isRow ? rowKind : cellKind};
    if (!isRow) {
        const auto rest = [&] { return std::string_view(p, static_cast<std::size_t>(end - p)); };
        const CellRef::LeadingColumn letters = CellRef::leadingColumn(rest(), /*anyCase=*/true);
        p += letters.letterCount;
        // A fourth letter leaves the reference without a column of three letters.
        if (letters.letterCount == 0
            || CellRef::leadingColumn(rest(), /*anyCase=*/true).letterCount > 0)
            return ChildKey{0, cellKind | inexactKey};
        key.key = static_cast<std::uint32_t>(letters.column);
    }
    std::uint32_t number = 0;
    const char *const first = p;
    for (; p < end && *p >= '0' && *p <= '9' && p - first < 10; ++p)
        number = number * 10 + static_cast<std::uint32_t>(*p - '0');
    const std::ptrdiff_t digits = p - first;
    const bool ends = p < end && *p == '"';
    if (isRow) {
        if (!ends || digits > 9)
            key.key = 0;
        else
            key.key = number;
        if (key.key == 0)
            key.flags |= inexactKey;
    } else if (!ends || digits == 0 || digits > 7 || number == 0 || number > CellRef::rowLimit) {
        key.flags |= inexactKey;
    }
    return key;
}

ChildKey worksheetChildKey(std::string_view tag, std::string_view opening) noexcept {
    const std::string_view local = tag.size() == 1 ? tag : XMLPiece::localNameOf(tag);
    const bool isRow = local == "row";
    if (!isRow && local != "c")
        return {};
    bool usual = false;
    const ChildKey key = usualKey(tag.data(), tag.size(), opening.data(),
                                  opening.data() + opening.size(), isRow, usual);
    if (usual)
        return key;
    const std::optional<ByteRange> range = XMLPiece::scanAttributeValue(opening, "r");
    if (!range)
        return ChildKey{0, missingKey};
    const std::string_view reference = opening.substr(range->begin, range->end - range->begin);
    if (!isRow)
        return cellKey(reference);
    const std::uint32_t row = rowNumberKey(reference);
    return ChildKey{row, static_cast<std::uint8_t>(row == 0 ? rowKind | inexactKey : rowKind)};
}

// The column of a c start tag from `p`, its "<", to `last`, its ">", written as cells mostly
// are: "<c", then an "r" of one to three capital letters and a digit from 1 on; 0 for any
// other. The rest of the value need not be read for the order of the cells: an "r" so begun
// either reads as an address in the column of its letters or as none, and a cell of no address
// is passed over by every walk for the cells of some columns.
std::uint32_t usualCellColumn(const char *p, const char *last) noexcept {
    // Room for "<c r=", the quote, a letter, a digit and the quote that ends the value, so that
    // three letters can be read and then the byte after them.
    constexpr std::string_view head = "<c r=\"";
    if (last - p < 9 || std::memcmp(p, head.data(), head.size()) != 0)
        return 0;
    p += head.size();
    const CellRef::LeadingColumn letters = CellRef::leadingColumn(std::string_view(p, 3));
    p += letters.letterCount;
    return letters.letterCount > 0 && *p >= '1' && *p <= '9'
               ? static_cast<std::uint32_t>(letters.column)
               : 0;
}

// The parse asks this of the row and c children of each element it leaves unread, a row
// mostly: each cell written the usual way is read inline from the front of its "r", any other
// child as `worksheetChildKey` reads it. A child of neither kind, or without an "r", counts for
// nothing.
bool worksheetKeysAscend(std::string_view text, std::span<const KeyedTag> tags) noexcept {
    std::uint32_t last = 0;
    for (const KeyedTag &tag : tags) {
        const char *p = text.data() + tag.begin;
        std::uint32_t key = tag.tagLength == 1 ? usualCellColumn(p, p + tag.length - 1) : 0;
        if (key == 0) {
            const ChildKey read = worksheetChildKey(std::string_view(p + 1, tag.tagLength),
                                                    std::string_view(p, tag.length));
            if ((read.flags & (rowKind | cellKind)) == 0)
                continue;
            if ((read.flags & inexactKey) != 0)
                return false;
            key = read.key;
        }
        if (key <= last)
            return false;
        last = key;
    }
    return true;
}

// Tags end in "w" ("row") or "c".
constexpr ChildKeying worksheetChildKeying{&worksheetChildKey, "r", "wc", &worksheetKeysAscend};

} // namespace

const ChildKeying &worksheetKeying() noexcept {
    return worksheetChildKeying;
}

namespace {

// Rows an edit of many rows rewrites before it stores them together in one pass down the child
// list: few enough that the batch stays in memory the allocator has at hand, where a batch of a
// whole large range would take megabytes fresh from the system on every edit.
constexpr std::size_t rowsStoredAtOnce = 512;

// The raw value of an attribute, empty when it is absent; for a child's "r" whose key was
// read from it, plain text that decoding leaves as it is.
std::string_view plainReference(std::string_view opening, std::string_view name = "r") {
    const std::optional<ByteRange> range = XMLPiece::scanAttributeValue(opening, name);
    return range ? opening.substr(range->begin, range->end - range->begin) : std::string_view();
}

// The row number of a plain "r" (letters, then digits), read without the Unicode upper-casing
// of a general address.
std::int64_t rowOfPlainReference(std::string_view reference) {
    std::size_t i = 0;
    while (i < reference.size() && (reference[i] < '0' || reference[i] > '9'))
        ++i;
    std::int64_t row = 0;
    for (; i < reference.size(); ++i)
        row = row * 10 + (reference[i] - '0');
    return row;
}

// The tag's namespace prefix with its ":", or nothing.
std::string_view prefixOf(std::string_view tag) {
    const std::size_t colon = tag.find(':');
    return colon == std::string_view::npos ? std::string_view() : tag.substr(0, colon + 1);
}

// True when the list's row children (for `rows`) or c children can be found by key: all have
// a plain "r", in ascending order, and no element of the other kind is keyed among them.
bool searchableByKey(const XMLPiece &parent, bool rows) {
    // A tree parsed without the keying has no keys to search by, however its children stand.
    if (!parent.childKeying())
        return false;
    const WorksheetKeys keys(parent);
    return !keys.irregular() && keys.ascending() && !(rows ? keys.cells() : keys.rows());
}

// The first child from `index` on with the key, passing over unkeyed children, for which
// `accept` holds; children with that key are adjacent when keys ascend.
template <typename Accept>
std::optional<std::size_t> firstKeyedMatch(const XMLPiece &parent, std::uint32_t key,
                                           Accept &&accept) {
    std::optional<std::size_t> match;
    forEachChildKeyed(parent, key, [&](std::size_t index) {
        if (accept(parent.childOpening(index)))
            match = index;
        return !match;
    });
    return match;
}

// Numbered children in child order with, for each, the largest number up to it: the first of
// them whose number exceeds a value is then found by binary search.
class NumberedChildren {
public:
    void add(std::size_t index, std::int64_t number) {
        m_indexes.push_back(index);
        m_running.push_back(m_running.empty() ? number : std::max(m_running.back(), number));
    }
    // The index of the first child whose number is greater than `value`, or `end`.
    std::size_t firstAbove(std::int64_t value, std::size_t end) const {
        const auto it = std::upper_bound(m_running.begin(), m_running.end(), value);
        return it == m_running.end() ? end
                                     : m_indexes[static_cast<std::size_t>(it - m_running.begin())];
    }

private:
    std::vector<std::size_t> m_indexes;
    std::vector<std::int64_t> m_running;
};

// Inserts each new piece at its position, taken before any insertion; pieces for one position
// keep their order.
void insertAtPositions(XMLPiece &parent, std::span<XMLPiece> pieces,
                       std::span<const std::size_t> positions) {
    if (pieces.empty())
        return;
    std::vector<std::size_t> order(pieces.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return positions[a] < positions[b]; });
    // From the back, so earlier positions stay valid and equal positions keep their order.
    for (std::size_t k = order.size(); k-- > 0;)
        parent.insertChild(positions[order[k]], std::move(pieces[order[k]]));
}

// The "ref" of the dimension start tag widened to hold the cell (see widenDimensionRef).
std::string widenedDimensionRef(std::string_view opening, std::int64_t row, std::int64_t column) {
    const std::optional<std::string> ref = decodedAttribute(opening, "ref");
    const std::optional<CellRange> range = ref ? CellRange::parse(*ref) : std::nullopt;
    const CellRange widened =
        range ? CellRange(std::min(row, range->minRow), std::min(column, range->minColumn),
                          std::max(row, range->maxRow), std::max(column, range->maxColumn))
              : CellRange(CellRef(row, column));
    return widened.description();
}

// Reads one corner of a range written as CellRef::description writes it (upper-case letters,
// then a row number without leading zeros, both within the sheet's limits) from the front of
// `text`, which it advances past the corner; false for anything else.
bool readDescribedCorner(std::string_view &text, std::int64_t &row, std::int64_t &column) {
    std::size_t length = 0;
    const std::optional<CellRef> corner = CellRef::readUsualAddress(text, length);
    if (!corner || corner->column > CellRef::columnLimit)
        return false;
    row = corner->row;
    column = corner->column;
    text.remove_prefix(length);
    return true;
}

// True when `ref` is a range of two different corners in the text CellRange::description
// gives ("B2:J9") and holds the cell: widening it then gives the same text back. Read without
// building a range or a string, since most edited cells lie inside the dimension.
bool describedRangeHolds(std::string_view ref, std::int64_t row, std::int64_t column) {
    std::int64_t minRow = 0;
    std::int64_t minColumn = 0;
    std::int64_t maxRow = 0;
    std::int64_t maxColumn = 0;
    if (!readDescribedCorner(ref, minRow, minColumn) || ref.empty() || ref.front() != ':')
        return false;
    ref.remove_prefix(1);
    if (!readDescribedCorner(ref, maxRow, maxColumn) || !ref.empty())
        return false;
    const bool ordered = minRow <= maxRow && minColumn <= maxColumn;
    const bool singleCell = minRow == maxRow && minColumn == maxColumn;
    return ordered && !singleCell && row >= minRow && row <= maxRow && column >= minColumn
           && column <= maxColumn;
}

// True when the start tag holds the attribute, whose value `range` gives (as
// XMLPiece::scanAttributeValue finds it), exactly as XMLPiece::setAttribute writes it (one
// space, the name, "=", the value in double quotes), so that setting it changes no byte.
bool writesAttributeAt(std::string_view opening, const std::optional<ByteRange> &range,
                       std::string_view name, std::string_view value) {
    if (!range || PreservingXML::needsEscaping(value) || range->begin < name.size() + 3)
        return false;
    const std::string_view before = opening.substr(range->begin - name.size() - 3, name.size() + 3);
    return before.front() == ' ' && before.substr(1, name.size()) == name
           && before.substr(name.size() + 1) == "=\""
           && opening.substr(range->begin, range->end - range->begin) == value
           && opening[range->end] == '"';
}

bool writesAttribute(std::string_view opening, std::string_view name, std::string_view value) {
    return writesAttributeAt(opening, XMLPiece::scanAttributeValue(opening, name), name, value);
}

// A new c element for the cell: written whole by `text` where it gives one, else made with
// its "r" and handed to the writer.
XMLPiece newCellElement(const CellRef &cell, const std::string &tag, std::string_view prefix,
                        const CellWriter &writer, const NewCellText *text) {
    if (text) {
        thread_local std::string written;
        std::size_t openingSize = 0;
        if ((*text)(written, openingSize, cell.row, cell.column, prefix))
            if (std::optional<XMLPiece> piece =
                    XMLPiece::writtenElement(tag, written, openingSize, tag.size() + 3))
                return std::move(*piece);
    }
    XMLPiece piece = XMLPiece::withAttribute(tag, "r", cell.description());
    // Keyed before the writer fills it, so that storing it into the row keys nothing again.
    piece.useChildKeying(worksheetChildKeying);
    writer(piece, cell.row, cell.column);
    return piece;
}

// The rows an edit of many rows has written and not yet stored: rewritten from their text
// where they lay, or made pieces of their own.
struct RowsWritten {
    std::vector<XMLPiece::RewrittenChild> rewritten;
    std::vector<std::pair<std::size_t, XMLPiece>> pieces;

    std::size_t size() const noexcept { return rewritten.size() + pieces.size(); }
    // Each list holds its rows in child order and none holds a row the other does, so the two
    // are stored one after the other.
    void storeInto(XMLPiece &sheetData) {
        sheetData.storeRewrittenChildren(rewritten);
        sheetData.setChildrenAt(pieces);
        rewritten.clear();
        pieces.clear();
    }
};

bool writeCellsIntoViewedRow(const XMLPiece &sheetData, const XMLPiece::ChildView &row,
                             const std::vector<CellRef> &cells, const CellWriter &writer,
                             std::string_view prefix, const NewCellText *newCellText,
                             RowsWritten &written);

// Writes each row of the grouping that `sheetData`, whose rows can be found by key, holds (the
// first element of its number) with `writeRow(child, entry, written)`, which puts the row it
// wrote into `written`, in child order, and gives the others in `missing`, ascending. The
// grouping's rows and the part's keyed rows both ascend, so one walk over the part's rows from
// the first wanted one finds them all, where a search by key for each would descend the list
// from its top; the walk passes the rows between without reading them, a stretch of the list
// at a time where it holds no wanted row. The written rows are stored together, a batch at a
// time, in one pass down the list; those written before an error of `writeRow` are stored
// too, the failed one with what it changed, as an edit in place would leave them.
template <typename WriteRow>
void writeRowsFoundByKey(XMLPiece &sheetData, const RowGrouping &grouping, WriteRow &&writeRow,
                         std::vector<const RowGrouping::value_type *> &missing) {
    RowsWritten written;
    written.rewritten.reserve(std::min(rowsStoredAtOnce, grouping.size()));
    auto wanted = grouping.begin();
    // One capture, so the walk fits std::function's own storage and allocates nothing.
    const auto visit = [&](const XMLPiece::ChildView &child) -> std::uint32_t {
        const std::int64_t key = child.key();
        for (; wanted != grouping.end() && wanted->first < key; ++wanted)
            missing.push_back(&*wanted);
        // A repeated number finds the wanted row past it already.
        if (wanted != grouping.end() && wanted->first == key) {
            writeRow(child, *wanted, written);
            ++wanted;
        }
        return wanted == grouping.end() || written.size() == rowsStoredAtOnce
                   ? 0
                   : static_cast<std::uint32_t>(wanted->first);
    };
    try {
        while (wanted != grouping.end()) {
            const auto least = static_cast<std::uint32_t>(wanted->first);
            sheetData.forEachKeyedChildFrom(sheetData.keyedInsertionIndex(least), least,
                                            std::ref(visit));
            if (written.size() < rowsStoredAtOnce)
                // The walk reached the last child: the wanted rows left come after it.
                for (; wanted != grouping.end(); ++wanted)
                    missing.push_back(&*wanted);
            written.storeInto(sheetData);
        }
    } catch (...) {
        written.storeInto(sheetData);
        throw;
    }
}

} // namespace

namespace {

// The row elements of the numbers `rows` (ascending) in `sheetData`, as (number, child index)
// in child order.
std::vector<std::pair<std::int64_t, std::size_t>>
editedRowElements(const XMLPiece &sheetData, std::span<const std::int64_t> rows) {
    std::vector<std::pair<std::int64_t, std::size_t>> found;
    if (!searchableByKey(sheetData, /*rows=*/true) || rows.front() < 1
        || rows.back() > largestRowKey) {
        sheetData.forEachChildFrom(0, [&](const XMLPiece::ChildView &child) {
            const std::string_view opening = child.opening();
            if (localNameOfOpening(opening) != "row")
                return true;
            if (const std::optional<std::int64_t> number = integerAttribute(opening, "r");
                number && std::binary_search(rows.begin(), rows.end(), *number))
                found.emplace_back(*number, child.index());
            return true;
        });
        return found;
    }
    // Rows that fill much of their span, as a range edit's do, are found in one walk over the
    // keyed children from the first of them; a few rows far apart are looked up one by one.
    const auto span = static_cast<std::uint64_t>(rows.back() - rows.front() + 1);
    if (rows.size() < 64 || span > 8 * static_cast<std::uint64_t>(rows.size())) {
        for (const std::int64_t row : rows)
            forEachChildKeyed(sheetData, static_cast<std::uint32_t>(row), [&](std::size_t index) {
                found.emplace_back(row, index);
                return true;
            });
        return found;
    }
    found.reserve(rows.size());
    auto wanted = rows.begin();
    sheetData.forEachChildFrom(
        sheetData.keyedInsertionIndex(static_cast<std::uint32_t>(rows.front())),
        [&](const XMLPiece::ChildView &child) {
            const std::int64_t key = child.key();
            if (key == 0)
                return true;
            while (wanted != rows.end() && *wanted < key)
                ++wanted;
            if (wanted == rows.end())
                return false;
            if (*wanted == key)
                found.emplace_back(key, child.index());
            return true;
        });
    return found;
}

// What a reading of an edited row's c start tags finds: a c without a readable "r", or two c
// of one edited cell.
struct EditedRowCells {
    bool unnumbered = false;
    bool repeated = false;
};

// Reads the c children of the row element `row`, numbered `number`, as the reader numbers
// them. Every start tag of a large range's rows passes here, so a tag written the usual way is
// read where it lies and the edited columns are checked for repeats by their order, a row's
// cells mostly ascending; `columns` is the caller's, reused from row to row.
template <typename Edited>
EditedRowCells readEditedRowCells(const XMLPiece::ChildView &row, std::int64_t number,
                                  const Edited &edited, std::vector<std::int64_t> &columns) {
    EditedRowCells found;
    columns.clear();
    bool ascending = true;
    const auto visit = [&](std::string_view opening) {
        std::size_t end = 0;
        std::optional<CellRef> cell = detail::usualCellOfOpening(opening, end);
        if (!cell) {
            if (localNameOfOpening(opening) != "c")
                return true;
            cell = detail::cellOfOpening(opening);
            if (!cell) {
                found.unnumbered = true;
                return false;
            }
        }
        if (cell->row == number && edited(number, cell->column)) {
            ascending = ascending && (columns.empty() || cell->column > columns.back());
            columns.push_back(cell->column);
        }
        return true;
    };
    // Held by reference, so the std::function the walk takes makes no copy of it.
    row.forEachChildStartTag(std::cref(visit));
    if (!found.unnumbered && !ascending) {
        std::sort(columns.begin(), columns.end());
        found.repeated = std::adjacent_find(columns.begin(), columns.end()) != columns.end();
    }
    return found;
}

template <typename Edited>
void prepareRows(XMLPiece &sheetData, std::span<const std::int64_t> rows, const Edited *edited) {
    if (rows.empty())
        return;
    if (WorksheetKeys(sheetData).unnumbered())
        throw ExcelError::unsafeEdit(std::string(unnumberedRowsSentence));
    const std::vector<std::pair<std::int64_t, std::size_t>> found =
        editedRowElements(sheetData, rows);
    // Found by key, the elements come in order of number; a repeated one is then next to the
    // other.
    const auto repeatedRow = [](const std::vector<std::pair<std::int64_t, std::size_t>> &byNumber) {
        const auto repeat =
            std::adjacent_find(byNumber.begin(), byNumber.end(),
                               [](const auto &a, const auto &b) { return a.first == b.first; });
        if (repeat != byNumber.end())
            throw ExcelError::unsafeEdit("The sheet stores row " + std::to_string(repeat->first)
                                         + " more than once, so an edit cannot find it safely. "
                                           "Open and save the workbook in Excel before editing "
                                           "it.");
    };
    if (std::is_sorted(found.begin(), found.end())) {
        repeatedRow(found);
    } else {
        std::vector<std::pair<std::int64_t, std::size_t>> byNumber = found;
        std::sort(byNumber.begin(), byNumber.end());
        repeatedRow(byNumber);
    }
    if (!edited || found.empty())
        return;

    // The child index and number of each row with repeated cells.
    std::vector<std::pair<std::size_t, std::int64_t>> withRepeats;
    std::vector<std::int64_t> columns;
    const auto readRow = [&](const XMLPiece::ChildView &row, std::int64_t number) {
        const EditedRowCells cells = readEditedRowCells(row, number, *edited, columns);
        if (cells.unnumbered)
            throw ExcelError::unsafeEdit(std::string(unnumberedRowsSentence));
        if (cells.repeated)
            withRepeats.emplace_back(row.index(), number);
    };
    // The rows are read in child order: in one walk from the first when they lie close
    // together, else each from its own place.
    const std::size_t first = found.front().second;
    if (found.size() >= 64 && found.back().second - first < 8 * found.size()) {
        std::size_t next = 0;
        sheetData.forEachChildFrom(first, [&](const XMLPiece::ChildView &child) {
            if (child.index() == found[next].second)
                readRow(child, found[next++].first);
            return next < found.size();
        });
    } else {
        for (const std::pair<std::int64_t, std::size_t> &entry : found)
            sheetData.forEachChildFrom(entry.second, [&](const XMLPiece::ChildView &row) {
                readRow(row, entry.first);
                return false;
            });
    }

    std::unordered_set<std::int64_t> seen;
    for (const std::pair<std::size_t, std::int64_t> &entry : withRepeats) {
        const std::int64_t number = entry.second;
        sheetData.editChild(entry.first, [&](XMLPiece &row) {
            seen.clear();
            for (std::size_t i = row.childCount(); i-- > 0;) {
                const std::string_view opening = row.childOpening(i);
                if (localNameOfOpening(opening) != "c")
                    continue;
                const std::optional<CellRef> cell = detail::cellOfOpening(opening);
                if (cell && cell->row == number && (*edited)(number, cell->column)
                    && !seen.insert(cell->column).second)
                    row.removeChild(i);
            }
        });
    }
}

} // namespace

void prepareEditedRows(XMLPiece &sheetData, std::span<const std::int64_t> rows,
                       const EditedCell &edited) {
    prepareRows(sheetData, rows, edited ? &edited : nullptr);
}

RowGrouping groupCellRefsByRow(const std::unordered_set<CellRef> &cells) {
    RowGrouping grouping;
    for (const CellRef &cell : cells)
        grouping[cell.row].push_back(cell);
    return grouping;
}

void prepareEditedRows(XMLPiece &sheetData, const RowGrouping &grouping) {
    std::vector<std::int64_t> rows;
    rows.reserve(grouping.size());
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> columns;
    for (const auto &[row, cells] : grouping) {
        rows.push_back(row);
        std::vector<std::int64_t> &sorted = columns[row];
        for (const CellRef &cell : cells)
            sorted.push_back(cell.column);
        std::sort(sorted.begin(), sorted.end());
    }
    const auto edited = [&](std::int64_t row, std::int64_t column) {
        const auto found = columns.find(row);
        return found != columns.end()
               && std::binary_search(found->second.begin(), found->second.end(), column);
    };
    prepareRows(sheetData, rows, &edited);
}

void prepareEditedRows(XMLPiece &sheetData, const CellRange &range,
                       const CellStyleIndexes &styleIndex) {
    std::vector<std::int64_t> rows(static_cast<std::size_t>(range.maxRow - range.minRow + 1));
    for (std::size_t k = 0; k < rows.size(); ++k)
        rows[k] = range.minRow + static_cast<std::int64_t>(k);
    const auto edited = [&](std::int64_t row, std::int64_t column) {
        return column >= range.minColumn && column <= range.maxColumn
               && styleIndex(row, column) >= 0;
    };
    prepareRows(sheetData, rows, &edited);
}

void writeEditedCellsIntoRows(XMLPiece &sheetData, const CellWriter &writer,
                              const RowGrouping &grouping, const NewCellText *newCellText) {
    sheetData.expandSelfClosing();
    const std::string prefix(prefixOf(sheetData.tag()));
    const std::size_t count = sheetData.childCount();
    const bool byKey = searchableByKey(sheetData, /*rows=*/true) && !grouping.empty()
                       && grouping.begin()->first >= 1 && grouping.rbegin()->first <= largestRowKey;

    using Row = RowGrouping::value_type;
    // The rows of the grouping not in the part, ascending, and where each goes.
    std::vector<const Row *> missing;
    std::vector<std::size_t> positions;
    if (byKey) {
        writeRowsFoundByKey(
            sheetData, grouping,
            [&](const XMLPiece::ChildView &child, const Row &entry, RowsWritten &written) {
                if (writeCellsIntoViewedRow(sheetData, child, entry.second, writer, prefix,
                                            newCellText, written))
                    return;
                // A row held as a list of pieces is written as one; it goes with the others
                // before the writer runs, so that what it changed stays should it fail.
                written.pieces.emplace_back(child.index(), child.piece());
                writeCellsIntoRow(written.pieces.back().second, entry.second, writer, prefix,
                                  newCellText);
            },
            missing);
        // The rows written kept their numbers, so the keys still say where the others go.
        for (const Row *row : missing)
            positions.push_back(
                sheetData.keyedInsertionIndex(static_cast<std::uint32_t>(row->first + 1)));
    } else {
        // Rows already in the part, in child order, with their cells.
        std::vector<std::pair<std::size_t, const Row *>> existing;
        NumberedChildren numbered;
        std::unordered_set<std::int64_t> written;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view opening = sheetData.childOpening(i);
            if (localNameOfOpening(opening) != "row")
                continue;
            const std::optional<std::int64_t> number = integerAttribute(opening, "r");
            if (!number)
                continue;
            numbered.add(i, *number);
            // Only the first row element of a number is written.
            if (const auto it = grouping.find(*number);
                it != grouping.end() && written.insert(*number).second)
                existing.emplace_back(i, &*it);
        }
        for (const Row &row : grouping)
            if (!written.contains(row.first)) {
                missing.push_back(&row);
                positions.push_back(numbered.firstAbove(row.first, count));
            }

        // One capture, so the edit fits std::function's own storage and allocates nothing.
        struct RowWrite {
            const std::vector<CellRef> *cells;
            const CellWriter &writer;
            const std::string &prefix;
            const NewCellText *newCellText;
        } write{nullptr, writer, prefix, newCellText};
        for (const auto &[index, row] : existing) {
            write.cells = &row->second;
            sheetData.editChild(index, [&write](XMLPiece &piece) {
                writeCellsIntoRow(piece, *write.cells, write.writer, write.prefix,
                                  write.newCellText);
            });
        }
    }
    std::vector<XMLPiece> created;
    created.reserve(missing.size());
    for (const Row *entry : missing) {
        XMLPiece row = XMLPiece::withAttribute(prefix + "row", "r", std::to_string(entry->first));
        row.useChildKeying(worksheetChildKeying);
        writeCellsIntoRow(row, entry->second, writer, prefix, newCellText);
        created.push_back(std::move(row));
    }
    insertAtPositions(sheetData, created, positions);
}

void writeCellStyleIndex(XMLPiece &cell, std::int64_t index) {
    cell.setAttribute("s", std::to_string(index));
}

namespace {

// The "s" of the c children of a row `writeCellStyleIndexes` rewrites from its text: the first
// c of each address that gets an index, as writeCellsIntoRow finds it. The row is kept only
// when all of its cells were found; one that lacks a cell is left to writeCellsIntoRow, which
// makes the missing ones.
class RowStyleIndexes final : public XMLPiece::GrandchildAttributes {
public:
    explicit RowStyleIndexes(const CellRange &range)
        : m_range(range)
        , m_foundInRow(static_cast<std::size_t>(range.maxColumn - range.minColumn + 1), 0) {}

    // `indexes` holds the row's index for each column of the range, of which `cellCount` are
    // not -1.
    void beginRow(std::int64_t row, std::span<const std::int64_t> indexes, std::size_t cellCount) {
        m_row = row;
        m_indexes = indexes;
        m_missing = cellCount;
    }

    bool valueFor(std::string_view opening, std::string &value) override {
        if (localNameOfOpening(opening) != "c")
            return false;
        const std::optional<CellRef> cell = detail::cellOfOpening(opening);
        if (!cell || cell->row != m_row || cell->column < m_range.minColumn
            || cell->column > m_range.maxColumn)
            return false;
        // A second c of an address is left alone.
        const auto column = static_cast<std::size_t>(cell->column - m_range.minColumn);
        std::int64_t &found = m_foundInRow[column];
        if (found == m_row)
            return false;
        const std::int64_t index = m_indexes[column];
        if (index < 0)
            return false;
        found = m_row;
        --m_missing;
        // Written into the caller's string, whose room is reused from row to row.
        char digits[24];
        value.assign(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
        return true;
    }

    bool wantsMore() const override { return m_missing > 0; }
    bool keepChild() override { return m_missing == 0; }

private:
    const CellRange &m_range;
    std::span<const std::int64_t> m_indexes;
    // For each column of the range, the last row whose cell in it was found.
    std::vector<std::int64_t> m_foundInRow;
    std::int64_t m_row = 0;
    std::size_t m_missing = 0;
};

} // namespace

CellStylePlaces::CellStylePlaces(const CellRange &range)
    : m_range(range)
    , m_columns(range.maxColumn - range.minColumn + 1)
    , m_rows(static_cast<std::size_t>(range.maxRow - range.minRow + 1))
    , m_cells(static_cast<std::size_t>((range.maxRow - range.minRow + 1) * m_columns)) {}

void CellStylePlaces::noteRow(std::int64_t row, std::string_view content) {
    assert(row >= m_range.minRow && row <= m_range.maxRow && "a row of the range");
    m_rows[static_cast<std::size_t>(row - m_range.minRow)] = content;
    m_lastRow = row;
}

void CellStylePlaces::noteCell(std::int64_t column, std::size_t tagOffset,
                               std::optional<ByteRange> place) {
    Place &noted = m_cells[position(m_lastRow, column)];
    if (noted.begin != notFound)
        return;
    // Written content is at most UINT32_MAX bytes, as the child list keeps its lengths.
    noted = place ? Place{static_cast<std::uint32_t>(tagOffset + place->begin),
                          static_cast<std::uint32_t>(tagOffset + place->end)}
                  : Place{noPlace, 0};
}

std::optional<std::string_view> CellStylePlaces::rowContent(std::int64_t row) const {
    const std::string_view content = m_rows[static_cast<std::size_t>(row - m_range.minRow)];
    return content.data() ? std::optional(content) : std::nullopt;
}

std::optional<ByteRange> CellStylePlaces::place(std::int64_t row, std::int64_t column) const {
    const Place &noted = m_cells[position(row, column)];
    assert(noted.begin != notFound && "a cell that was noted");
    return noted.begin == noPlace ? std::nullopt : std::optional(ByteRange{noted.begin, noted.end});
}

namespace {

// Rewrites the row at the places `places` noted for it, with each cell's index (`indexes`, one
// for each column of the range): the cells whose index is -1 are left alone, and a row lacking a c
// for another is left to the general way (false) as RowStyleIndexes leaves it. None when the row's
// content is not the one noted, which a reading of its start tags must then decide.
std::optional<bool>
rewriteAtNotedPlaces(const XMLPiece &sheetData, const XMLPiece::ChildView &child, std::int64_t row,
                     const CellRange &range, std::span<const std::int64_t> indexes,
                     const CellStylePlaces &places, std::vector<XMLPiece::RewrittenChild> &into) {
    const std::optional<std::string_view> noted = places.rowContent(row);
    if (!noted)
        return std::nullopt;
    // Whether the row's content is still the one noted; the rewrite checks it too.
    const auto stillNoted = [&] {
        const std::optional<std::string_view> content = child.writtenContent();
        return content && content->data() == noted->data() && content->size() == noted->size();
    };
    // The index texts, kept apart so the views handed on stay valid; a range edit calls this
    // once per row.
    thread_local std::vector<XMLPiece::PlacedAttribute> attributes;
    thread_local std::vector<std::array<char, 24>> digits;
    attributes.clear();
    if (const auto columns = static_cast<std::size_t>(range.maxColumn - range.minColumn + 1);
        digits.size() < columns)
        digits.resize(columns);
    for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column) {
        const std::int64_t index = indexes[static_cast<std::size_t>(column - range.minColumn)];
        if (index < 0)
            continue;
        if (!places.hasCell(row, column))
            return stillNoted() ? std::optional(false) : std::nullopt;
        const std::optional<ByteRange> place = places.place(row, column);
        if (!place)
            continue;
        char *text = digits[static_cast<std::size_t>(column - range.minColumn)].data();
        char *const end = std::to_chars(text, text + 24, index).ptr;
        attributes.push_back(
            {*place, std::string_view(text, static_cast<std::size_t>(end - text))});
    }
    // A row's cells come in any order, their places in the order of the text.
    if (attributes.size() > 1)
        std::sort(attributes.begin(), attributes.end(),
                  [](const XMLPiece::PlacedAttribute &a, const XMLPiece::PlacedAttribute &b) {
                      return a.replaced.begin < b.replaced.begin;
                  });
    return sheetData.rewriteGrandchildAttributesAt(child, "s", *noted, attributes, into);
}

} // namespace

void writeCellStyleIndexes(XMLPiece &sheetData, const CellRange &range,
                           const CellStyleIndexes &styleIndex, const CellStylePlaces *places) {
    const auto cellsOf = [&](std::int64_t row, std::vector<CellRef> *into) {
        std::size_t count = 0;
        for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column)
            if (styleIndex(row, column) >= 0) {
                ++count;
                if (into)
                    into->emplace_back(row, column);
            }
        return count;
    };
    // Each row of the range found by key (the first element of its number) whose text can be
    // rewritten in place is done here; the rest, and rows not in the part, take the way of
    // every edit. The keyed rows ascend, so the range's rows are walked in one pass from the
    // first of them, and the rewritten ones stored together, a batch at a time.
    const bool byKey = searchableByKey(sheetData, /*rows=*/true) && range.minRow >= 1
                       && range.maxRow <= largestRowKey;
    RowStyleIndexes values(range);
    // The indexes of the row at hand, fetched once for the count and the write.
    std::vector<std::int64_t> rowIndexes(
        static_cast<std::size_t>(range.maxColumn - range.minColumn + 1));
    const auto indexesOf = [&](std::int64_t row) {
        std::size_t count = 0;
        for (std::int64_t column = range.minColumn; column <= range.maxColumn; ++column) {
            const std::int64_t index = styleIndex(row, column);
            rowIndexes[static_cast<std::size_t>(column - range.minColumn)] = index;
            count += index >= 0 ? 1 : 0;
        }
        return count;
    };
    std::vector<bool> rewritten(static_cast<std::size_t>(range.maxRow - range.minRow + 1));
    if (byKey) {
        std::vector<XMLPiece::RewrittenChild> rows;
        rows.reserve(rowsStoredAtOnce);
        std::int64_t previous = 0;
        std::size_t next = sheetData.keyedInsertionIndex(static_cast<std::uint32_t>(range.minRow));
        bool more = next < sheetData.childCount();
        while (more) {
            more = false;
            sheetData.forEachChildFrom(next, [&](const XMLPiece::ChildView &child) {
                next = child.index() + 1;
                const std::int64_t row = child.key();
                if (row == 0 || row == previous)
                    return true;
                if (row > range.maxRow)
                    return false;
                previous = row;
                if (const std::size_t count = indexesOf(row); count > 0) {
                    std::optional<bool> done;
                    if (places)
                        done = rewriteAtNotedPlaces(sheetData, child, row, range, rowIndexes,
                                                    *places, rows);
                    if (!done) {
                        values.beginRow(row, rowIndexes, count);
                        done = sheetData.rewriteGrandchildAttributes(child, "s", values, rows);
                    }
                    rewritten[static_cast<std::size_t>(row - range.minRow)] = *done;
                }
                // A full batch is stored before the walk goes on from the next child.
                more = rows.size() == rowsStoredAtOnce && next < sheetData.childCount();
                return rows.size() < rowsStoredAtOnce;
            });
            sheetData.storeRewrittenChildren(rows);
            rows.clear();
        }
    }
    RowGrouping rest;
    for (std::int64_t row = range.minRow; row <= range.maxRow; ++row)
        if (!rewritten[static_cast<std::size_t>(row - range.minRow)] && cellsOf(row, nullptr) > 0)
            cellsOf(row, &rest[row]);
    if (rest.empty()) {
        // All that the general way does without rows.
        sheetData.expandSelfClosing();
        return;
    }
    writeEditedCellsIntoRows(
        sheetData,
        [&](XMLPiece &cell, std::int64_t row, std::int64_t column) {
            writeCellStyleIndex(cell, styleIndex(row, column));
        },
        rest);
}

namespace {

// How writeCellsIntoWrittenRow reads the cells of a row in their written form, from a row piece
// (`XMLPiece`) or from a row as a walk over sheetData hands it out (`XMLPiece::ChildView`).
template <typename Source>
class WrittenRowCells {
public:
    explicit WrittenRowCells(const Source &row)
        : m_source(row) {}

    // The visit is passed by reference, which a std::function holds without allocating.
    template <typename Visit>
    bool forEachWrittenChild(Visit &&visit) const {
        return m_source.forEachWrittenChild(std::ref(visit));
    }
    XMLPiece writtenChild(const XMLPiece::WrittenChild &child) const {
        return m_source.writtenChild(child);
    }

private:
    const Source &m_source;
};

// A row piece, read and written in place by writeCellsIntoWrittenRow.
class PieceRow : public WrittenRowCells<XMLPiece> {
public:
    explicit PieceRow(XMLPiece &row)
        : WrittenRowCells(row)
        , m_row(row) {}

    bool rewrite(std::span<std::pair<XMLPiece::WrittenChild, XMLPiece>> edited,
                 std::span<XMLPiece> created, std::span<const std::size_t> offsets) {
        return m_row.compactWrittenWith(edited, created, offsets);
    }
    // The row as a piece, to change one child at a time.
    XMLPiece &piece() { return m_row; }

private:
    XMLPiece &m_row;
};

// A row of sheetData as a walk over its children hands it out, read where it lies: rewritten
// from its text, it joins `written` with its key kept, and no piece is made of it. Made a
// piece (to change one child at a time), it joins `written` as one; that is asked for once.
class ViewedRow : public WrittenRowCells<XMLPiece::ChildView> {
public:
    ViewedRow(const XMLPiece &sheetData, const XMLPiece::ChildView &row, RowsWritten &written)
        : WrittenRowCells(row)
        , m_sheetData(sheetData)
        , m_row(row)
        , m_written(written) {}

    bool rewrite(std::span<std::pair<XMLPiece::WrittenChild, XMLPiece>> edited,
                 std::span<XMLPiece> created, std::span<const std::size_t> offsets) {
        return m_sheetData.rewriteWrittenChild(m_row, edited, created, offsets,
                                               m_written.rewritten);
    }
    XMLPiece &piece() {
        m_written.pieces.emplace_back(m_row.index(), m_row.piece());
        return m_written.pieces.back().second;
    }

private:
    const XMLPiece &m_sheetData;
    const XMLPiece::ChildView &m_row;
    RowsWritten &m_written;
};

// writeCellsIntoRow for a row whose content is still in its written form: its children are
// walked where their text lies, each cell matched as the walk over a list matches it, and the
// row is written once with the written cells, with no list or piece made for the others.
// False, changing nothing, for a row whose children are a list. `pending` holds the cells,
// sorted and each once; the ones found are taken out of it. `Row` is a PieceRow or a
// ViewedRow.
template <typename Row>
bool writeCellsIntoWrittenRow(Row &row, std::pmr::vector<CellRef> &pending,
                              const CellWriter &writer, std::string_view prefix,
                              const NewCellText *newCellText, std::pmr::memory_resource &arena) {
    using WrittenChild = XMLPiece::WrittenChild;
    std::pmr::vector<std::pair<WrittenChild, CellRef>> existing(&arena);
    // The numbered cells in child order, where each lies, with the largest column up to each:
    // the first one above a column is where a new cell goes.
    struct Numbered {
        std::size_t index;
        std::size_t begin;
    };
    std::pmr::vector<Numbered> numbered(&arena);
    std::pmr::vector<std::int64_t> running(&arena);
    // Room for the cells of a usual row, so that the lists do not grow one by one.
    existing.reserve(pending.size());
    numbered.reserve(16);
    running.reserve(16);
    std::size_t count = 0;
    std::size_t contentSize = 0;
    const bool written = row.forEachWrittenChild([&](const WrittenChild &child) {
        count = child.index + 1;
        contentSize = child.end;
        const std::optional<CellRef> cell = detail::cellOfCellOpening(child.opening);
        if (!cell)
            return true;
        numbered.push_back(Numbered{child.index, child.begin});
        running.push_back(running.empty() ? cell->column : std::max(running.back(), cell->column));
        const auto it = std::lower_bound(pending.begin(), pending.end(), *cell);
        if (it != pending.end() && *it == *cell) {
            existing.emplace_back(child, *cell);
            pending.erase(it);
        }
        // Once every cell is found, the rest of the row is copied without being read.
        return !pending.empty();
    });
    if (!written)
        return false;

    // The cells left are new; each goes before the first numbered cell in a larger column.
    std::pmr::vector<std::size_t> offsets(&arena);
    std::pmr::vector<std::size_t> positions(&arena);
    for (const CellRef &cell : pending) {
        const auto above = std::upper_bound(running.begin(), running.end(), cell.column);
        if (above == running.end()) {
            offsets.push_back(contentSize);
            positions.push_back(count);
        } else {
            const Numbered &next = numbered[static_cast<std::size_t>(above - running.begin())];
            offsets.push_back(next.begin);
            positions.push_back(next.index);
        }
    }
    std::pmr::vector<std::pair<WrittenChild, XMLPiece>> edited(&arena);
    edited.reserve(existing.size());
    std::pmr::vector<XMLPiece> created(&arena);
    created.reserve(pending.size());
    // What the writer changed before failing stays, as if each cell had been edited in place.
    const auto storeEdited = [&](XMLPiece &into) {
        for (auto &[child, piece] : edited)
            into.setChild(child.index, std::move(piece));
    };
    try {
        for (const auto &[child, cell] : existing) {
            edited.emplace_back(child, row.writtenChild(child));
            writer(edited.back().second, cell.row, cell.column);
        }
        if (!pending.empty()) {
            const std::string tag = std::string(prefix) + "c";
            for (const CellRef &cell : pending)
                created.push_back(newCellElement(cell, tag, prefix, writer, newCellText));
        }
    } catch (...) {
        storeEdited(row.piece());
        throw;
    }
    if (row.rewrite(edited, created, offsets))
        return true;
    XMLPiece &piece = row.piece();
    storeEdited(piece);
    insertAtPositions(piece, created, positions);
    piece.compact();
    return true;
}

// The sorted cells of `cells`, each once, in lists that live on the stack for the usual few
// cells of a row.
class PendingCells {
public:
    explicit PendingCells(const std::vector<CellRef> &cells)
        : m_arena(m_room.data(), m_room.size())
        , m_cells(cells.begin(), cells.end(), &m_arena) {
        std::sort(m_cells.begin(), m_cells.end());
        m_cells.erase(std::unique(m_cells.begin(), m_cells.end()), m_cells.end());
    }
    PendingCells(const PendingCells &) = delete;
    PendingCells &operator=(const PendingCells &) = delete;

    std::pmr::vector<CellRef> &cells() { return m_cells; }
    std::pmr::memory_resource &arena() { return m_arena; }

private:
    std::array<std::byte, 2048> m_room;
    std::pmr::monotonic_buffer_resource m_arena;
    std::pmr::vector<CellRef> m_cells;
};

bool writeCellsIntoViewedRow(const XMLPiece &sheetData, const XMLPiece::ChildView &row,
                             const std::vector<CellRef> &cells, const CellWriter &writer,
                             std::string_view prefix, const NewCellText *newCellText,
                             RowsWritten &written) {
    PendingCells pending(cells);
    ViewedRow viewed(sheetData, row, written);
    return writeCellsIntoWrittenRow(viewed, pending.cells(), writer, prefix, newCellText,
                                    pending.arena());
}

} // namespace

void writeCellsIntoRow(XMLPiece &row, const std::vector<CellRef> &cells, const CellWriter &writer,
                       std::string_view prefix, const NewCellText *newCellText) {
    row.expandSelfClosing();
    PendingCells sorted(cells);
    std::pmr::vector<CellRef> &pending = sorted.cells();
    std::pmr::memory_resource &arena = sorted.arena();
    PieceRow piece(row);
    if (writeCellsIntoWrittenRow(piece, pending, writer, prefix, newCellText, arena))
        return;
    const std::size_t count = row.childCount();
    const bool byKey = searchableByKey(row, /*rows=*/false) && !pending.empty()
                       && pending.front().row == pending.back().row && pending.front().column >= 1
                       && pending.back().column <= largestColumnKey;

    std::pmr::vector<std::pair<std::size_t, CellRef>> existing(&arena);
    std::pmr::vector<CellRef> added(&arena);
    std::pmr::vector<std::size_t> positions(&arena);
    if (byKey) {
        for (const CellRef &cell : pending) {
            const auto key = static_cast<std::uint32_t>(cell.column);
            const std::optional<std::size_t> found =
                firstKeyedMatch(row, key, [&](std::string_view opening) {
                    return rowOfPlainReference(plainReference(opening)) == cell.row;
                });
            if (found) {
                existing.emplace_back(*found, cell);
            } else {
                added.push_back(cell);
                positions.push_back(row.keyedInsertionIndex(key + 1));
            }
        }
        std::sort(existing.begin(), existing.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
    } else {
        NumberedChildren numbered;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view opening = row.childOpening(i);
            if (localNameOfOpening(opening) != "c")
                continue;
            const std::optional<std::string> reference = decodedAttribute(opening, "r");
            const std::optional<CellRef> cell =
                reference ? CellRef::parse(*reference) : std::nullopt;
            if (!cell)
                continue;
            numbered.add(i, cell->column);
            const auto it = std::lower_bound(pending.begin(), pending.end(), *cell);
            if (it != pending.end() && *it == *cell) {
                existing.emplace_back(i, *cell);
                pending.erase(it);
            }
        }
        added = std::move(pending);
        for (const CellRef &cell : added)
            positions.push_back(numbered.firstAbove(cell.column, count));
    }

    const std::string tag = std::string(prefix) + "c";
    std::pmr::vector<XMLPiece> created(&arena);
    created.reserve(added.size());
    const auto create = [&] {
        for (const CellRef &cell : added)
            created.push_back(newCellElement(cell, tag, prefix, writer, newCellText));
    };
    if (existing.size() + added.size() <= 1) {
        for (const auto &entry : existing)
            row.editChild(entry.first, [&](XMLPiece &piece) {
                writer(piece, entry.second.row, entry.second.column);
            });
        create();
        insertAtPositions(row, created, positions);
        return;
    }
    // A row with several written cells is kept as one text rather than a piece per cell (and
    // more for a cell's new value); the cells read back from it as they would from the part.
    // The text is written straight from the row and the written cells, where the cells need
    // no parse to be known well-formed, rather than changing the row's list first.
    std::pmr::vector<std::pair<std::size_t, XMLPiece>> edited(&arena);
    edited.reserve(existing.size());
    const auto storeEdited = [&] {
        for (auto &[index, piece] : edited)
            row.setChild(index, std::move(piece));
    };
    try {
        for (const auto &[index, cell] : existing) {
            edited.emplace_back(index, row.child(index));
            writer(edited.back().second, cell.row, cell.column);
        }
        create();
    } catch (...) {
        // What the writer changed before failing stays, as if each cell had been edited in
        // place.
        storeEdited();
        throw;
    }
    if (row.compactWith(edited, created, positions))
        return;
    storeEdited();
    insertAtPositions(row, created, positions);
    row.compact();
}

void updateDimensionRef(XMLPiece &dimension, const ExcelDocument &document,
                        std::size_t sheetIndex) {
    assert(sheetIndex < document.workbook().sheets.size() && "the sheet index must be valid");
    if (const std::optional<CellRange> used = document.workbook().sheets[sheetIndex].usedRange())
        dimension.setAttribute("ref", used->description());
}

void ensureRowElement(XMLPiece &sheetData, std::int64_t row, const XMLPiece::Edit &edit) {
    sheetData.expandSelfClosing();
    const std::string text = std::to_string(row);
    const std::size_t count = sheetData.childCount();
    std::optional<std::size_t> found;
    std::size_t position = count;
    if (searchableByKey(sheetData, /*rows=*/true) && row >= 1 && row <= largestRowKey) {
        const auto key = static_cast<std::uint32_t>(row);
        found = firstKeyedMatch(sheetData, key, [&](std::string_view opening) {
            return plainReference(opening) == text;
        });
        if (!found)
            position = sheetData.keyedInsertionIndex(key + 1);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view opening = sheetData.childOpening(i);
            if (localNameOfOpening(opening) != "row")
                continue;
            if (decodedAttribute(opening, "r") == text) {
                found = i;
                break;
            }
            const std::optional<std::int64_t> number = integerAttribute(opening, "r");
            if (number && *number > row && position == count)
                position = i;
        }
    }
    if (found) {
        sheetData.editChild(*found, edit);
        return;
    }
    XMLPiece created = XMLPiece::withAttribute(qualifiedTagName("row", sheetData), "r", text);
    created.useChildKeying(worksheetChildKeying);
    edit(created);
    sheetData.insertChild(position, std::move(created));
}

void ensureCellElement(XMLPiece &row, std::int64_t rowNumber, std::int64_t column,
                       const XMLPiece::Edit &edit) {
    row.expandSelfClosing();
    const std::string text = CellRef(rowNumber, column).description();
    const std::size_t count = row.childCount();
    std::optional<std::size_t> found;
    std::size_t position = count;
    if (searchableByKey(row, /*rows=*/false) && column >= 1 && column <= largestColumnKey) {
        const auto key = static_cast<std::uint32_t>(column);
        found = firstKeyedMatch(
            row, key, [&](std::string_view opening) { return plainReference(opening) == text; });
        if (!found)
            position = row.keyedInsertionIndex(key + 1);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view opening = row.childOpening(i);
            if (localNameOfOpening(opening) != "c")
                continue;
            const std::optional<std::string> reference = decodedAttribute(opening, "r");
            if (reference == text) {
                found = i;
                break;
            }
            const std::optional<CellRef> cell =
                reference ? CellRef::parse(*reference) : std::nullopt;
            if (cell && cell->column > column && position == count)
                position = i;
        }
    }
    if (found) {
        row.editChild(*found, edit);
        return;
    }
    XMLPiece created = XMLPiece::withAttribute(qualifiedTagName("c", row), "r", text);
    created.useChildKeying(worksheetChildKeying);
    edit(created);
    row.insertChild(position, std::move(created));
}

void editOneCellElement(XMLPiece &root, std::int64_t row, std::int64_t column,
                        const XMLPiece::Edit &edit) {
    // One capture per edit, so each fits std::function's own storage and allocates nothing.
    const struct {
        std::int64_t row;
        std::int64_t column;
        const XMLPiece::Edit &edit;
    } cell{row, column, edit};
    const bool found = root.editFirst("sheetData", [&cell](XMLPiece &sheetData) {
        ensureRowElement(sheetData, cell.row, [&cell](XMLPiece &rowPiece) {
            ensureCellElement(rowPiece, cell.row, cell.column, cell.edit);
        });
    });
    if (!found)
        throw ExcelError::invalidPackage("The worksheet has no sheetData element.");
    // Most cells lie inside the dimension already; its start tag is then read where it lies
    // rather than made a piece of its own for an edit that would change no byte.
    const std::optional<std::string_view> dimension = root.firstElementOpening("dimension");
    if (!dimension)
        return;
    // The "ref" is found once for both questions.
    const std::optional<ByteRange> refRange = XMLPiece::scanAttributeValue(*dimension, "ref");
    const std::string_view ref =
        refRange ? dimension->substr(refRange->begin, refRange->end - refRange->begin)
                 : std::string_view();
    const bool unchanged =
        describedRangeHolds(ref, row, column)
            ? writesAttributeAt(*dimension, refRange, "ref", ref)
            : writesAttribute(*dimension, "ref", widenedDimensionRef(*dimension, row, column));
    if (unchanged)
        return;
    root.editFirst("dimension", [&cell](XMLPiece &dimension) {
        widenDimensionRef(dimension, cell.row, cell.column);
    });
}

void widenDimensionRef(XMLPiece &dimension, std::int64_t row, std::int64_t column) {
    dimension.setAttribute("ref", widenedDimensionRef(dimension.opening(), row, column));
}

void setElementAttributes(XMLPiece &element, const AttributeMap &attributes) {
    for (const auto &[name, value] : attributes)
        element.setAttribute(name, value);
}

void ensureColsElement(XMLPiece &worksheet) {
    worksheet.expandSelfClosing();
    if (!worksheet.firstElement("cols")) {
        std::size_t position = worksheet.childCount();
        for (std::size_t i = 0; i < worksheet.childCount(); ++i)
            if (localNameOfOpening(worksheet.childOpening(i)) == "sheetData") {
                position = i;
                break;
            }
        worksheet.insertChild(position, XMLPiece(qualifiedTagName("cols", worksheet), {}, {}));
    }
}

bool ensureColsAndWriteColumn(XMLPiece &worksheet, std::int64_t column,
                              const AttributeMap &attributes) {
    ensureColsElement(worksheet);
    return worksheet.editFirst(
        "cols", [&](XMLPiece &cols) { writeColumnElements(cols, column, attributes); });
}

void writeColumnElements(XMLPiece &cols, std::int64_t column, const AttributeMap &attributes) {
    cols.expandSelfClosing();
    std::vector<XMLPiece> list;
    list.reserve(cols.childCount() + 2);
    bool covered = false;
    for (XMLPiece &child : cols.children()) {
        const bool isCol = child.localName() == "col";
        const std::optional<std::int64_t> min =
            isCol ? integerAttribute(child.opening(), "min") : std::nullopt;
        const std::optional<std::int64_t> max =
            isCol ? integerAttribute(child.opening(), "max") : std::nullopt;
        if (!min || !max || column < *min || column > *max) {
            list.push_back(std::move(child));
            continue;
        }
        covered = true;
        if (*min < column) {
            XMLPiece before = child;
            before.setAttribute("max", std::to_string(column - 1));
            list.push_back(std::move(before));
        }
        XMLPiece alone = child;
        alone.setAttribute("min", std::to_string(column));
        alone.setAttribute("max", std::to_string(column));
        setElementAttributes(alone, attributes);
        list.push_back(std::move(alone));
        if (column < *max) {
            child.setAttribute("min", std::to_string(column + 1));
            list.push_back(std::move(child));
        }
    }
    if (!covered) {
        AttributeMap all = attributes;
        all["min"] = std::to_string(column);
        all["max"] = std::to_string(column);
        list.emplace_back(qualifiedTagName("col", cols), all, std::vector<XMLPiece>{});
    }
    // Text and comments have no attributes, whatever their text looks like.
    const auto firstColumn = [](const XMLPiece &piece) {
        return piece.tag().empty() ? 0 : integerAttribute(piece.opening(), "min").value_or(0);
    };
    std::stable_sort(list.begin(), list.end(), [&](const XMLPiece &a, const XMLPiece &b) {
        return firstColumn(a) < firstColumn(b);
    });
    cols.setChildren(std::move(list));
}
namespace {

std::optional<std::int64_t> attributeNumber(const XMLPiece &piece, std::string_view name) {
    if (piece.tag().empty())
        return std::nullopt;
    const std::optional<std::string> text = piece.attribute(name);
    if (!text)
        return std::nullopt;
    const std::optional<long long> value = zedaridev::parseInteger(*text);
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

// Records the "s" of every c at or below `piece` whose "r" reads as an address, reading start
// tags where they lie rather than parsing a row into pieces.
void recordCellStyles(const XMLPiece &piece, StyleIndexScan &scan) {
    piece.forEachStartTag([&](std::string_view opening) {
        if (detail::localNameOfOpening(opening) != "c")
            return true;
        if (const std::optional<CellRef> address = detail::cellOfOpening(opening))
            if (const std::optional<std::int64_t> style = detail::integerAttribute(opening, "s"))
                scan.cellStyles[*address] = *style;
        return true;
    });
}

// True when the rows of `sheetData` can be found by key: every row and no cell child has a
// plain "r", in ascending order.
bool rowsSearchable(const XMLPiece &sheetData) {
    const WorksheetKeys keys(sheetData);
    return !keys.irregular() && !keys.unnumbered() && !keys.cells() && keys.ascending();
}

// Calls `visit` with each row child of `sheetData` numbered `row`, in child order.
template <typename Visit>
void forEachRowNumbered(const XMLPiece &sheetData, std::int64_t row, Visit &&visit) {
    if (row < 1 || row > largestRowKey)
        return;
    forEachChildKeyed(sheetData, static_cast<std::uint32_t>(row), [&](std::size_t index) {
        visit(sheetData.child(index));
        return true;
    });
}

// Hands `record(address, s)` the "s" of each c child of `row` whose "r" reads as an address in
// the columns, in child order, reading only start tags where they lie. Where the row's cells are
// known to come in column order, the walk ends at the first cell past the columns.
template <typename Record>
void recordCellStylesInColumns(const XMLPiece::ChildView &row, std::int64_t firstColumn,
                               std::int64_t lastColumn, Record &record) {
    // One capture, so that the walk fits std::function's own storage and a row costs no
    // allocation.
    struct Walk {
        std::int64_t firstColumn;
        std::int64_t lastColumn;
        bool inOrder;
        bool strictOrder;
        Record &record;
    } walk{firstColumn, lastColumn, cellsInOrder(row), cellsInStrictOrder(row), record};
    row.forEachChildStartTag([&walk](std::string_view opening) {
        if (detail::localNameOfOpening(opening) != "c")
            return true;
        const std::optional<CellRef> address = detail::cellOfOpening(opening);
        if (!address || address->column < walk.firstColumn)
            return true;
        if (address->column > walk.lastColumn)
            return !walk.inOrder;
        if (const std::optional<std::int64_t> style = detail::integerAttribute(opening, "s"))
            walk.record(*address, *style);
        // No later cell can be in the last column again, nor in an earlier one.
        return !walk.strictOrder || address->column != walk.lastColumn;
    });
}

// What recordCellStylesInColumns does for the row numbered `row`, whose written content is
// `content`, noting in `places` where each cell of the row gets its new "s" as the row's start
// tags are read: the one reading serves the scan and the write.
template <typename Record>
void recordAndPlaceCellStyles(const XMLPiece::ChildView &child, std::string_view content,
                              std::int64_t row, const zedaridev::CellRange &range, Record &record,
                              CellStylePlaces &places) {
    places.noteRow(row, content);
    // One capture, so that the walk fits std::function's own storage and a row costs no
    // allocation.
    struct Walk {
        std::string_view content;
        std::int64_t row;
        const zedaridev::CellRange &range;
        bool inOrder;
        bool strictOrder;
        Record &record;
        CellStylePlaces &places;

        // Whether the walk ends after a cell in `column`.
        bool endsAfter(std::int64_t column) const {
            if (column > range.maxColumn)
                return inOrder;
            // No later cell can be in the last column again, nor in an earlier one.
            return strictOrder && column == range.maxColumn;
        }
        // Reads the start tag `opening`, a child of the row lying in `content`, and tells
        // whether the walk goes on.
        bool visit(std::string_view opening, const detail::StyledCellOpening &cell) {
            const std::optional<CellRef> &address = cell.address;
            if (!address || address->column < range.minColumn)
                return true;
            if (address->column <= range.maxColumn) {
                const XMLPiece::AttributePlace place =
                    cell.style ? *cell.style : XMLPiece::attributePlace(opening, "s");
                if (place.value)
                    if (const std::optional<std::int64_t> style =
                            detail::integerOfRawValue(opening.substr(
                                place.value->begin, place.value->end - place.value->begin)))
                        record(*address, *style);
                if (address->row == row)
                    places.noteCell(address->column,
                                    static_cast<std::size_t>(opening.data() - content.data()),
                                    place.replaced);
            }
            return !endsAfter(address->column);
        }
    } walk{content, row, range, cellsInOrder(child), cellsInStrictOrder(child), record, places};
    // Where the walk ends at the row's first child, a cell written the usual way, that tag is
    // read where it lies, its end found by the same reading.
    if (const std::optional<detail::UsualCellTag> first = detail::usualCellTag(content);
        first && first->address.column >= range.minColumn
        && walk.endsAfter(first->address.column)) {
        walk.visit(content.substr(0, first->length), {first->address, first->style});
        return;
    }
    // The tags handed out lie in `content`, which gives their offsets.
    child.forEachChildStartTag([&walk](std::string_view opening) {
        return walk.visit(opening, detail::styledCellOfOpening(opening));
    });
}

// Reads the "s" of the range's rows and of their cells in its columns, in part order so that a
// later element wins: `recordRow(number, s)` for a row element, `recordCell(address, s)` for a
// c child of a row. Where the rows carry plain ascending keys only the range's rows are read,
// walked in one pass from the first of them, and the result is true; `places`, when given,
// then gets the places of the new "s" in the first row element of each number whose content
// is still written. Otherwise every row gives its "s" and the rows in the range or without a
// number their cells.
template <typename RecordRow, typename RecordCell>
bool scanRowsOfRange(const XMLPiece &sheetData, const zedaridev::CellRange &range,
                     RecordRow &&recordRow, RecordCell &&recordCell,
                     CellStylePlaces *places = nullptr) {
    if (rowsSearchable(sheetData)) {
        if (range.minRow > largestRowKey)
            return true;
        const std::size_t first = sheetData.keyedInsertionIndex(
            static_cast<std::uint32_t>(std::max<std::int64_t>(range.minRow, 1)));
        std::int64_t previous = 0;
        sheetData.forEachChildFrom(first, [&](const XMLPiece::ChildView &child) {
            const std::int64_t row = child.key();
            if (row == 0)
                return true;
            if (row > range.maxRow)
                return false;
            if (const std::optional<std::int64_t> style =
                    detail::integerAttribute(child.opening(), "s"))
                recordRow(row, *style);
            // The write takes the first row element of a number, and only one it can rewrite
            // from its text.
            const bool firstOfNumber = row != previous;
            previous = row;
            std::optional<std::string_view> content;
            if (places && firstOfNumber && (content = child.writtenContent()))
                recordAndPlaceCellStyles(child, *content, row, range, recordCell, *places);
            else
                recordCellStylesInColumns(child, range.minColumn, range.maxColumn, recordCell);
            return true;
        });
        return true;
    }
    sheetData.forEachChildFrom(0, [&](const XMLPiece::ChildView &child) {
        const std::string_view opening = child.opening();
        if (detail::localNameOfOpening(opening) != "row")
            return true;
        const std::optional<std::int64_t> number = detail::integerAttribute(opening, "r");
        if (number)
            if (const std::optional<std::int64_t> style = detail::integerAttribute(opening, "s"))
                recordRow(*number, *style);
        if (!number || (*number >= range.minRow && *number <= range.maxRow))
            recordCellStylesInColumns(child, range.minColumn, range.maxColumn, recordCell);
        return true;
    });
    return false;
}

// Fills `columnStyles` from the `cols` children of the root's worksheet element.
void collectWorksheetColumnStyles(const XMLPiece &root, ColumnStyleMap &columnStyles) {
    for (std::size_t i = 0; i < root.childCount(); ++i) {
        const XMLPiece worksheet = root.child(i);
        if (worksheet.localName() != "worksheet")
            continue;
        for (std::size_t j = 0; j < worksheet.childCount(); ++j)
            if (XMLPiece::localNameOf(worksheet.child(j).tag()) == "cols")
                collectColumnStyles(worksheet.child(j).children(), columnStyles);
        break;
    }
}

} // namespace

std::optional<std::int64_t> StyleIndexScan::rowStyle(std::int64_t row) const {
    const bool scanned =
        scannedRows
            ? scannedRows->contains(row)
            : !scannedRowSpan || (row >= scannedRowSpan->first && row <= scannedRowSpan->second);
    if (scanned || !sheetData) {
        const auto found = rowStyles.find(row);
        return found == rowStyles.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
    }
    std::optional<std::int64_t> style;
    forEachRowNumbered(*sheetData, row, [&](const XMLPiece &element) {
        if (const std::optional<std::int64_t> s = attributeNumber(element, "s"))
            style = s;
    });
    return style;
}

StyleIndexScan scanStyleIndexes(const XMLPiece &root,
                                const std::optional<std::unordered_set<std::int64_t>> &rows) {
    StyleIndexScan scan;
    if (!rows) {
        recordCellStyles(root, scan);
        std::vector<XMLPiece> rowElements;
        root.collectElements("row", rowElements);
        for (const XMLPiece &element : rowElements) {
            const std::optional<std::int64_t> number = attributeNumber(element, "r");
            const std::optional<std::int64_t> style = attributeNumber(element, "s");
            if (number && style)
                scan.rowStyles[*number] = *style;
        }
        std::vector<XMLPiece> columns;
        root.collectElements("col", columns);
        collectColumnStyles(columns, scan.columnStyles);
        return scan;
    }

    if (const std::optional<XMLPiece> sheetData = root.firstElement("sheetData")) {
        if (rowsSearchable(*sheetData)) {
            // Only the rows of the set are read; other rows' indexes are read when asked.
            std::vector<std::int64_t> wanted(rows->begin(), rows->end());
            std::sort(wanted.begin(), wanted.end());
            for (const std::int64_t row : wanted)
                forEachRowNumbered(*sheetData, row, [&](const XMLPiece &element) {
                    if (const std::optional<std::int64_t> style = attributeNumber(element, "s"))
                        scan.rowStyles[row] = *style;
                    recordCellStyles(element, scan);
                });
            scan.sheetData = *sheetData;
            scan.scannedRows = rows;
        } else {
            for (std::size_t i = 0; i < sheetData->childCount(); ++i) {
                const XMLPiece element = sheetData->child(i);
                if (element.localName() != "row")
                    continue;
                const std::optional<std::int64_t> number = attributeNumber(element, "r");
                if (number)
                    if (const std::optional<std::int64_t> style = attributeNumber(element, "s"))
                        scan.rowStyles[*number] = *style;
                if (!number || rows->contains(*number))
                    recordCellStyles(element, scan);
            }
        }
    }
    collectWorksheetColumnStyles(root, scan.columnStyles);
    return scan;
}

StyleIndexScan scanStyleIndexesForRange(const XMLPiece &root, const zedaridev::CellRange &range) {
    StyleIndexScan scan;
    // Room for a cell of the range in every row, within reason: growing the table costs more
    // than the scan itself.
    const std::int64_t rows = range.maxRow - range.minRow + 1;
    scan.cellStyles.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(rows, 0, 1 << 17)));
    if (const std::optional<XMLPiece> sheetData = root.firstElement("sheetData")) {
        const bool byKey = scanRowsOfRange(
            *sheetData, range,
            [&](std::int64_t row, std::int64_t style) { scan.rowStyles[row] = style; },
            [&](const CellRef &cell, std::int64_t style) { scan.cellStyles[cell] = style; });
        if (byKey) {
            // Other rows' indexes are read when asked.
            scan.sheetData = *sheetData;
            scan.scannedRowSpan = {range.minRow, range.maxRow};
        }
    }
    collectWorksheetColumnStyles(root, scan.columnStyles);
    return scan;
}

RangeStyleIndexes::RangeStyleIndexes(const zedaridev::CellRange &range)
    : m_range(range)
    , m_columns(range.maxColumn - range.minColumn + 1)
    , m_cells(static_cast<std::size_t>((range.maxRow - range.minRow + 1) * m_columns))
    , m_rows(static_cast<std::size_t>(range.maxRow - range.minRow + 1)) {}

RangeStyleIndexes RangeStyleIndexes::scan(const XMLPiece &root, const zedaridev::CellRange &range,
                                          CellStylePlaces *places) {
    RangeStyleIndexes indexes(range);
    if (const std::optional<XMLPiece> sheetData = root.firstElement("sheetData"))
        scanRowsOfRange(
            *sheetData, range,
            [&](std::int64_t row, std::int64_t style) {
                if (row >= range.minRow && row <= range.maxRow)
                    indexes.m_rows[static_cast<std::size_t>(row - range.minRow)] = style;
            },
            [&](const CellRef &cell, std::int64_t style) {
                if (cell.row >= range.minRow && cell.row <= range.maxRow)
                    indexes.m_cells[indexes.position(cell.row, cell.column)] = style;
            },
            places);
    collectWorksheetColumnStyles(root, indexes.m_columnStyles);
    return indexes;
}

std::int64_t RangeStyleIndexes::baseIndex(std::int64_t row, std::int64_t column) const {
    if (const std::optional<std::int64_t> &own = cellStyle(row, column))
        return *own;
    if (const std::optional<std::int64_t> &rowStyle =
            m_rows[static_cast<std::size_t>(row - m_range.minRow)])
        return *rowStyle;
    if (const auto found = m_columnStyles.find(column); found != m_columnStyles.end())
        return found->second;
    return 0;
}

void collectColumnStyles(const std::vector<XMLPiece> &children, ColumnStyleMap &columnStyles) {
    for (const XMLPiece &child : children) {
        if (child.localName() != "col")
            continue;
        const std::optional<std::int64_t> min = attributeNumber(child, "min");
        const std::optional<std::int64_t> max = attributeNumber(child, "max");
        const std::optional<std::int64_t> style = attributeNumber(child, "style");
        if (!min || !max || !style || *min < 1 || *max < *min || *max > CellRef::columnLimit)
            continue;
        for (std::int64_t column = *min; column <= *max; ++column)
            columnStyles[column] = *style;
    }
}

} // namespace excelengine
