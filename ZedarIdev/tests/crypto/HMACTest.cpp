/*
 * Checks HMAC and PBKDF2 against published RFC vectors, then their edge cases, and checks the
 * lengths that RandomBytes returns. Keys and messages are built as byte vectors, and results are
 * turned into hex by hexOf to be compared with the expected strings. HMAC is used in two ways: a
 * static call that takes message and key, and an object that keeps one key for many messages.
 * PBKDF2 is tested over SHA-1 only, while HMAC also runs over SHA-256 and SHA-512.
 */
#include "ZedarIdev/crypto/HMAC.h"

#include "ZedarIdev/crypto/PBKDF2.h"
#include "ZedarIdev/crypto/RandomBytes.h"
#include "ZedarIdev/crypto/SHA1.h"
#include "ZedarIdev/crypto/SHA256.h"
#include "ZedarIdev/crypto/SHA512.h"
#include "ZedarIdev/tests/crypto/CryptoTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

using namespace zedaridev;
using zedaridev::testsupport::hexOf;

namespace {

std::vector<std::uint8_t> repeated(std::uint8_t byte, std::size_t count) {
    return std::vector<std::uint8_t>(count, byte);
}

// Gives consecutive values, so counting(1, 25) is 0x01 to 0x19. Values past 255 would wrap around
// to 0.
std::vector<std::uint8_t> counting(std::uint8_t first, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

} // namespace

// RFC 2202, cases 1-7; the last two keys (80 bytes) are longer than the block and get hashed.
TEST(HMAC, Rfc2202VectorsOverSHA1) {
    struct Case {
        std::vector<std::uint8_t> key;
        std::vector<std::uint8_t> message;
        const char *code;
    };
    // The 20-byte and shorter keys fit into SHA-1's 64-byte block and are padded with zeros,
    // whereas the 80-byte ones take the path that hashes the key first. The last row also has a
    // message longer than one block.
    const Case cases[] = {
        {repeated(0x0b, 20), testsupport::bytesOf("Hi There"),
         "b617318655057264e28bc0b6fb378c8ef146be00"},
        {testsupport::bytesOf("Jefe"), testsupport::bytesOf("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {repeated(0xaa, 20), repeated(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {counting(1, 25), repeated(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {repeated(0x0c, 20), testsupport::bytesOf("Test With Truncation"),
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {repeated(0xaa, 80),
         testsupport::bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {repeated(0xaa, 80),
         testsupport::bytesOf(
             "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Counts from 1 so that the trace matches the RFC's case numbers.
        SCOPED_TRACE("case " + std::to_string(i + 1));
        // The message comes first and the key second, the reverse of the order in Case. Both are
        // byte vectors, so swapping them would still compile.
        EXPECT_EQ(hexOf(HMAC<SHA1>::authenticationCode(cases[i].message, cases[i].key)),
                  cases[i].code);
    }
}

// RFC 4231, cases 1-4, 6 and 7 (case 5 checks truncated output, which this API does not offer);
// the 131-byte keys exceed both block sizes.
TEST(HMAC, Rfc4231VectorsOverSHA256AndSHA512) {
    // Longer than the 128-byte block of SHA-512, so that the message as well as the key spans more
    // than one block for both hashes.
    const std::string longKeyMessage =
        "This is a test using a larger than block-size key and a larger than block-size data. "
        "The key needs to be hashed before being used by the HMAC algorithm.";
    struct Case {
        std::vector<std::uint8_t> key;
        std::vector<std::uint8_t> message;
        const char *sha256;
        const char *sha512;
    };
    // One key and message serve both hashes, with the SHA-256 code first and the SHA-512 code,
    // twice as long, after it.
    const Case cases[] = {
        {repeated(0x0b, 20), testsupport::bytesOf("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274e"
         "aea3f4e4be9d914eeb61f1702e696c203a126854"},
        {testsupport::bytesOf("Jefe"), testsupport::bytesOf("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65"
         "f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {repeated(0xaa, 20), repeated(0xdd, 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a4"
         "7e67c807b946a337bee8942674278859e13292fb"},
        {counting(1, 25), repeated(0xcd, 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275c"
         "c5788063a5f19741120c4f2de2adebeb10a298dd"},
        {repeated(0xaa, 131),
         testsupport::bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd221"
         "5d6a1e5295e64f73f63f0aec8b915a985d786598"},
        {repeated(0xaa, 131), testsupport::bytesOf(longKeyMessage),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55"
         "c3e4de15134676fb6de0446065c97440fa8c6a58"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // These numbers are positions in the table. Since RFC case 5 is left out, "case 5" here is
        // RFC case 6, and "case 6" is RFC case 7.
        SCOPED_TRACE("case " + std::to_string(i + 1));
        EXPECT_EQ(hexOf(HMAC<SHA256>::authenticationCode(cases[i].message, cases[i].key)),
                  cases[i].sha256);
        EXPECT_EQ(hexOf(HMAC<SHA512>::authenticationCode(cases[i].message, cases[i].key)),
                  cases[i].sha512);
    }
}

TEST(HMAC, OneValueServesManyMessages) {
    // The constructor takes only the key, and the messages follow in later calls.
    const HMAC<SHA256> hmac(testsupport::bytesOf("Jefe"));
    const auto first =
        hmac.authenticationCode(testsupport::bytesOf("what do ya want for nothing?"));
    // The messages in between would spoil the last result if authenticationCode left any state
    // behind in the object.
    for (int i = 0; i < 3; ++i)
        (void)hmac.authenticationCode(testsupport::bytesOf("another message " + std::to_string(i)));
    EXPECT_EQ(hmac.authenticationCode(testsupport::bytesOf("what do ya want for nothing?")), first);
    // The known code for this key and message, the same as in the second RFC 4231 row. Without it,
    // a result that is wrong but repeatable would pass.
    EXPECT_EQ(hexOf(first), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// RFC 6070 (without the 16,777,216-iteration case). The 25-byte key is cut from a second
// block; the 16-byte one from the first.
TEST(PBKDF2, Rfc6070VectorsOverSHA1) {
    struct Case {
        std::string password;
        std::string salt;
        std::int64_t iterations;
        std::int64_t keyLength;
        const char *key;
    };
    // The last row has zero bytes inside the password and the salt, so the lengths 9 and 5 are
    // given explicitly; a plain literal would stop at "pass" and "sa". It proves that the inputs
    // are handled as counted bytes and not as C strings.
    const Case cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16,
         "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.iterations) + " iterations, " + std::to_string(c.keyLength));
        EXPECT_EQ(
            hexOf(PBKDF2<SHA1>::derive(testsupport::bytesOf(c.password),
                                       testsupport::bytesOf(c.salt), c.iterations, c.keyLength)),
            c.key);
    }
}

TEST(PBKDF2, DegenerateCountsAndLengths) {
    const auto password = testsupport::bytesOf("password");
    const auto salt = testsupport::bytesOf("salt");
    // Twenty bytes are exactly one SHA-1 digest, so this is a single block after one iteration,
    // the reference for the next two checks.
    const auto once = PBKDF2<SHA1>::derive(password, salt, 1, 20);
    // Iteration counts below 1 act as 1; they neither fail nor return an empty key.
    EXPECT_EQ(PBKDF2<SHA1>::derive(password, salt, 0, 20), once);
    EXPECT_EQ(PBKDF2<SHA1>::derive(password, salt, -5, 20), once);
    // A length of zero or less gives an empty key, without an error.
    EXPECT_TRUE(PBKDF2<SHA1>::derive(password, salt, 1, 0).empty());
    EXPECT_TRUE(PBKDF2<SHA1>::derive(password, salt, 1, -1).empty());
    // 20 << 32 is 85,899,345,920 bytes, or 4,294,967,296 blocks of 20 bytes, one more than a
    // 32-bit block number starting at 1 can count. The request must be refused before the work
    // starts, as the key alone would fill 80 GiB. Writing std::int64_t{20} keeps the shift out of
    // 32-bit int.
    try {
        (void)PBKDF2<SHA1>::derive(password, salt, 1, std::int64_t{20} << 32);
        // Reached only if derive returns normally; it records the failure and leaves the test.
        FAIL() << "a key needing 2^32 blocks was derived";
    } catch (const SheetError &error) {
        EXPECT_EQ(error.kind(), SheetError::Kind::unsupportedFeature);
        // The full text includes the "unsupported: " prefix that SheetError adds for this kind.
        EXPECT_STREQ(error.what(), "unsupported: a derived key longer than 4294967295 digests");
    }
}

// Zero and negative counts both give an empty result, as key lengths do in PBKDF2.
TEST(RandomBytes, GeneratesTheCountAsked) {
    EXPECT_EQ(RandomBytes::generate(16).size(), 16u);
    EXPECT_TRUE(RandomBytes::generate(0).empty());
    EXPECT_TRUE(RandomBytes::generate(-3).empty());
    // Two 32-byte draws colliding would mean the source is not random at all.
    EXPECT_NE(RandomBytes::generate(32), RandomBytes::generate(32));
}
