#include "ZedarIdev/codec/SheetError.h"

#include "ZedarIdev/support/NumberText.h"

#include <utility>

namespace zedaridev {

SheetError SheetError::corruptedContainer(std::string detail) {
    SheetError error(Kind::corruptedContainer);
    error.m_detail = std::move(detail);
    error.compose();
    return error;
}

SheetError SheetError::malformedPart(std::string path, std::string detail) {
    SheetError error(Kind::malformedPart);
    error.m_path = std::move(path);
    error.m_detail = std::move(detail);
    error.compose();
    return error;
}

SheetError SheetError::unopenable(UnopenableInput reason) {
    SheetError error(Kind::unopenable);
    error.m_reason = reason;
    error.compose();
    return error;
}

SheetError SheetError::noCodec(SheetFormat format) {
    SheetError error(Kind::noCodec);
    error.m_format = format;
    error.compose();
    return error;
}

SheetError SheetError::unsupportedEncryption(std::string detail) {
    SheetError error(Kind::unsupportedEncryption);
    error.m_detail = std::move(detail);
    error.compose();
    return error;
}

SheetError SheetError::unsupportedFeature(std::string text) {
    SheetError error(Kind::unsupportedFeature);
    error.m_detail = std::move(text);
    error.compose();
    return error;
}

SheetError SheetError::unsupportedVersion(std::string found, std::int64_t lowerBound,
                                          std::int64_t upperBound) {
    SheetError error(Kind::unsupportedVersion);
    error.m_detail = std::move(found);
    error.m_first = lowerBound;
    error.m_second = upperBound;
    error.compose();
    return error;
}

SheetError SheetError::formulaSyntax(std::int64_t offset, std::string detail) {
    SheetError error(Kind::formulaSyntax);
    error.m_first = offset;
    error.m_detail = std::move(detail);
    error.compose();
    return error;
}

SheetError SheetError::invalidWorkbook(std::string text) {
    SheetError error(Kind::invalidWorkbook);
    error.m_detail = std::move(text);
    error.compose();
    return error;
}

SheetError SheetError::sheetNotFound(std::string name) {
    SheetError error(Kind::sheetNotFound);
    error.m_detail = std::move(name);
    error.compose();
    return error;
}

SheetError SheetError::ioFailure(std::string detail) {
    SheetError error(Kind::ioFailure);
    error.m_detail = std::move(detail);
    error.compose();
    return error;
}

SheetError SheetError::unrecognizedFormat() {
    SheetError error(Kind::unrecognizedFormat);
    error.compose();
    return error;
}

SheetError SheetError::wrongPassword() {
    SheetError error(Kind::wrongPassword);
    error.compose();
    return error;
}

void SheetError::compose() {
    switch (m_kind) {
    case Kind::corruptedContainer:
        m_sentence = "corrupted container: " + m_detail;
        break;
    case Kind::malformedPart:
        m_sentence = "malformed part " + m_path + ": " + m_detail;
        break;
    case Kind::unopenable:
        m_sentence = std::string(sentence(m_reason));
        break;
    case Kind::noCodec: {
        const std::string raw(toString(m_format));
        m_sentence = "no codec for ." + raw + " is in this CodecSet \u2014 link the "
                     + std::string(codecModuleName(m_format)) + " product and name ." + raw
                     + " in the set, or use the Corvane product's CodecSet.all, which has every "
                       "codec";
        break;
    }
    case Kind::unsupportedEncryption:
        m_sentence = "unsupported protection: " + m_detail;
        break;
    case Kind::unsupportedFeature:
        m_sentence = "unsupported: " + m_detail;
        break;
    case Kind::unsupportedVersion:
        m_sentence = "unsupported version " + m_detail + " (supported: " + integerText(m_first)
                     + "\u2026" + integerText(m_second) + ")";
        break;
    case Kind::formulaSyntax:
        m_sentence = "formula syntax error at " + integerText(m_first) + ": " + m_detail;
        break;
    case Kind::invalidWorkbook:
        m_sentence = "invalid workbook: " + m_detail;
        break;
    case Kind::sheetNotFound:
        m_sentence = "no sheet named " + m_detail;
        break;
    case Kind::ioFailure:
        m_sentence = "input/output failure: " + m_detail;
        break;
    case Kind::unrecognizedFormat:
        m_sentence = "unrecognized format";
        break;
    case Kind::wrongPassword:
        m_sentence = "the password does not open this file";
        break;
    }
}

bool operator==(const SheetError &a, const SheetError &b) noexcept {
    return a.m_kind == b.m_kind && a.m_detail == b.m_detail && a.m_path == b.m_path
           && a.m_first == b.m_first && a.m_second == b.m_second && a.m_format == b.m_format
           && a.m_reason == b.m_reason;
}

} // namespace zedaridev
