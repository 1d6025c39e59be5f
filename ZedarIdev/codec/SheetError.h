#pragma once

#include "ZedarIdev/codec/SheetFormat.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <variant>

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
        temporaryFileReplaced,
    };

    /// What an input/output failure concerned, so that a caller can word it from these fields
    /// rather than take the sentence apart: a file name may hold any of the sentence's words.
    struct FileFault {
        enum class Step {
            /// `file` could not be opened for reading (`error`).
            open,
            /// Reading `file` failed (`error`).
            read,
            /// `file` kept changing while it was read.
            changing,
            /// `file`, to be read, is a directory.
            directory,
            /// `file`, to be read, is neither a regular file nor a directory.
            notRegular,
            /// `file` could not be created for writing (`error`).
            openForWriting,
            /// Writing or closing `file` failed (`error`).
            write,
            /// No temporary file could be made beside `file` in its folder `folder` (`error`).
            writeBeside,
            /// `file` could not be replaced by the new one (`error`).
            replace,
            /// A directory stands where `file` is to be written.
            directoryInPlace,
            /// `file`, to be written, is a symbolic link; `error` is ENOENT when it points to
            /// nothing, 0 otherwise.
            symbolicLink,
            /// `file`'s name is longer than its file system allows.
            nameTooLong,
            /// A pipe, a device or a socket stands where `file` is to be written.
            specialFileInPlace,
            /// What stood at `file`'s name during its save had to be moved aside and could not
            /// be put back (`error`); it is now at the name `other`.
            keptAside,
        };
        Step step = Step::open;
        /// The file's name, as the sentence names it.
        std::string file;
        /// The name of its folder, where the step names one.
        std::string folder;
        /// The system's errno; 0 when the step has none.
        int error = 0;
        /// The name an entry was left at, where the step names one.
        std::string other = {};
        friend bool operator==(const FileFault &, const FileFault &) = default;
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
    /// An input/output failure with its sentence's `detail` and the fields it was made from.
    static SheetError ioFailure(std::string detail, FileFault fault);
    static SheetError unrecognizedFormat();
    static SheetError wrongPassword();
    /// A save abandoned because the temporary file written beside `path` (the file being
    /// saved) was no longer at its name when it was to be renamed; `reason` says what was found
    /// there ("was replaced by a symbolic link", "was removed", ...). Nothing was renamed.
    static SheetError temporaryFileReplaced(std::string path, std::string reason);

    Kind kind() const noexcept { return m_kind; }
    /// The detail, text, name or found version of the cases that carry one.
    const std::string &detail() const;
    /// The part path of `malformedPart`; the path of the file being saved of
    /// `temporaryFileReplaced`, whose `detail()` is the reason.
    const std::string &path() const;
    /// The offset of `formulaSyntax`.
    std::int64_t offset() const;
    /// The supported range of `unsupportedVersion`.
    std::int64_t lowerBound() const;
    std::int64_t upperBound() const;
    /// The format of `noCodec`.
    SheetFormat format() const;
    /// The reason of `unopenable`.
    UnopenableInput reason() const;
    /// The fields of an `ioFailure` made with them; null otherwise.
    const FileFault *fileFault() const noexcept;
    // Each accessor throws std::logic_error when asked of a case that does not carry its value.

    /// The sentence of the error.
    const std::string &description() const noexcept { return m_sentence; }
    const char *what() const noexcept override { return m_sentence.c_str(); }

    /// Same case with equal associated values.
    friend bool operator==(const SheetError &a, const SheetError &b) noexcept;

private:
    // The values each case carries; the kind says which case a `Text` belongs to.
    struct Text {
        std::string detail;
        friend bool operator==(const Text &, const Text &) = default;
    };
    struct FaultText {
        std::string detail;
        FileFault fault;
        friend bool operator==(const FaultText &, const FaultText &) = default;
    };
    struct PartText {
        std::string path;
        std::string detail;
        friend bool operator==(const PartText &, const PartText &) = default;
    };
    struct Reason {
        UnopenableInput reason;
        friend bool operator==(const Reason &, const Reason &) = default;
    };
    struct Format {
        SheetFormat format;
        friend bool operator==(const Format &, const Format &) = default;
    };
    struct Version {
        std::string found;
        std::int64_t lowerBound;
        std::int64_t upperBound;
        friend bool operator==(const Version &, const Version &) = default;
    };
    struct Position {
        std::int64_t offset;
        std::string detail;
        friend bool operator==(const Position &, const Position &) = default;
    };
    using Values =
        std::variant<std::monostate, Text, FaultText, PartText, Reason, Format, Version, Position>;

    SheetError(Kind kind, Values values);
    template <typename Record>
    const Record &values(const char *accessor) const;

    Kind m_kind;
    Values m_values;
    std::string m_sentence;
};

} // namespace zedaridev
