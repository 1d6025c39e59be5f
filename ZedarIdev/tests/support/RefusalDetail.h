#pragma once

#include "ZedarIdev/codec/SheetError.h"

#include <exception>
#include <functional>
#include <string>

namespace zedaridev::testsupport {

/// The detail text of the `invalidWorkbook` error the action throws ("(no error)" when it throws
/// none, "other error: ..." for any other error), so a test can compare a refusal's exact text.
inline std::string refusalDetail(const std::function<void()> &action) {
    try {
        action();
    } catch (const SheetError &error) {
        if (error.kind() == SheetError::Kind::invalidWorkbook)
            return error.detail();
        return std::string("other error: ") + error.what();
    } catch (const std::exception &error) {
        return std::string("other error: ") + error.what();
    }
    return "(no error)";
}

} // namespace zedaridev::testsupport
