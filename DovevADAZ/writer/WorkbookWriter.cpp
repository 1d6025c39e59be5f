// The whole-package write: plans every part name and workbook relationship id, has each
// worksheet written, then lays the entries out in their fixed order, the kept parts last.
#include "DovevADAZ/writer/WorkbookWriter.h"

#include "DovevADAZ/reader/DynamicArrayMetadata.h"
#include "DovevADAZ/reader/PartPaths.h"
#include "DovevADAZ/writer/DocumentPropertyParts.h"
#include "DovevADAZ/writer/FeaturePartPlanning.h"
#include "DovevADAZ/writer/KeptContent.h"
#include "DovevADAZ/writer/ManifestParts.h"
#include "DovevADAZ/writer/PackageNamespaces.h"
#include "DovevADAZ/writer/PivotPartXML.h"
#include "DovevADAZ/writer/SharedStringTable.h"
#include "DovevADAZ/writer/StyleRegistry.h"
#include "DovevADAZ/writer/ThemePart.h"
#include "DovevADAZ/writer/WarningSink.h"
#include "DovevADAZ/writer/WorkbookPart.h"
#include "DovevADAZ/writer/WriterSelectors.h"
#include "DovevADAZ/writer/XLSXFeatureWriters.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/workbook/Workbook.h"
#include "ZedarIdev/zip/MemoryZipOutput.h"
#include "ZedarIdev/zip/ZipPackager.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string_view>

namespace dovevadaz {

using zedaridev::ByteBuffer;
using zedaridev::ConversionWarning;
using zedaridev::OpaquePart;
using zedaridev::Relationship;
using zedaridev::Sheet;
using zedaridev::SheetFormat;
using zedaridev::Workbook;

namespace {

using Loss = ConversionWarning::Kind;
using Subject = ConversionWarning::Subject;

constexpr std::string_view themeFolder = "xl/theme/";
constexpr std::string_view generatedThemePath = "xl/theme/theme1.xml";
constexpr std::string_view stylesPath = "xl/styles.xml";
constexpr std::string_view sharedStringsPath = "xl/sharedStrings.xml";
constexpr std::string_view personsPath = "xl/persons/person.xml";
constexpr std::string_view workbookPath = "xl/workbook.xml";
// Also serves as a key into the kept relationships, where the package's own list sits beside those
// of the parts and has to be told apart from them.
constexpr std::string_view packageRelationshipsPath = "_rels/.rels";

// Borrows the text's memory without copying it, so the text has to outlive whatever reads the
// span.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// For part text built without a declaration. The workbook part already starts with one and is
// passed on without this step.
std::string withDeclaration(std::string_view text) {
    std::string out(namespaces::xmlDeclaration);
    out += text;
    return out;
}

// An empty suffix list matches nothing, so a filter built on it lets each text through.
bool endsWithAny(std::string_view text, std::span<const std::string_view> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view suffix) { return text.ends_with(suffix); });
}

// A relationship without a target mode counts as internal. The comparison is exact, case included.
bool isExternal(const Relationship &relationship) {
    return relationship.targetMode && *relationship.targetMode == "External";
}

// The suffix brings its own leading slash, as in "/sheetMetadata".
std::string officeRelationshipType(std::string_view suffix) {
    std::string type(namespaces::officeRelationships);
    type += suffix;
    return type;
}

/// The workbook relationships the source kept. They are stored under the source's workbook
/// part, which may lie outside "xl"; internal targets are rebased onto "xl", where this writer
/// puts the workbook part.
std::vector<Relationship> keptWorkbookRelationships(const zedaridev::PreservationStore &store) {
    // Points into the store rather than copying, and is null when the store holds no relationships
    // besides the package's own.
    const auto *source = [&]() -> const std::pair<const std::string, std::vector<Relationship>> * {
        if (auto it = store.relationships.find(std::string(workbookPath));
            it != store.relationships.end())
            return &*it;
        // With no list under the usual path, the first list met that is not the package's own is
        // taken as the workbook's.
        for (const auto &entry : store.relationships)
            if (entry.first != packageRelationshipsPath)
                return &entry;
        return nullptr;
    }();
    if (!source)
        return {};
    // A copy, because the targets are rewritten below and the store has to stay as it was read.
    std::vector<Relationship> relationships = source->second;
    // With a source part "book/workbook.xml", the internal target "sheets/a.xml" resolves to
    // "book/sheets/a.xml" and is then stated again relative to "xl". External targets are not
    // package paths and stay as they are.
    const std::string folder = partDirectory(source->first);
    if (folder != "xl")
        for (Relationship &relationship : relationships)
            if (!isExternal(relationship))
                relationship.target = relationshipTarget(
                    zedaridev::resolveRelationshipTarget(relationship.target, folder), "xl");
    return relationships;
}

// Sums over the sheet's tables. The result serves only to warn about cells added to a sheet that
// is written back as it arrived.
std::int64_t storedCellCount(const Sheet &sheet) {
    std::int64_t count = 0;
    for (const zedaridev::Table &table : sheet.tables.read())
        count += static_cast<std::int64_t>(table.storedCellCount());
    return count;
}

// Visits the stored cells of the sheet's tables and ignores their positions. The extras are tested
// first because a cell may have none.
std::int64_t controlCellCount(const Sheet &sheet) {
    std::int64_t count = 0;
    for (const zedaridev::Table &table : sheet.tables.read())
        table.forEachStoredCell([&](std::int64_t, std::int64_t, const zedaridev::Cell &cell) {
            if (cell.extras() && cell.extras()->control)
                ++count;
        });
    return count;
}

/// Source differential-style indexes that more than one rule or colour filter refers to.
std::set<std::int64_t> sharedDifferentialStyles(std::span<const Sheet> sheets) {
    // Uses per source index over the whole workbook, not per sheet: a rule on one sheet and a
    // colour filter on another that both name index 3 bring it to 2, so 3 is in the result, while
    // an index named once is left out.
    std::map<std::int64_t, std::int64_t> counts;
    const auto countFilters = [&](const std::vector<zedaridev::FilterColumn> &columns) {
        for (const zedaridev::FilterColumn &column : columns)
            if (column.colorFilter && column.colorFilter->differentialStyleID)
                ++counts[*column.colorFilter->differentialStyleID];
    };
    for (const Sheet &sheet : sheets) {
        for (const zedaridev::ConditionalFormatting &format : sheet.conditionalFormatting.read())
            for (const zedaridev::ConditionalFormattingRule &rule : format.rules)
                if (rule.sourceStyleID)
                    ++counts[*rule.sourceStyleID];
        // Filters occur both on the sheet itself and on its structured tables, and both count
        // towards the same totals.
        countFilters(sheet.filterColumns.read());
        for (const zedaridev::StructuredTable &table : sheet.structuredTables.read())
            countFilters(table.filterColumns);
    }
    std::set<std::int64_t> shared;
    for (const auto &[index, count] : countsAboveOne(counts))
        shared.insert(index);
    return shared;
}

/// Lays out the entries of one write on `packager`, in their fixed order.
std::vector<ConversionWarning> writeEntries(const Workbook &workbook, bool macroEnabled,
                                            zedaridev::ZipPackager &packager,
                                            const WorkbookWriter::UUIDSource &newUUID) {
    // The position in this span is the key for the sheet plans, the cell metadata, the feature
    // maps and the written sheet parts below, so the order must not change during the write.
    const std::span<const Sheet> sheets(workbook.sheets.begin(), workbook.sheets.end());
    const zedaridev::PreservationStore &store = workbook.preserved.read();
    // False for a workbook built in memory and for one read from another format. Most decisions
    // below on reusing names, ids, parts and bytes depend on it.
    const bool keptSource =
        store.sourceFormat
        && (*store.sourceFormat == SheetFormat::xlsx || *store.sourceFormat == SheetFormat::xlsm);
    WarningSink warnings;

    // Styles and shared strings. Kept sheets still index the source's formats and strings.
    const bool keepSourceXfs = keptSource && anySheetKeptVerbatim(sheets);
    // The registry gets the source's style tables by pointer, or null when the source is no
    // package or kept none. They live in the workbook's store, which has to outlive the registry.
    StyleRegistry registry(keptSource && store.styleTables ? &*store.styleTables : nullptr,
                           keepSourceXfs);
    registry.indexedColors = workbook.indexedColors.read();
    registry.registerNamedStyles(workbook.namedStyles.read());
    // Every source's differential styles, so rules and colour filters of a workbook built in
    // memory point at written formats too.
    registry.registerDifferentialStyles(workbook.differentialStyles.read());
    // Fragments are taken over only from a package source; for other sources the registry's own
    // stay in place.
    if (keptSource)
        registry.fragments = store.styleFragments;
    // Seeded with the source's strings and phonetics only when a sheet is kept verbatim, since the
    // string indexes in that sheet's cells must still find the same entries. Otherwise the table
    // starts empty. Missing source lists are passed as empty spans.
    SharedStringTable strings =
        keepSourceXfs ? SharedStringTable(
            store.sharedStrings ? std::span<const zedaridev::CellValue>(*store.sharedStrings)
                                : std::span<const zedaridev::CellValue>(),
            store.sharedStringPhonetics ? std::span<const std::optional<zedaridev::PhoneticText>>(
                *store.sharedStringPhonetics)
                                        : std::span<const std::optional<zedaridev::PhoneticText>>())
                      : SharedStringTable();

    // Kept parts, less the macro project of a workbook written without macros.
    KeptParts kept = keptSource ? store.parts : KeptParts();
    // Stays empty when macros are written or no macro part was found, and then the relationship
    // filter below drops nothing on account of its type.
    std::vector<std::string_view> droppedSuffixes;
    if (!macroEnabled) {
        // The paths are gathered first and erased afterwards, so the map does not change while it
        // is being searched.
        const std::vector<std::string> vba = vbaPartPaths(kept);
        for (const std::string &path : vba)
            kept.erase(path);
        if (!vba.empty()) {
            droppedSuffixes = {"/vbaProject", "/vbaProjectSignature"};
            warnings.add(Loss::dropped, Subject::macros, std::nullopt, std::nullopt, std::nullopt,
                         "VBA project dropped: macros cannot be kept in .xlsx (write .xlsm to "
                         "keep them)");
        }
    }
    // Parts from a source that is not a package were not copied into the kept set above, so the
    // loss is reported once for the whole workbook, with the number of parts.
    if (!keptSource && !store.parts.empty()) {
        std::vector<const zedaridev::SheetPreservation *> records;
        for (const Sheet &sheet : sheets)
            records.push_back(&sheet.preserved.read());
        const std::string format =
            store.sourceFormat ? std::string(zedaridev::toString(*store.sourceFormat)) : "source";
        warnings.add(Loss::dropped, Subject::objects, std::nullopt, std::nullopt, std::nullopt,
                     std::to_string(store.parts.size()) + " part(s) preserved from the " + format
                         + " file cannot be carried into XLSX"
                         + store.holdingsPhrase(records, true));
    }
    // A sheet that goes back with its source bytes is not written empty, so it gets no warning
    // even though it was not read.
    for (const Sheet &sheet : sheets)
        if (sheet.preserved->isUnread && !(keptSource && sheet.preserved->foreignSheet))
            warnings.add(Loss::dropped, Subject::sheets, sheet.name, std::nullopt, std::nullopt,
                         "the sheet was never read (ReadOptions.sheets left it out) and is "
                         "written empty");
    // One warning per sheet with the number of controls; a sheet without them adds none.
    for (const Sheet &sheet : sheets)
        if (const std::int64_t n = controlCellCount(sheet); n > 0)
            warnings.add(Loss::dropped, Subject::other, sheet.name, std::nullopt, std::nullopt,
                         std::to_string(n)
                             + " cell control(s) (checkbox, stepper, slider, rating) dropped: "
                               "Excel has no cell controls \u2014 the value is kept (write "
                               ".numbers to keep the control)");

    // Kept workbook relationships and the id allocator.
    // A relationship to a part the package no longer holds (the part of a sheet kept whole is
    // written from the sheet) is not written, so its id stays free.
    std::vector<Relationship> workbookRelationships;
    // Targets are resolved against "xl" because the helper has already rebased them there. The
    // test against the kept parts runs after the macro parts were erased, so relationships to
    // those fall away too. External targets have no part to look for.
    if (keptSource)
        for (Relationship &relationship : keptWorkbookRelationships(store))
            if (!endsWithAny(relationship.type, droppedSuffixes)
                && (isExternal(relationship)
                    || kept.contains(
                        zedaridev::resolveRelationshipTarget(relationship.target, "xl"))))
                workbookRelationships.push_back(std::move(relationship));
    // Shared by each later step that hands out a workbook relationship id: sheets, metadata,
    // persons, pivot caches, theme, styles and strings. An id used without being entered here
    // could be given out twice.
    std::unordered_set<std::string> usedIds;
    for (const Relationship &relationship : workbookRelationships)
        usedIds.insert(relationship.id);
    // Numbering starts above the highest number found: 2 and 7 among the kept ids make the counter
    // start at 8.
    const std::vector<std::int64_t> idNumbers = relationshipIdNumbers(workbookRelationships);
    std::int64_t idCounter =
        idNumbers.empty() ? 1 : *std::max_element(idNumbers.begin(), idNumbers.end()) + 1;
    if (idCounter <= 0) // the largest kept number was the largest integer
        idCounter = 1;

    // Cell metadata, planned before anything is written: a plan that cannot carry it ends the
    // write.
    DynamicArrayMetadata::Plan metadataPlan =
        DynamicArrayMetadata::planCellMetadata(workbook, keptSource, kept);

    // Sheet paths, relationship ids and sheet ids. The source's are handed out first, so that
    // a sheet added before a kept one never takes the kept one's name or ids.
    std::set<std::string> taken;
    // Kept parts claim their paths first, so a newly chosen sheet name cannot land on one of them.
    for (const auto &[path, part] : kept)
        taken.insert(path);
    // An empty path, an empty relationship id and a sheet id of 0 mean "not assigned yet"; the
    // second pass fills exactly those.
    std::vector<WorkbookWriter::SheetPlan> sheetPlans(sheets.size());
    std::set<std::int64_t> usedSheetIds;
    if (keptSource) {
        // When two sheets carry the same source values, as a duplicated sheet may, the first in
        // sheet order gets them and the later one is left for the second pass.
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const zedaridev::SheetPreservation &preserved = sheets[i].preserved.read();
            WorkbookWriter::SheetPlan &plan = sheetPlans[i];
            if (preserved.partPath && !taken.contains(*preserved.partPath))
                plan.path = WorkbookWriter::choosePartPath(preserved.partPath, taken, {});
            // The insert tests and reserves in one step: it reports false when the id is already
            // in use, and the plan then stays open.
            if (preserved.relationshipId && usedIds.insert(*preserved.relationshipId).second)
                plan.rId = *preserved.relationshipId;
            if (preserved.sheetId && usedSheetIds.insert(*preserved.sheetId).second)
                plan.sheetId = *preserved.sheetId;
        }
    }
    for (WorkbookWriter::SheetPlan &plan : sheetPlans) {
        // With no source path to prefer, the name is built from a number by this callback, for
        // example "xl/worksheets/sheet3.xml" for 3.
        if (plan.path.empty())
            plan.path = WorkbookWriter::choosePartPath(std::nullopt, taken, [](std::int64_t n) {
                return "xl/worksheets/sheet" + std::to_string(n) + ".xml";
            });
        if (plan.rId.empty())
            plan.rId = WorkbookWriter::nextRelationshipId(usedIds, idCounter);
        if (plan.sheetId == 0) {
            // The set is ordered, so its last element is the largest id: with 2 and 5 in use the
            // new id is 6, and the gap at 3 is not filled. The first id of an empty set is 1.
            plan.sheetId = usedSheetIds.empty() ? 1 : *usedSheetIds.rbegin() + 1;
            while (usedSheetIds.contains(plan.sheetId))
                ++plan.sheetId;
            usedSheetIds.insert(plan.sheetId);
        }
    }

    // A new cell metadata part replaces the kept relationships to any other; a kept part keeps
    // (or regains) its relationship.
    if (metadataPlan.newPartPath) {
        const std::string &path = *metadataPlan.newPartPath;
        // The old relationships go before the new one is added, so that the removal cannot take
        // the new one along.
        workbookRelationships =
            removeKeptCellMetadataRelationships(std::move(workbookRelationships));
        // Stored among the kept parts, the new part needs no entry of its own further down: the
        // loop over the kept parts writes it.
        kept[path] =
            OpaquePart::bytes(ByteBuffer::copyOf(DynamicArrayMetadata::cellMetadataPartXML()));
        taken.insert(path);
        workbookRelationships.push_back({WorkbookWriter::nextRelationshipId(usedIds, idCounter),
                                         officeRelationshipType("/sheetMetadata"),
                                         relationshipTarget(path, "xl"), std::nullopt});
    } else if (keptSource && store.cellMetadataPath && kept.contains(*store.cellMetadataPath)
               && !hasInternalSheetMetadataRelationship(workbookRelationships)) {
        // Reached only when the kept metadata part is still there but no internal relationship
        // leads to it. Without one the part would be in the package with nothing in the workbook
        // pointing to it.
        workbookRelationships.push_back({WorkbookWriter::nextRelationshipId(usedIds, idCounter),
                                         officeRelationshipType("/sheetMetadata"),
                                         relationshipTarget(*store.cellMetadataPath, "xl"),
                                         std::nullopt});
    }

    // Comments, drawings and tables, then pivot tables.
    XLSXFeatureWriters featureWriters(workbook);
    FeaturePlanningState planning{kept, taken, warnings, keptSource};
    FeaturePlans features = planFeatureParts(sheets, store.persons, planning, featureWriters);
    // The persons part, when a sheet writes threaded comments: it replaces the source's,
    // whose relationship goes with it.
    const std::optional<std::string> personsText = plannedPersonListXML(features);
    // Stays empty when no persons part is written, which is how the manifest learns that there is
    // none.
    std::optional<std::string> personsRelationshipId;
    if (personsText) {
        const auto isPersons = [](const Relationship &relationship) {
            return relationship.type == namespaces::personRelationship;
        };
        // Looks in the store rather than in the filtered list, because it needs the path of the
        // source's own part.
        if (auto it = store.relationships.find(std::string(workbookPath));
            keptSource && it != store.relationships.end())
            if (auto source = std::find_if(it->second.begin(), it->second.end(), isPersons);
                source != it->second.end()) {
                // A target "persons/person.xml" becomes "xl/persons/person.xml". That part leaves
                // both sets, so it is not written again and its name is free for the new one.
                const std::string sourcePath =
                    zedaridev::resolveRelationshipTarget(source->target, "xl");
                kept.erase(sourcePath);
                taken.erase(sourcePath);
            }
        // Runs whether or not a source part was found, so the relationship given out next is the
        // only one to a persons part.
        std::erase_if(workbookRelationships, isPersons);
        taken.emplace(personsPath);
        personsRelationshipId = WorkbookWriter::nextRelationshipId(usedIds, idCounter);
    }
    // Counted once over the whole workbook, since a style may be shared between sheets; each
    // worksheet gets the same set.
    const std::set<std::int64_t> sharedDxfs = sharedDifferentialStyles(sheets);
    planPivotParts(sheets, planning, featureWriters, features);
    // A cache keeps its read relationship id while no other relationship holds it; two tables
    // that shared a cache in the source read the same id, and the second gets a new one.
    for (WorkbookWriter::CachePlan &cache : features.caches)
        if (cache.relationshipId.empty() || !usedIds.insert(cache.relationshipId).second)
            cache.relationshipId = WorkbookWriter::nextRelationshipId(usedIds, idCounter);

    for (const Sheet &sheet : sheets) {
        // Two different losses are reported for such a sheet. Without a package source its content
        // cannot be written at all; with one its bytes go back unchanged, and only cells put into
        // it in the model are lost, so a sheet without stored cells gives no warning.
        const std::optional<zedaridev::ForeignSheet> &foreign = sheet.preserved->foreignSheet;
        if (!foreign)
            continue;
        if (!keptSource)
            warnings.add(Loss::dropped, Subject::objects, sheet.name, std::nullopt, std::nullopt,
                         foreign->kindPhrase()
                             + " cannot be rebuilt from the model; the sheet is written as an "
                               "empty worksheet");
        else if (const std::int64_t n = storedCellCount(sheet); n > 0)
            warnings.add(Loss::dropped, Subject::objects, sheet.name, std::nullopt, std::nullopt,
                         std::to_string(n) + " cell(s) written into " + foreign->kindPhrase()
                             + " are not saved: it has no grid, and the sheet is written back "
                               "as it arrived");
    }

    // Date origin: only the two systems a package can name.
    Workbook written = workbook;
    // The origin is replaced in the copy, so the caller's workbook keeps its own. Both the
    // worksheet inputs and the workbook part take the origin from the copy; reading it from the
    // caller's workbook in one of them would make serials and date system disagree.
    if (!workbook.epoch.isStandard()) {
        const zedaridev::CivilDate &origin = workbook.epoch.origin();
        // A four-digit year needs 11 bytes with the terminator. A longer date would be cut off by
        // the size limit, not written past the end.
        char date[32];
        std::snprintf(date, sizeof date, "%04lld-%02lld-%02lld",
                      static_cast<long long>(origin.year()), static_cast<long long>(origin.month()),
                      static_cast<long long>(origin.day()));
        warnings.add(Loss::degraded, Subject::formatting, std::nullopt, std::nullopt, std::nullopt,
                     std::string("the date origin ") + date
                         + " is written as the 1900 system: Excel knows only 1899-12-30 and "
                           "1904-01-01 (dates keep their day; a raw serial formatted as a date "
                           "shifts)");
        written.epoch = zedaridev::DateEpoch::system1900();
    }

    // Theme and the fixed parts' relationship ids.
    const std::optional<std::string> keptTheme = keptThemePartPath(kept);
    // Collects what the content types and the workbook relationships are written from. It has to
    // be complete before the first entry goes out.
    ManifestPlan manifest;
    manifest.macroEnabled = macroEnabled;
    manifest.newCellMetadataPath = metadataPlan.newPartPath;
    manifest.personsRelationshipId = personsRelationshipId;
    if (keptTheme) {
        manifest.themePath = *keptTheme;
        // The kept theme is rebuilt only when the model's theme differs from the one that was
        // read; otherwise its original bytes go back. The new text replaces the part under the
        // same path.
        if (workbook.theme && (!store.theme || *workbook.theme != *store.theme)) {
            kept[*keptTheme] = OpaquePart::bytes(
                ByteBuffer::copyOf(withDeclaration(themePartXML(*workbook.theme))));
            warnings.add(Loss::degraded, Subject::formatting, std::nullopt, std::nullopt,
                         std::nullopt,
                         "the theme was rewritten from its colours and fonts; its other settings "
                         "were replaced by defaults");
        }
        manifest.stylesRelationshipId = WorkbookWriter::nextRelationshipId(usedIds, idCounter);
    } else {
        // Without a kept theme one is generated under a fixed path, so it needs a relationship id
        // of its own next to the one for the styles.
        manifest.themePath = generatedThemePath;
        manifest.stylesRelationshipId = WorkbookWriter::nextRelationshipId(usedIds, idCounter);
        manifest.themeRelationshipId = WorkbookWriter::nextRelationshipId(usedIds, idCounter);
    }

    // Every part the package will hold, so that sheets leave out kept relationships to parts
    // that are gone.
    std::set<std::string> packageParts = taken;
    // The set of claimed names need not contain the parts this writer makes under fixed names.
    // Left out here, they would look like missing parts to the sheets, which would then drop
    // relationships to them.
    for (std::string_view fixed :
         {stylesPath, sharedStringsPath, workbookPath, generatedThemePath, personsPath})
        packageParts.emplace(fixed);

    // Worksheets; their rows stream later.
    std::vector<WorkbookWriter::SheetPart> sheetParts;
    sheetParts.reserve(sheets.size());
    // Writing a worksheet here yields its head, tail, relationships and extra parts, and a
    // function for the rows that is called later. The registry, the strings and the warnings are
    // shared, so the sheets go through them in sheet order.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        WorkbookWriter::WorksheetInputs inputs;
        inputs.epochOrigin = written.epoch.origin();
        inputs.sourceIsPackage = keptSource;
        inputs.partPath = sheetPlans[i].path;
        inputs.isActiveSheet = static_cast<std::int64_t>(i) == workbook.activeIndex();
        // Looked up with find, since a sheet without comments has no entry; the input then keeps
        // its default. The same holds for tables, pivots and images.
        if (auto it = features.comments.find(i); it != features.comments.end())
            inputs.comments = it->second;
        if (auto it = features.tables.find(i); it != features.tables.end())
            inputs.tables = it->second;
        if (auto it = features.pivots.find(i); it != features.pivots.end())
            inputs.pivots = it->second;
        if (auto it = features.images.find(i); it != features.images.end())
            inputs.images = it->second;
        inputs.sharedDxfs = sharedDxfs;
        // Moved out of the plan, so this sheet's metadata can be read only once.
        inputs.cellMetadata = std::move(metadataPlan.sheets[i]);
        inputs.newUUID = newUUID;
        inputs.packageParts = packageParts;
        inputs.objects = &featureWriters;
        sheetParts.push_back(
            WorkbookWriter::writeWorksheet(sheets[i], inputs, registry, strings, warnings));
    }

    // Shared strings: also when only formula results will intern text while rows stream.
    if (!strings.isEmpty() || anySheetNeedsSharedStrings(sheets))
        manifest.sharedStringsRelationshipId =
            WorkbookWriter::nextRelationshipId(usedIds, idCounter);

    // The entries this writer makes itself win over kept parts of the same name.
    const std::vector<std::pair<std::string, ByteBuffer>> extraParts = sheetExtraParts(sheetParts);
    // What is left among the kept parts is written at the very end. A name still in there would
    // appear twice in the archive, so these names go now, before the content types are built from
    // the same map.
    for (std::string_view fixed :
         {std::string_view("[Content_Types].xml"), packageRelationshipsPath,
          std::string_view("docProps/app.xml"), std::string_view("docProps/core.xml"),
          std::string_view("docProps/custom.xml"), workbookPath,
          std::string_view("xl/_rels/workbook.xml.rels"), stylesPath, sharedStringsPath})
        kept.erase(std::string(fixed));
    // The relationships part goes even when the sheet writes none of its own; otherwise the
    // source's old one would be attached to the newly written sheet.
    for (const WorkbookWriter::SheetPlan &plan : sheetPlans) {
        kept.erase(plan.path);
        kept.erase(relationshipsPartPath(plan.path));
    }
    for (const auto &[path, bytes] : extraParts)
        kept.erase(path);
    // A kept part may hold this name even though the source's persons part had another one.
    if (personsText)
        kept.erase(std::string(personsPath));

    for (std::size_t i = 0; i < sheets.size(); ++i)
        manifest.sheets.push_back(ManifestSheet::of(sheetPlans[i], sheets[i], keptSource));
    manifest.hasCustomProperties = !workbook.customProperties.empty();
    for (const auto &[path, bytes] : extraParts)
        manifest.sheetExtraPaths.push_back(path);
    manifest.pictureExtensions = features.pictureExtensions;
    manifest.chartOverrides.assign(features.chartContentTypes.begin(),
                                   features.chartContentTypes.end());
    // Content types and package relationships of the source are passed on only for a package
    // source; otherwise the manifest starts without them.
    if (keptSource) {
        manifest.keptDefaults = store.contentTypeDefaults;
        manifest.keptOverrides = store.contentTypeOverrides;
        if (auto it = store.relationships.find(std::string(packageRelationshipsPath));
            it != store.relationships.end())
            manifest.keptPackageRelationships = it->second;
    }
    // Moved from here on: the list must be complete by now, and an id given out later would not
    // reach the manifest.
    manifest.keptWorkbookRelationships = std::move(workbookRelationships);

    // Manifest, properties and workbook part.
    const auto addText = [&](std::string_view name, std::string_view text) {
        // The text is often a temporary of the caller's expression; it lives until this call
        // returns, which covers the borrowed bytes.
        packager.addEntry(name, bytesOf(text));
    };
    const std::vector<WorkbookWriter::CachePlan> &caches = features.caches;
    // Goes out before the rows stream, so the manifest already has to say whether there is a
    // shared strings part. That is why sheets that may add strings while streaming were asked
    // above.
    addText("[Content_Types].xml", contentTypesXML(manifest, kept, caches));
    if (manifest.hasCustomProperties)
        addText("docProps/custom.xml",
                withDeclaration(customPropertiesXML(workbook.customProperties)));
    addText(packageRelationshipsPath, packageRelationshipsXML(manifest.keptPackageRelationships,
                                                              kept, manifest.hasCustomProperties));
    addText("docProps/app.xml", applicationPropertiesXML());
    addText("docProps/core.xml", withDeclaration(corePropertiesXML(workbook.metadata)));
    WorkbookPartPlans workbookPlans{keptSource, sheetPlans, features.tables};
    // Takes the copy with the adjusted date origin, not the caller's workbook.
    addText(workbookPath, workbookPartXML(written, workbookPlans, caches));
    addText("xl/_rels/workbook.xml.rels", workbookRelationshipsXML(manifest, kept, caches));

    // Sheets, streamed; a kept sheet goes back as it arrived.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const WorkbookWriter::SheetPlan &plan = sheetPlans[i];
        const WorkbookWriter::SheetPart &part = sheetParts[i];
        // The bytes are added as one entry, without a declaration in front, and the part written
        // for this sheet supplies at most its relationships.
        if (keptSource && sheets[i].preserved->foreignSheet) {
            packager.addEntry(plan.path, sheets[i].preserved->foreignSheet->body.span());
        } else {
            packager.beginStreamedEntry(plan.path);
            // Passes the text on in pieces, so a sheet's rows need not be held in memory as one
            // string.
            PieceBuffer buffer(
                [&](std::span<const std::uint8_t> piece) { packager.writeStreamed(piece); });
            buffer.write(namespaces::xmlDeclaration);
            buffer.write(part.head);
            // The rows are produced only now and may still add shared strings, so the strings part
            // has to be written after this loop.
            part.rows(buffer);
            buffer.write(part.tail);
            // What the buffer still holds, the tail included, has to reach the packager before the
            // entry is closed.
            buffer.flush();
            packager.endStreamedEntry();
        }
        if (part.rels)
            addText(relationshipsPartPath(plan.path), withDeclaration(*part.rels));
    }
    for (const auto &[path, bytes] : extraParts)
        packager.addEntry(path, bytes.span());
    if (personsText)
        addText(personsPath, withDeclaration(*personsText));

    // Pivot caches: each definition, and with its records the relationships part and the
    // records bytes as they were read (the shared buffer, never copied).
    for (const WorkbookWriter::CachePlan &plan : caches) {
        // Needs both a planned path and the bytes. With only one of them the definition is written
        // without a relationship id and no further parts follow.
        const bool withRecords = plan.recordsPath && plan.cache.recordsXML;
        addText(
            plan.definitionPath,
            withDeclaration(pivotCacheDefinitionXML(
                plan.cache, withRecords ? std::optional<std::string_view>("rId1") : std::nullopt)));
        if (!withRecords)
            continue;
        // This part has to define the "rId1" that the definition refers to. The id is local to the
        // definition's own relationships, so several caches can use the same one.
        addText(
            relationshipsPartPath(plan.definitionPath),
            withDeclaration(pivotCacheRelationshipsXML(plan.definitionPath, *plan.recordsPath)));
        packager.addEntry(*plan.recordsPath, plan.cache.recordsXML->span());
    }

    // Skipped for a kept theme, which is written, rebuilt or not, with the kept parts.
    if (!keptTheme)
        addText(generatedThemePath, withDeclaration(workbook.theme ? themePartXML(*workbook.theme)
                                                                   : defaultThemePartXML()));
    // Depends on the id reserved earlier, so that the part exists exactly when the workbook has a
    // relationship to it.
    if (manifest.sharedStringsRelationshipId)
        addText(sharedStringsPath, withDeclaration(strings.partXML(registry)));
    // Comes after the worksheets, the rows and the strings, which share the registry, so that
    // formats registered along the way are included.
    addText(stylesPath, withDeclaration(registry.stylesXML()));

    // Kept parts by path; compressed ones are copied as they were stored.
    for (const auto &[path, part] : kept) {
        // Method, checksum and size come from the stored entry, so the payload is neither unpacked
        // nor packed again. A null result means the part holds plain bytes, which the other branch
        // reads.
        if (const OpaquePart::Compressed *entry = part.compressedEntry())
            packager.writeEntry(path, entry->payload.span(), entry->method, entry->crc32,
                                static_cast<std::uint64_t>(entry->uncompressedSize));
        else
            packager.addEntry(path, std::get<ByteBuffer>(part.payload()).span());
    }
    packager.finish();
    // The list is a member of a local object, so a plain return would copy it; the move avoids
    // that.
    return std::move(warnings.warnings);
}

} // namespace

std::vector<ConversionWarning> WorkbookWriter::writePackage(const Workbook &workbook,
                                                            bool macroEnabled,
                                                            zedaridev::ZipOutput &output,
                                                            const UUIDSource &newUUID) {
    // Checked before the packager exists, so an empty workbook is refused without an entry having
    // been started.
    if (workbook.sheets.empty())
        throw zedaridev::SheetError::invalidWorkbook("a workbook needs at least one sheet");
    zedaridev::ZipPackager packager(output);
    // Set before the first entry is added, so it applies to each streamed sheet.
    packager.setDeferStreamedHeaders(true);
    try {
        return writeEntries(workbook, macroEnabled, packager, newUUID);
    } catch (...) {
        // A failure may come in the middle of a streamed sheet. The encoder is let go first, then
        // the same exception goes on to the caller with its type intact.
        packager.dropEncoder();
        throw;
    }
}

zedaridev::WriteResult WorkbookWriter::write(const Workbook &workbook,
                                             const zedaridev::WriteOptions &options,
                                             bool macroEnabled, const UUIDSource &newUUID) {
    // Builds the package in memory and hands its bytes over without exposing a partial result: if
    // the write throws, both locals are discarded.
    zedaridev::MemoryZipOutput output;
    zedaridev::WriteResult result;
    result.warnings = writePackage(workbook, macroEnabled, output, newUUID);
    result.data = ByteBuffer(output.take());
    // Needs the finished warnings, so it comes after the write; the format passed along follows
    // the macro choice.
    result.suggestion = zedaridev::WriteResult::makeSuggestion(
        result.warnings, macroEnabled ? SheetFormat::xlsm : SheetFormat::xlsx, options);
    return result;
}

WorkbookWriter::UUIDSource WorkbookWriter::countingUUIDs() {
    // Held by shared pointer so that copies of the returned function continue one sequence instead
    // of repeating it. A new call starts again at 1, which makes the ids of two equal writes the
    // same. The count is not synchronised between threads.
    auto counter = std::make_shared<std::uint64_t>(0);
    return [counter] {
        std::array<std::uint8_t, 16> bytes{0x43, 0x4f, 0x52, 0x56, 0x41, 0x4e, 0x40, 0x00,
                                           0x80, 0,    0,    0,    0,    0,    0,    0};
        const std::uint64_t n = ++*counter;
        // The low six bytes of the count fill positions 10 to 15, lowest byte last: a count of 258
        // puts 1 at position 14 and 2 at position 15. The ids repeat after 2^48 calls.
        for (int i = 0; i < 6; ++i)
            bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
        return zedaridev::UUID(bytes);
    };
}

} // namespace dovevadaz
