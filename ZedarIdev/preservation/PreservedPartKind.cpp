#include "ZedarIdev/preservation/PreservedPartKind.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace zedaridev {

namespace {

enum class PathTest : std::uint8_t { prefix, whole };
enum class NameTest : std::uint8_t { any, startsWith, endsWith, equals };
using KindFactory = PreservedPartKind (*)();

/// One row of the path classification: a row applies when the path passes `pathTest` against
/// `path` and its last component passes `nameTest` against `name`; the first row that applies
/// decides. A null `kind` means the part is not counted; `unlessThemeModelled` rows count only
/// while the workbook has no theme of its own.
struct PathRule {
    PathTest pathTest;
    std::string_view path;
    NameTest nameTest;
    std::string_view name;
    KindFactory kind;
    bool unlessThemeModelled = false;
};

using K = PreservedPartKind;
constexpr KindFactory notCounted = nullptr;

// Order matters: a rule that tests the last component comes before the catch-all of its folder,
// the exact names under "xl/" and every "xl/" folder come before "xl/" itself, and "" ends the
// table. "xl/comments" has no slash on purpose: the legacy comment parts sit directly in "xl/".
constexpr std::array pathRules = {
    PathRule{PathTest::prefix, "xl/charts/", NameTest::startsWith, "chart", &K::chart},
    PathRule{PathTest::prefix, "xl/charts/", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "xl/chartsheets/", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "xl/drawings/", NameTest::startsWith, "commentsDrawing", notCounted},
    PathRule{PathTest::prefix, "xl/drawings/", NameTest::any, "", &K::drawing},
    PathRule{PathTest::prefix, "xl/media/", NameTest::any, "", &K::image},
    PathRule{PathTest::prefix, "xl/diagrams/", NameTest::startsWith, "data", &K::smartArt},
    PathRule{PathTest::prefix, "xl/diagrams/", NameTest::any, "", notCounted},
    PathRule{PathTest::whole, "xl/vbaProject.bin", NameTest::any, "", &K::vbaProject},
    PathRule{PathTest::whole, "xl/vbaProjectSignature.bin", NameTest::any, "", notCounted},
    PathRule{PathTest::whole, "xl/vbaData.xml", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "xl/theme/", NameTest::any, "", &K::theme,
             /*unlessThemeModelled=*/true},
    PathRule{PathTest::prefix, "xl/slicers/", NameTest::any, "", &K::slicer},
    PathRule{PathTest::prefix, "xl/slicerCaches/", NameTest::any, "", &K::slicer},
    PathRule{PathTest::whole, "xl/connections.xml", NameTest::any, "", &K::dataConnection},
    PathRule{PathTest::prefix, "xl/queryTables/", NameTest::any, "", &K::dataConnection},
    PathRule{PathTest::prefix, "xl/model/", NameTest::any, "", &K::dataConnection},
    PathRule{PathTest::prefix, "xl/threadedComments/", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "xl/persons/", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "xl/comments", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "xl/embeddings/", NameTest::any, "", &K::embeddedObject},
    PathRule{PathTest::prefix, "xl/activeX/", NameTest::endsWith, ".xml", &K::embeddedObject},
    PathRule{PathTest::prefix, "xl/activeX/", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "xl/ctrlProps/", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "xl/externalLinks/", NameTest::any, "", &K::externalLink},
    PathRule{PathTest::prefix, "xl/pivotCache/", NameTest::startsWith, "pivotCacheDefinition",
             &K::pivot},
    PathRule{PathTest::prefix, "xl/pivotCache/", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "xl/pivotTables/", NameTest::any, "", &K::pivot},
    PathRule{PathTest::prefix, "xl/tables/", NameTest::any, "", &K::table},
    PathRule{PathTest::prefix, "xl/printerSettings/", NameTest::any, "", &K::printerSettings},
    PathRule{PathTest::prefix, "xl/", NameTest::any, "", &K::other},
    // Custom XML items; their property parts are companions.
    PathRule{PathTest::prefix, "customXml/", NameTest::startsWith, "itemProps", notCounted},
    PathRule{PathTest::prefix, "customXml/", NameTest::startsWith, "item", &K::customXML},
    PathRule{PathTest::prefix, "customXml/", NameTest::any, "", notCounted},
    // OpenDocument packages: embedded objects live in folders named "Object 1", "Object 2", ...
    PathRule{PathTest::prefix, "Pictures/", NameTest::any, "", &K::image},
    PathRule{PathTest::prefix, "Object ", NameTest::equals, "content.xml", &K::embeddedObject},
    PathRule{PathTest::prefix, "Object ", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "ObjectReplacements/", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "Configurations2/", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "Thumbnails/", NameTest::any, "", notCounted},
    PathRule{PathTest::prefix, "Basic/", NameTest::endsWith, "-lc.xml", notCounted},
    PathRule{PathTest::prefix, "Basic/", NameTest::endsWith, "-lb.xml", notCounted},
    PathRule{PathTest::prefix, "Basic/", NameTest::any, "", &K::script},
    PathRule{PathTest::prefix, "", NameTest::any, "", &K::other},
};

bool applies(const PathRule &rule, std::string_view path, std::string_view lastComponent) {
    const bool pathMatches =
        rule.pathTest == PathTest::whole ? path == rule.path : path.starts_with(rule.path);
    if (!pathMatches)
        return false;
    switch (rule.nameTest) {
    case NameTest::any:
        return true;
    case NameTest::startsWith:
        return lastComponent.starts_with(rule.name);
    case NameTest::endsWith:
        return lastComponent.ends_with(rule.name);
    case NameTest::equals:
        return lastComponent == rule.name;
    }
    return false;
}

} // namespace

std::optional<PreservedPartKind> PreservedPartKind::forPath(std::string_view path,
                                                            bool themeIsModelled) {
    const std::size_t slash = path.rfind('/');
    const std::string_view lastComponent =
        slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (const PathRule &rule : pathRules) {
        if (!applies(rule, path, lastComponent))
            continue;
        if (rule.kind == notCounted || (rule.unlessThemeModelled && themeIsModelled))
            return std::nullopt;
        return rule.kind();
    }
    // The last rule matches every path.
    return other();
}

} // namespace zedaridev
