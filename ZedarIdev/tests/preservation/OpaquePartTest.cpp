/*
 * Checks how a preserved container part, held either as plain bytes or as a compressed payload
 * with its method, checksum and claimed size, gives its contents back. The table runs each part
 * through the silent contents(), the throwing checkedContents() and isDamaged(), which must agree
 * on what counts as damage. Further tests pin down that the byte count comes from the claim, and
 * that equality and hashing look at the stored form rather than the contents.
 */
#include "ZedarIdev/preservation/OpaquePart.h"

#include "ZedarIdev/io/CRC32.h"
#include "ZedarIdev/io/Deflate.h"
#include "ZedarIdev/tests/support/ErrorSentence.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace zedaridev {
namespace {

ByteBuffer text(std::string_view content) { return ByteBuffer::copyOf(content); }

OpaquePart deflated(std::string_view content, std::int64_t claimedSize) {
    const ByteBuffer plain = text(content);
    const auto payload = Deflate::deflate(plain.span());
    // This expectation does not stop the helper, so value_or supplies an empty payload instead of
    // throwing. The claimed size is passed separately so that a case can misstate it while the
    // checksum stays right.
    EXPECT_TRUE(payload.has_value());
    return OpaquePart::compressed(payload.value_or(ByteBuffer()), 8, CRC32::checksum(plain.span()),
                                  claimedSize);
}

// 0xFF starts a final block of the reserved type 3, so no inflater accepts it.
const ByteBuffer garbage = ByteBuffer(std::vector<std::uint8_t>(64, 0xFF));

TEST(OpaquePartContents, CheckedAndSilentForms) {
    const std::string_view content = "<worksheet>0123456789</worksheet>";
    // The text is 11 + 10 + 12 = 33 bytes long, hence the 34 and 32 in the sentences for size + 1
    // and size - 1.
    const auto size = static_cast<std::int64_t>(content.size());
    struct Case {
        std::string_view name;
        OpaquePart part;
        std::string_view contents;
        // The sentence from checkedContents(), or "(no error)" when nothing is thrown. For damaged
        // parts the silent form gives empty contents, never a partial result.
        std::string_view checkedError;
    };
    const std::vector<Case> cases = {
        {"bytes", OpaquePart::bytes(text("abc")), "abc", "(no error)"},
        {"deflated", deflated(content, size), content, "(no error)"},
        {"stored, length not compared", OpaquePart::compressed(text("abcdef"), 0, 0, 3), "abcdef",
         "(no error)"},
        {"claimed size 0 ignores the payload", OpaquePart::compressed(garbage, 8, 0, 0), "",
         "(no error)"},
        {"empty payload with content claimed", OpaquePart::compressed(ByteBuffer(), 8, 0, 10), "",
         "corrupted container: no compressed bytes for 10 bytes of content"},
        {"inflates to one byte less", deflated(content, size + 1), "",
         "corrupted container: inflate did not produce the 34 bytes the entry claims"},
        {"inflates to one byte more", deflated(content, size - 1), "",
         "corrupted container: inflate did not produce the 32 bytes the entry claims"},
        {"garbage payload", OpaquePart::compressed(garbage, 8, 0, 100), "",
         "corrupted container: inflate did not produce the 100 bytes the entry claims"},
        {"unknown method inflated as deflate", OpaquePart::compressed(garbage, 12, 0, 5), "",
         "corrupted container: inflate did not produce the 5 bytes the entry claims"},
        {"negative claimed size", OpaquePart::compressed(garbage, 8, 0, -1), "",
         "corrupted container: negative uncompressed size"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.part.contents().view(), c.contents);
        EXPECT_EQ(testsupport::sheetErrorSentence([&] { (void)c.part.checkedContents(); }),
                  c.checkedError);
        EXPECT_EQ(c.part.isDamaged(), c.checkedError != "(no error)");
    }
}

TEST(OpaquePart, ByteCountNeverInflates) {
    EXPECT_EQ(OpaquePart::bytes(text("abcd")).byteCount(), 4);
    // The claim is answered as it stands, even for a payload that could never produce it.
    EXPECT_EQ(OpaquePart::compressed(garbage, 8, 0, 1'000'000).byteCount(), 1'000'000);
    EXPECT_EQ(OpaquePart().byteCount(), 0);
}

TEST(OpaquePart, EqualityComparesTheCaseFirst) {
    const OpaquePart stored = OpaquePart::compressed(text("abc"), 0, 0, 3);
    // Both parts would yield "abc", but plain bytes and a stored payload remain different values.
    EXPECT_NE(OpaquePart::bytes(text("abc")), stored);
    EXPECT_EQ(stored, OpaquePart::compressed(text("abc"), 0, 0, 3));
    const auto hash = [](const OpaquePart &p) { return std::hash<OpaquePart>{}(p); };
    EXPECT_EQ(hash(stored), hash(OpaquePart::compressed(text("abc"), 0, 0, 3)));
    // Each variant differs from `stored` in one argument: payload, method, checksum or claimed
    // size. Unequal values may share a hash in general, so a changed hash function could fail here
    // through a mere collision.
    for (const OpaquePart &other :
         {OpaquePart::compressed(text("abcd"), 0, 0, 3), OpaquePart::compressed(text("abc"), 8, 0, 3),
          OpaquePart::compressed(text("abc"), 0, 1, 3), OpaquePart::compressed(text("abc"), 0, 0, 4)}) {
        EXPECT_NE(other, stored);
        EXPECT_NE(hash(other), hash(stored));
    }
}

} // namespace
} // namespace zedaridev
