// Measures reading a worksheet's extension list into the model. BM_ReadSheetExtensions reads a
// kept list of 10,000 sparkline groups of ten sparklines and 10,000 extended data bars (about
// 15.6 MB of XML) in one parse, checks that the rules carry every record and merges the bars
// into them (target: under 50 ms, so such a sheet opens without a felt delay), and checks that
// every group and bar arrived.
// BM_ReplaceManyExtensions splices a new 2010 record into a kept list of 100,000 ext elements of
// the same uri (about 20 MB; target: well under 1 s, the list is cut in one pass), and checks
// that only the new one is left.
#include "DovevADAZ/reader/SheetExtensions.h"
#include "DovevADAZ/writer/ExtensionSplice.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

zedaridev::Sheet sheetWithExtensionList(std::int64_t count) {
    zedaridev::Sheet sheet("Sheet1");
    std::string list =
        R"(<extLst><ext xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" )"
        R"(uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}"><x14:conditionalFormattings>)";
    for (std::int64_t i = 1; i <= count; ++i) {
        const std::string id =
            "{00000000-0000-4000-8000-" + std::to_string(100'000'000'000 + i) + "}";
        zedaridev::DataBar bar(zedaridev::Color::rgb("FF638EC6"),
                               {.minimum = zedaridev::ConditionalValue::min(),
                                .maximum = zedaridev::ConditionalValue::max()},
                               std::nullopt, std::nullopt, true);
        zedaridev::ConditionalFormattingRule rule =
            zedaridev::ConditionalFormattingRule::dataBarRule(bar, i);
        rule.extensionID = id;
        sheet.addConditionalFormatting(rule,
                                       zedaridev::MultiCellRange{zedaridev::CellRange(i, 1, i, 4)});
        list +=
            R"(<x14:conditionalFormatting xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">)"
            R"(<x14:cfRule type="dataBar" id=")"
            + id
            + R"("><x14:dataBar minLength="0" maxLength="100" gradient="0" direction="leftToRight" )"
              R"(negativeBarColorSameAsPositive="0" axisPosition="middle"><x14:cfvo type="autoMin"/>)"
              R"(<x14:cfvo type="autoMax"/><x14:negativeFillColor rgb="FFFF0000"/>)"
              R"(<x14:axisColor rgb="FF000000"/></x14:dataBar></x14:cfRule><xm:sqref>A)"
            + std::to_string(i) + ":D" + std::to_string(i)
            + "</xm:sqref></x14:conditionalFormatting>";
    }
    list += R"(</x14:conditionalFormattings></ext>)"
            R"(<ext xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" )"
            R"(uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}"><x14:sparklineGroups )"
            R"(xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main">)";
    for (std::int64_t i = 1; i <= count; ++i) {
        list +=
            R"(<x14:sparklineGroup type="column" displayEmptyCellsAs="gap" markers="1" high="1">)"
            R"(<x14:colorSeries rgb="FF376092"/><x14:colorNegative theme="5"/>)"
            R"(<x14:colorHigh rgb="FF00B050"/><x14:sparklines>)";
        for (int s = 0; s < 10; ++s) {
            const std::string row = std::to_string(i * 10 + s);
            list += "<x14:sparkline><xm:f>Sheet1!A" + row + ":D" + row + "</xm:f><xm:sqref>E" + row
                    + "</xm:sqref></x14:sparkline>";
        }
        list += "</x14:sparklines></x14:sparklineGroup>";
    }
    list += "</x14:sparklineGroups></ext></extLst>";
    sheet.preserved.write().fragments = {{"extLst", std::move(list)}};
    return sheet;
}

void BM_ReadSheetExtensions(benchmark::State &state) {
    const std::int64_t count = state.range(0);
    const zedaridev::Sheet source = sheetWithExtensionList(count);
    std::size_t groups = 0;
    bool lastBarMerged = false;
    for (auto _ : state) {
        // A sheet being read owns its record and rules; a copy of the shared source would copy
        // them, the whole kept list with them, at the first write. That copy is not the read's.
        state.PauseTiming();
        zedaridev::Sheet sheet = source;
        sheet.preserved.write();
        sheet.conditionalFormatting.write();
        state.ResumeTiming();
        // A read parses the list once, asks whether the rules carry every record, then merges
        // the records and takes the groups.
        dovevadaz::SheetExtensionRecords records = dovevadaz::readSheetExtensionRecords(sheet);
        if (dovevadaz::uncarriedConditionalExtensions(sheet, records) != 0)
            break;
        dovevadaz::readConditionalFormatExtensions(sheet, records);
        dovevadaz::readSheetSparklines(sheet, records);
        groups = sheet.sparklines->size() == static_cast<std::size_t>(count)
                     ? sheet.sparklines->back().sparklines.size() * sheet.sparklines->size()
                     : 0;
        lastBarMerged = sheet.conditionalFormatting->back().rules[0].dataBar->direction.has_value()
                        && sheet.preserved->unmatchedConditionalExtensions == 0;
        benchmark::DoNotOptimize(sheet);
    }
    if (groups != static_cast<std::size_t>(count) * 10 || !lastBarMerged)
        state.SkipWithError("the groups or bars were not all read");
    state.SetBytesProcessed(state.iterations()
                            * static_cast<std::int64_t>(source.preserved->fragments[0].xml.size()));
}
BENCHMARK(BM_ReadSheetExtensions)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplaceManyExtensions(benchmark::State &state) {
    const std::int64_t count = state.range(0);
    const std::string uri = "{78C0D931-6437-407d-A8EE-F0AAD7539E65}";
    zedaridev::XMLFragment kept{"extLst", "<extLst>"};
    for (std::int64_t i = 0; i < count; ++i)
        kept.xml +=
            R"(<ext xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" uri=")"
            + uri + R"("><x14:conditionalFormattings><x14:conditionalFormatting/>)"
            + std::string(40, ' ') + "</x14:conditionalFormattings></ext>\n";
    kept.xml += "</extLst>";
    const std::string added = "<ext uri=\"" + uri + "\"><new/></ext>";
    std::string result;
    for (auto _ : state) {
        result = dovevadaz::replaceExtensions(kept, {uri}, {added});
        benchmark::DoNotOptimize(result);
    }
    if (result != "<extLst>" + added + "</extLst>")
        state.SkipWithError("the kept ext elements were not all replaced");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kept.xml.size()));
}
BENCHMARK(BM_ReplaceManyExtensions)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
