#pragma once

/// The workbook part "xl/workbook.xml": the children the model holds (workbookPr, protection,
/// the one view, sheets, defined names, calcPr, pivot caches) merged in canonical order with
/// the children a read kept, under the root with its kept attributes. Pure functions; none
/// fails.

#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/cells/DateEpoch.h"
#include "ZedarIdev/features/WorkbookProtection.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/CalculationSettings.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

/// The plans the workbook part is written from, made by the package writer before any part.
struct WorkbookPartPlans {
    /// The source is an XLSX or XLSM package whose kept attributes and children come back.
    bool keptSource = false;
    /// One per sheet, in sheet order.
    std::vector<WorkbookWriter::SheetPlan> sheets;
    /// The structured tables of each sheet, by sheet index; a sheet may have none.
    std::map<std::size_t, std::vector<WorkbookWriter::TablePlan>> tables;
};

/// The whole part, the XML declaration first. `plans.sheets` has one plan per sheet; `caches`
/// are written as `pivotCache` elements in their order.
std::string workbookPartXML(const zedaridev::Workbook &workbook, const WorkbookPartPlans &plans,
                            const std::vector<WorkbookWriter::CachePlan> &caches);

/// `<workbookPr .../>`: the kept attributes, date1904="1" for the 1904 origin (removed
/// otherwise) and the code name when there is one (else a kept one stays), in name order.
std::string workbookPrXML(const std::map<std::string, std::string> &kept,
                          const zedaridev::DateEpoch &epoch,
                          const std::optional<std::string> &codeName);

/// `<workbookProtection .../>`, or the empty text when the protection is the default.
std::string workbookProtectionXML(const zedaridev::WorkbookProtection &protection);

/// `<calcPr .../>`: the kept attributes with calcId 124519 when none is kept, fullCalcOnLoad
/// forced on, and iteration, precision and mode from the settings (iteration attributes the
/// settings do not hold are removed), in name order. A maximum difference that is not finite
/// is left out.
std::string calcPrXML(const std::map<std::string, std::string> &kept,
                      const zedaridev::CalculationSettings &settings);

/// A sheet-level name's value as the workbook part stores it: a cell range (A1:B2) or a span of
/// whole columns or rows (A:C, 1:3) gets the sheet's quoted name in front ('My Sheet'!A1:B2);
/// anything else, a value already naming a sheet included, is written unchanged.
std::string qualifiedDefinedNameValue(std::string_view value, std::string_view sheetName);

/// `<definedNames>...</definedNames>` of the workbook's names (by name) and then each sheet's
/// (by name), with the sheet's print titles, print area and, unless exactly one of its planned
/// tables owns the sheet's filter, its hidden filter database; the empty text when no name
/// results.
std::string definedNamesXML(const zedaridev::Workbook &workbook, const WorkbookPartPlans &plans);

} // namespace dovevadaz
