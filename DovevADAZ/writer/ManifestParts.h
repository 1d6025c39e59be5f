#pragma once

/// The four parts that tell a reader what a package holds: "[Content_Types].xml",
/// "_rels/.rels", "xl/_rels/workbook.xml.rels" and "docProps/app.xml". Each is a pure function
/// of the package writer's plans and returns the whole part, the XML declaration first. Kept
/// relationships and content types come back exactly while their parts are still in the
/// package; those of parts that are gone are left out without a word (the loss of the part
/// was reported where it happened).

#include "DovevADAZ/writer/WorkbookWriter.h"
#include "ZedarIdev/preservation/OpaquePart.h"
#include "ZedarIdev/preservation/Relationship.h"
#include "ZedarIdev/sheet/Sheet.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovevadaz {

/// Kept parts by path (no leading "/"): every part the package will carry byte for byte.
using KeptParts = std::map<std::string, zedaridev::OpaquePart>;

/// One sheet as the manifest names it.
struct ManifestSheet {
    WorkbookWriter::SheetPlan plan;
    /// For a sheet written back as it arrived (a chart sheet, say): its part's own content
    /// type and relationship type, which replace the worksheet ones.
    std::optional<std::string> keptContentType;
    std::optional<std::string> keptRelationshipType;

    /// The plan with the kept types of `sheet`'s foreign part when the source is kept.
    static ManifestSheet of(WorkbookWriter::SheetPlan plan, const zedaridev::Sheet &sheet,
                            bool keptSource);
};

/// What the package writer knows when it writes the manifest: the paths and workbook
/// relationship ids of every part it writes itself, and what the source kept (empty unless
/// the source is an XLSX or XLSM package).
struct ManifestPlan {
    bool macroEnabled = false;
    /// In sheet order.
    std::vector<ManifestSheet> sheets;

    /// The kept theme part's path, or the generated "xl/theme/theme1.xml".
    std::string themePath = "xl/theme/theme1.xml";
    /// Set when the theme part is generated: the id of its workbook relationship. A kept theme
    /// keeps its kept relationship.
    std::optional<std::string> themeRelationshipId;
    std::string stylesRelationshipId;
    /// Set when the package has a shared-strings part.
    std::optional<std::string> sharedStringsRelationshipId;
    /// Set when the package has a persons part ("xl/persons/person.xml").
    std::optional<std::string> personsRelationshipId;
    bool hasCustomProperties = false;
    /// A cell-metadata part written new (a kept one is a kept part).
    std::optional<std::string> newCellMetadataPath;
    /// The further parts of every sheet (comments, drawings, tables, their relationships...).
    std::vector<std::string> sheetExtraPaths;
    /// Extensions of the pictures written ("png", "jpeg", ...).
    std::set<std::string> pictureExtensions;
    /// (chart part path, content type) of every chart written.
    std::vector<std::pair<std::string, std::string>> chartOverrides;

    /// Kept from the source: extension to content type, and part name to content type.
    std::map<std::string, std::string> keptDefaults;
    std::map<std::string, std::string> keptOverrides;
    /// The source's package relationships (those of "_rels/.rels").
    std::vector<zedaridev::Relationship> keptPackageRelationships;
    /// The kept workbook relationships: the source's, less the types the writer dropped or
    /// replaced, plus the cell-metadata relationship it added.
    std::vector<zedaridev::Relationship> keptWorkbookRelationships;
};

/// The content type of a picture by its file extension: "image/svg+xml" for svg, "image/jpeg"
/// for jpg, "image/x-emf" and "image/x-wmf" for emf and wmf, else "image/" + the extension.
std::string pictureContentType(std::string_view extension);

/// "[Content_Types].xml": defaults by extension, then overrides by part name, each in text
/// order. The "rels" and "xml" defaults always win over kept ones; a kept default wins over a
/// picture's; a kept override is written only while its part is kept.
std::string contentTypesXML(const ManifestPlan &plan, const KeptParts &keptParts,
                            const std::vector<WorkbookWriter::CachePlan> &caches);

/// "_rels/.rels": the kept relationships whose target is a kept part or external, in their
/// order, then the workbook, core and application properties (and, with custom properties,
/// the custom properties) with ids counting on from the largest kept "rId" number.
std::string packageRelationshipsXML(const std::vector<zedaridev::Relationship> &kept,
                                    const KeptParts &keptParts, bool hasCustomProperties);

/// "xl/_rels/workbook.xml.rels": sheets, generated theme, styles, shared strings, pivot cache
/// definitions, the kept relationships whose target is a kept part or external, persons.
std::string workbookRelationshipsXML(const ManifestPlan &plan, const KeptParts &keptParts,
                                     const std::vector<WorkbookWriter::CachePlan> &caches);

/// "docProps/app.xml": the application's name and version; nothing of the source's.
std::string applicationPropertiesXML();

/// The application version as the extended properties carry it: the major version, ".", the
/// minor version in four digits ("2.1.1" gives "2.0001"), the form other producers write and
/// some readers insist on. A missing minor version counts as 0.
std::string appVersionText(std::string_view version);

} // namespace dovevadaz
