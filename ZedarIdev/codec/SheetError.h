#pragma once

#include "ZedarIdev/codec/SheetFormat.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace zedaridev {

/// The library's one error type. Every case carries a complete English sentence (`what()`),
/// which the application shows as it stands or translates by matching its fixed beginning, so
/// the wording is part of the interface.
///
/// Build errors with the named factories: `SheetError::malformedPart("xl/workbook.xml", "...")`.
class SheetError : public std::exception {
public:
    enum class Kind {
        corruptedContainer,
        malformedPart,
        unopenable,
        noCodec,
        unsupportedEncryption,
        unsupportedFeature,
        unsupportedVersion,
        formulaSyntax,
        invalidWorkbook,
        sheetNotFound,
        ioFailure,
        unrecognizedFormat,
        wrongPassword,
    };

    static SheetError corruptedContainer(std::string detail);
    static SheetError malformedPart(std::string path, std::string detail);
    static SheetError unopenable(UnopenableInput reason);
    static SheetError noCodec(SheetFormat format);
    static SheetError unsupportedEncryption(std::string detail);
    static SheetError unsupportedFeature(std::string text);
    static SheetError unsupportedVersion(std::string found, std::int64_t lowerBound,
                                         std::int64_t upperBound);
    static SheetError formulaSyntax(std::int64_t offset, std::string detail);
    static SheetError invalidWorkbook(std::string text);
    static SheetError sheetNotFound(std::string name);
    static SheetError ioFailure(std::string detail);
    static SheetError unrecognizedFormat();
    static SheetError wrongPassword();

    Kind kind() const noexcept { return m_kind; }
    /// The detail, text, name or found version, whichever the case carries; empty otherwise.
    const std::string &detail() const noexcept { return m_detail; }
    /// The part path of `malformedPart`; empty otherwise.
    const std::string &path() const noexcept { return m_path; }
    /// The offset of `formulaSyntax`, or the lower bound of `unsupportedVersion`.
    std::int64_t offset() const noexcept { return m_first; }
    std::int64_t lowerBound() const noexcept { return m_first; }
    std::int64_t upperBound() const noexcept { return m_second; }
    SheetFormat format() const noexcept { return m_format; }
    UnopenableInput reason() const noexcept { return m_reason; }

    /// The sentence of the error.
    const std::string &description() const noexcept { return m_sentence; }
    const char *what() const noexcept override { return m_sentence.c_str(); }

    /// Same case with equal associated values.
    friend bool operator==(const SheetError &a, const SheetError &b) noexcept;

private:
    explicit SheetError(Kind kind) : m_kind(kind) {}
    void compose();

    Kind m_kind;
    std::string m_detail;
    std::string m_path;
    std::int64_t m_first = 0;
    std::int64_t m_second = 0;
    SheetFormat m_format = SheetFormat::xlsx;
    UnopenableInput m_reason = UnopenableInput::encryptedOOXML;
    std::string m_sentence;
};

} // namespace zedaridev
