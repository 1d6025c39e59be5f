#include "DovevADAZ/reader/SheetReadContext.h"

#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/PartPaths.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/preservation/ForeignSheet.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <algorithm>

namespace dovevadaz {

using zedaridev::ConversionWarning;
using zedaridev::Relationship;

namespace {

constexpr const char *keptAsArrived =
    "it has no cells here and is written back to .xlsx exactly as it arrived";

ConversionWarning sheetWarning(const std::string &sheet, ConversionWarning::Subject subject,
                               std::string message) {
    ConversionWarning warning;
    warning.kind = ConversionWarning::Kind::degraded;
    warning.subject = subject;
    warning.sheet = sheet;
    warning.message = std::move(message);
    return warning;
}

/// A sheet without cells whose part is kept whole.
zedaridev::Sheet keptSheet(const WorkbookXMLParser::SheetInfo &info,
                           const SheetReadContext::SheetPart &part, std::string root,
                           std::vector<Relationship> relationships, bool unread,
                           const SheetReadContext &context, zedaridev::ByteBuffer body) {
    zedaridev::Sheet sheet(info.name);
    sheet.state = info.state;
    zedaridev::SheetPreservation &preserved = sheet.preserved.write();
    preserved.partPath = part.path;
    preserved.relationshipId = info.rId;
    preserved.sheetId = info.sheetId;
    preserved.relationships = std::move(relationships);
    preserved.isUnread = unread;
    zedaridev::ForeignSheet foreign;
    foreign.root = std::move(root);
    foreign.relationshipType = part.relationship.type;
    const auto contentType = context.contentTypes.find(part.path);
    foreign.contentType = contentType != context.contentTypes.end()
                              ? contentType->second
                              : std::string(zedaridev::ForeignSheet::worksheetContentType);
    foreign.body = std::move(body);
    preserved.foreignSheet = std::move(foreign);
    return sheet;
}

} // namespace

void SheetReadContext::readSheet(std::int64_t position, const WorkbookXMLParser::SheetInfo &info,
                                 Result &result) const {
    if (info.rId.empty()) {
        // Some producers list a sheet with an empty relationship id (a macro module of an old
        // format, a sheet whose part was never written). There is nothing to read or keep, and
        // failing the whole workbook for it would lose every other sheet.
        ConversionWarning warning = sheetWarning(
            info.name, ConversionWarning::Subject::sheets,
            "the sheet names no part in the package (its relationship id is empty) and was left "
            "out");
        warning.kind = ConversionWarning::Kind::dropped;
        result.warnings.push_back(std::move(warning));
        return;
    }
    const auto relationship = std::find_if(rels.begin(), rels.end(),
                                           [&](const Relationship &r) { return r.id == info.rId; });
    if (relationship == rels.end())
        throw zedaridev::SheetError::malformedPart(workbookPath,
                                                   "sheet " + info.name + " has no relationship");

    SheetPart part;
    part.path = resolvePartTarget(relationship->target, base);
    part.relationship = *relationship;
    if (!zip->contains(part.path))
        throw zedaridev::SheetError::malformedPart(part.path, "sheet part missing");

    const std::string relationshipsPath = relationshipsPartPath(part.path);
    part.relationships = readRelationships(*zip, relationshipsPath);
    result.consumed.insert(part.path);
    result.consumed.insert(relationshipsPath);

    const bool isWorksheet = part.relationship.type.ends_with("/worksheet");
    if (isWorksheet && options.sheets && !options.sheets->includes(info.name, position)) {
        zedaridev::ByteBuffer body = zip->read(part.path);
        result.sheet =
            keptSheet(info, part, "worksheet", part.relationships, true, *this, std::move(body));
        result.warnings.push_back(
            sheetWarning(info.name, ConversionWarning::Subject::sheets,
                         std::string("the sheet was not read (left out by ReadOptions.sheets); ")
                             + keptAsArrived));
        return;
    }

    if (!isWorksheet) {
        zedaridev::ByteBuffer body = zip->read(part.path);
        // The kept root is the element's local name; a part whose root cannot be found is a
        // generic "sheet".
        std::string root = "sheet";
        if (std::optional<std::string> name = partRootElementName(body.view())) {
            const std::size_t colon = name->rfind(':');
            root = colon == std::string::npos ? *name : name->substr(colon + 1);
            if (root.empty())
                root = "sheet";
        }
        std::vector<Relationship> kept;
        for (const Relationship &r : part.relationships)
            if (!r.type.ends_with("/hyperlink"))
                kept.push_back(r);
        zedaridev::Sheet sheet =
            keptSheet(info, part, std::move(root), std::move(kept), false, *this, std::move(body));
        const std::string phrase = sheet.preserved.read().foreignSheet->kindPhrase();
        result.sheet = std::move(sheet);
        result.warnings.push_back(
            sheetWarning(info.name, ConversionWarning::Subject::objects,
                         phrase + " has no grid the model can read; " + keptAsArrived));
        return;
    }

    if (worksheetReader) {
        worksheetReader(*this, info, part, result);
        return;
    }
    // No worksheet reader is built in: the worksheet travels whole, as if it were left out.
    zedaridev::ByteBuffer body = zip->read(part.path);
    result.sheet =
        keptSheet(info, part, "worksheet", part.relationships, true, *this, std::move(body));
    result.warnings.push_back(
        sheetWarning(info.name, ConversionWarning::Subject::sheets,
                     std::string("the sheet was not read (this build reads no worksheet cells); ")
                         + keptAsArrived));
}

std::vector<SheetReadContext::Result>
SheetReadContext::readSheets(const std::vector<WorkbookXMLParser::SheetInfo> &sheets) const {
    std::vector<Result> results(sheets.size());
    for (std::size_t position = 0; position < sheets.size(); ++position) {
        Result result;
        try {
            readSheet(static_cast<std::int64_t>(position), sheets[position], result);
        } catch (...) {
            result.error = std::current_exception();
        }
        results[position] = std::move(result);
    }
    return results;
}

} // namespace dovevadaz
