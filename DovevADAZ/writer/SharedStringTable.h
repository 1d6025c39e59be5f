#pragma once

#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/cells/PhoneticText.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dovevadaz {

class StyleRegistry;

/// The distinct texts of one package write, in the order they are first met, rendered at the
/// end as the shared strings part. Cells refer to an item by its position.
///
/// An item is a value (a text or rich text; seeds may bring any case) with an optional phonetic
/// guide. Two items are the same when their values are of one case and canonically equivalent
/// (texts and run texts compared in NFC; fonts and links exactly) and their guides are equal or
/// both absent. Seeding keeps every seed at its position, duplicates included, and a lookup finds
/// the first of equal items; interning appends only what is new.
///
/// Items share their value's box with the cells (no text is copied), and are found through an
/// open-addressing index of (hash, position); text already in NFC is hashed and compared where
/// it lies. A second index keyed by the address of an item's box knows a copy of an item's own
/// value (a read workbook's cells share one box per shared string) from the copy alone, without
/// reading its characters. One table belongs to one write on one thread.
class SharedStringTable {
public:
    SharedStringTable() = default;
    /// The items in seed order, the k-th with the k-th phonetic guide when there is one.
    SharedStringTable(std::span<const zedaridev::CellValue> seeds,
                      std::span<const std::optional<zedaridev::PhoneticText>> phonetics);

    /// The position of an equal item, appending the item when there is none.
    std::int64_t intern(const zedaridev::CellValue &value,
                        const zedaridev::PhoneticText *phonetic = nullptr);
    std::int64_t intern(const zedaridev::CellValue &value,
                        const std::optional<zedaridev::PhoneticText> &phonetic) {
        return intern(value, phonetic ? &*phonetic : nullptr);
    }

    bool isEmpty() const noexcept { return m_values.empty(); }
    std::size_t size() const noexcept { return m_values.size(); }
    const zedaridev::CellValue &value(std::size_t index) const { return m_values.at(index); }
    /// The item's phonetic guide, or null.
    const zedaridev::PhoneticText *phonetic(std::size_t index) const;

    /// The `sst` element (without the XML declaration): count and uniqueCount are both the
    /// number of items. Registers the fonts of runs' phonetic guides in `registry`.
    std::string partXML(StyleRegistry &registry) const;

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t item = 0; // position + 1; 0 marks an empty slot
    };
    /// An indexed item without a phonetic guide, by the address of its value's box: the box
    /// lives as long as the item, so the address cannot come back for another value.
    struct CopySlot {
        const void *box = nullptr; // null marks an empty slot
        std::uint32_t item = 0;
        std::uint8_t kind = 0;
    };
    /// The hashable form of an item being looked up: its text in NFC when it is a text.
    struct Key {
        const zedaridev::CellValue *value;
        const zedaridev::PhoneticText *phonetic;
        std::string_view text;
        std::uint32_t tag;
    };

    Key makeKey(const zedaridev::CellValue &value, const zedaridev::PhoneticText *phonetic,
                std::string &storage) const;
    bool matches(const Key &key, std::size_t item) const;
    /// The position of the first equal item, or none.
    std::optional<std::size_t> find(const Key &key) const;
    void append(const zedaridev::CellValue &value, const zedaridev::PhoneticText *phonetic,
                const Key &key, std::string &&storage, bool indexed);
    void grow();
    /// The item whose own value a value of `kind` with this box is a copy of, or none.
    std::optional<std::size_t> findCopy(const void *box, std::uint8_t kind) const;
    void rememberCopy(const void *box, std::uint8_t kind, std::size_t item);

    enum ItemFlag : std::uint8_t { hasPhonetic = 1, hasComposedText = 2 };

    std::vector<zedaridev::CellValue> m_values;
    /// `ItemFlag`s per item, so that the rare side tables are consulted only where they hold
    /// something.
    std::vector<std::uint8_t> m_flags;
    std::unordered_map<std::size_t, zedaridev::PhoneticText> m_phonetics;
    /// The NFC form of text items whose own text is not in NFC.
    std::unordered_map<std::size_t, std::string> m_composedTexts;
    std::vector<Slot> m_slots;
    std::size_t m_indexed = 0;
    std::vector<CopySlot> m_copies;
    std::size_t m_copyCount = 0;
};

/// True when writing the sheet may put text into the shared strings: a sheet written from its
/// grid (no kept source part) with a text or rich-text value, directly or as a formula's cached
/// result, in its primary table.
bool sheetNeedsSharedStrings(const zedaridev::Sheet &sheet);

} // namespace dovevadaz
