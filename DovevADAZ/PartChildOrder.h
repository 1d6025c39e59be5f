#pragma once

#include <string>
#include <vector>

namespace dovevadaz {

/// The workbook part's child elements in schema order (21 names, "fileVersion" to "extLst").
/// Built once per process; safe to read from any thread.
const std::vector<std::string> &workbookChildOrder();
/// A worksheet part's child elements in schema order (39 names, "sheetPr" to "extLst").
const std::vector<std::string> &worksheetChildOrder();

} // namespace dovevadaz
