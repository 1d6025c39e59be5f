#pragma once

/// The feature elements of a worksheet written from the model: data validations, the content of
/// an auto-filter (filter columns and sort state), conditional-format rules, and the table part
/// of a structured table. Pure renderers returning text; the rule writer registers
/// differential styles, and the filter writers report what they cannot write.

#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/features/ConditionalFormattingRule.h"
#include "ZedarIdev/features/ConditionalValue.h"
#include "ZedarIdev/features/DataValidation.h"
#include "ZedarIdev/sheet/DateGroup.h"
#include "ZedarIdev/sheet/FilterColumn.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/sheet/SortState.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dovevadaz {

class StyleRegistry;
struct WarningSink;

/// One `dataValidation` element; self-closing when it has no formula.
std::string dataValidationXML(const zedaridev::DataValidation &validation);
/// The elements of all validations, in list order.
std::vector<std::string>
dataValidationElements(const std::vector<zedaridev::DataValidation> &validations);

/// The children of an `autoFilter` element: the filter columns ascending by offset (equal
/// offsets in list order), each with the first of its kinds of filter (values, conditions,
/// rank, dynamic, colour, icon), then the sort state. A column setting more than one kind is
/// reported to `warnings` when one is given. Empty text when there is nothing to write.
std::string autoFilterContentXML(const std::vector<zedaridev::FilterColumn> &columns,
                                 const std::optional<zedaridev::SortState> &sortState,
                                 std::string_view sheetName, WarningSink *warnings);

/// One `dateGroupItem` element.
std::string dateGroupItemXML(const zedaridev::DateGroup &group);

/// One `cfRule` element written with `priority`. A rule with a non-empty style gets the dxf
/// index of `StyleRegistry::dxfID`: its source index while the source's entry there still
/// equals the style, else an equal registered entry, else a new one; a source entry is never
/// rewritten, so other parts that share its index keep their format (`protectedDxfs`, the
/// indexes several references share, is accepted for that reason but changes nothing). With
/// `extensionID` the rule ends with the reference to its 2010 extension record.
std::string cfRuleXML(const zedaridev::ConditionalFormattingRule &rule, std::int64_t priority,
                      StyleRegistry &registry, const std::set<std::int64_t> &protectedDxfs,
                      const std::optional<std::string> &extensionID);

/// One `cfvo` element; `gte="0"` only with `gteFlag` and an exclusive threshold.
std::string cfvoXML(const zedaridev::ConditionalValue &value, bool gteFlag);

/// The `extLst` that ties a 2007 rule to its 2010 extension record by `id`.
std::string ruleIDExtensionXML(std::string_view id);

/// The id of the one planned table whose own auto-filter range equals the sheet's; none when
/// the sheet has no filter or no table, or several, match.
std::optional<std::int64_t>
filterOwningTableID(const zedaridev::Sheet &sheet,
                    const std::vector<WorkbookWriter::TablePlan> &plans);

/// The `table` root element of a table part. When `ownsSheetFilter`, the sheet's filter
/// columns join the table's (a column the table lacks is added; one that disagrees keeps the
/// table's criterion and is reported) and the sheet's sort state replaces the table's.
std::string tablePartXML(const WorkbookWriter::TablePlan &plan, const zedaridev::Sheet &sheet,
                         bool ownsSheetFilter, WarningSink &warnings);

} // namespace dovevadaz
