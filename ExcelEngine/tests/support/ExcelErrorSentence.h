#pragma once

#include "ExcelEngine/ExcelError.h"

#include <functional>
#include <string>

namespace excelengine::testsupport {

/// The sentence of the `invalidPackage` error the action throws, or "(no error)" when it throws
/// none; an error of another case is marked, so that a wrong case shows in the comparison.
inline std::string invalidPackageSentence(const std::function<void()> &action) {
    try {
        action();
    } catch (const ExcelError &error) {
        if (error.kind() != ExcelError::Kind::invalidPackage)
            return "(not invalidPackage) " + error.description();
        return error.description();
    }
    return "(no error)";
}

} // namespace excelengine::testsupport
