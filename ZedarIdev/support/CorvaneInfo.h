#pragma once

#include <string>
#include <string_view>

namespace zedaridev {

/// The library's name and version, as writers put them into documents ("Application" and
/// "AppVersion" of the extended properties).
namespace CorvaneInfo {

inline constexpr std::string_view name = "Corvane";
inline constexpr std::string_view version = "2.1.1";
inline constexpr std::string_view nameAndVersion = "Corvane/2.1.1";

/// The first two non-empty dot-separated pieces of `fullVersion`, joined with ".": "2.1.1"
/// gives "2.1", "7" gives "7", "" gives "".
std::string shortVersionOf(std::string_view fullVersion);

/// shortVersionOf(version): "2.1".
std::string shortVersion();

} // namespace CorvaneInfo

} // namespace zedaridev
