#pragma once

#include <exception>
#include <string>

namespace excelengine {

/// The refusal of a document operation. Each case carries one complete English sentence that
/// says what went wrong and, where it can, what to do instead; the application shows it as it
/// stands (or translates it by its fixed wording). The document an operation worked on is never
/// changed when it throws this.
class ExcelError : public std::exception {
public:
    enum class Kind {
        /// The bytes or a package part cannot be opened, kept or validated.
        invalidPackage,
        /// An argument or entered value breaks a rule (styles, limits, names).
        invalidInput,
        /// The operation would damage or drop content that cannot be rewritten safely.
        unsafeEdit,
        /// Sheet or workbook protection forbids the operation.
        protectedSheet,
    };

    static ExcelError invalidPackage(std::string sentence) {
        return ExcelError(Kind::invalidPackage, std::move(sentence));
    }
    static ExcelError invalidInput(std::string sentence) {
        return ExcelError(Kind::invalidInput, std::move(sentence));
    }
    static ExcelError unsafeEdit(std::string sentence) {
        return ExcelError(Kind::unsafeEdit, std::move(sentence));
    }
    static ExcelError protectedSheet(std::string sentence) {
        return ExcelError(Kind::protectedSheet, std::move(sentence));
    }

    Kind kind() const noexcept { return m_kind; }
    /// The sentence shown to the user, whatever the case.
    const std::string &description() const noexcept { return m_sentence; }
    const char *what() const noexcept override { return m_sentence.c_str(); }

    /// Equal when both the case and the sentence are equal.
    friend bool operator==(const ExcelError &a, const ExcelError &b) noexcept {
        return a.m_kind == b.m_kind && a.m_sentence == b.m_sentence;
    }

private:
    ExcelError(Kind kind, std::string sentence) : m_kind(kind), m_sentence(std::move(sentence)) {}

    Kind m_kind;
    std::string m_sentence;
};

} // namespace excelengine
