#pragma once

#include "ZedarIdev/codec/SheetError.h"

#include <functional>
#include <string>

namespace zedaridev::testsupport {

/// The sentence of the SheetError the action throws, or "(no error)" when it throws none, so that
/// a test can compare the exact text a user would see.
inline std::string sheetErrorSentence(const std::function<void()> &action) {
    try {
        action();
    } catch (const SheetError &error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace zedaridev::testsupport
