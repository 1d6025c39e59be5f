/*
 * Checks the text and the value behaviour of the editor's errors. An EditorError is built from a
 * case alone and gives one fixed sentence for it, translated where a translator knows that
 * sentence; a WorkbookIOError gives back the message it was built with.
 */
#include "Tavelle/document/EditorError.h"

#include "Tavelle/tests/support/TestTranslator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_set>

namespace {

using tavelle::EditorError;
using tavelle::WorkbookIOError;
using Case = EditorError::Case;

TEST(EditorError, DescriptionIsTheTranslatedSentenceOrTheEnglishOne) {
    EXPECT_EQ(EditorError(Case::invalidAddress).description(),
              "Enter an Excel cell or range, such as B4 or A1:D10.");
    EXPECT_STREQ(EditorError(Case::unsupportedSVG).what(),
                 "Ombrel cannot draw this SVG because it uses text, embedded images, filters or "
                 "other unsupported features.");
    // Constructing the translator is enough to put it in force. The literal is split after \xB6
    // because the "c" that follows is a hex digit and would be read as part of the escape.
    const tavelle::tavelletest::TestTranslator translator(std::map<std::string, std::string>{
        {"Select up to 100,000 cells for this operation.", "W\xC3\xA4hlen Sie h\xC3\xB6"
                                                           "chstens 100.000 Zellen."}});
    EXPECT_EQ(EditorError(Case::selectionTooLarge).description(), "W\xC3\xA4hlen Sie h\xC3\xB6"
                                                                  "chstens 100.000 Zellen.");
    // The table has no entry for this sentence, so the English one comes back.
    EXPECT_EQ(EditorError(Case::invalidAddress).description(),
              "Enter an Excel cell or range, such as B4 or A1:D10.");
}

TEST(EditorError, EveryCaseHasItsOwnSentenceAndHash) {
    std::unordered_set<std::string> sentences;
    std::unordered_set<EditorError> errors;
    for (const Case errorCase : EditorError::allCases) {
        const EditorError error(errorCase);
        EXPECT_TRUE(sentences.insert(error.description()).second) << error.description();
        EXPECT_TRUE(error.description().ends_with('.'));
        // Two separately built errors of one case must fall together in the set, or its size would
        // exceed the number of cases.
        errors.insert(error);
        errors.insert(EditorError(errorCase));
    }
    EXPECT_EQ(errors.size(), EditorError::allCases.size());
    EXPECT_EQ(EditorError(Case::selectionTooLarge), EditorError(Case::selectionTooLarge));
    EXPECT_EQ(std::hash<EditorError>{}(EditorError(Case::selectionTooLarge)),
              std::hash<EditorError>{}(EditorError(Case::selectionTooLarge)));
    EXPECT_NE(EditorError(Case::selectionTooLarge), EditorError(Case::invalidAddress));
}

TEST(WorkbookIOError, DescriptionIsTheMessageAsItStands) {
    // The %1 and the UTF-8 bytes must come through unchanged.
    const WorkbookIOError error("Teil %1 fehlerhaft: \xC3\xA4");
    EXPECT_EQ(error.description(), "Teil %1 fehlerhaft: \xC3\xA4");
    EXPECT_STREQ(error.what(), "Teil %1 fehlerhaft: \xC3\xA4");
}

} // namespace
