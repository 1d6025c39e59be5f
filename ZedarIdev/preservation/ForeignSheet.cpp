#include "ZedarIdev/preservation/ForeignSheet.h"

#include "ZedarIdev/support/FieldHash.h"

#include <array>
#include <string_view>
#include <utility>

namespace zedaridev {

std::string ForeignSheet::kindPhrase() const {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> phrases = {{
        {"worksheet", "an unread worksheet"},
        {"chartsheet", "a chart sheet"},
        {"dialogsheet", "a dialog sheet"},
        {"macrosheet", "a macro sheet"},
    }};
    for (const auto &[name, phrase] : phrases)
        if (root == name)
            return std::string(phrase);
    return "a <" + root + "> sheet";
}

void ForeignSheet::hashInto(Hasher &hasher) const {
    feedFields(hasher, root, relationshipType, contentType, body);
}

} // namespace zedaridev
