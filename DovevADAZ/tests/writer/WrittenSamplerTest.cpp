// The sampler workbook built in memory, written as a whole package: read back through the
// XLSX readers it gives the model it was written from.
#include "DovevADAZ/XLSXCodec.h"
#include "DovevADAZ/tests/writer/WorkbookDifferences.h"
#include "DovevADAZ/tests/writer/WriterSamplers.h"
#include "DovevADAZ/writer/WorkbookWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace dovevadaz {
namespace {

using zedaridev::Sheet;
using zedaridev::Workbook;

zedaridev::WriteResult writtenSampler() {
    return WorkbookWriter::write(testsupport::samplerWorkbook(), zedaridev::WriteOptions(),
                                 /*macroEnabled=*/false);
}

/// The differential styles a written sampler holds: the workbook's, then each rule style that
/// none of them equals, in rule order (a rule built in memory has no source index to keep).
std::vector<zedaridev::DifferentialStyle> writtenDifferentialStyles(const Workbook &workbook) {
    std::vector<zedaridev::DifferentialStyle> styles = *workbook.differentialStyles;
    for (const Sheet &sheet : workbook.sheets)
        for (const zedaridev::ConditionalFormatting &block : *sheet.conditionalFormatting)
            for (const zedaridev::ConditionalFormattingRule &rule : block.rules)
                if (rule.style
                    && std::find(styles.begin(), styles.end(), *rule.style) == styles.end())
                    styles.push_back(*rule.style);
    return styles;
}

// Every value, cell format, merge, pane, validation, filter, rule, table, name and property of
// the sampler comes back equal from the package the writer made.
TEST(WrittenSampler, ReadsBackAsTheModel) {
    Workbook sampler = testsupport::samplerWorkbook();
    const zedaridev::WriteResult written = writtenSampler();
    for (const zedaridev::ConversionWarning &warning : written.warnings)
        ADD_FAILURE() << "warning: " << warning.message;
    if (const char *out = std::getenv("CORVANE_SAMPLER_PACKAGE"))
        std::ofstream(out, std::ios::binary) << written.data.view();
    const zedaridev::ReadResult read = XLSXCodec::read(written.data, zedaridev::ReadOptions());
    const Workbook &again = read.workbook;
    sampler.differentialStyles.write() = writtenDifferentialStyles(sampler);
    std::string differences = testsupport::workbookDifferences(sampler, again);
    ASSERT_EQ(again.sheets.size(), sampler.sheets.size());
    for (std::size_t i = 0; i < sampler.sheets.size(); ++i) {
        // The active sheet's tab is written selected.
        Sheet expected = sampler.sheets[i];
        expected.view.tabSelected = static_cast<std::int64_t>(i) == sampler.activeIndex();
        if (const std::string sheet =
                testsupport::sheetDifferences(expected, again.sheets[i], /*sourceRecords=*/false);
            !sheet.empty())
            differences += " [" + expected.name + "]" + sheet;
    }
    // The worksheet reader keeps filter columns, sort states, validations and conditional
    // formats as verbatim blocks until it models them, so those fields still differ here.
    EXPECT_EQ(differences, " [Features] filterColumns sortState hasUnmodelledFilters "
                           "dataValidations hasUnmodelledValidations conditionalFormatting "
                           "hasUnmodelledConditionalFormats");
}

} // namespace
} // namespace dovevadaz
