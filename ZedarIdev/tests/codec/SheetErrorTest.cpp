/*
 * Fixes the observable behavior of SheetError and SheetFormat. Errors are built through the static
 * factories, one per case, and then read back as a sentence, through equality or through
 * accessors. An accessor that does not belong to the error's case throws std::logic_error instead
 * of returning a placeholder. The SheetFormat test keeps apart the strict lookup by raw text and
 * the lenient one by file extension.
 */
#include "ZedarIdev/codec/SheetError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace zedaridev;

TEST(SheetError, SentencesAreExact) {
    struct Case {
        std::string_view name;
        SheetError error;
        std::string_view sentence;
    };
    // Each row pairs a factory call with its whole sentence, so any change of wording has to be
    // repeated here. An empty detail keeps the separator, which is why the malformed part row ends
    // in a colon and a space. The version row joins its bounds with an ellipsis character, U+2026,
    // and not with three dots.
    const Case cases[] = {
        {"corrupted", SheetError::corruptedContainer("bad"), "corrupted container: bad"},
        {"malformed, empty detail", SheetError::malformedPart("xl/workbook.xml", ""),
         "malformed part xl/workbook.xml: "},
        {"legacy", SheetError::unopenable(UnopenableInput::legacyCompoundFile),
         "an OLE compound file: the legacy .xls (BIFF) generation is out of scope \u2014 save it "
         "as .xlsx first"},
        {"encrypted OOXML", SheetError::unopenable(UnopenableInput::encryptedOOXML),
         "a password-protected workbook: its contents are encrypted \u2014 remove the password "
         "and save it again first"},
        {"encrypted ODF", SheetError::unopenable(UnopenableInput::encryptedODF),
         "a password-protected OpenDocument file: its contents are encrypted \u2014 remove the "
         "password and save it again first"},
        {"encrypted Numbers", SheetError::unopenable(UnopenableInput::encryptedNumbers),
         "a password-protected document package: its contents are encrypted \u2014 remove the "
         "password and export it as .xlsx first"},
        {"not a spreadsheet", SheetError::unopenable(UnopenableInput::notASpreadsheet),
         "an Office document that is not a spreadsheet: its main part is a text document or a "
         "presentation"},
        {"binary workbook", SheetError::unopenable(UnopenableInput::binaryWorkbook),
         "an Excel binary workbook (.xlsb): its parts are binary records, not XML \u2014 save it "
         "as .xlsx first"},
        {"encryption", SheetError::unsupportedEncryption("x"), "unsupported protection: x"},
        {"feature", SheetError::unsupportedFeature("y"), "unsupported: y"},
        {"version", SheetError::unsupportedVersion("3.1", 1, 2),
         "unsupported version 3.1 (supported: 1\u20262)"},
        {"formula", SheetError::formulaSyntax(0, "z"), "formula syntax error at 0: z"},
        {"workbook", SheetError::invalidWorkbook("w"), "invalid workbook: w"},
        {"sheet", SheetError::sheetNotFound("Q1"), "no sheet named Q1"},
        {"io", SheetError::ioFailure("gone"), "input/output failure: gone"},
        {"unrecognized", SheetError::unrecognizedFormat(), "unrecognized format"},
        {"password", SheetError::wrongPassword(), "the password does not open this file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The conversion to std::string makes this a comparison of the characters; what() returns
        // a C string.
        EXPECT_EQ(std::string(c.error.what()), c.sentence);
    }
}

TEST(SheetError, NoCodecNamesFormatAndModule) {
    // The sentence depends on the format twice: the extension is written with its leading dot, and
    // the product to link is looked up. The .xlsx and .xlsm rows share one product, while the
    // other three formats each have their own.
    const std::pair<SheetFormat, std::string_view> cases[] = {
        {SheetFormat::xlsx,
         "no codec for .xlsx is in this CodecSet \u2014 link the DovevADAZ product and name .xlsx "
         "in the set, or use the Corvane product's CodecSet.all, which has every codec"},
        {SheetFormat::xlsm,
         "no codec for .xlsm is in this CodecSet \u2014 link the DovevADAZ product and name .xlsm "
         "in the set, or use the Corvane product's CodecSet.all, which has every codec"},
        {SheetFormat::ods,
         "no codec for .ods is in this CodecSet \u2014 link the ZavurOZU product and name .ods in "
         "the set, or use the Corvane product's CodecSet.all, which has every codec"},
        {SheetFormat::numbers,
         "no codec for .numbers is in this CodecSet \u2014 link the RuzudOrevuvu product and name "
         ".numbers in the set, or use the Corvane product's CodecSet.all, which has every codec"},
        {SheetFormat::csv,
         "no codec for .csv is in this CodecSet \u2014 link the ZevuzOZA product and name .csv in "
         "the set, or use the Corvane product's CodecSet.all, which has every codec"},
    };
    // The trace prints the format's raw text, so a failing row can be told from its neighbors.
    for (const auto &[format, sentence] : cases) {
        SCOPED_TRACE(toString(format));
        // Reads description() where the test above reads what().
        EXPECT_EQ(SheetError::noCodec(format).description(), sentence);
    }
}

TEST(SheetError, EqualityByCaseAndValues) {
    // Separately built errors are equal when the case and the values match, so equality does not
    // depend on identity.
    EXPECT_EQ(SheetError::ioFailure("a"), SheetError::ioFailure("a"));
    EXPECT_FALSE(SheetError::ioFailure("a") == SheetError::ioFailure("b"));
    EXPECT_FALSE(SheetError::unrecognizedFormat() == SheetError::wrongPassword());
    // Only the upper bound differs here, which shows that the numeric values are compared as well
    // as the text.
    EXPECT_FALSE(SheetError::unsupportedVersion("1", 1, 2)
                 == SheetError::unsupportedVersion("1", 1, 3));
    // Both errors carry the same text "a", so only the case can tell them apart.
    EXPECT_FALSE(SheetError::ioFailure("a") == SheetError::invalidWorkbook("a"));
}

TEST(SheetFormat, RawValuesAndExtensions) {
    // Raw text is matched exactly, so "XLSX" fails here although the extension lookup below
    // accepts it.
    EXPECT_EQ(sheetFormatFromString("xlsx"), SheetFormat::xlsx);
    EXPECT_EQ(sheetFormatFromString("XLSX"), std::nullopt);
    EXPECT_EQ(sheetFormatFromFileExtension("XLSX"), SheetFormat::xlsx);
    // Several extensions can lead to one format: "Tsv" and "TXT" both give csv, whatever their
    // case.
    EXPECT_EQ(sheetFormatFromFileExtension("Tsv"), SheetFormat::csv);
    EXPECT_EQ(sheetFormatFromFileExtension("TXT"), SheetFormat::csv);
    EXPECT_EQ(sheetFormatFromFileExtension("numbers"), SheetFormat::numbers);
    // The legacy extension is not taken for xlsx, even though it is a prefix of it.
    EXPECT_EQ(sheetFormatFromFileExtension("xls"), std::nullopt);
    EXPECT_EQ(sheetFormatFromFileExtension("json"), std::nullopt);
    EXPECT_EQ(sheetFormatFromFileExtension(""), std::nullopt);
}

TEST(SheetError, AccessorsAnswerOnlyForTheirCases) {
    const SheetError version = SheetError::unsupportedVersion("3.1", 1, 2);
    // detail() returns the version text for this case, while the supported range has its own two
    // accessors.
    EXPECT_EQ(version.detail(), "3.1");
    EXPECT_EQ(version.lowerBound(), 1);
    EXPECT_EQ(version.upperBound(), 2);
    // The void cast discards the result, since only the throw matters here and below.
    EXPECT_THROW((void)version.offset(), std::logic_error);
    EXPECT_THROW((void)version.path(), std::logic_error);

    const SheetError formula = SheetError::formulaSyntax(7, "z");
    // The offset is a number of its own, apart from the text that detail() returns.
    EXPECT_EQ(formula.offset(), 7);
    EXPECT_EQ(formula.detail(), "z");
    EXPECT_THROW((void)formula.lowerBound(), std::logic_error);
    EXPECT_THROW((void)formula.upperBound(), std::logic_error);

    const SheetError part = SheetError::malformedPart("xl/a.xml", "bad");
    // A malformed part carries two texts: path() says which part, detail() says what is wrong with
    // it.
    EXPECT_EQ(part.path(), "xl/a.xml");
    EXPECT_EQ(part.detail(), "bad");
    EXPECT_THROW((void)part.format(), std::logic_error);

    // This case holds a format and no text, so detail() throws on the next line.
    EXPECT_EQ(SheetError::noCodec(SheetFormat::csv).format(), SheetFormat::csv);
    EXPECT_THROW((void)SheetError::noCodec(SheetFormat::csv).detail(), std::logic_error);
    EXPECT_EQ(SheetError::unopenable(UnopenableInput::encryptedODF).reason(),
              UnopenableInput::encryptedODF);
    EXPECT_THROW((void)SheetError::ioFailure("x").reason(), std::logic_error);
    // A case built without any value has no detail either; it throws rather than returning an
    // empty string.
    EXPECT_THROW((void)SheetError::wrongPassword().detail(), std::logic_error);
    // For a missing sheet, detail() is the bare sheet name without the words of the sentence.
    EXPECT_EQ(SheetError::sheetNotFound("Q1").detail(), "Q1");
}
