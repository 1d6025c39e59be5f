/*
 * Runs a two-row insertion through the shifting passes over real workbooks and expects none of
 * them to be refused. Files that can't be opened, have no sheets or fail the package scan are
 * passed over. For the rest, the first sheet is the edited one: the worksheets go first, then the
 * workbook's defined names, then charts and the parts related to that sheet. Each pass works on
 * its own copy of a part, so the opened document stays as it was and no pass sees another's
 * result. Refusals are collected per file and compared once at the end, so one run shows them all.
 */
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/PackageParts.h"
#include "ExcelEngine/document/PartShifting.h"
#include "ExcelEngine/document/WorksheetPart.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/xml/PreservingXML.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/tests/support/TestData.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace excelengine {
namespace {

namespace fs = std::filesystem;

// The internal relationship targets of a part, resolved; none when it has no relationships.
std::set<std::string> relatedTargets(const ExcelDocument &document, const std::string &partPath) {
    std::set<std::string> targets;
    const std::string rels = relsPartPath(partPath);
    const std::vector<std::string> names =
        detail::DocumentInternals::package(document)->partNames();
    // A part need not have a relationships part, so its presence is checked before parsing.
    if (std::find(names.begin(), names.end(), rels) == names.end())
        return targets;
    // Targets are resolved against the owning part's path, which lets the caller compare them
    // directly with the package's part names. A relationship without a Target is skipped.
    for (const XMLPiece &relationship :
         elementsNamed(detail::DocumentInternals::parsedPart(document, rels).root, "Relationship"))
        if (isInternalRelationship(relationship))
            if (const std::optional<std::string> target = relationship.attribute("Target"))
                targets.insert(resolvePartPath(*target, partPath));
    return targets;
}

// Runs a pass over a copy of the part and holds what it wrote to our own reader; the pass's
// refusal passes through.
void shiftPartCopy(const ExcelDocument &document, const std::string &path,
                   const std::function<void(XMLPiece &)> &pass) {
    PreservingXML tree = detail::DocumentInternals::parsedPart(document, path);
    pass(tree.root);
    const std::string written = tree.root.written();
    // An EXPECT, not a throw: a part that no longer parses fails the test under its path, and the
    // remaining parts are still tried.
    EXPECT_NO_THROW(PreservingXML(zedaridev::ByteBuffer::copyOf(written))) << path;
}

// The passes of inserting two rows at the top of the first sheet, over every part they touch:
// no package that the package scan lets through may be refused (nothing is cut, nothing moves
// past a limit, no table column is deleted), and each rewritten part must parse again.
TEST(PartShiftingCorpus, InsertingRowsPassesEveryPackageTheScanAccepts) {
    const fs::path corpus = zedaridev::testsupport::corpusPath();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    std::map<std::string, std::string> refusals;
    int shifted = 0;
    for (const auto &file : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = file.path().extension().string();
        if (extension != ".xlsx" && extension != ".xlsm")
            continue;
        // Declared outside the try block because the passes below still use it after opening and
        // scanning have succeeded.
        std::optional<ExcelDocument> document;
        WorkbookPartPaths paths;
        try {
            document = ExcelDocument::initFromPackage(zedaridev::ByteBuffer::copyOf(
                std::string_view(zedaridev::testsupport::readFileBytes(file.path()))));
            PackageEdit(*document).commit(PackageEdit::Model::patched);
            paths = detail::DocumentInternals::locateWorkbookParts(*document);
            // The code below takes the first sheet name and the first sheet path without a further
            // check, so both lists must be non-empty.
            if (paths.sheetPaths.empty() || document->workbook().sheets.size() == 0)
                continue;
            detail::DocumentInternals::scanPackageForStructuralEdit(*document, paths, false);
        } catch (const std::exception &) {
            // Whatever fails up to here means the package was not accepted for editing; that is
            // outside this test and does not count as a refusal.
            continue;
        }
        const std::vector<std::string> sheetNames = document->workbook().sheetNames();
        // Two rows inserted before row 1, so row 5 becomes row 7. No table column is deleted,
        // hence the empty last member.
        AxisShift shift{zedaridev::FormulaExpr::Axis::rows, 1, 2, sheetNames.at(0), {}};
        try {
            // Paths and names are paired by position; the loop stops at the shorter list.
            for (std::size_t s = 0; s < paths.sheetPaths.size() && s < sheetNames.size(); ++s) {
                const std::string &path = paths.sheetPaths[s];
                shiftPartCopy(*document, path, [&](XMLPiece &root) {
                    if (s == 0)
                        root.editFirst("sheetData", [&](XMLPiece &sheetData) {
                            shiftSheetDataRows(sheetData, shift.axis, shift.count, shift.index);
                        });
                    // Collected after the rows have moved, and handed on by pointer, so it has to
                    // outlive the shiftWorksheetPart call.
                    const ChangedFormulaCells changed = collectChangedFormulaCells(
                        root, document->workbook(), static_cast<std::int64_t>(s), shift,
                        sheetNames[s]);
                    shiftWorksheetPart(root, {sheetNames[s], s == 0, &changed}, shift);
                });
            }
            shiftPartCopy(*document, paths.workbookPath, [&](XMLPiece &root) {
                shiftDefinedNames(root, sheetNames, shift);
            });
            // Only the edited sheet's own related parts hold positions on it. Charts are taken
            // from the whole package, because a series on another sheet can still name the edited
            // one.
            const std::set<std::string> related = relatedTargets(*document, paths.sheetPaths[0]);
            for (const std::string &name :
                 detail::DocumentInternals::package(*document)->partNames())
                if (name.ends_with(".xml")
                    && (name.find("/charts/") != std::string::npos || related.contains(name)))
                    shiftPartCopy(*document, name, [&](XMLPiece &root) {
                        shiftRelatedPart(root, name, related, shift);
                    });
            ++shifted;
        } catch (const ExcelError &error) {
            // Only these two error types count as refusals. Another exception would leave the test
            // body and fail the test at once.
            refusals[file.path().filename().string()] = error.description();
        } catch (const zedaridev::SheetError &error) {
            refusals[file.path().filename().string()] = error.description();
        }
    }
    // With an empty or fully skipped corpus the refusal map would be empty too, so at least one
    // package must have gone through all the passes.
    EXPECT_GT(shifted, 0);
    EXPECT_EQ(refusals, (std::map<std::string, std::string>{}));
}

} // namespace
} // namespace excelengine
