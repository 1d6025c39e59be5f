/*
 * Checks how an ExcelError compares, describes itself and is caught. Equality takes in both the
 * case and the sentence, while description() and what() give the bare sentence with no mark of the
 * case.
 */
#include "ExcelEngine/ExcelError.h"

#include <gtest/gtest.h>

#include <string>

namespace excelengine {
namespace {

TEST(ExcelError, EqualityNeedsCaseAndSentence) {
    const std::string sentence = "Empty XML part.";
    EXPECT_EQ(ExcelError::invalidPackage(sentence), ExcelError::invalidPackage(sentence));
    EXPECT_FALSE(ExcelError::invalidPackage(sentence) == ExcelError::unsafeEdit(sentence));
    EXPECT_FALSE(ExcelError::invalidPackage(sentence)
                 == ExcelError::invalidPackage("Unterminated XML tag."));
}

TEST(ExcelError, DescriptionIsTheSentenceForEveryCase) {
    const std::string sentence = "Unprotect the sheet before inserting cells.";
    for (const ExcelError &error :
         {ExcelError::invalidPackage(sentence), ExcelError::invalidInput(sentence),
          ExcelError::unsafeEdit(sentence), ExcelError::protectedSheet(sentence)}) {
        EXPECT_EQ(error.description(), sentence);
        EXPECT_EQ(std::string(error.what()), sentence);
    }
    // The sentence reads the same whatever the case, so code that must tell the cases apart has to
    // ask kind().
    EXPECT_EQ(ExcelError::protectedSheet(sentence).kind(), ExcelError::Kind::protectedSheet);
}

TEST(ExcelError, CaughtAsStandardException) {
    try {
        // The handler names the standard base class, so ExcelError has to derive publicly from
        // std::exception; otherwise the throw would pass the handler by and fail the test.
        throw ExcelError::unsafeEdit("The source workbook format must remain unchanged.");
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "The source workbook format must remain unchanged.");
    }
}

} // namespace
} // namespace excelengine
