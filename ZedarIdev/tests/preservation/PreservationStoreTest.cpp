/*
 * Checks a PreservationStore as a plain value: when it counts as empty, how part contents are read
 * and assigned back, which fields equality and hashing see, and how copies share payload memory.
 * Two small helpers build payloads, one from raw text and one deflated with its checksum and plain
 * length, so a test can mix compressed entries and plain bytes in one store. Each test builds its
 * own stores and leaves nothing behind for the next. The sharing test depends on order: it fills
 * the store, blocks access to the mapped bytes, compares the copies, and then restores read
 * access.
 */
#include "ZedarIdev/preservation/PreservationStore.h"

#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/io/Deflate.h"
#include "ZedarIdev/support/Cow.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include <sys/mman.h>

namespace zedaridev {
namespace {

ByteBuffer storedText(std::string_view content) {
    return ByteBuffer::copyOf(content);
}

// The checksum and the length both describe the plain text, not the deflated bytes, because they
// state what inflating must give back. Method 8 is ZIP's number for deflate.
OpaquePart deflated(std::string_view content) {
    const ByteBuffer plain = storedText(content);
    return OpaquePart::compressed(*Deflate::deflate(plain.span()), 8, CRC32::checksum(plain.span()),
                                  static_cast<std::int64_t>(content.size()));
}

std::size_t hashOf(const PreservationStore &store) {
    return std::hash<PreservationStore>{}(store);
}

// Starts from a default store, sets fields that must not affect emptiness, then tries one part or
// fragment at a time on copies of that store.
TEST(PreservationStore, DerivedViews) {
    PreservationStore store;
    EXPECT_TRUE(store.isEmpty());
    EXPECT_FALSE(store.hasVBAProject());
    EXPECT_EQ(store.opaquePartCount(), 0);

    // Only parts and fragments make a store non-empty.
    store.styleTables = StyleTables();
    // An empty list is still a present value here, as opposed to an unset optional, and even so it
    // leaves the store empty.
    store.sharedStrings = std::vector<CellValue>{};
    store.workbookRootAttributes["xmlns"] = "urn:x";
    store.calcPrAttributes["calcId"] = "1";
    store.application = "App";
    EXPECT_TRUE(store.isEmpty());

    struct Case {
        std::string_view name;
        std::function<void(PreservationStore &)> change;
        bool hasVBAProject;
    };
    // Indexing parts with a new path inserts a default part, so these rows turn on the path alone.
    // The project is found by its file name in another folder too, while the signature makes the
    // store non-empty without counting as a project.
    const std::vector<Case> cases = {
        {"signature alone", [](auto &s) { s.parts["xl/vbaProjectSignature.bin"]; }, false},
        {"project", [](auto &s) { s.parts["xl/vbaProject.bin"]; }, true},
        {"project elsewhere", [](auto &s) { s.parts["custom/vbaProject.bin"]; }, true},
        {"workbook fragment", [](auto &s) { s.workbookFragments.push_back({"x", "<x/>"}); }, false},
        {"style fragment", [](auto &s) { s.styleFragments.push_back({"x", "<x/>"}); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The copy already carries the style tables, shared strings, attributes and application
        // set above, so only the row's change can make it non-empty.
        PreservationStore changed = store;
        c.change(changed);
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_EQ(changed.hasVBAProject(), c.hasVBAProject);
    }

    store.parts["b.xml"] = OpaquePart::bytes(storedText("b"));
    store.parts["a.xml"] = deflated("aaaa");
    EXPECT_EQ(store.opaquePartCount(), 2);
    // Sorted before comparing so that the test asks for the right paths without fixing the order
    // in which partPaths returns them.
    std::vector<std::string> paths = store.partPaths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"a.xml", "b.xml"}));
}

// Reading gives plain content for compressed, stored and raw parts alike; assigning replaces the
// whole set of parts.
TEST(PreservationStorePartData, ReadsContentAndAssignsBytes) {
    PreservationStore store;
    store.parts["xl/a.xml"] = deflated("<a>inflated</a>");
    // Method 0 means stored, so the payload comes back as it is. The claimed size of 99 does not
    // alter the six bytes that partData returns.
    store.parts["xl/b.bin"] = OpaquePart::compressed(storedText("stored"), 0, 0, 99);
    store.parts["xl/c.xml"] = OpaquePart::bytes(storedText("<c/>"));

    const std::map<std::string, ByteBuffer> data = store.partData();
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data.at("xl/a.xml").view(), "<a>inflated</a>");
    EXPECT_EQ(data.at("xl/b.bin").view(), "stored");
    EXPECT_EQ(data.at("xl/c.xml").view(), "<c/>");

    // Paths missing from the assigned map are dropped: b.bin and c.xml go, a.xml is replaced and
    // d.xml is added, which leaves two parts.
    store.setPartData({{"xl/a.xml", storedText("new")}, {"xl/d.xml", storedText("")}});
    ASSERT_EQ(store.parts.size(), 2u);
    EXPECT_EQ(store.parts.at("xl/a.xml"), OpaquePart::bytes(storedText("new")));
    // The count follows the new content, 3 bytes, and no longer the 15 that the compressed entry
    // claimed.
    EXPECT_EQ(store.parts.at("xl/a.xml").byteCount(), 3);
    // Empty content is kept as a part of zero bytes; it does not mean that the part is removed.
    EXPECT_EQ(store.parts.at("xl/d.xml"), OpaquePart::bytes(ByteBuffer()));
}

// Reading partData and assigning it back used to turn a damaged compressed part into an empty
// one, so the next save wrote an empty part in place of the source's bytes.
TEST(PreservationStorePartData, DamagedPartSurvivesReadAndAssignBack) {
    // With all bits set, the first deflate block has the reserved type 3, so inflating must fail
    // whatever size is claimed.
    const OpaquePart damaged =
        OpaquePart::compressed(ByteBuffer(std::vector<std::uint8_t>(40, 0xFF)), 8, 0x1234, 500);
    PreservationStore store;
    store.parts["xl/damaged.bin"] = damaged;
    store.parts["xl/good.xml"] = deflated("<good/>");
    store.parts["xl/stored.bin"] = OpaquePart::compressed(storedText("raw"), 0, 0, 3);
    // An empty entry that claims zero bytes is not damaged, so it must come back below as plain
    // empty bytes, unlike the damaged part, which also reads as empty.
    store.parts["xl/empty.xml"] = OpaquePart::compressed(ByteBuffer(), 8, 0, 0);

    // The unchecked read reports damage as empty content, whereas the checked read throws. This is
    // why empty content alone cannot tell a damaged part from an empty one.
    EXPECT_TRUE(store.parts.at("xl/damaged.bin").contents().empty());
    EXPECT_EQ(testsupport::sheetErrorSentence(
                  [&] { (void)store.parts.at("xl/damaged.bin").checkedContents(); }),
              "corrupted container: inflate did not produce the 500 bytes the entry claims");

    PreservationStore assigned = store;
    assigned.setPartData(store.partData());
    ASSERT_EQ(assigned.parts.size(), 4u);
    // The damaged part must keep its compressed entry, with method, checksum and claimed size
    // intact. The three readable parts become plain bytes.
    const OpaquePart &kept = assigned.parts.at("xl/damaged.bin");
    ASSERT_TRUE(kept.isCompressed());
    EXPECT_EQ(kept, damaged);
    // Goes beyond equality: the kept payload must be the same shared storage, not a second buffer
    // with equal bytes.
    EXPECT_TRUE(kept.compressedEntry()->payload.identity(damaged.compressedEntry()->payload));
    EXPECT_EQ(assigned.parts.at("xl/good.xml"), OpaquePart::bytes(storedText("<good/>")));
    EXPECT_EQ(assigned.parts.at("xl/stored.bin"), OpaquePart::bytes(storedText("raw")));
    EXPECT_EQ(assigned.parts.at("xl/empty.xml"), OpaquePart::bytes(ByteBuffer()));

    // Content given for the damaged part replaces it like any other.
    assigned.setPartData({{"xl/damaged.bin", storedText("fixed")}});
    EXPECT_EQ(assigned.parts.at("xl/damaged.bin"), OpaquePart::bytes(storedText("fixed")));
}

TEST(PreservationStore, EveryFieldButTheMetadataSourceTakesPartInEqualityAndHash) {
    PreservationStore base;
    PreservationStore otherSource = base;
    // Stores that differ in this identity alone must stay interchangeable, so the hash has to
    // ignore it as equality does.
    otherSource.cellMetadataSourceID = MetadataSourceIdentity::fresh();
    EXPECT_EQ(otherSource, base);
    EXPECT_EQ(hashOf(otherSource), hashOf(base));

    // Each row changes one aspect of a default store. Several set a present but empty value, such
    // as an empty application name or an empty relationship list under a path, so unset and empty
    // must differ. The last rows reach into nested values: a relationship, a dxf entry and a
    // number format. A new field that takes part in equality needs a row here.
    const std::vector<std::function<void(PreservationStore &)>> changes = {
        [](auto &s) { s.sourceFormat = SheetFormat::xlsx; },
        [](auto &s) { s.cellMetadataPath = "xl/metadata.xml"; },
        [](auto &s) { s.dynamicArrayMetadataIndices = {1}; },
        [](auto &s) { s.pureDynamicArrayMetadataIndices = {1}; },
        [](auto &s) { s.persons["{id}"] = "Ann"; },
        [](auto &s) { s.parts["a"] = OpaquePart(); },
        [](auto &s) { s.contentTypeDefaults["bin"] = "application/octet-stream"; },
        [](auto &s) { s.contentTypeOverrides["/a"] = "text/xml"; },
        [](auto &s) { s.relationships["_rels/.rels"] = {}; },
        [](auto &s) { s.workbookFragments = {{"x", "<x/>"}}; },
        [](auto &s) { s.workbookRootAttributes["a"] = "1"; },
        [](auto &s) { s.workbookPrAttributes["a"] = "1"; },
        [](auto &s) { s.calcPrAttributes["a"] = "1"; },
        [](auto &s) { s.styleFragments = {{"x", "<x/>"}}; },
        [](auto &s) { s.styleTables = StyleTables(); },
        [](auto &s) { s.application = ""; },
        [](auto &s) { s.sharedStrings = std::vector<CellValue>{}; },
        [](auto &s) { s.sharedStringPhonetics = std::vector<std::optional<PhoneticText>>{}; },
        [](auto &s) { s.theme = Theme(); },
        [](auto &s) { s.relationships["_rels/.rels"] = {{"rId1", "t", "x.xml", std::nullopt}}; },
        [](auto &s) { s.styleTables = StyleTables(); s.styleTables->dxfXML = {"<dxf/>"}; },
        [](auto &s) { s.styleTables = StyleTables(); s.styleTables->numberFormats[164] = "0.0"; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        PreservationStore changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base);
        // Unequal values may share a hash in general, but with these fixed inputs an equal hash
        // would point to a field missing from it.
        EXPECT_NE(hashOf(changed), hashOf(base));
    }
}

// The number is what follows an exact, case-sensitive "rId": one optional sign, then decimal
// digits up to the end of the text. Leading zeros are accepted, so rId007 gives 7.
TEST(Relationship, IdNumber) {
    struct Case {
        std::string_view id;
        std::optional<std::int64_t> number;
    };
    // The largest 64-bit value is accepted, and one more gives no number instead of wrapping
    // round.
    for (const Case c : std::vector<Case>{{"rId7", 7},
                                          {"rId007", 7},
                                          {"rId-3", -3},
                                          {"rId+3", 3},
                                          {"rId9223372036854775807", INT64_MAX},
                                          {"rId9223372036854775808", std::nullopt},
                                          {"rId", std::nullopt},
                                          {"rID7", std::nullopt},
                                          {"rIdx", std::nullopt},
                                          {"rId7x", std::nullopt},
                                          {"rId 7", std::nullopt},
                                          {"rId+-3", std::nullopt},
                                          {"rId-", std::nullopt},
                                          {"Id7", std::nullopt},
                                          {"", std::nullopt}}) {
        SCOPED_TRACE(c.id);
        // The outer parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ((Relationship{std::string(c.id), "t", "x", std::nullopt}.idNumber()), c.number);
    }
}

// Payload bytes mapped with no access at all: copying, comparing or hashing a store (or its
// copy-on-write handle) that read a single payload byte would crash here, so passing shows that
// kept parts are shared, never copied or walked.
TEST(PreservationStoreSharing, CopyAndCompareNeverTouchPayloads) {
    constexpr std::size_t total = 50u << 20;
    constexpr std::size_t partSize = 1u << 20;
    void *mapping = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    // The deleter unmaps the region once the last holder of this owner lets go, so the mapping
    // lives as long as the buffers that share it.
    const std::shared_ptr<const void> owner(mapping, [](const void *p) {
        munmap(const_cast<void *>(p), total);
    });
    const ByteBuffer package(owner, static_cast<const std::uint8_t *>(mapping), total);

    PreservationStore store;
    store.sourceFormat = SheetFormat::xlsx;
    // Cuts the 50 MiB mapping into 50 adjacent parts of 1 MiB, each claiming 2 MiB of plain
    // content.
    for (std::size_t offset = 0; offset < total; offset += partSize)
        store.parts["xl/media/image" + std::to_string(offset / partSize) + ".bin"] =
            OpaquePart::compressed(package.slice(offset, partSize), 8, 7, 2 * partSize);
    // Access is removed only after the store is filled, so everything from here to the last
    // mprotect runs without readable payloads.
    ASSERT_EQ(mprotect(mapping, total, PROT_NONE), 0);

    const Cow<PreservationStore> original(std::move(store));
    const Cow<PreservationStore> copy = original;
    // Copying the handle shares one store, so identity holds before any values are compared.
    EXPECT_TRUE(copy.identity(original));
    EXPECT_EQ(copy, original);

    // A value copy (what cloning the handle on a write does) shares every payload too.
    Cow<PreservationStore> edited = original;
    // Writing through a shared handle first clones the store, which leaves original unchanged and
    // gives edited an identity of its own.
    edited.write().application = "Edited";
    EXPECT_FALSE(edited.identity(original));
    const auto &editedParts = edited.read().parts;
    EXPECT_TRUE(std::all_of(editedParts.begin(), editedParts.end(), [&](const auto &entry) {
        return entry.second.compressedEntry()->payload.identity(
            original.read().parts.at(entry.first).compressedEntry()->payload);
    }));
    EXPECT_NE(edited, original);
    // Undoing the edit makes the values equal again while the handles stay separate, so this
    // comparison and the hashes below must get through all the parts without reading their bytes.
    edited.write().application.reset();
    EXPECT_EQ(edited, original);
    EXPECT_EQ(hashOf(edited.read()), hashOf(original.read()));
    // The size is taken from the entry's claim, 2 MiB, and needs no inflating.
    EXPECT_EQ(original.read().parts.begin()->second.byteCount(),
              static_cast<std::int64_t>(2 * partSize));

    // Read access returns before the handles, the store and the mapping's owner are destroyed at
    // the end of the scope.
    ASSERT_EQ(mprotect(mapping, total, PROT_READ), 0);
}

} // namespace
} // namespace zedaridev
