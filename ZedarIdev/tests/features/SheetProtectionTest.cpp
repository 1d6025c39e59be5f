/*
 * Checks sheet, workbook and range protection: default states, text comparison, and the two
 * password schemes. The legacy scheme keeps one short hash, while the modern one keeps an
 * algorithm name, salt, hash and spin count that are only usable together. Each scheme is set,
 * verified and cleared without touching the other's fields. Expected hashes are fixed strings, so
 * the computation is checked against known results and not only against itself.
 */
#include "ZedarIdev/features/SheetProtection.h"

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/features/ProtectedRange.h"
#include "ZedarIdev/features/WorkbookProtection.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

using namespace zedaridev;

namespace {

// Sixteen bytes counting from 0 to 15, built once and returned by reference. A known salt makes
// the hash repeatable, so it can be compared with a constant.
const std::array<std::uint8_t, 16> &fixedSalt() {
    static const auto salt = [] {
        std::array<std::uint8_t, 16> bytes;
        std::iota(bytes.begin(), bytes.end(), 0);
        return bytes;
    }();
    return salt;
}

// "Corvane" under fixedSalt() with 100,000 spins, from an independent computation.
constexpr const char *corvaneHash =
    "VHW8vBA6M3fi2/xOoBFc2/8Eb45eih3JH9JaPCWtC0Yyk7bzfXmvnKzcQS4eSzmkYma6IjjvgfhxPGT4AGgQlw==";

// Fills the four modern fields by hand, without calling setModernPassword, so verification is
// tested on stored values. It has no legacy hash.
SheetProtection modernlyProtected() {
    SheetProtection protection;
    protection.algorithmName = "SHA-512";
    protection.saltedHash = corvaneHash;
    protection.saltValue = "AAECAwQFBgcICQoLDA0ODw==";
    protection.spinCount = 100000;
    return protection;
}

} // namespace

// The default is the unprotected state, not what the default constructor gives: a plain
// SheetProtection is already enabled.
TEST(SheetProtection, DefaultsAndIsDefault) {
    const SheetProtection unprotected = SheetProtection::unprotected();
    EXPECT_TRUE(unprotected.isDefault());
    EXPECT_FALSE(unprotected.enabled);
    EXPECT_TRUE(unprotected.allowsSelectingLockedCells && unprotected.allowsSelectingUnlockedCells
                && unprotected.allowsEditingObjects && unprotected.allowsEditingScenarios);
    EXPECT_FALSE(unprotected.allowsFormattingCells || unprotected.allowsSorting
                 || unprotected.allowsPivotTables || unprotected.allowsDeletingRows);

    // Only `enabled` differs: a protected sheet with the standard permissions, which is written.
    const SheetProtection standard;
    EXPECT_TRUE(standard.enabled);
    EXPECT_FALSE(standard.isDefault());
    // Writing out all sixteen flags makes a changed default in the class visible here.
    EXPECT_EQ(standard, SheetProtection(true, true, true, false, false, false, false, false, false,
                                        false, false, false, false, false, true, true));

    // A stored hash or a single changed permission makes the value differ from the default, even
    // while protection is off.
    SheetProtection withHash = unprotected;
    withHash.passwordHash = "83AF";
    EXPECT_FALSE(withHash.isDefault());
    SheetProtection sorting = unprotected;
    sorting.allowsSorting = true;
    EXPECT_FALSE(sorting.isDefault());

    // For a workbook the default constructor does give the default state, unlike for a sheet.
    EXPECT_TRUE(WorkbookProtection().isDefault());
    EXPECT_FALSE(WorkbookProtection(false, true, false).isDefault());
    WorkbookProtection withRevisions;
    withRevisions.revisionsPasswordHash = "83AF";
    EXPECT_FALSE(withRevisions.isDefault());
}

// Text members compare by canonical equivalence, which has to hold for the hash as well.
TEST(SheetProtection, TextFieldsCompareAsUnicodeText) {
    SheetProtection composed;
    // The same word twice in UTF-8: here the accented letter is one code point, below it is a
    // plain e followed by a combining accent.
    composed.algorithmName = "caf\xC3\xA9";
    SheetProtection decomposed;
    decomposed.algorithmName = "cafe\xCC\x81";
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<SheetProtection>{}(composed), std::hash<SheetProtection>{}(decomposed));

    // Letter case still matters, so these two count as different values although they are the same
    // hexadecimal number.
    SheetProtection upper;
    upper.passwordHash = "83AF";
    SheetProtection lower;
    lower.passwordHash = "83af";
    EXPECT_NE(upper, lower);
    // A missing hash and an empty one are different states and must not be merged.
    SheetProtection absent;
    SheetProtection empty;
    empty.passwordHash = "";
    EXPECT_NE(absent, empty);
}

// The legacy hash is four hexadecimal digits kept in upper case.
TEST(SheetProtection, LegacyPasswordSetAndVerify) {
    SheetProtection protection = modernlyProtected();
    EXPECT_FALSE(protection.verifyPassword("password")); // no legacy hash stored
    protection.setPassword("password");
    EXPECT_EQ(protection.passwordHash, "83AF");
    EXPECT_TRUE(protection.verifyPassword("password"));
    EXPECT_FALSE(protection.verifyPassword("Password"));
    EXPECT_TRUE(protection.verifyModernPassword("Corvane")); // the modern group is untouched

    // Verification compares the stored text exactly, so a lower-case hash never matches the
    // upper-case one computed from the password.
    protection.passwordHash = "83af"; // the right hash, stored in lower case
    EXPECT_FALSE(protection.verifyPassword("password"));

    // Passing nullopt removes the legacy hash only.
    protection.setPassword(std::nullopt);
    EXPECT_FALSE(protection.passwordHash.has_value());
    EXPECT_EQ(protection.saltedHash, corvaneHash);

    // Neither scheme falls back to the other, and `enabled` plays no part.
    SheetProtection legacyOnly = SheetProtection::unprotected();
    legacyOnly.setPassword("Corvane");
    EXPECT_TRUE(legacyOnly.verifyPassword("Corvane"));
    EXPECT_FALSE(legacyOnly.verifyModernPassword("Corvane"));
}

TEST(SheetProtection, ModernPasswordSetAndVerify) {
    SheetProtection protection;
    // Set first, so that the checks below can show the modern calls leave it in place.
    protection.setPassword("legacy");
    protection.setModernPassword("Corvane", 100000, fixedSalt());
    EXPECT_EQ(protection.algorithmName, "SHA-512");
    EXPECT_EQ(protection.saltedHash, corvaneHash);
    EXPECT_EQ(protection.saltValue, "AAECAwQFBgcICQoLDA0ODw==");
    EXPECT_EQ(protection.spinCount, 100000);
    EXPECT_TRUE(protection.verifyModernPassword("Corvane"));
    EXPECT_FALSE(protection.verifyModernPassword("corvane"));
    EXPECT_EQ(protection.passwordHash, "D809");
    EXPECT_TRUE(protection.verifyPassword("legacy"));

    // A random salt: 24 Base64 characters for 16 bytes, 88 for the digest, and a new salt
    // (so a new hash) each time.
    SheetProtection random;
    // Ten spins keep the test quick, since the sizes do not depend on the count.
    random.setModernPassword("secret", 10);
    // Base64 turns each group of three bytes, the last one padded, into four characters: 16 bytes
    // make 6 groups and 24 characters, and the 64 bytes of SHA-512 make 22 groups and 88.
    EXPECT_EQ(random.saltValue->size(), 24u);
    EXPECT_EQ(random.saltedHash->size(), 88u);
    EXPECT_TRUE(random.verifyModernPassword("secret"));
    SheetProtection again;
    again.setModernPassword("secret", 10);
    EXPECT_NE(random.saltValue, again.saltValue);

    // Clearing must drop all four members together, as the rest would be useless without any one
    // of them.
    protection.setModernPassword(std::nullopt);
    EXPECT_FALSE(protection.algorithmName || protection.saltedHash || protection.saltValue
                 || protection.spinCount);
    EXPECT_EQ(protection.passwordHash, "D809");
}

// An incomplete or malformed set of modern fields makes the check answer false, and nothing is
// thrown, even for a spin count of zero or below.
TEST(SheetProtection, ModernVerifyRefusesWhatItCannotCheck) {
    struct Case {
        const char *name;
        void (*change)(SheetProtection &);
    };
    // The algorithm name must match exactly, and white space in the Base64 texts is not skipped.
    // The last case is well formed and fails only because 99,999 spins lead to another hash.
    const Case cases[] = {
        {"another algorithm", [](SheetProtection &p) { p.algorithmName = "SHA-256"; }},
        {"algorithm in lower case", [](SheetProtection &p) { p.algorithmName = "sha-512"; }},
        {"no algorithm", [](SheetProtection &p) { p.algorithmName.reset(); }},
        {"no hash", [](SheetProtection &p) { p.saltedHash.reset(); }},
        {"no salt", [](SheetProtection &p) { p.saltValue.reset(); }},
        {"no spin count", [](SheetProtection &p) { p.spinCount.reset(); }},
        {"spin count 0", [](SheetProtection &p) { p.spinCount = 0; }},
        {"negative spin count", [](SheetProtection &p) { p.spinCount = -100000; }},
        {"line break in the salt",
         [](SheetProtection &p) { p.saltValue = "AAECAwQFBgcI\nCQoLDA0ODw=="; }},
        {"space in the hash", [](SheetProtection &p) { p.saltedHash = " " + *p.saltedHash; }},
        {"other spin count", [](SheetProtection &p) { p.spinCount = 99999; }},
    };
    // Shows that the unchanged value verifies, so each refusal below is due to its one change.
    ASSERT_TRUE(modernlyProtected().verifyModernPassword("Corvane"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SheetProtection protection = modernlyProtected();
        c.change(protection);
        EXPECT_FALSE(protection.verifyModernPassword("Corvane"));
    }
}

// A crafted file must not make a check run for minutes: a stored count above the format's
// maximum is refused before any hashing, and the set operations keep to the same range.
TEST(SheetProtection, SpinCountsAboveTheFormatMaximumAreRefused) {
    SheetProtection stored = modernlyProtected();
    // This is more than a signed 32-bit integer can hold, and the message must still print it in
    // full.
    stored.spinCount = 4'000'000'000;
    try {
        (void)stored.verifyModernPassword("Corvane");
        // Reached only when nothing was thrown.
        FAIL() << "a spin count of 4,000,000,000 was verified";
    } catch (const SheetError &error) {
        EXPECT_EQ(error.kind(), SheetError::Kind::unsupportedFeature);
        EXPECT_STREQ(error.what(), "unsupported: a password spin count of 4000000000 "
                                   "(it must lie between 1 and 10000000)");
    }

    // The nearest values on either side of the accepted range. Setting a password with 0 spins
    // throws, whereas verifying against a stored 0 simply fails.
    for (std::int64_t spinCount : {std::int64_t{0}, std::int64_t{10'000'001}}) {
        SheetProtection protection = modernlyProtected();
        try {
            protection.setModernPassword("other", spinCount, fixedSalt());
            FAIL() << "spin count " << spinCount << " was accepted";
        } catch (const SheetError &error) {
            EXPECT_EQ(std::string(error.what()), "unsupported: a password spin count of "
                                                     + std::to_string(spinCount)
                                                     + " (it must lie between 1 and 10000000)");
        }
        // The range check comes before any member is written, so a refused call leaves the old
        // password in place.
        EXPECT_EQ(protection, modernlyProtected());
    }
}

// A workbook can hold three passwords at once: its legacy hash, the revisions hash and the modern
// group.
TEST(WorkbookProtection, PasswordOperationsTouchOnlyTheirOwnFields) {
    WorkbookProtection protection(true, false, true);
    // A placeholder that no call here should write, so finding it later proves that the legacy
    // field was left alone.
    protection.passwordHash = "ABCD";
    protection.setRevisionsPassword("password");
    EXPECT_EQ(protection.revisionsPasswordHash, "83AF");
    protection.setModernPassword("Corvane", 100000, fixedSalt());
    EXPECT_EQ(protection.saltedHash, corvaneHash);
    EXPECT_TRUE(protection.verifyModernPassword("Corvane"));
    // The revisions password does not open the modern check, because each is tested against its
    // own fields.
    EXPECT_FALSE(protection.verifyModernPassword("password"));
    EXPECT_EQ(protection.passwordHash, "ABCD");
    EXPECT_EQ(protection.revisionsPasswordHash, "83AF");

    protection.setRevisionsPassword(std::nullopt);
    EXPECT_FALSE(protection.revisionsPasswordHash.has_value());
    EXPECT_TRUE(protection.verifyModernPassword("Corvane"));
    protection.setModernPassword(std::nullopt);
    EXPECT_FALSE(protection.algorithmName || protection.saltedHash || protection.saltValue
                 || protection.spinCount);
    EXPECT_EQ(protection.passwordHash, "ABCD");
    // Clearing passwords does not lift the locks themselves.
    EXPECT_TRUE(protection.locksStructure && protection.locksRevision);
}

// One bad piece discards the whole list: the reversed B2:A1 is refused even though the two pieces
// before it are fine.
TEST(ProtectedRange, FromSqrefParsesEveryPieceOrNothing) {
    const auto range = ProtectedRange::fromSqref("Budget", "A1:B2 D4");
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->ranges.description(), "A1:B2 D4");
    // A parsed range starts with no security descriptor and no password data.
    EXPECT_FALSE(range->securityDescriptor || range->passwordHash || range->spinCount);
    EXPECT_FALSE(ProtectedRange::fromSqref("Budget", "A1:B2 D4 B2:A1").has_value());
    EXPECT_FALSE(ProtectedRange::fromSqref("Budget", "A1 ? C3").has_value());

    // Names compare as Unicode text, ranges as sets.
    const auto composed = ProtectedRange::fromSqref("caf\xC3\xA9", "A1 C3");
    const auto decomposed = ProtectedRange::fromSqref("cafe\xCC\x81", "C3 A1");
    ASSERT_TRUE(composed && decomposed);
    EXPECT_EQ(*composed, *decomposed);
    // Because the order of the pieces does not affect equality, it must not affect the hash
    // either.
    EXPECT_EQ(std::hash<ProtectedRange>{}(*composed), std::hash<ProtectedRange>{}(*decomposed));
}
