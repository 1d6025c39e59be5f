#include "DovevADAZ/reader/ExtensionFragment.h"

#include "DovevADAZ/writer/PackageNamespaces.h"

#include <array>
#include <utility>

namespace dovevadaz {

std::string wrapExtensionFragment(std::string_view fragmentText) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> declarations = {{
        {"xmlns:x14", worksheetExtensions::x14Namespace},
        {"xmlns:xm", worksheetExtensions::xmNamespace},
        {"xmlns:x", namespaces::spreadsheetMain},
        {"xmlns:r", namespaces::officeRelationships},
        {"xmlns:mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
        {"xmlns:xr2", "http://schemas.microsoft.com/office/spreadsheetml/2015/revision2"},
    }};
    std::string out = "<root";
    for (const auto &[name, uri] : declarations) {
        out += ' ';
        out += name;
        out += "=\"";
        out += uri;
        out += '"';
    }
    out += '>';
    out += fragmentText;
    out += "</root>";
    return out;
}

} // namespace dovevadaz
