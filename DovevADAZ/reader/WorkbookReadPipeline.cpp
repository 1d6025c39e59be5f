/*
 * Reads a whole workbook package into a workbook and a list of warnings. The path runs from the
 * content types and package relationships to the workbook part, then through shared strings,
 * styles, theme and links to the sheets, and last to the document properties. The steps share one
 * WorkbookRead that earlier steps fill and later ones consult, so their order matters. Many steps
 * run through a callback in `readers` and are skipped when it is empty. Parts that a step takes
 * over are entered in `consumed`; the remaining ones are kept as compressed bytes when the options
 * ask for it.
 */
#include "DovevADAZ/reader/WorkbookReadPipeline.h"

#include "DovevADAZ/reader/AttributeParsing.h"
#include "DovevADAZ/reader/PackageParsers.h"
#include "DovevADAZ/reader/PartPaths.h"
#include "ZedarIdev/codec/FormatProbe.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/Unicode.h"
#include "ZedarIdev/xml/SAXDriver.h"
#include "ZedarIdev/zip/ZipArchive.h"

#include <algorithm>
#include <array>
#include <exception>

namespace dovevadaz {

using zedaridev::ByteBuffer;
using zedaridev::Relationship;
using zedaridev::SheetError;

namespace {

/// The most user-perceived characters a sheet name may have.
constexpr std::size_t maxSheetNameLength = 31;

constexpr const char *contentTypesPart = "[Content_Types].xml";
constexpr const char *packageRelationshipsPart = "_rels/.rels";

// Relationship types left out of what the store keeps for the workbook. They are compared as
// suffixes, so the leading part of the type URI does not matter, and the slash makes the whole
// last segment count. "/theme" is not listed because the theme part itself is kept.
constexpr std::array<std::string_view, 5> workbookTypesNotKept = {
    "/worksheet", "/sharedStrings", "/styles", "/calcChain", "/pivotCacheDefinition"};
constexpr std::array<std::string_view, 4> packageTypesNotKept = {
    "/officeDocument", "/core-properties", "/extended-properties", "/custom-properties"};

// Copies the relationships whose type ends in none of the suffixes, in their given order. The size
// parameter lets both lists above use it.
template <std::size_t N>
std::vector<Relationship> withoutTypes(const std::vector<Relationship> &relationships,
                                       const std::array<std::string_view, N> &suffixes) {
    std::vector<Relationship> kept;
    for (const Relationship &relationship : relationships)
        if (std::none_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
                return relationship.type.ends_with(suffix);
            }))
            kept.push_back(relationship);
    return kept;
}

/// The quoted values of every attribute whose name ends in "Id" or "id", in order: the
/// relationship ids of an `externalReferences` element's entries.
std::vector<std::string_view> idAttributeValues(std::string_view xml) {
    std::vector<std::string_view> values;
    // Starting at 1 means a match always has a character before it, so xml[at - 1] below stays
    // inside the text.
    std::size_t position = 1;
    while (position < xml.size()) {
        // Searches for the shared ending of "Id" and "id" and then checks the letter before it. In
        // r:id="rId7" the match is at the "d", the letter before is "i", and the value taken is
        // rId7.
        const std::size_t at = xml.find("d=\"", position);
        if (at == std::string_view::npos)
            break;
        const char before = xml[at - 1];
        const std::size_t valueStart = at + 3;
        const std::size_t close = xml.find('"', valueStart);
        // An empty value or one without a closing quote is passed over.
        if ((before == 'I' || before == 'i') && close != std::string_view::npos
            && close > valueStart) {
            values.push_back(xml.substr(valueStart, close - valueStart));
            // Continues after the closing quote, so text inside a value is not searched for
            // further attributes.
            position = close + 1;
            continue;
        }
        position = at + 1;
    }
    return values;
}

/// The calculation settings the kept calcPr attributes describe.
void applyCalculationAttributes(const std::map<std::string, std::string> &attributes,
                                zedaridev::CalculationSettings &settings) {
    // Gives a view into the map's own string, valid while the map is unchanged. An absent
    // attribute gives none, and the settings below then keep the value they had.
    auto value = [&](const char *name) -> std::optional<std::string_view> {
        const auto found = attributes.find(name);
        if (found == attributes.end())
            return std::nullopt;
        return std::string_view(found->second);
    };
    if (isTrueAttribute(value("iterate")))
        settings.iterationEnabled = true;
    if (const std::optional<std::int64_t> steps = integerAttribute(value("iterateCount")))
        settings.iterationSteps = *steps;
    if (const std::optional<double> delta = decimalAttribute(value("iterateDelta")))
        settings.iterationMaximumDifference = *delta;
    // The attribute states the opposite of the setting: "0" or "false" in any letter case turns
    // precision as shown on, and any other text turns it off.
    if (const std::optional<std::string_view> full = value("fullPrecision"))
        settings.precisionAsShown = *full == "0" || asciiLowercased(*full) == "false";
    if (const std::optional<std::string_view> mode = value("calcMode"))
        settings.calcMode = zedaridev::CalculationSettings::calcModeFromString(*mode);
}

/// The external links named in the kept externalReferences element.
std::vector<zedaridev::ExternalLink> readExternalLinks(const WorkbookRead &read) {
    const auto &fragments = read.workbookPart.fragments;
    const auto references =
        std::find_if(fragments.begin(), fragments.end(), [](const zedaridev::XMLFragment &f) {
            return f.element == "externalReferences";
        });
    if (references == fragments.end())
        return {};
    std::vector<zedaridev::ExternalLink> links;
    std::int64_t index = 0;
    for (std::string_view id : idAttributeValues(references->xml)) {
        // Counted before the relationship is looked up, so a link keeps its position in the
        // element. If the second of three ids has no relationship, the links returned carry the
        // numbers 1 and 3.
        ++index;
        const auto relationship =
            std::find_if(read.workbookRelationships.begin(), read.workbookRelationships.end(),
                         [&](const Relationship &r) { return r.id == id; });
        if (relationship == read.workbookRelationships.end())
            continue;
        const std::string path = read.workbookTarget(*relationship);
        ExternalLinkParser parser;
        try {
            // The parser lives outside the try block, so an unreadable link part still gives a
            // link, with whatever sheet names were read.
            const ByteBuffer bytes = read.archive->read(path);
            zedaridev::SAXDriver::parseData(bytes.span(), path, parser);
        } catch (const std::exception &) {
            // What was parsed before the failure stands.
        }
        const std::vector<Relationship> linkRelationships =
            readRelationships(*read.archive, relationshipsPartPath(path));
        std::string target;
        const Relationship *book = nullptr;
        // The relationship the link part names by id comes first. When it names none, or the id is
        // not found, the first relationship of the external path type is used.
        if (parser.bookRelID)
            for (const Relationship &r : linkRelationships)
                if (r.id == *parser.bookRelID) {
                    book = &r;
                    break;
                }
        if (!book)
            book = firstRelationshipOfType(linkRelationships, "/externalLinkPath");
        // A target that cannot be percent-decoded is kept as written. Without any relationship the
        // target stays empty, but the link is still added and keeps its number.
        if (book)
            target = percentDecoded(book->target).value_or(book->target);
        links.push_back({index, std::move(target), std::move(parser.sheetNames)});
    }
    return links;
}

/// The bytes of a part, or none when it cannot be read.
std::optional<ByteBuffer> tryRead(const zedaridev::ZipArchive &archive, const std::string &path) {
    try {
        return archive.read(path);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

/// The part of the first package relationship of the type, when the package holds it.
std::optional<std::string> packagePart(const WorkbookRead &read, std::string_view suffix) {
    // Looks at the first relationship of the type alone. Its target is resolved against the
    // package root, and a target the archive does not hold counts as no part.
    const Relationship *relationship = firstRelationshipOfType(read.packageRelationships, suffix);
    if (!relationship)
        return std::nullopt;
    std::string path = zedaridev::resolveRelationshipTarget(relationship->target, "");
    if (!read.archive->contains(path))
        return std::nullopt;
    return path;
}

} // namespace

std::string WorkbookRead::workbookTarget(const Relationship &relationship) const {
    // Depends on workbookDirectory, so it must not be called before readWorkbookPackage has set
    // that field.
    return zedaridev::resolveRelationshipTarget(relationship.target, workbookDirectory);
}

std::vector<Relationship>
workbookRelationshipsKept(const std::vector<Relationship> &relationships) {
    return withoutTypes(relationships, workbookTypesNotKept);
}

std::vector<Relationship> packageRelationshipsKept(const std::vector<Relationship> &relationships) {
    return withoutTypes(relationships, packageTypesNotKept);
}

// Fails by exception: input that cannot be opened, a missing workbook part, an overlong sheet
// name, an error from a sheet and a workbook without sheets all end the read, and no partial
// workbook is returned.
WorkbookReadOutcome readWorkbookPackage(const ByteBuffer &bytes,
                                        const zedaridev::ReadOptions &options,
                                        const PartReaders &readers) {
    // Refuse what can never be opened; open the package under the caller's limits.
    if (std::optional<zedaridev::UnopenableInput> reason =
            zedaridev::unopenableInput::detect(bytes.span()))
        throw SheetError::unopenable(*reason);
    WorkbookRead read(options);
    // Held by shared pointer because the sheet reading context below takes a share in the same
    // archive.
    read.archive = std::make_shared<const zedaridev::ZipArchive>(bytes, options.limits);
    const zedaridev::ZipArchive &archive = *read.archive;
    // A second check that needs the archive open, since it looks at the package's contents and not
    // at the raw bytes.
    if (std::optional<zedaridev::UnopenableInput> reason =
            zedaridev::unopenableInput::detectInArchive(archive))
        throw SheetError::unopenable(*reason);
    read.workbook.formulaCells = options.formulaCells;

    // Content types, when the package has them.
    if (archive.contains(contentTypesPart)) {
        // Nothing is caught here: a package may lack this part, but an exception from reading or
        // parsing it ends the whole read.
        const ByteBuffer types = archive.read(contentTypesPart);
        ContentTypesParser parser;
        zedaridev::SAXDriver::parseData(types.span(), contentTypesPart, parser);
        read.contentTypeDefaults = std::move(parser.defaults);
        read.contentTypeOverrides = std::move(parser.overrides);
        read.consumed.insert(contentTypesPart);
    }

    // Package relationships; a missing or broken part is an empty list.
    read.packageRelationships = readRelationships(archive, packageRelationshipsPart);
    // Entered even when the part is absent. That does no harm, because the set is only asked about
    // names the archive holds.
    read.consumed.insert(packageRelationshipsPart);

    // The workbook part and whether it is macro-enabled.
    if (const Relationship *office =
            firstRelationshipOfType(read.packageRelationships, "/officeDocument"))
        read.workbookPath = zedaridev::resolveRelationshipTarget(office->target, "");
    else
        read.workbookPath = "xl/workbook.xml";
    // Covers both the path a relationship gave and the default path used when there is no such
    // relationship.
    if (!archive.contains(read.workbookPath))
        throw SheetError::malformedPart(read.workbookPath, "workbook part missing");
    // Looks at the override for this exact path. Without one, macroEnabled keeps its initial
    // value.
    if (const auto type = read.contentTypeOverrides.find(read.workbookPath);
        type != read.contentTypeOverrides.end())
        read.macroEnabled = type->second.find("macroEnabled") != std::string::npos;

    // The workbook part and what it says about the workbook.
    {
        const ByteBuffer part = archive.read(read.workbookPath);
        zedaridev::SAXDriver::parseData(part.span(), read.workbookPath, read.workbookPart);
        read.consumed.insert(read.workbookPath);
    }
    // A reference into `read`, as is `workbook` below. Both are used until the end, so `read` must
    // not be moved from before the return.
    const WorkbookXMLParser &book = read.workbookPart;
    // A longer sheet name was kept and written back into a file other programs refuse; like a
    // row past the last, it fails the read.
    for (std::size_t i = 0; i < book.sheets.size(); ++i)
        if (const std::size_t length = zedaridev::graphemeCount(book.sheets[i].name);
            length > maxSheetNameLength)
            throw SheetError::malformedPart(
                read.workbookPath, "the name of sheet " + std::to_string(i + 1) + " has "
                                       + std::to_string(length) + " characters; a sheet name has "
                                       + std::to_string(maxSheetNameLength) + " at most");
    zedaridev::Workbook &workbook = read.workbook;
    workbook.epoch =
        book.date1904 ? zedaridev::DateEpoch::system1904() : zedaridev::DateEpoch::system1900();
    workbook.definedNames.write() = book.definedNames;
    workbook.codeName = book.codeName;
    workbook.protection = book.protection;
    applyCalculationAttributes(book.calcPrAttributes, workbook.calculationSettings);
    {
        zedaridev::PreservationStore &store = workbook.preserved.write();
        // The calculation attributes are kept as text as well as applied to the settings above, so
        // those the settings do not model are not lost.
        store.calcPrAttributes = book.calcPrAttributes;
        store.workbookFragments = book.fragments;
        store.workbookRootAttributes = std::map<std::string, std::string>(
            book.rootAttributes().begin(), book.rootAttributes().end());
        store.workbookPrAttributes = book.workbookPrAttributes;
        store.sourceFormat =
            read.macroEnabled ? zedaridev::SheetFormat::xlsm : zedaridev::SheetFormat::xlsx;
    }

    // Workbook relationships, based at the workbook part's directory.
    const std::string workbookRelationshipsPath = relationshipsPartPath(read.workbookPath);
    read.workbookRelationships = readRelationships(archive, workbookRelationshipsPath);
    read.consumed.insert(workbookRelationshipsPath);
    // Must be set before the first workbookTarget call, which resolves relative targets against
    // it.
    read.workbookDirectory = partDirectory(read.workbookPath);
    // With a fallback the result always holds a value, which is why the shared strings and styles
    // paths are dereferenced without a test. The theme and calculation chain pass no fallback and
    // have to be tested.
    auto workbookPartOfType = [&](std::string_view suffix,
                                  const char *fallback) -> std::optional<std::string> {
        if (const Relationship *r = firstRelationshipOfType(read.workbookRelationships, suffix))
            return read.workbookTarget(*r);
        if (fallback)
            return std::string(fallback);
        return std::nullopt;
    };

    // Shared strings.
    const std::string sharedStringsPath =
        *workbookPartOfType("/sharedStrings", "xl/sharedStrings.xml");
    if (readers.sharedStrings && archive.contains(sharedStringsPath)) {
        readers.sharedStrings(read, sharedStringsPath);
        // Marked as consumed only when a reader took it. Without a reader the part falls through
        // to the unknown parts kept at the end.
        read.consumed.insert(sharedStringsPath);
    }

    // Styles, and the style fields of the workbook and the store.
    const std::string stylesPath = *workbookPartOfType("/styles", "xl/styles.xml");
    if (readers.styles) {
        const bool exists = archive.contains(stylesPath);
        // Called even when the package has no styles part. The reader then gets none in place of a
        // path.
        readers.styles(read, exists ? std::optional<std::string>(stylesPath) : std::nullopt);
        if (exists)
            read.consumed.insert(stylesPath);
    }

    // Theme: read into the model and still kept whole.
    if (const std::optional<std::string> themePath = workbookPartOfType("/theme", nullptr);
        themePath && readers.theme && archive.contains(*themePath)) {
        // The path is deliberately not entered in `consumed`, so the part is also copied with the
        // unknown parts when those are preserved.
        const ByteBuffer themeBytes = archive.read(*themePath);
        if (std::optional<zedaridev::Theme> theme = readers.theme(themeBytes, *themePath)) {
            workbook.theme = *theme;
            workbook.preserved.write().theme = std::move(*theme);
        }
    }

    // The calculation chain is dropped: neither modelled nor kept.
    if (const std::optional<std::string> chain = workbookPartOfType("/calcChain", nullptr))
        read.consumed.insert(*chain);

    // External links (their parts stay in the package).
    workbook.externalLinks.write() = readExternalLinks(read);

    // Pivot caches, the styles' lookups and phonetic runs, persons.
    if (readers.pivotCaches)
        readers.pivotCaches(read);
    if (readers.prepareSheets)
        readers.prepareSheets(read);
    if (readers.persons)
        readers.persons(read);

    // The sheets, merged in sheet order; the first error in that order fails the read.
    std::vector<zedaridev::Sheet> sheets;
    bool anyUnread = false;
    {
        // Filled only after the pivot cache, preparation and person readers have run, because it
        // takes over results from `read` that they may have set.
        SheetReadContext context;
        context.zip = read.archive;
        context.sst = read.sharedStrings;
        context.phonetics = read.sharedStringPhonetics;
        context.styles = read.styles;
        context.epoch = workbook.epoch;
        context.options = options;
        context.contentTypes = read.contentTypeOverrides;
        context.rels = read.workbookRelationships;
        context.base = read.workbookDirectory;
        context.pivotCaches = read.pivotCaches;
        context.workbookPath = read.workbookPath;
        context.persons = read.persons;
        // One budget is made for the whole context, not one for each sheet.
        context.cellBudget = zedaridev::CellBudget::create(options.cellLimit);
        context.worksheetReader = readers.worksheet;
        context.attachmentReaders = readers.sheetAttachments;
        for (SheetReadContext::Result &result : context.readSheets(book.sheets)) {
            // Results are visited in sheet order, so when several sheets failed, the error of the
            // earliest one is thrown.
            if (result.error)
                std::rethrow_exception(result.error);
            if (result.sheet) {
                anyUnread = anyUnread || result.sheet->preserved.read().isUnread;
                sheets.push_back(std::move(*result.sheet));
            }
            // Done even for a result without a sheet, so its consumed parts and warnings are still
            // counted.
            read.consumed.insert(result.consumed.begin(), result.consumed.end());
            read.warnings.insert(read.warnings.end(),
                                 std::make_move_iterator(result.warnings.begin()),
                                 std::make_move_iterator(result.warnings.end()));
        }
    }

    // A workbook needs a sheet; kept sheet parts refer to shared strings by index.
    if (sheets.empty())
        throw SheetError::invalidWorkbook("workbook has no sheets");
    // True when at least one sheet is flagged as unread. Otherwise the store gets no copy of the
    // shared strings.
    if (anyUnread) {
        // The kept sheet parts refer to shared strings by index.
        zedaridev::PreservationStore &store = workbook.preserved.write();
        store.sharedStrings = read.sharedStrings;
        store.sharedStringPhonetics = read.sharedStringPhonetics;
    }
    // The local sheet list is moved from here. The steps below reach the sheets through the
    // workbook.
    workbook.sheets = zedaridev::Sheets(std::move(sheets));

    // Cell metadata.
    if (readers.cellMetadata)
        readers.cellMetadata(read);

    // Active sheet and sheet-scoped names.
    workbook.setActiveIndex(
        std::min(static_cast<std::int64_t>(workbook.sheets.size()) - 1, book.activeTab));
    // Runs after the sheets are in the workbook, since these names belong to single sheets.
    applyLocalDefinedNames(book.localNames, workbook);

    // Document properties.
    if (const std::optional<std::string> path = packagePart(read, "/core-properties");
        path && readers.coreProperties) {
        // A property part that cannot be read does not end the read here. The reader gets a null
        // pointer and decides what to return, and the part still counts as consumed.
        const std::optional<ByteBuffer> part = tryRead(archive, *path);
        workbook.metadata = readers.coreProperties(part ? &*part : nullptr, *path);
        read.consumed.insert(*path);
    }
    // Stays at its default values when there is no such part or no reader, and the source
    // information below is then built from those.
    ApplicationProperties application;
    if (const std::optional<std::string> path = packagePart(read, "/extended-properties");
        path && readers.applicationProperties) {
        const std::optional<ByteBuffer> part = tryRead(archive, *path);
        application = readers.applicationProperties(part ? &*part : nullptr, *path);
        read.consumed.insert(*path);
    }
    if (const std::optional<std::string> path = packagePart(read, "/custom-properties");
        path && readers.customProperties) {
        const std::optional<ByteBuffer> part = tryRead(archive, *path);
        workbook.customProperties = readers.customProperties(part ? &*part : nullptr, *path);
        read.consumed.insert(*path);
    }

    // Where the file came from.
    workbook.sourceInfo = zedaridev::SourceInfo{
        read.macroEnabled ? zedaridev::SheetFormat::xlsm : zedaridev::SheetFormat::xlsx,
        application.application, application.version, std::nullopt};
    workbook.preserved.write().application = application.application;

    // Everything not taken over travels whole, still compressed.
    if (options.preservesUnknownParts) {
        zedaridev::PreservationStore &store = workbook.preserved.write();
        // Relationships of parts read into the model are filtered out, and the others stay so that
        // the kept parts remain reachable.
        store.relationships[read.workbookPath] =
            workbookRelationshipsKept(read.workbookRelationships);
        store.relationships[packageRelationshipsPart] =
            packageRelationshipsKept(read.packageRelationships);
        store.contentTypeDefaults = read.contentTypeDefaults;
        for (const std::string &name : archive.names()) {
            // Names ending in a slash are directory entries without content. Consumed parts are
            // left out because a step above has already dealt with them.
            if (name.ends_with('/') || read.consumed.contains(name))
                continue;
            zedaridev::ZipArchive::CompressedEntry entry = archive.compressedEntry(name);
            // The method, checksum and uncompressed size travel with the data, since the
            // compressed bytes cannot be interpreted or written back as an entry without them.
            store.parts.insert_or_assign(
                name,
                zedaridev::OpaquePart::compressed(std::move(entry.data), entry.entry.method,
                                                  entry.entry.crc32, entry.entry.uncompressedSize));
        }
        // Follows the loop above because it asks which parts were kept. An override for a part
        // that is not in the store is left out.
        for (const auto &[part, type] : read.contentTypeOverrides)
            if (store.parts.contains(part))
                store.contentTypeOverrides.insert_or_assign(part, type);
    }

    // Must stay last: after these moves the references into `read` no longer show the finished
    // workbook.
    return {std::move(read.workbook), std::move(read.warnings)};
}

} // namespace dovevadaz
