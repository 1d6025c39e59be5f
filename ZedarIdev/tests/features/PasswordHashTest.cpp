/*
 * Checks the two password hashes and the Base64 conversion against fixed results. The legacy hash
 * gives a short hexadecimal text, while the modern one gives bytes from a password, a salt and a
 * spin count, which are encoded as Base64 to be compared. Passwords are passed as UTF-8, with
 * cases outside ASCII showing how each hash treats wider characters. The Base64 cases at the end
 * also support the modern tests, which rely on the encoder.
 */
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/features/LegacyPasswordHash.h"
#include "ZedarIdev/features/ModernPasswordHash.h"
#include "ZedarIdev/support/Base64.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

using namespace zedaridev;

// Up to 15 characters the expected values agree with the published rotate-and-XOR verifier
// (computed independently); the longer and wider cases show that nothing is cut or narrowed.
TEST(LegacyPasswordHash, KnownVerifiers) {
    struct Case {
        const char *password;
        const char *hash;
    };
    // The two 16-character passwords differ in their last letter alone and still get different
    // verifiers, C643 and C641, so the sixteenth character counts. The verifier is text of four
    // capital hexadecimal digits, also for an empty password.
    const Case cases[] = {
        {"", "CE4B"},
        {"password", "83AF"},
        {"test", "CBEB"},
        {"Z9!~ \xC3\xA9", "F6B5"},
        {"abcdefghijklmno", "C6BC"},
        {"abcdefghijklmnop", "C643"},
        {"abcdefghijklmnoq", "C641"},
        {"ab\xE8\x80\x80", "CF0A"},   // U+8000
        {"\xF0\x9F\x98\x80", "A24D"}, // U+1F600: one scalar, not two UTF-16 units
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(LegacyPasswordHash::hash(c.password), c.hash);
    }
}

TEST(ModernPasswordHash, MatchesIndependentlyComputedHashes) {
    std::array<std::uint8_t, 16> salt;
    // Fills the salt with 0 to 15. A fixed salt is needed because the expected digests depend on
    // each of its bytes.
    std::iota(salt.begin(), salt.end(), 0);
    struct Case {
        const char *password;
        std::int64_t spinCount;
        const char *base64;
    };
    // Spin count 1 hashes twice: over salt and password, then over that digest and 00 00 00 00.
    const Case cases[] = {
        {"Corvane", 100000,
         "VHW8vBA6M3fi2/xOoBFc2/"
         "8Eb45eih3JH9JaPCWtC0Yyk7bzfXmvnKzcQS4eSzmkYma6IjjvgfhxPGT4AGgQlw=="},
        {"Corvane", 1,
         "ZMzyb15ogNTy3K49KxzL06NUrP2C6GeuFZKNBZfRHz/"
         "5mvJGr5eJqH3qqZvzqKUftvKzfEpr+cjGCFDkzROcdw=="},
        {"", 1,
         "NAzGLnqfyKT+ZLT0ABJLK34FhxkUdnYIKTHP3Xki/"
         "QgMWlCmyCVQ1q2MNGTRsXljyZn8Q3hwiwagmMgjW0VABQ=="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.password) + " " + std::to_string(c.spinCount));
        EXPECT_EQ(base64Encoded(ModernPasswordHash::hash(c.password, salt, c.spinCount)), c.base64);
    }
    // UTF-16LE with a surrogate pair: "pässwörd" + U+1F600, precomposed ä and ö.
    EXPECT_EQ(
        base64Encoded(
            ModernPasswordHash::hash("p\xC3\xA4ssw\xC3\xB6rd\xF0\x9F\x98\x80", salt, 1000)),
        "xryT1OcNo9XtMtM+T4rdgvQFdjIrwXXejdds2YvJN+3UDmw342PZEYygtA6Ffa4KRRyYOgvN2d++bcw9cimqjg==");
}

TEST(ModernPasswordHash, RefusesSpinCountsOutsideItsRange) {
    // A salt of four bytes is enough here, since the call is expected to fail because of the spin
    // count.
    const std::uint8_t salt[4] = {1, 2, 3, 4};
    // The values lie just outside both ends: 0 is one below the minimum, and 0x1'0000'0000 is
    // 4294967296, one above the maximum. The 64-bit type keeps that last value from wrapping to 0
    // before it is checked.
    for (std::int64_t spinCount :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{0x1'0000'0000}}) {
        // Caught by hand because both the kind and the full message are examined, including the
        // refused number.
        try {
            (void)ModernPasswordHash::hash("x", salt, spinCount);
            // Reached when nothing was thrown. FAIL returns from the test, so later spin counts
            // are not tried.
            FAIL() << "spin count " << spinCount << " was accepted";
        } catch (const SheetError &error) {
            EXPECT_EQ(error.kind(), SheetError::Kind::unsupportedFeature);
            EXPECT_EQ(std::string(error.what()), "unsupported: a password spin count of "
                                                     + std::to_string(spinCount)
                                                     + " (it must lie between 1 and 4294967295)");
        }
    }
}

TEST(ModernPasswordHash, SaltsAreFreshSixteenBytes) {
    const auto first = ModernPasswordHash::makeSalt();
    const auto second = ModernPasswordHash::makeSalt();
    EXPECT_EQ(first.size(), 16u);
    // Two uniformly random 16-byte salts match with a chance of 1 in 2 to the power 128, so
    // equality here would mean a repeated salt.
    EXPECT_NE(first, second);
}

TEST(Base64, EncodesAndDecodesStrictly) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The lengths 0 to 6 cover each padding form twice or more. The last row reaches the two
    // symbols of the alphabet: FB FF splits into the six-bit groups 62, 63 and 60, giving "+", "/"
    // and "8", then one "=".
    const Case roundTrips[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8="},
    };
    for (const Case &c : roundTrips) {
        SCOPED_TRACE(c.text);
        // Where char is signed, FB is negative; the conversion to an unsigned byte restores 251.
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(base64Encoded(bytes), c.text);
        EXPECT_EQ(base64Decoded(c.text), bytes);
    }
    // Refused are missing padding, line breaks and blanks, padding before the end, and "-" and "_"
    // from the URL-safe alphabet. "Z===" fails because one symbol carries six bits, too few for a
    // byte.
    for (const char *bad : {"Zg=", "Zg", "Zm9v\n", "Zm9v Zg==", "Zm9v\r\nZg==", "Z===", "Zg==Zg==",
                            "Zm-v", "Zm_v", "=Zm9", "Zm=v"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(base64Decoded(bad).has_value());
    }
}
