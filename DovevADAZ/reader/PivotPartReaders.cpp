/*
 * Loads pivot data in two passes that meet by cache id. The first walks the workbook's cache
 * entries, parses each definition, keeps its records as raw bytes and files the result under its
 * id. The second walks one sheet's relationships, parses each pivot table and looks its id up in
 * the context's caches, so the caches have to be in place before a sheet is read. Unreadable parts
 * are passed over, parts that fail to parse leave a warning, and a cancellation stops either pass.
 */
#include "DovevADAZ/reader/PivotPartReaders.h"

#include "DovevADAZ/PartNames.h"
#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/PivotCacheParser.h"
#include "DovevADAZ/reader/PivotTableParser.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <algorithm>

namespace dovevadaz {

namespace {

/// The part's bytes, or none when it cannot be read; a cancellation passes through.
std::optional<zedaridev::ByteBuffer> readPivotPart(const zedaridev::ZipArchive &archive,
                                                   const std::string &path) {
    try {
        return archive.read(path);
    } catch (const zedaridev::OperationCancelled &) {
        // This clause has to stand before the catch-all, which would otherwise turn a cancelled
        // read into a part that looks absent and let the loop go on.
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

/// Runs `parser` over the part; false when the part is not well-formed.
bool parsedPivotPart(const zedaridev::ByteBuffer &bytes, const std::string &path,
                     zedaridev::SAXHandler &parser) {
    try {
        zedaridev::SAXDriver::parseData(bytes.span(), path, parser);
        return true;
    } catch (const zedaridev::OperationCancelled &) {
        // Rethrown so that a cancellation is not reported to the user as a malformed part.
        throw;
    } catch (...) {
        return false;
    }
}

/// The cache's definition and records parts with their relationships parts.
void consumeCacheParts(const zedaridev::PivotCache &cache, SheetReadContext::Result &result) {
    for (const std::optional<std::string> &path : {cache.definitionPath, cache.recordsPath})
        if (path) {
            // The relationships path is derived from the part's path and added without checking
            // that the package holds such a part.
            result.consumed.insert(*path);
            result.consumed.insert(relationshipsPartPath(*path));
        }
}

// The sheet is none for a cache, which belongs to the workbook, and the sheet's name for a pivot
// table.
zedaridev::ConversionWarning pivotWarning(std::optional<std::string> sheet, std::string message) {
    zedaridev::ConversionWarning warning;
    warning.kind = zedaridev::ConversionWarning::Kind::dropped;
    warning.subject = zedaridev::ConversionWarning::Subject::objects;
    warning.sheet = std::move(sheet);
    warning.message = std::move(message);
    return warning;
}

} // namespace

void readPivotCaches(WorkbookRead &read) {
    const zedaridev::ZipArchive &archive = *read.archive;
    for (const WorkbookXMLParser::PivotCacheEntry &entry : read.workbookPart.pivotCaches) {
        const auto relationship =
            std::find_if(read.workbookRelationships.begin(), read.workbookRelationships.end(),
                         [&](const zedaridev::Relationship &r) { return r.id == entry.rId; });
        // Passed over without a warning, as is an unreadable part below; only a definition that
        // was read and failed to parse is reported.
        if (relationship == read.workbookRelationships.end())
            continue;
        const std::string path = read.workbookTarget(*relationship);
        const std::optional<zedaridev::ByteBuffer> bytes = readPivotPart(archive, path);
        if (!bytes)
            continue;
        const std::string relationshipsPath = relationshipsPartPath(path);
        // Consumed only by a table that is read: the cache of a sheet left unread stays in the
        // package with the sheet's kept pivot table parts.
        PivotCacheParser parser;
        if (!parsedPivotPart(*bytes, path, parser)) {
            read.warnings.push_back(pivotWarning(
                std::nullopt, path
                                  + " could not be parsed; the pivot cache it describes was "
                                    "skipped"));
            continue;
        }
        // A reference into the parser, completed here and moved out at the end of the iteration,
        // so the parser has to live until then.
        zedaridev::PivotCache &cache = parser.cache();
        // The definition's own XML does not supply these three. The paths set here and below are
        // what consumeCacheParts later marks, and the cache id is the key tables search by.
        cache.definitionPath = path;
        cache.relationshipId = entry.rId;
        cache.cacheId = entry.cacheId;
        // Held for the pointer into it below.
        const std::vector<zedaridev::Relationship> relationships =
            readRelationships(archive, relationshipsPath);
        if (const zedaridev::Relationship *records =
                firstRelationshipOfType(relationships, "/pivotCacheRecords")) {
            // The target is relative to the definition's folder: "pivotCacheRecords1.xml" named
            // from "xl/pivotCache/pivotCacheDefinition1.xml" resolves to
            // "xl/pivotCache/pivotCacheRecords1.xml".
            const std::string recordsPath =
                zedaridev::resolveRelationshipTarget(records->target, partDirectory(path));
            cache.recordsPath = recordsPath;
            // A stored entry comes back as a slice of the package: the records of a big
            // pivot cache are neither parsed nor copied here.
            cache.recordsXML = readPivotPart(archive, recordsPath);
        }
        // Reached only after a successful parse, so a later entry with the same id that fails
        // leaves the earlier cache in place.
        read.pivotCaches.insert_or_assign(entry.cacheId, std::move(cache));
    }
}

void readSheetPivotTables(const SheetReadContext &context, const SheetReadContext::SheetPart &part,
                          zedaridev::Sheet &sheet, SheetReadContext::Result &result) {
    const std::string directory = partDirectory(part.path);
    for (const zedaridev::Relationship &relationship : part.relationships) {
        // Only the end of the type is compared, so the namespace URI in front of it may differ
        // between files.
        if (!relationship.type.ends_with("/pivotTable"))
            continue;
        const std::string path =
            zedaridev::resolveRelationshipTarget(relationship.target, directory);
        const std::optional<zedaridev::ByteBuffer> bytes = readPivotPart(*context.zip, path);
        if (!bytes)
            continue;
        // Marked before parsing, so a part that is then skipped with a warning counts as consumed
        // too, while one that could not be read does not.
        result.consumed.insert(path);
        result.consumed.insert(relationshipsPartPath(path));
        PivotTableParser parser;
        if (!parsedPivotPart(*bytes, path, parser)) {
            result.warnings.push_back(pivotWarning(
                sheet.name,
                path + " could not be parsed; the pivot table it describes was skipped"));
            continue;
        }
        std::optional<zedaridev::PivotTable> &table = parser.table();
        if (!table) {
            result.warnings.push_back(pivotWarning(
                sheet.name, path + " holds no pivot table definition; it was skipped"));
            continue;
        }
        table->partPath = path;
        table->relationshipId = relationship.id;
        // With no cache id, or an id the context does not know, the table keeps the parser's
        // placeholder and no cache part is consumed.
        if (const std::optional<std::int64_t> cacheId = parser.cacheId())
            if (const auto cache = context.pivotCaches.find(*cacheId);
                cache != context.pivotCaches.end()) {
                // Assigned without moving from the map, because several tables may name the same
                // cache.
                table->cache = cache->second;
                consumeCacheParts(table->cache, result);
            }
        sheet.pivotTables.write().push_back(std::move(*table));
    }
}

} // namespace dovevadaz
