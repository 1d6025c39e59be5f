/*
 * Builds the package's manifest as strings from finished plans, touching no file and sharing no
 * state between calls. The two relationship functions collect their entries in a vector, let a
 * kept entry through only when its target still exists, and render the result with one common
 * helper. The content-type function works differently: it fills two maps, one by extension and one
 * by part, and the order of its statements decides which type wins when two sources name the same
 * key. Part paths are held without a leading slash throughout, which is also how kept parts are
 * looked up.
 */
#include "DovevADAZ/writer/ManifestParts.h"

#include "DovevADAZ/reader/PartPaths.h"
#include "DovevADAZ/writer/KeptContent.h"
#include "DovevADAZ/writer/PackageNamespaces.h"
#include "DovevADAZ/writer/WriterOrder.h"
#include "DovevADAZ/writer/WriterSelectors.h"
#include "ZedarIdev/drawing/SheetImage.h"
#include "ZedarIdev/support/CorvaneInfo.h"
#include "ZedarIdev/xml/XML.h"

#include <algorithm>
#include <cstdint>

namespace dovevadaz {
namespace {

using zedaridev::Relationship;
using zedaridev::XML;

constexpr std::string_view worksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

/// R + suffix: an office-document relationship type.
std::string officeType(std::string_view suffix) {
    // The suffix brings its own slash: "/theme" gives the stem followed by "/theme", while "theme"
    // would run into the stem's last word.
    return std::string(namespaces::officeRelationships) + std::string(suffix);
}

/// True when the relationship points outside the package or at a part the package keeps,
/// its target resolved against `base`.
bool targetSurvives(const Relationship &relationship, const KeptParts &keptParts,
                    std::string_view base) {
    // The external test comes first so that an outside target, such as a web address, is accepted
    // without being looked up as a package path. A relationship with no target mode compares
    // unequal and goes on to the lookup.
    return relationship.targetMode == std::optional<std::string>("External")
           || keptParts.contains(zedaridev::resolveRelationshipTarget(relationship.target, base));
}

// Entries are written in vector order, so the callers decide the order of the part. An empty
// vector still gives a well-formed Relationships element.
std::string relationshipsPart(const std::vector<Relationship> &relationships) {
    std::string out(namespaces::xmlDeclaration);
    out += "<Relationships xmlns=\"";
    out += namespaces::packageRelationships;
    out += "\">";
    for (const Relationship &relationship : relationships)
        out += relationshipXML(relationship);
    out += "</Relationships>";
    return out;
}

/// `count` new ids "rId" + N, N counting on from the largest kept number. Should that count run
/// past 64 bits (a kept id near the limit), the smallest numbers no kept id uses are taken.
std::vector<std::string> newRelationshipIds(const std::vector<Relationship> &kept,
                                            std::int64_t count) {
    const std::vector<std::int64_t> numbers = relationshipIdNumbers(kept);
    // The floor of 0 makes numbering start at rId1 when nothing is kept or no kept number is
    // positive. With kept numbers 2 and 7 and a count of 3, largest is 7, last becomes 10, and the
    // new ids are rId8, rId9 and rId10.
    const std::int64_t largest =
        numbers.empty()
            ? 0
            : std::max<std::int64_t>(0, *std::max_element(numbers.begin(), numbers.end()));
    std::vector<std::string> ids;
    std::int64_t last = 0;
    // The builtin returns true when the sum does not fit in 64 bits; control then falls through to
    // the search below.
    if (!__builtin_add_overflow(largest, count, &last)) {
        for (std::int64_t n = largest + 1; n <= last; ++n)
            ids.push_back("rId" + std::to_string(n));
        return ids;
    }
    // Compares whole id strings, not numbers. With rId1, rId3 and one id near the limit kept, a
    // count of 3 yields rId2, rId4 and rId5. The loop ends on the number of ids found, since
    // skipped candidates do not count.
    const std::vector<std::string> used = relationshipIds(kept);
    for (std::int64_t n = 1; static_cast<std::int64_t>(ids.size()) < count; ++n) {
        std::string id = "rId" + std::to_string(n);
        if (std::find(used.begin(), used.end(), id) == used.end())
            ids.push_back(std::move(id));
    }
    return ids;
}

} // namespace

ManifestSheet ManifestSheet::of(WorkbookWriter::SheetPlan plan, const zedaridev::Sheet &sheet,
                                bool keptSource) {
    ManifestSheet entry{std::move(plan), std::nullopt, std::nullopt};
    // The preserved data is read only when the source is kept. Both types are set together or both
    // stay empty, so the content type and the relationship type of a sheet always describe the
    // same kind of part; when empty, the functions below fall back to the worksheet types.
    if (keptSource && sheet.preserved->foreignSheet) {
        entry.keptContentType = sheet.preserved->foreignSheet->contentType;
        entry.keptRelationshipType = sheet.preserved->foreignSheet->relationshipType;
    }
    return entry;
}

// The extensions handled here are those whose MIME subtype differs from the extension itself.
// Matching is exact, so "JPG" in capitals is not turned into "image/jpeg" here but goes to the
// fallback.
std::string pictureContentType(std::string_view extension) {
    if (extension == "svg")
        return "image/svg+xml";
    if (extension == "jpg")
        return "image/jpeg";
    if (extension == "emf")
        return "image/x-emf";
    if (extension == "wmf")
        return "image/x-wmf";
    return zedaridev::SheetImage::Format{std::string(extension)}.mimeType();
}

std::string contentTypesXML(const ManifestPlan &plan, const KeptParts &keptParts,
                            const std::vector<WorkbookWriter::CachePlan> &caches) {
    // These two entries are in the map before anything else, and try_emplace never replaces an
    // existing key, so a kept default for "xml" is ignored while one for "png" is taken over.
    std::map<std::string, std::string> defaults = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"xml", "application/xml"},
    };
    for (const auto &[extension, type] : plan.keptDefaults)
        defaults.try_emplace(extension, type);

    // Later settings replace earlier ones for the same part.
    std::map<std::string, std::string> overrides;
    // The main type has to agree with the kind of file being saved: Excel refuses a macro-enabled
    // workbook whose main part carries the plain type, and the reverse.
    overrides["xl/workbook.xml"] =
        plan.macroEnabled
            ? "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
            : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    for (const ManifestSheet &sheet : plan.sheets)
        overrides[sheet.plan.path] = sheet.keptContentType.value_or(std::string(worksheetType));
    overrides["xl/styles.xml"] =
        "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
    if (plan.sharedStringsRelationshipId)
        overrides["xl/sharedStrings.xml"] =
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
    overrides[plan.themePath] = "application/vnd.openxmlformats-officedocument.theme+xml";
    overrides["docProps/core.xml"] = "application/vnd.openxmlformats-package.core-properties+xml";
    overrides["docProps/app.xml"] =
        "application/vnd.openxmlformats-officedocument.extended-properties+xml";
    if (plan.hasCustomProperties)
        overrides["docProps/custom.xml"] =
            "application/vnd.openxmlformats-officedocument.custom-properties+xml";
    if (plan.newCellMetadataPath)
        overrides[*plan.newCellMetadataPath] =
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml";
    // Overrides of parts the writer dropped or replaced go with their parts.
    for (const auto &[part, type] : plan.keptOverrides)
        if (keptParts.contains(part))
            overrides[part] = type;
    // Runs after the kept overrides, so a type worked out from the path replaces a kept one for
    // the same part.
    for (const std::string &path : plan.sheetExtraPaths) {
        // Must precede the folder tests: "xl/drawings/_rels/drawing1.xml.rels" also starts with
        // "xl/drawings/" and would be declared a drawing.
        if (path.find("/_rels/") != std::string::npos)
            continue; // the "rels" default covers relationship parts
        // VML is declared by extension, so one default serves every such part. Plain assignment is
        // used, so this type replaces a kept "vml" default, unlike the picture types further down.
        // The test also has to precede the folder tests, or a VML part under "xl/drawings/" would
        // get the DrawingML type.
        if (path.ends_with(".vml")) {
            defaults["vml"] = "application/vnd.openxmlformats-officedocument.vmlDrawing";
            continue;
        }
        // Any path that matches no prefix is declared as comments, so a new kind of sheet part
        // needs its own branch here.
        std::string type;
        if (path.starts_with("xl/tables/"))
            type = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
        else if (path.starts_with("xl/pivotTables/"))
            type = "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml";
        else if (path.starts_with("xl/drawings/"))
            type = "application/vnd.openxmlformats-officedocument.drawing+xml";
        else if (path.starts_with("xl/threadedComments/"))
            type = "application/vnd.ms-excel.threadedcomments+xml";
        else
            type = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
        overrides[path] = std::move(type);
    }
    if (plan.personsRelationshipId)
        overrides["xl/persons/person.xml"] = "application/vnd.ms-excel.person+xml";
    // A kept default for the same extension stays in place, as does the "vml" entry if one was set
    // above.
    for (const std::string &extension :
         sortedTexts({plan.pictureExtensions.begin(), plan.pictureExtensions.end()}))
        defaults.try_emplace(extension, pictureContentType(extension));
    for (const auto &[path, type] : plan.chartOverrides)
        overrides[path] = type;
    // A cache without a records path gets only its definition declared; naming a records part that
    // is not in the package would leave an override pointing at nothing.
    for (const WorkbookWriter::CachePlan &cache : caches) {
        overrides[cache.definitionPath] =
            "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";
        if (cache.recordsPath)
            overrides[*cache.recordsPath] =
                "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml";
    }

    std::string out(namespaces::xmlDeclaration);
    out += "<Types xmlns=\"";
    out += namespaces::contentTypes;
    out += "\">";
    for (const std::string &extension : sortedKeys(defaults))
        out += "<Default" + XML::attribute("Extension", extension)
               + XML::attribute("ContentType", defaults.at(extension)) + "/>";
    // The format wants absolute part names, so the slash missing from the map keys is added here.
    // A key that already had one would come out with two.
    for (const std::string &part : sortedKeys(overrides))
        out += "<Override" + XML::attribute("PartName", "/" + part)
               + XML::attribute("ContentType", overrides.at(part)) + "/>";
    out += "</Types>";
    return out;
}

std::string packageRelationshipsXML(const std::vector<Relationship> &kept,
                                    const KeptParts &keptParts, bool hasCustomProperties) {
    std::vector<Relationship> relationships;
    // An empty base resolves targets from the package root, where "_rels/.rels" belongs.
    for (const Relationship &relationship : kept)
        if (targetSurvives(relationship, keptParts, ""))
            relationships.push_back(relationship);
    // Numbers are counted from the surviving relationships only, so the number of a dropped one
    // may be used again. The count must match the entries added below: ids[3] exists only with
    // custom properties. If rId1 and rId5 survive, the workbook gets rId6, core rId7, application
    // rId8 and custom rId9.
    const std::vector<std::string> ids =
        newRelationshipIds(relationships, hasCustomProperties ? 4 : 3);
    relationships.push_back({ids[0], officeType("/officeDocument"), "xl/workbook.xml", {}});
    relationships.push_back(
        {ids[1], std::string(namespaces::corePropertiesRelationship), "docProps/core.xml", {}});
    relationships.push_back({ids[2], officeType("/extended-properties"), "docProps/app.xml", {}});
    if (hasCustomProperties)
        relationships.push_back(
            {ids[3], officeType("/custom-properties"), "docProps/custom.xml", {}});
    return relationshipsPart(relationships);
}

std::string workbookRelationshipsXML(const ManifestPlan &plan, const KeptParts &keptParts,
                                     const std::vector<WorkbookWriter::CachePlan> &caches) {
    // Unlike the package relationships, the ids here come ready from the plan, because the
    // workbook part refers to its sheets and caches by them. They must differ from each other and
    // from the kept ids, as an Id may occur only once in a relationships part.
    std::vector<Relationship> relationships;
    for (const ManifestSheet &sheet : plan.sheets)
        relationships.push_back({sheet.plan.rId,
                                 sheet.keptRelationshipType.value_or(officeType("/worksheet")),
                                 relationshipTarget(sheet.plan.path, "xl"),
                                 {}});
    // Skipped for a kept theme, whose relationship arrives with the kept ones below; writing it
    // here too would link the theme twice.
    if (plan.themeRelationshipId)
        relationships.push_back({*plan.themeRelationshipId,
                                 officeType("/theme"),
                                 relationshipTarget(plan.themePath, "xl"),
                                 {}});
    // Targets are relative to the workbook's folder, so "styles.xml" is the part that the content
    // types call "xl/styles.xml".
    relationships.push_back({plan.stylesRelationshipId, officeType("/styles"), "styles.xml", {}});
    if (plan.sharedStringsRelationshipId)
        relationships.push_back({*plan.sharedStringsRelationshipId,
                                 officeType("/sharedStrings"),
                                 "sharedStrings.xml",
                                 {}});
    for (const WorkbookWriter::CachePlan &cache : caches)
        relationships.push_back({cache.relationshipId,
                                 officeType("/pivotCacheDefinition"),
                                 relationshipTarget(cache.definitionPath, "xl"),
                                 {}});
    // The base "xl" matters for the lookup: a target "theme/theme1.xml" has to be sought among the
    // kept parts as "xl/theme/theme1.xml".
    for (const Relationship &relationship : plan.keptWorkbookRelationships)
        if (targetSurvives(relationship, keptParts, "xl"))
            relationships.push_back(relationship);
    if (plan.personsRelationshipId)
        relationships.push_back({*plan.personsRelationshipId,
                                 std::string(namespaces::personRelationship),
                                 relationshipTarget("xl/persons/person.xml", "xl"),
                                 {}});
    return relationshipsPart(relationships);
}

// Splits at the first dot. Without one, substr takes the whole text as the major version and the
// minor stays empty, so "12" gives "12.0000".
std::string appVersionText(std::string_view version) {
    const std::size_t dot = version.find('.');
    const std::string_view major = version.substr(0, dot);
    std::string_view minor =
        dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
    // Cuts off everything from the second dot on; when there is none, find returns npos and substr
    // keeps the whole minor version.
    minor = minor.substr(0, minor.find('.'));
    std::string text(major.empty() ? "0" : major);
    text += '.';
    // Pads on the left, so "3.14" becomes "3.0014". The loop only adds zeros and never shortens a
    // longer minor version.
    for (std::size_t width = minor.size(); width < 4; ++width)
        text += '0';
    text += minor;
    return text;
}

// Name and version are appended without escaping, so neither may contain an ampersand or an angle
// bracket.
std::string applicationPropertiesXML() {
    std::string out(namespaces::xmlDeclaration);
    out += "<Properties xmlns=\"";
    out += namespaces::extendedProperties;
    out += "\"><Application>";
    out += zedaridev::CorvaneInfo::name;
    out += "</Application><AppVersion>";
    out += appVersionText(zedaridev::CorvaneInfo::version);
    out += "</AppVersion></Properties>";
    return out;
}

} // namespace dovevadaz
