#pragma once

#include <string_view>
#include <vector>

namespace excelengine::detail {

/// One transform function found in a transform list: its name and the text between its
/// parentheses (views into the scanned text).
struct TransformFunction {
    std::string_view name;
    std::string_view arguments;
};

/// Every transform function of a text, left to right: a name of matrix, translate, scale,
/// rotate, skewX or skewY (case-sensitive), optional ASCII white space, "(", anything up to the
/// first ")", and that ")". Text between matches is skipped unread, and the search resumes after
/// each match's ")". This is what the pattern
/// (matrix|translate|scale|rotate|skewX|skewY)\s*\(([^)]*)\) finds, without a regex engine.
std::vector<TransformFunction> scanTransformFunctions(std::string_view text);

} // namespace excelengine::detail
