/*
 * Gathers cell texts into a numbered list without repeats beyond those seeded, and renders it as
 * an sst element. Interning tries the address index first, then builds a hashed key, probes the
 * hash index with it and appends on a miss. What makeKey hashes has to agree with what matches
 * compares, or equal texts would land in separate items. Both indexes probe linearly, stay at most
 * half full and never drop an entry, so a probe may stop at the first empty slot. Positions do not
 * change once given, because cells refer to items by them.
 */
#include "DovevADAZ/writer/SharedStringTable.h"

#include "DovevADAZ/writer/RichTextXML.h"
#include "DovevADAZ/writer/StyleElements.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "ZedarIdev/support/Hash.h"
#include "ZedarIdev/support/NumberText.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/xml/XML.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace dovevadaz {

using zedaridev::CellValue;
using zedaridev::PhoneticText;
using zedaridev::TextRun;
using zedaridev::XML;

namespace {

using Kind = CellValue::Kind;

// Has to be a power of two, since slots are picked with a mask of size - 1 and growth doubles the
// size. An index of 1024 slots takes 512 entries; the 513th doubles it first.
constexpr std::size_t initialSlotCount = 1024;

std::size_t copyPosition(const void *box, std::size_t mask) noexcept {
    // Boxes are at least 16-byte aligned; the multiply spreads the remaining bits.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(box) >> 4);
    // The upper half of the product is used because its low bits depend only on the low bits of
    // the address.
    return static_cast<std::size_t>((bits * 0x9e3779b97f4a7c15ULL) >> 32) & mask;
}

// Folds the upper half of a 64-bit hash into the lower, so that both halves count in the 32 bits a
// slot stores.
std::uint32_t tagOf(std::size_t hash) noexcept {
    const auto wide = static_cast<std::uint64_t>(hash);
    return static_cast<std::uint32_t>(wide ^ (wide >> 32));
}

/// The run texts in NFC, normalising only those that need it.
std::size_t richTextHash(std::span<const TextRun> runs) {
    zedaridev::Hasher hasher;
    // The run count, and the presence flags before each optional font and link, keep runs of
    // different shape from feeding the hasher the same sequence.
    hasher.add(static_cast<int>(Kind::richText)).add(runs.size());
    for (const TextRun &run : runs) {
        if (zedaridev::isNFC(run.text))
            hasher.add(std::string_view(run.text));
        else
            hasher.add(std::string_view(zedaridev::nfcNormalized(run.text)));
        hasher.add(run.font.has_value());
        if (run.font)
            hasher.add(*run.font);
        hasher.add(run.hyperlink.has_value());
        if (run.hyperlink)
            hasher.add(*run.hyperlink);
    }
    return hasher.value();
}

// Runs are compared pair by pair, so the split matters: one run "ab" differs from the runs "a" and
// "b" even though they read alike.
bool runsEquivalent(std::span<const TextRun> a, std::span<const TextRun> b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].font != b[i].font || a[i].hyperlink != b[i].hyperlink
            || !zedaridev::canonicallyEqual(a[i].text, b[i].text))
            return false;
    return true;
}

void appendTextElement(std::string &out, std::string_view text) {
    out += needsSpacePreserve(text) ? "<t xml:space=\"preserve\">" : "<t>";
    XML::appendEscapedKeepingControls(out, text);
    out += "</t>";
}

} // namespace

SharedStringTable::SharedStringTable(std::span<const CellValue> seeds,
                                     std::span<const std::optional<PhoneticText>> phonetics) {
    m_values.reserve(seeds.size());
    m_flags.reserve(seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        // There may be fewer guides than seeds; the seeds past the end have none.
        const PhoneticText *phonetic =
            i < phonetics.size() && phonetics[i] ? &*phonetics[i] : nullptr;
        std::string storage;
        const Key key = makeKey(seeds[i], phonetic, storage);
        // The lookup sees only earlier seeds, so seeds A, B, A take positions 0, 1 and 2 while a
        // search for A gives 0. The move is just a cast until append uses it, so the key may still
        // view the storage during the lookup.
        append(seeds[i], phonetic, key, std::move(storage), !find(key).has_value());
    }
}

std::int64_t SharedStringTable::intern(const CellValue &value, const PhoneticText *phonetic) {
    // The address index holds only items without a guide, so a value that comes with one goes
    // straight to the full lookup.
    if (!phonetic)
        if (const void *box = value.sharedIdentity())
            if (const auto item = findCopy(box, static_cast<std::uint8_t>(value.kind())))
                return static_cast<std::int64_t>(*item);
    // Has to outlive the key, whose text may be a view into it.
    std::string storage;
    const Key key = makeKey(value, phonetic, storage);
    if (const auto found = find(key))
        return static_cast<std::int64_t>(*found);
    append(value, phonetic, key, std::move(storage), true);
    return static_cast<std::int64_t>(m_values.size() - 1);
}

const PhoneticText *SharedStringTable::phonetic(std::size_t index) const {
    // The flag is tested first, and since append sets it together with the map entry, the find
    // below cannot miss.
    if (index >= m_flags.size() || !(m_flags[index] & hasPhonetic))
        return nullptr;
    return &m_phonetics.find(index)->second;
}

// Storage is filled only for a text that is not in NFC; otherwise it stays empty and the key views
// the value's own characters. Append relies on this to tell whether a composed form must be kept.
// The key owns nothing and is valid only while the value, guide and storage are.
SharedStringTable::Key SharedStringTable::makeKey(const CellValue &value,
                                                  const PhoneticText *phonetic,
                                                  std::string &storage) const {
    Key key{&value, phonetic, {}, 0};
    std::size_t hash = 0;
    if (value.kind() == Kind::text) {
        key.text = value.textView();
        if (!zedaridev::isNFC(key.text)) {
            storage = zedaridev::nfcNormalized(key.text);
            key.text = storage;
        }
        zedaridev::Hasher hasher;
        hasher.add(static_cast<int>(Kind::text));
        hasher.add(key.text);
        hash = hasher.value();
    } else if (value.kind() == Kind::richText) {
        hash = richTextHash(value.runs());
    } else {
        hash = value.hash();
    }
    // Mixing the guide in gives the same text with and without a guide different hash input, in
    // line with matches, which treats them as different items.
    zedaridev::Hasher hasher;
    hasher.addHash(hash);
    if (phonetic)
        hasher.add(1).add(*phonetic);
    else
        hasher.add(0);
    key.tag = tagOf(hasher.value());
    return key;
}

bool SharedStringTable::matches(const Key &key, std::size_t item) const {
    const CellValue &stored = m_values[item];
    if (stored.kind() != key.value->kind())
        return false;
    const PhoneticText *storedPhonetic = phonetic(item);
    if ((storedPhonetic == nullptr) != (key.phonetic == nullptr)
        || (storedPhonetic && !(*storedPhonetic == *key.phonetic)))
        return false;
    switch (stored.kind()) {
    case Kind::text: {
        // Key text is already in NFC, so comparing it with the stored composed form byte by byte
        // settles canonical equality. Without the flag the stored text is itself in NFC.
        if (m_flags[item] & hasComposedText)
            return m_composedTexts.find(item)->second == key.text;
        const std::string_view text = stored.textView();
        // Copies of one value share its text: no need to read it.
        return (text.data() == key.text.data() && text.size() == key.text.size())
               || text == key.text;
    }
    case Kind::richText:
        return runsEquivalent(stored.runs(), key.value->runs());
    default:
        return stored == *key.value;
    }
}

std::optional<std::size_t> SharedStringTable::find(const Key &key) const {
    // An empty index has no valid mask, as 0 - 1 would wrap around.
    if (m_slots.empty())
        return std::nullopt;
    const std::size_t mask = m_slots.size() - 1;
    // With 1024 slots a tag of 1030 starts at position 6 (1030 & 1023) and moves on one slot at a
    // time, wrapping at the end.
    for (std::size_t position = key.tag & mask;; position = (position + 1) & mask) {
        const Slot &slot = m_slots[position];
        if (slot.item == 0)
            return std::nullopt;
        // Unequal tags rule an item out without touching its text; equal tags may still be a
        // collision, so matches decides.
        if (slot.tag != key.tag)
            continue;
        const std::size_t item = slot.item - 1;
        if (matches(key, item))
            return item;
    }
}

void SharedStringTable::append(const CellValue &value, const PhoneticText *phonetic, const Key &key,
                               std::string &&storage, bool indexed) {
    // Slots store position + 1 in 32 bits, so the size is bounded here, before anything is
    // changed.
    if (m_values.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw std::length_error("A workbook cannot hold more than 4,294,967,293 shared strings.");
    const std::size_t item = m_values.size();
    m_values.push_back(value);
    std::uint8_t flags = 0;
    if (phonetic) {
        m_phonetics.emplace(item, *phonetic);
        flags |= hasPhonetic;
    }
    if (!storage.empty()) {
        // The key's text may view the string moved here, so from this point only its tag may be
        // used.
        m_composedTexts.emplace(item, std::move(storage));
        flags |= hasComposedText;
    }
    m_flags.push_back(flags);
    // A repeated seed keeps its position and flags but enters neither index, which leaves the
    // first equal item as the one found.
    if (!indexed)
        return;
    // Growth comes before the mask is taken, because it changes the number of slots; it also makes
    // the first slots.
    if ((m_indexed + 1) * 2 > m_slots.size())
        grow();
    const std::size_t mask = m_slots.size() - 1;
    std::size_t position = key.tag & mask;
    // Callers have already found no equal item, so any free slot on the probe path will do.
    while (m_slots[position].item != 0)
        position = (position + 1) & mask;
    m_slots[position] = {key.tag, static_cast<std::uint32_t>(item + 1)};
    ++m_indexed;
    // Only the first of equal items is indexed, so a copy of its value finds the right one.
    if (!phonetic)
        if (const void *box = value.sharedIdentity())
            rememberCopy(box, static_cast<std::uint8_t>(value.kind()), item);
}

std::optional<std::size_t> SharedStringTable::findCopy(const void *box, std::uint8_t kind) const {
    if (m_copies.empty())
        return std::nullopt;
    const std::size_t mask = m_copies.size() - 1;
    for (std::size_t position = copyPosition(box, mask);; position = (position + 1) & mask) {
        const CopySlot &slot = m_copies[position];
        // A box has at most one slot, so an equal address ends the search. If the kind differs,
        // intern falls back to the full lookup.
        if (slot.box == box)
            return slot.kind == kind ? std::optional<std::size_t>(slot.item) : std::nullopt;
        if (!slot.box)
            return std::nullopt;
    }
}

void SharedStringTable::rememberCopy(const void *box, std::uint8_t kind, std::size_t item) {
    if ((m_copyCount + 1) * 2 > m_copies.size()) {
        std::vector<CopySlot> copies(m_copies.empty() ? initialSlotCount : m_copies.size() * 2);
        const std::size_t mask = copies.size() - 1;
        for (const CopySlot &slot : m_copies) {
            if (!slot.box)
                continue;
            // Slots hold the address itself, so the new position is worked out from it again under
            // the wider mask.
            std::size_t position = copyPosition(slot.box, mask);
            while (copies[position].box)
                position = (position + 1) & mask;
            copies[position] = slot;
        }
        m_copies = std::move(copies);
    }
    const std::size_t mask = m_copies.size() - 1;
    std::size_t position = copyPosition(box, mask);
    while (m_copies[position].box) {
        // Items hold their boxes, so a box already present belongs to an earlier item.
        if (m_copies[position].box == box)
            return;
        position = (position + 1) & mask;
    }
    m_copies[position] = {box, static_cast<std::uint32_t>(item), kind};
    ++m_copyCount;
}

// Reinserts by the stored tags, so no text is hashed or compared. Doubling brings one more tag bit
// into play: tag 1030 sits at 6 among 1024 slots and at 1030 among 2048.
void SharedStringTable::grow() {
    std::vector<Slot> slots(m_slots.empty() ? initialSlotCount : m_slots.size() * 2);
    const std::size_t mask = slots.size() - 1;
    for (const Slot &slot : m_slots) {
        if (slot.item == 0)
            continue;
        std::size_t position = slot.tag & mask;
        while (slots[position].item != 0)
            position = (position + 1) & mask;
        slots[position] = slot;
    }
    m_slots = std::move(slots);
}

std::string SharedStringTable::partXML(StyleRegistry &registry) const {
    const std::string count = zedaridev::integerText(m_values.size());
    std::string out = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "count=\""
                      + count + "\" uniqueCount=\"" + count + "\">";
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const CellValue &value = m_values[i];
        const PhoneticText *guide = phonetic(i);
        if (value.kind() == Kind::text) {
            out += "<si>";
            // Writes the text as the value spells it, not the NFC form kept for lookups.
            appendTextElement(out, value.textView());
        } else if (value.kind() == Kind::richText) {
            out += "<si>";
            // Only a run's font and text are written; its link separates items in the table but
            // leaves no trace in the markup.
            for (const TextRun &run : value.runs()) {
                out += "<r>";
                if (run.font)
                    out += fontElementXML(*run.font, "rPr", "rFont");
                appendTextElement(out, run.text);
                out += "</r>";
            }
        } else {
            // A seed of any other kind still takes up an empty item, so that the positions of the
            // items after it stay right.
            out += "<si><t></t></si>";
            continue;
        }
        if (guide)
            appendPhoneticXML(out, *guide, registry);
        out += "</si>";
    }
    out += "</sst>";
    return out;
}

bool sheetNeedsSharedStrings(const zedaridev::Sheet &sheet) {
    if (sheet.preserved->foreignSheet)
        return false;
    bool found = false;
    sheet.primaryTable().forEachStoredCell([&](std::int64_t, std::int64_t, const auto &cell) {
        // The visitor is not stopped early, so later cells return here; without this a number
        // after a text would set the result back to false.
        if (found)
            return;
        const CellValue *value = cell.value();
        // A stored cell may have no value, and then it has no say in the result.
        if (!value)
            return;
        // A formula's cached text may be interned too, so it counts like a stored text.
        if (const CellValue *cached = value->cachedValue())
            value = cached;
        found = value->kind() == Kind::text || value->kind() == Kind::richText;
    });
    return found;
}

} // namespace dovevadaz
