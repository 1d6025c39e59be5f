#pragma once

#include <QStringView>

#include <map>
#include <string>
#include <vector>

/// What the function guide lists: the worksheet functions the evaluator calculates, searched by
/// name, and the usage examples shown under some of them. Pure functions; the panel draws them.
namespace tavelle {

/// The function names that contain `query` without regard to case, ascending by character code
/// (COUNT before COUNTA, STDEV before STDEV.P); every name for an empty query. The query is used
/// as typed, spaces included, and only names are searched.
std::vector<std::string> formulaGuideFunctions(QStringView query);

/// The usage example of twenty common functions by name, without a leading "=".
const std::map<std::string, std::string> &formulaGuideExamples();

} // namespace tavelle
