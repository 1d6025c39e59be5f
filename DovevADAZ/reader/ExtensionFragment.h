#pragma once

/// The worksheet extension list as the reader keeps it: the identifiers of the two extensions
/// the model reads, and the wrapper that lets a kept list be parsed on its own.

#include <string>
#include <string_view>

namespace zedaridev {
class SAXHandler;
}

namespace dovevadaz::worksheetExtensions {

/// The ext holding the sheet's sparkline groups.
inline constexpr std::string_view sparklineURI = "{05C60535-1F16-4fd2-B633-F4F36F0B64E0}";
/// The ext holding the 2010 records of the sheet's conditional formats.
inline constexpr std::string_view conditionalFormatsURI = "{78C0D931-6437-407d-A8EE-F0AAD7539E65}";
/// The ext inside a 2007 rule that names its 2010 record by id.
inline constexpr std::string_view ruleIDURI = "{B025F937-C7B1-47D3-B67F-A62EFF666E3E}";
inline constexpr std::string_view x14Namespace =
    "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
inline constexpr std::string_view xmNamespace =
    "http://schemas.microsoft.com/office/excel/2006/main";

} // namespace dovevadaz::worksheetExtensions

namespace dovevadaz {

/// The kept text inside a `root` element that declares the prefixes a worksheet usually
/// declares on its own root (x14, xm, x, r, mc, xr2), so that a fragment cut out of the sheet
/// parses alone. The text is not looked at: a fragment that is not well formed still comes
/// back wrapped, and its parse fails.
std::string wrapExtensionFragment(std::string_view fragmentText);

/// Parses for `handler` the text `wrapExtensionFragment` would give, without building it.
/// Throws what `SAXDriver::parseStream` throws, naming `part`.
void parseExtensionFragment(std::string_view fragmentText, std::string_view part,
                            zedaridev::SAXHandler &handler);

} // namespace dovevadaz
