/*
 * Builds the library's errors and hands their values back. Each factory pairs a kind with the one
 * record type that kind uses, and the private constructor stores both and composes the sentence
 * once, so `what()` only returns stored text. The accessors look at which record is held rather
 * than at the kind, and share one checked lookup that throws `std::logic_error` on a mismatch. A
 * new kind therefore needs a factory, a sentence case and a name in `kindName`.
 */
#include "ZedarIdev/codec/SheetError.h"

#include "ZedarIdev/support/NumberText.h"

#include <filesystem>
#include <stdexcept>
#include <utility>

namespace zedaridev {

namespace {

// Names a kind for the message of a misused accessor; error sentences don't use it.
std::string_view kindName(SheetError::Kind kind) {
    using Kind = SheetError::Kind;
    switch (kind) {
    case Kind::corruptedContainer:
        return "corruptedContainer";
    case Kind::malformedPart:
        return "malformedPart";
    case Kind::unopenable:
        return "unopenable";
    case Kind::noCodec:
        return "noCodec";
    case Kind::unsupportedEncryption:
        return "unsupportedEncryption";
    case Kind::unsupportedFeature:
        return "unsupportedFeature";
    case Kind::unsupportedVersion:
        return "unsupportedVersion";
    case Kind::formulaSyntax:
        return "formulaSyntax";
    case Kind::invalidWorkbook:
        return "invalidWorkbook";
    case Kind::sheetNotFound:
        return "sheetNotFound";
    case Kind::ioFailure:
        return "ioFailure";
    case Kind::unrecognizedFormat:
        return "unrecognizedFormat";
    case Kind::wrongPassword:
        return "wrongPassword";
    case Kind::temporaryFileReplaced:
        return "temporaryFileReplaced";
    }
    // Reached only by a value outside the enumerators listed above.
    return "unknown";
}

} // namespace

SheetError SheetError::corruptedContainer(std::string detail) {
    return SheetError(Kind::corruptedContainer, Text{std::move(detail)});
}

SheetError SheetError::malformedPart(std::string path, std::string detail) {
    return SheetError(Kind::malformedPart, PartText{std::move(path), std::move(detail)});
}

SheetError SheetError::unopenable(UnopenableInput reason) {
    return SheetError(Kind::unopenable, Reason{reason});
}

SheetError SheetError::noCodec(SheetFormat format) {
    return SheetError(Kind::noCodec, Format{format});
}

SheetError SheetError::unsupportedEncryption(std::string detail) {
    return SheetError(Kind::unsupportedEncryption, Text{std::move(detail)});
}

SheetError SheetError::unsupportedFeature(std::string text) {
    return SheetError(Kind::unsupportedFeature, Text{std::move(text)});
}

SheetError SheetError::unsupportedVersion(std::string found, std::int64_t lowerBound,
                                          std::int64_t upperBound) {
    return SheetError(Kind::unsupportedVersion, Version{std::move(found), lowerBound, upperBound});
}

SheetError SheetError::formulaSyntax(std::int64_t offset, std::string detail) {
    return SheetError(Kind::formulaSyntax, Position{offset, std::move(detail)});
}

SheetError SheetError::invalidWorkbook(std::string text) {
    return SheetError(Kind::invalidWorkbook, Text{std::move(text)});
}

SheetError SheetError::sheetNotFound(std::string name) {
    return SheetError(Kind::sheetNotFound, Text{std::move(name)});
}

SheetError SheetError::ioFailure(std::string detail) {
    return SheetError(Kind::ioFailure, Text{std::move(detail)});
}

// Same kind as the overload without a fault, but a different record: the sentence is made from
// `detail` alone, and the fault is reachable through `fileFault()`.
SheetError SheetError::ioFailure(std::string detail, FileFault fault) {
    return SheetError(Kind::ioFailure, FaultText{std::move(detail), std::move(fault)});
}

SheetError SheetError::unrecognizedFormat() {
    return SheetError(Kind::unrecognizedFormat, std::monostate{});
}

SheetError SheetError::wrongPassword() {
    return SheetError(Kind::wrongPassword, std::monostate{});
}

// The reason goes into the record's `detail` slot, so `detail()` returns it and `path()` returns
// the full path.
SheetError SheetError::temporaryFileReplaced(std::string path, std::string reason) {
    return SheetError(Kind::temporaryFileReplaced, PartText{std::move(path), std::move(reason)});
}

// The factories must pass the record that belongs to the kind, because the `std::get` calls below
// throw `std::bad_variant_access` on any other. The sentence is composed in the body, from
// `m_values`, since `values` has been moved from by then.
SheetError::SheetError(Kind kind, Values values)
    : m_kind(kind)
    , m_values(std::move(values)) {
    // Fetches the detail for the kinds that hold a plain `Text`. The fault record is tried first
    // because an `ioFailure` may hold either one.
    const auto text = [this] {
        if (const auto *fault = std::get_if<FaultText>(&m_values))
            return fault->detail;
        return std::get<Text>(m_values).detail;
    };
    // A kind without a case here would leave the sentence empty.
    switch (m_kind) {
    case Kind::corruptedContainer:
        m_sentence = "corrupted container: " + text();
        break;
    case Kind::malformedPart: {
        const auto &part = std::get<PartText>(m_values);
        m_sentence = "malformed part " + part.path + ": " + part.detail;
        break;
    }
    case Kind::unopenable:
        m_sentence = std::string(sentence(std::get<Reason>(m_values).reason));
        break;
    case Kind::noCodec: {
        // The raw format text appears twice, each time after a dot: once for what is lacking and
        // once for what to add to the set.
        const SheetFormat format = std::get<Format>(m_values).format;
        const std::string raw(toString(format));
        m_sentence = "no codec for ." + raw + " is in this CodecSet \u2014 link the "
                     + std::string(codecModuleName(format)) + " product and name ." + raw
                     + " in the set, or use the Corvane product's CodecSet.all, which has every "
                       "codec";
        break;
    }
    case Kind::unsupportedEncryption:
        m_sentence = "unsupported protection: " + text();
        break;
    case Kind::unsupportedFeature:
        m_sentence = "unsupported: " + text();
        break;
    case Kind::unsupportedVersion: {
        const auto &version = std::get<Version>(m_values);
        // For example, found "9" with bounds 1 and 3 gives "unsupported version 9 (supported:
        // 1…3)".
        m_sentence = "unsupported version " + version.found
                     + " (supported: " + integerText(version.lowerBound) + "\u2026"
                     + integerText(version.upperBound) + ")";
        break;
    }
    case Kind::formulaSyntax: {
        const auto &position = std::get<Position>(m_values);
        m_sentence =
            "formula syntax error at " + integerText(position.offset) + ": " + position.detail;
        break;
    }
    case Kind::invalidWorkbook:
        m_sentence = "invalid workbook: " + text();
        break;
    case Kind::sheetNotFound:
        m_sentence = "no sheet named " + text();
        break;
    case Kind::ioFailure:
        m_sentence = "input/output failure: " + text();
        break;
    case Kind::unrecognizedFormat:
        m_sentence = "unrecognized format";
        break;
    case Kind::wrongPassword:
        m_sentence = "the password does not open this file";
        break;
    case Kind::temporaryFileReplaced: {
        // The name ends the sentence before a fixed tail, so a reader of the sentence takes it
        // whole, whatever it holds.
        const auto &saved = std::get<PartText>(m_values);
        // Only the last path component is shown: path "/a/b.xlsx" with reason "was removed" gives
        // "save abandoned: the temporary file was removed before it could replace b.xlsx, which
        // was left as it was".
        m_sentence = "save abandoned: the temporary file " + saved.detail
                     + " before it could replace "
                     + std::filesystem::path(saved.path).filename().string()
                     + ", which was left as it was";
        break;
    }
    }
}

// Returns the held record, or throws naming the accessor and the kind. Being private, the template
// can be defined here, where the accessors that use it are.
template <typename Record>
const Record &SheetError::values(const char *accessor) const {
    if (const auto *record = std::get_if<Record>(&m_values))
        return *record;
    // `wrongPassword().path()`, for instance, throws "SheetError::path() asked of a wrongPassword
    // error".
    throw std::logic_error(std::string("SheetError::") + accessor + " asked of a "
                           + std::string(kindName(m_kind)) + " error");
}

// Five record types carry such a text, so each is tried in turn. The returned reference points
// into this error and must not outlive it.
const std::string &SheetError::detail() const {
    if (const auto *text = std::get_if<Text>(&m_values))
        return text->detail;
    if (const auto *fault = std::get_if<FaultText>(&m_values))
        return fault->detail;
    if (const auto *part = std::get_if<PartText>(&m_values))
        return part->detail;
    if (const auto *position = std::get_if<Position>(&m_values))
        return position->detail;
    // Last candidate, fetched through the checked lookup so that errors without a text, such as
    // `noCodec` or `unopenable`, throw here.
    return values<Version>("detail()").found;
}

// Returns the path as given to the factory, folders included, even where the sentence shows only
// the file name.
const std::string &SheetError::path() const {
    return values<PartText>("path()").path;
}

std::int64_t SheetError::offset() const {
    return values<Position>("offset()").offset;
}

std::int64_t SheetError::lowerBound() const {
    return values<Version>("lowerBound()").lowerBound;
}

std::int64_t SheetError::upperBound() const {
    return values<Version>("upperBound()").upperBound;
}

SheetFormat SheetError::format() const {
    return values<Format>("format()").format;
}

UnopenableInput SheetError::reason() const {
    return values<Reason>("reason()").reason;
}

// Unlike the other accessors, answers null instead of throwing, so it can be asked of any kind.
// The pointer is into this error and lives no longer than it.
const SheetError::FileFault *SheetError::fileFault() const noexcept {
    const auto *fault = std::get_if<FaultText>(&m_values);
    return fault ? &fault->fault : nullptr;
}

// The kind must be compared too, since several kinds share a record: `invalidWorkbook("x")` and
// `sheetNotFound("x")` hold equal values. The sentence is left out because it follows from both.
// Two `ioFailure` errors with the same detail differ when only one has a fault.
bool operator==(const SheetError &a, const SheetError &b) noexcept {
    return a.m_kind == b.m_kind && a.m_values == b.m_values;
}

} // namespace zedaridev
