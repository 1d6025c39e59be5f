#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace tavelle {

/// A refusal of an editor command. Each case has one complete sentence, which the window shows
/// in its alert; `description` is its translation for the current locale, the English sentence
/// when there is none. Values are equal when their cases are.
class EditorError : public std::exception {
public:
    enum class Case {
        macroFormat,
        wrongFormat,
        selectionTooLarge,
        invalidAddress,
        clipboardMalformed,
        clipboardAxisMismatch,
        pictureRendering,
        unsupportedSVG,
        csvFormat,
        moveInFocus,
        moveInsertNeedsAxis,
        moveInsertOtherSheet,
        moveRowsNeedColumnA,
        moveColumnsNeedRowOne,
        moveSizeMismatch,
    };
    static constexpr std::array allCases = {
        Case::macroFormat,         Case::wrongFormat,           Case::selectionTooLarge,
        Case::invalidAddress,      Case::clipboardMalformed,    Case::clipboardAxisMismatch,
        Case::pictureRendering,    Case::unsupportedSVG,        Case::csvFormat,
        Case::moveInFocus,         Case::moveInsertNeedsAxis,   Case::moveInsertOtherSheet,
        Case::moveRowsNeedColumnA, Case::moveColumnsNeedRowOne, Case::moveSizeMismatch,
    };

    explicit EditorError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    /// The English sentence of a case, which is also its translation key.
    static const char *message(Case errorCase) noexcept;
    /// The sentence in the user's language, looked up when the error was made.
    const std::string &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_description.c_str(); }

    friend bool operator==(const EditorError &a, const EditorError &b) noexcept {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
    std::string m_description;
};

/// The one failure that reading and writing a document report; `message` is already in the
/// user's language and is its description as it stands.
class WorkbookIOError : public std::exception {
public:
    explicit WorkbookIOError(std::string message, std::optional<std::string> details = std::nullopt)
        : m_message(std::move(message))
        , m_details(std::move(details)) {}

    const std::string &message() const noexcept { return m_message; }
    /// The technical detail behind the message, for a details section; none when the message
    /// says all.
    const std::optional<std::string> &details() const noexcept { return m_details; }
    const std::string &description() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
    std::optional<std::string> m_details;
};

} // namespace tavelle

template <>
struct std::hash<tavelle::EditorError> {
    std::size_t operator()(const tavelle::EditorError &error) const noexcept {
        return std::hash<std::size_t>{}(static_cast<std::size_t>(error.errorCase()));
    }
};
