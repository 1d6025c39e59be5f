#include "ExcelEngine/ExcelError.h"

#include <type_traits>

namespace excelengine {

// Errors are thrown by value and copied into result slots; a throwing move would turn a refusal
// into std::terminate.
static_assert(std::is_nothrow_move_constructible_v<ExcelError>);

} // namespace excelengine
