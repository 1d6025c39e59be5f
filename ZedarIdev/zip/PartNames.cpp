#include "ZedarIdev/zip/PartNames.h"

#include <vector>

namespace zedaridev {

std::string resolveRelationshipTarget(std::string_view target, std::string_view baseDirectory) {
    // An absolute target is walked from the root like any other, so that it too never yields an
    // empty or ".." component.
    if (target.starts_with('/')) {
        target.remove_prefix(1);
        baseDirectory = {};
    }
    std::vector<std::string_view> stack;
    for (std::string_view text : {baseDirectory, target}) {
        while (!text.empty()) {
            const std::size_t slash = text.find('/');
            const std::string_view component = text.substr(0, slash);
            text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
            if (component == "..") {
                if (!stack.empty())
                    stack.pop_back();
            } else if (!component.empty() && component != ".") {
                stack.push_back(component);
            }
        }
    }
    std::string resolved;
    for (const std::string_view component : stack) {
        if (!resolved.empty())
            resolved += '/';
        resolved += component;
    }
    return resolved;
}

} // namespace zedaridev
