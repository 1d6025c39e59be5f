#include "ExcelEngine/document/CalculationChain.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ZedarIdev/support/Unicode.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>

namespace excelengine {

namespace {

// The children the workbook schema places after calcPr; a new calcPr goes before the first.
constexpr std::array<std::string_view, 9> calcPrFollowers = {
    "oleSize",       "customWorkbookViews", "pivotCaches",       "smartTagPr", "smartTagTypes",
    "webPublishing", "fileRecoveryPr",      "webPublishObjects", "extLst"};

bool isCalcPrFollower(std::string_view localName) {
    return std::find(calcPrFollowers.begin(), calcPrFollowers.end(), localName)
           != calcPrFollowers.end();
}

// Removes the children of `element` for which `drop` holds, keeping the others in order.
template <typename Predicate>
void removeChildrenWhere(XMLPiece &element, Predicate &&drop) {
    for (std::size_t i = element.childCount(); i-- > 0;)
        if (drop(element.child(i)))
            element.removeChild(i);
}

// Parses the part, applies `edit` to its first element of that local name (when there is
// one) and stores the written tree in the package.
void rewritePart(const ExcelDocument &document, PreservingZIP &package, std::string_view name,
                 std::string_view localName, const XMLPiece::Edit &edit) {
    PreservingXML tree = detail::DocumentInternals::parsedPart(document, name);
    tree.root.editFirst(localName, edit);
    package.replace(name, tree.content());
}

} // namespace

bool ensureCalcPr(XMLPiece &workbook) {
    bool hasCalcPr = false;
    std::size_t insertAt = workbook.childCount();
    for (std::size_t i = 0; i < workbook.childCount(); ++i) {
        const std::string_view name = XMLPiece::localNameOf(workbook.child(i).tag());
        if (name == "calcPr") {
            hasCalcPr = true;
            break;
        }
        if (insertAt == workbook.childCount() && isCalcPrFollower(name))
            insertAt = i;
    }
    if (!hasCalcPr) {
        workbook.expandSelfClosing();
        workbook.insertChild(insertAt, XMLPiece(qualifiedTagName("calcPr", workbook), {}, {}));
    }
    // The first calcPr in document order below the workbook element: the direct child unless
    // an earlier child holds one of its own.
    const bool found = workbook.editFirst("calcPr", [](XMLPiece &calcPr) {
        calcPr.setAttribute("fullCalcOnLoad", "1");
        calcPr.setAttribute("forceFullCalc", "1");
    });
    return found;
}

void dropCalcChainRelationships(XMLPiece &relationships) {
    removeChildrenWhere(relationships, [](const XMLPiece &child) {
        const std::optional<std::string> type = child.attribute("Type");
        return type && std::string_view(*type).ends_with("/calcChain");
    });
}

void removeContentTypeOverrides(XMLPiece &types, const std::vector<std::string> &partNames) {
    removeChildrenWhere(types, [&](const XMLPiece &child) {
        const std::string partName = child.attribute("PartName").value_or(std::string());
        std::string_view name = partName;
        while (!name.empty() && name.front() == '/')
            name.remove_prefix(1);
        return std::find(partNames.begin(), partNames.end(), name) != partNames.end();
    });
}

void ExcelDocument::removeCalculationChain(std::string_view workbookPartPath) {
    assert(m_package && "the calculation chain is removed only from a document with a package");
    // Always runs, so that every content edit leaves the workbook asking for a full
    // calculation: new formulas are written without cached results.
    rewritePart(*this, *m_package, workbookPartPath, "workbook",
                [](XMLPiece &workbook) { ensureCalcPr(workbook); });

    std::vector<std::string> chains;
    for (const std::string &name : m_package->partNames())
        if (zedaridev::lowerCased(name).ends_with("/calcchain.xml")
            && std::find(chains.begin(), chains.end(), name) == chains.end())
            chains.push_back(name);
    if (chains.empty())
        return;
    for (const std::string &name : chains)
        m_package->removeAll(name);
    rewritePart(*this, *m_package, relsPartPath(workbookPartPath), "Relationships",
                dropCalcChainRelationships);
    rewritePart(*this, *m_package, "[Content_Types].xml", "Types",
                [&](XMLPiece &types) { removeContentTypeOverrides(types, chains); });
}

} // namespace excelengine
