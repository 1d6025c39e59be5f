/*
 * Builds each shared error value on the first call of its accessor and maps a code's text back to
 * that shared value.
 */
#include "ExcelEngine/evaluation/detail/ErrorValues.h"

#include <string>

namespace excelengine::detail {

using zedaridev::CellValue;

// A function-local static is initialised once even when several threads make the first call
// together, and later calls return the same object.
#define CORVANE_SHARED_ERROR(function, code)                                                       \
    const CellValue &ErrorValues::function() {                                                     \
        static const CellValue shared = CellValue::error(code);                                    \
        return shared;                                                                             \
    }

CORVANE_SHARED_ERROR(num, "#NUM!")
CORVANE_SHARED_ERROR(ref, "#REF!")
CORVANE_SHARED_ERROR(circ, "#CIRC!")
CORVANE_SHARED_ERROR(name, "#NAME?")
CORVANE_SHARED_ERROR(value, "#VALUE!")
CORVANE_SHARED_ERROR(div0, "#DIV/0!")
CORVANE_SHARED_ERROR(na, "#N/A")
CORVANE_SHARED_ERROR(spill, "#SPILL!")
CORVANE_SHARED_ERROR(calc, "#CALC!")

#undef CORVANE_SHARED_ERROR

CellValue ErrorValues::of(std::string_view code) {
    // The match is exact, so "#N/A" yields the shared value while "#n/a" falls through to a new
    // one.
    for (const CellValue *shared :
         {&num(), &ref(), &circ(), &name(), &value(), &div0(), &na(), &spill(), &calc()})
        if (shared->textView() == code)
            return *shared;
    return CellValue::error(std::string(code));
}

} // namespace excelengine::detail
