#pragma once

#include "ZedarIdev/io/CRC32.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace tavelle::testsupport {

inline std::uint32_t crc32Of(const std::string &bytes) {
    return zedaridev::CRC32::checksum(
        std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

/// `bytes` with the four at `offset` chosen so that the CRC-32 of the whole is `target`, as a
/// forger would. The CRC is affine in the message bits: the 32 bits at `offset` move it by a
/// linear map, which is solved here by Gaussian elimination over GF(2).
inline std::string withCRC32(std::string bytes, std::size_t offset, std::uint32_t target) {
    if (offset + 4 > bytes.size())
        throw std::invalid_argument("no room for four bytes");
    const auto setWord = [&](std::uint32_t word) {
        for (std::size_t i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<char>((word >> (8 * i)) & 0xFF);
    };
    setWord(0);
    const std::uint32_t base = crc32Of(bytes);
    // Row r of the system: the effect of bit r of the word on the CRC, with the bit itself
    // kept in the high half to read the solution off.
    std::array<std::uint64_t, 32> rows{};
    for (std::size_t bit = 0; bit < 32; ++bit) {
        setWord(std::uint32_t{1} << bit);
        rows[bit] = (std::uint64_t{1} << (32 + bit)) | (crc32Of(bytes) ^ base);
    }
    // Reduce to a basis whose pivots are single CRC bits, then combine the rows the wanted
    // change has set.
    for (std::size_t column = 0; column < 32; ++column) {
        std::size_t pivot = column;
        while (pivot < 32 && !((rows[pivot] >> column) & 1))
            ++pivot;
        if (pivot == 32)
            throw std::logic_error("four bytes here cannot reach every CRC");
        std::swap(rows[pivot], rows[column]);
        for (std::size_t row = 0; row < 32; ++row)
            if (row != column && ((rows[row] >> column) & 1))
                rows[row] ^= rows[column];
    }
    const std::uint32_t wanted = target ^ base;
    std::uint32_t word = 0;
    for (std::size_t column = 0; column < 32; ++column)
        if ((wanted >> column) & 1)
            word ^= static_cast<std::uint32_t>(rows[column] >> 32);
    setWord(word);
    if (crc32Of(bytes) != target)
        throw std::logic_error("the forged CRC-32 does not match");
    return bytes;
}

/// A ZIP package (`package`, written without a comment) given a comment that makes it exactly
/// `size` bytes, four of whose bytes are chosen so that its CRC-32 is `crc`: another workbook
/// with the size and CRC-32 of the one a window read.
inline std::string forgedPackage(std::string package, std::size_t size, std::uint32_t crc) {
    constexpr std::size_t endRecord = 22;
    if (package.size() < endRecord || package.compare(package.size() - endRecord, 4, "PK\x05\x06"))
        throw std::invalid_argument("the package ends in a comment already");
    if (size < package.size() + 4 || size - package.size() > 0xFFFF)
        throw std::invalid_argument("no room for a comment of that size");
    const std::size_t comment = size - package.size();
    package[package.size() - 2] = static_cast<char>(comment & 0xFF);
    package[package.size() - 1] = static_cast<char>(comment >> 8);
    package += std::string(comment, ' ');
    const std::size_t lastFour = package.size() - 4;
    return withCRC32(std::move(package), lastFour, crc);
}

/// `package` (written without a comment) with a comment of `length` spaces.
inline std::string withZipComment(std::string package, std::size_t length) {
    package[package.size() - 2] = static_cast<char>(length & 0xFF);
    package[package.size() - 1] = static_cast<char>(length >> 8);
    return package + std::string(length, ' ');
}

} // namespace tavelle::testsupport
