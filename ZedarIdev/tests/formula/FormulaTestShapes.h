#pragma once

#include "ZedarIdev/formula/FormulaExpr.h"
#include "ZedarIdev/formula/FormulaParser.h"

#include <string>
#include <vector>

namespace zedaridev::testsupport {

/// A compact, unambiguous description of a tree for test expectations: operators by name
/// (add(1,multiply(2,3))), references with their sheet in brackets ([Sheet1]$A1), calls by their
/// held name, "_" for a missing argument, arrays as {1,2;3}.
std::string shape(const FormulaExpr &e);

/// The tokens as one line: ref([S]A1) op( ) number(1) colon ...
std::string describe(const std::vector<FormulaParser::Token> &tokens);

} // namespace zedaridev::testsupport
