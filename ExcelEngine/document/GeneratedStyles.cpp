/*
 * Grafts a cell format rendered by the XLSX writer into the styles tree of an existing package.
 * StylesPartEdit::addCellFormat renders the style, picks the base and the generated xf, and passes
 * both to mergeGeneratedCellFormat. There the fonts, fills, borders and number formats are
 * appended first and the xf last, because its ids must be shifted to where those items landed. The
 * tables of known names steer mergeStyleElement, which settles for each element what the generated
 * side decides and what survives from the base. Edits gather in one tree, which goes into the
 * package only through store.
 */
#include "ExcelEngine/document/GeneratedStyles.h"

#include "ExcelEngine/document/ExcelDocument.h"
#include "ExcelEngine/document/PackageEdit.h"
#include "ExcelEngine/document/detail/DocumentInternals.h"
#include "ExcelEngine/document/detail/StartTags.h"
#include "ExcelEngine/package/PreservingZIP.h"
#include "ZedarIdev/cells/Cell.h"
#include "ZedarIdev/cells/CellValue.h"
#include "ZedarIdev/codec/CodecSet.h"
#include "ZedarIdev/sheet/Sheet.h"
#include "ZedarIdev/workbook/Workbook.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace excelengine {

using zedaridev::CellStyle;

namespace {

using Names = std::span<const std::string_view>;

constexpr std::string_view valOnly[] = {"val"};
// A listed name is dropped from the base when the generated element lacks it, while an unlisted
// one, such as quotePrefix, is carried over. An attribute that the model starts to decide must
// therefore be added here, or its old value would linger after a merge.
constexpr std::string_view xfAttributes[] = {
    "numFmtId",          "fontId",    "fillId",    "borderId",    "xfId",
    "applyNumberFormat", "applyFont", "applyFill", "applyBorder", "applyAlignment",
    "applyProtection"};
constexpr std::string_view alignmentAttributes[] = {"horizontal",  "vertical", "wrapText",
                                                    "shrinkToFit", "indent",   "textRotation"};
constexpr std::string_view protectionAttributes[] = {"locked", "hidden"};
constexpr std::string_view borderAttributes[] = {"diagonalUp", "diagonalDown", "outline"};
constexpr std::string_view edgeAttributes[] = {"style"};
constexpr std::string_view patternFillAttributes[] = {"patternType"};
constexpr std::string_view gradientFillAttributes[] = {"type",  "degree", "left",
                                                       "right", "top",    "bottom"};
constexpr std::string_view stopAttributes[] = {"position"};
constexpr std::string_view colorAttributes[] = {"rgb", "theme", "tint", "indexed", "auto"};

constexpr std::string_view xfChildren[] = {"alignment", "protection"};
// A listed child that the generated font lacks disappears in the merge, which is how switching
// bold off removes b. An unlisted one, such as shadow, is copied from the base.
constexpr std::string_view fontChildren[] = {
    "name", "sz", "b", "i", "u", "strike", "color", "family", "scheme", "vertAlign", "charset"};
constexpr std::string_view fillChildren[] = {"patternFill", "gradientFill"};
constexpr std::string_view patternFillChildren[] = {"fgColor", "bgColor"};
constexpr std::string_view gradientFillChildren[] = {"stop"};
constexpr std::string_view colorChildren[] = {"color"};
constexpr std::string_view borderChildren[] = {"left", "right", "top", "bottom", "diagonal"};

bool isEdge(std::string_view name) {
    return name == "left" || name == "right" || name == "top" || name == "bottom"
           || name == "diagonal";
}

bool listed(Names names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// An empty result marks a child that is not an element, such as the text between two tags. The
// loops below rely on this to skip such children.
std::string_view childName(const XMLPiece &parent, std::size_t index) {
    return detail::localNameOfOpening(parent.childOpening(index));
}

// Font, fill and border ids are positions among the elements, so text must not count: three fonts
// with line breaks around each are seven children but give 3.
std::size_t elementChildCount(const XMLPiece &parent) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < parent.childCount(); ++i)
        if (!childName(parent, i).empty())
            ++count;
    return count;
}

// The child index of the element child at `position` among the element children.
std::optional<std::size_t> elementChildIndex(const XMLPiece &parent, std::size_t position) {
    // The position is lowered only at element children, since the name test comes first. With
    // position 2, the first two elements bring it to 0 and the third is returned; the return also
    // comes before an unsigned wrap could matter.
    for (std::size_t i = 0; i < parent.childCount(); ++i)
        if (!childName(parent, i).empty() && position-- == 0)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> firstChildNamed(const XMLPiece &parent, std::string_view name) {
    for (std::size_t i = 0; i < parent.childCount(); ++i)
        if (childName(parent, i) == name)
            return i;
    return std::nullopt;
}

std::optional<std::int64_t> attributeInteger(const XMLPiece &piece, std::string_view name) {
    return detail::integerAttribute(piece.opening(), name);
}

// An element with `tag` and nothing else, written self-closing.
XMLPiece emptyElement(std::string_view tag) {
    XMLPiece element(tag, {}, {});
    element.setOpening("<" + std::string(tag) + "/>");
    element.setClosing("");
    return element;
}

// Where a carried-over child of an `xf` goes so the children keep their schema order
// (alignment, protection, extLst): before the first child that ranks after it, else last.
std::size_t xfChildInsertionIndex(const XMLPiece &xf, std::string_view name) {
    // For a protection going into an xf that holds alignment and extLst this gives 1, between the
    // two; for an alignment going into an xf that holds only protection it gives 0.
    for (std::size_t i = 0; i < xf.childCount(); ++i) {
        const std::string_view other = childName(xf, i);
        if (other == "extLst" || (name == "alignment" && other == "protection"))
            return i;
    }
    return xf.childCount();
}

// Any name other than fonts and fills is taken as borders, here and in samePart, so a further
// collection would need its own branch in both.
std::string_view idAttributeOf(std::string_view collection) {
    if (collection == "fonts")
        return "fontId";
    if (collection == "fills")
        return "fillId";
    return "borderId";
}

bool samePart(std::string_view collection, const CellStyle &a, const CellStyle &b) {
    if (collection == "fonts")
        return a.font == b.font;
    if (collection == "fills")
        return a.fill == b.fill;
    return a.border == b.border;
}

// A name outside the schema list gets the size of the list, 11, which is higher than every real
// rank. Callers must test for that value before they compare ranks.
std::size_t rankOf(std::string_view name) {
    const auto found = std::find(styleSheetChildOrder.begin(), styleSheetChildOrder.end(), name);
    return static_cast<std::size_t>(found - styleSheetChildOrder.begin());
}

// The largest number format id a reader accepts (an unsigned 32-bit integer).
constexpr std::int64_t largestNumberFormatID = std::numeric_limits<std::uint32_t>::max();

// Appends the generated number formats under fresh ids to the document's `numFmts`; gives the
// generated id texts with the ids they were given.
std::map<std::string, std::string> mergeNumberFormats(XMLPiece &styleSheet,
                                                      const XMLPiece &generated) {
    std::map<std::string, std::string> renumbered;
    // This may insert numFmts at the front of the style sheet, which moves the index of every
    // later child. Indexes obtained earlier must not be used after this call.
    const std::size_t index = ensureStyleCollection("numFmts", styleSheet);
    styleSheet.editChild(index, [&](XMLPiece &numFmts) {
        // Custom ids start at 164; with none in the part, the highest counts as 163.
        std::int64_t next = 164;
        for (std::size_t i = 0; i < numFmts.childCount(); ++i) {
            if (childName(numFmts, i).empty())
                continue;
            // Ids below the running value are ignored, so the order of the entries does not
            // matter: 164 and 170 give 165 and then 171. An id at or above the limit parks the
            // value one past the limit, where the check below refuses to hand it out.
            if (const std::optional<std::int64_t> id =
                    attributeInteger(numFmts.child(i), "numFmtId"))
                if (*id >= next)
                    next = *id < largestNumberFormatID ? *id + 1 : largestNumberFormatID + 1;
        }
        for (std::size_t i = 0; i < generated.childCount(); ++i) {
            if (childName(generated, i) != "numFmt")
                continue;
            XMLPiece format = generated.child(i);
            if (const std::optional<std::string> id = format.attribute("numFmtId")) {
                // Tested for each format rather than once up front, so a full id range is an error
                // only when a generated format really needs a number.
                if (next > largestNumberFormatID)
                    throw ExcelError::invalidPackage(
                        "The style table has no free number format id left.");
                const std::string assigned = std::to_string(next++);
                // The key is the id exactly as the writer spelled it, because the xf is later
                // looked up by the text of its own numFmtId.
                renumbered[*id] = assigned;
                format.setAttribute("numFmtId", assigned);
            }
            format.setAttribute("xmlns", spreadsheetMainNamespace);
            numFmts.expandSelfClosing();
            numFmts.appendChild(std::move(format));
        }
        // Counted afresh instead of adding to the stored number, so a missing or wrong count in
        // the document does not carry on.
        std::size_t count = 0;
        for (std::size_t i = 0; i < numFmts.childCount(); ++i)
            if (childName(numFmts, i) == "numFmt")
                ++count;
        numFmts.setAttribute("count", std::to_string(count));
    });
    return renumbered;
}

} // namespace

// The returned span views a constant table with static storage, so it stays valid after the call.
// A new element kind needs a look at both this lookup and knownStyleChildren, since
// mergeStyleElement consults the two together.
std::span<const std::string_view> knownStyleAttributes(std::string_view localName) {
    if (localName == "xf")
        return xfAttributes;
    if (localName == "alignment")
        return alignmentAttributes;
    if (localName == "protection")
        return protectionAttributes;
    if (localName == "border")
        return borderAttributes;
    if (isEdge(localName))
        return edgeAttributes;
    if (localName == "patternFill")
        return patternFillAttributes;
    if (localName == "gradientFill")
        return gradientFillAttributes;
    if (localName == "stop")
        return stopAttributes;
    if (localName == "color" || localName == "fgColor" || localName == "bgColor")
        return colorAttributes;
    // Covers simple elements such as sz or b, and also containers such as font and fill, whose
    // other base attributes are thereby carried over.
    return valOnly;
}

std::span<const std::string_view> knownStyleChildren(std::string_view localName) {
    if (localName == "xf")
        return xfChildren;
    if (localName == "font")
        return fontChildren;
    if (localName == "fill")
        return fillChildren;
    if (localName == "patternFill")
        return patternFillChildren;
    if (localName == "gradientFill")
        return gradientFillChildren;
    if (localName == "stop" || isEdge(localName))
        return colorChildren;
    if (localName == "border")
        return borderChildren;
    // An empty list ends the recursion of mergeStyleElement: a border leads to left, left to
    // color, and color stops here after its attributes are merged.
    return {};
}

XMLPiece mergeStyleElement(const XMLPiece &base, const XMLPiece &generated) {
    // Starting from a copy of the generated element gives its values and its child order
    // precedence; the steps below only merge into that copy or add to it.
    XMLPiece result = generated;
    // Both tables are looked up by the name of the base alone, so the two arguments have to be the
    // same kind of element.
    const std::string_view name = base.localName();

    const Names known = knownStyleAttributes(name);
    std::vector<std::pair<std::string, std::string>> carried;
    const std::string_view opening = base.opening();
    // For a base xf with quotePrefix and applyFont, and a generated xf with neither, quotePrefix
    // is carried and applyFont is not. An unlisted attribute that both sides have keeps the
    // generated value.
    base.scanAttributes([&](std::string_view attribute, ByteRange, ByteRange value) {
        if (!listed(known, attribute) && !generated.attributeValueRange(attribute))
            carried.emplace_back(attribute, PreservingXML::decodeEntities(opening.substr(
                                                value.begin, value.end - value.begin)));
        return false;
    });
    for (const auto &[attribute, value] : carried)
        result.setAttribute(attribute, value);

    const Names children = knownStyleChildren(name);
    if (children.empty())
        return result;

    // Replacing a child in place leaves the number of children unchanged, so the index stays valid
    // throughout. A generated child without a partner in the base is left as the writer made it.
    for (std::size_t i = 0; i < result.childCount(); ++i) {
        const std::string_view childLocal = childName(result, i);
        if (childLocal.empty() || !listed(children, childLocal))
            continue;
        if (const std::optional<std::size_t> match = firstChildNamed(base, childLocal))
            result.setChild(i, mergeStyleElement(base.child(*match), result.child(i)));
    }

    for (const std::string_view kept :
         {std::string_view("alignment"), std::string_view("protection")}) {
        // Only the child list of xf contains these two names, so for every other element both
        // rounds end here.
        if (!listed(children, kept) || firstChildNamed(result, kept))
            continue;
        const std::optional<std::size_t> match = firstChildNamed(base, kept);
        if (!match)
            continue;
        const XMLPiece baseChild = base.child(*match);
        // Merging over an empty element filters out the listed attributes: a base alignment with
        // horizontal and readingOrder leaves readingOrder alone. The old horizontal must not
        // return, since the new style did not ask for it.
        XMLPiece remains = mergeStyleElement(baseChild, emptyElement(baseChild.tag()));
        // When only listed attributes were there, nothing is left, and adding the empty element
        // would serve no purpose.
        if (!detail::hasAttributes(remains) && remains.childCount() == 0)
            continue;
        result.expandSelfClosing();
        result.insertChild(xfChildInsertionIndex(result, kept), std::move(remains));
    }

    // Runs after alignment and protection have been placed, so an extLst of the base xf lands
    // behind them as the schema order requires.
    for (std::size_t i = 0; i < base.childCount(); ++i) {
        const std::string_view childLocal = childName(base, i);
        if (childLocal.empty() || listed(children, childLocal))
            continue;
        result.expandSelfClosing();
        result.appendChild(base.child(i));
    }
    return result;
}

// The returned index holds only until another child is inserted in front of it, which a later call
// for an earlier collection may do.
std::size_t ensureStyleCollection(std::string_view name, XMLPiece &styleSheet) {
    if (const std::optional<std::size_t> found = firstChildNamed(styleSheet, name))
        return *found;
    const std::size_t rank = rankOf(name);
    std::size_t at = styleSheet.childCount();
    for (std::size_t i = 0; i < styleSheet.childCount(); ++i) {
        const std::string_view other = childName(styleSheet, i);
        // Text and unlisted elements would both rank 11 and so look like later children. Without
        // this test a new collection could land in front of a comment or unknown element ahead of
        // its proper place.
        if (other.empty() || rankOf(other) == styleSheetChildOrder.size())
            continue;
        // With fonts, fills and dxfs present, a missing cellXfs has rank 5 and goes in front of
        // dxfs, whose rank is 7.
        if (rankOf(other) > rank) {
            at = i;
            break;
        }
    }
    styleSheet.insertChild(at, XMLPiece(qualifiedTagName(name, styleSheet), {{"count", "0"}}, {}));
    return at;
}

XMLPiece prepareGeneratedItem(std::size_t position, const XMLPiece &item,
                              std::string_view collection, const GeneratedCellFormat &format) {
    const std::string_view idAttribute = idAttributeOf(collection);
    XMLPiece result = item;
    // -1 stands for an id that is absent or not an integer.
    const std::int64_t generatedID =
        format.generatedXf ? attributeInteger(*format.generatedXf, idAttribute).value_or(-1) : -1;
    const std::int64_t baseID =
        format.baseXf ? attributeInteger(*format.baseXf, idAttribute).value_or(-1) : -1;
    // The generated id is the one from before any shifting, so it compares directly with the
    // position in the generated collection. An absent id is -1 and matches no position, and the
    // test on the base id keeps a negative value out of the unsigned cast below.
    if (generatedID == static_cast<std::int64_t>(position) && baseID >= 0) {
        // The base id refers to the tree as it stood before this merge, so the lookup uses that
        // copy and not the collection now being extended.
        const std::optional<XMLPiece> existing = format.untouchedRoot.firstElement(collection);
        const std::optional<std::size_t> index =
            existing ? elementChildIndex(*existing, static_cast<std::size_t>(baseID))
                     : std::nullopt;
        // A base id beyond the end of its collection yields no index, and the generated item is
        // then used unmerged.
        if (index) {
            const XMLPiece baseItem = existing->child(*index);
            const bool unchanged = format.previousStyle
                                   && samePart(collection, *format.previousStyle, format.newStyle);
            // The plain copy keeps even listed attributes and children as the document wrote them,
            // where a merge would lose those the writer leaves out.
            result = unchanged ? baseItem : mergeStyleElement(baseItem, item);
        }
    }
    result.setAttribute("xmlns", spreadsheetMainNamespace);
    return result;
}

std::int64_t mergeGeneratedCellFormat(XMLPiece &styleSheet, const GeneratedCellFormat &format) {
    styleSheet.expandSelfClosing();

    // Holds how many elements each collection had before the append. The keys view string
    // literals, so they outlive the loop that fills the map.
    std::map<std::string_view, std::int64_t> offsets;
    for (const std::string_view collection :
         {std::string_view("fonts"), std::string_view("fills"), std::string_view("borders")}) {
        const std::optional<XMLPiece> generated = format.generatedRoot.firstElement(collection);
        if (!generated)
            continue;
        const std::size_t index = ensureStyleCollection(collection, styleSheet);
        styleSheet.editChild(index, [&](XMLPiece &existing) {
            // Must be read before the first append, because the generated items start at exactly
            // this position.
            offsets[collection] = static_cast<std::int64_t>(elementChildCount(existing));
            existing.expandSelfClosing();
            std::size_t position = 0;
            for (std::size_t i = 0; i < generated->childCount(); ++i) {
                if (childName(*generated, i).empty())
                    continue;
                existing.appendChild(
                    prepareGeneratedItem(position++, generated->child(i), collection, format));
            }
            existing.setAttribute("count", std::to_string(elementChildCount(existing)));
        });
    }

    std::map<std::string, std::string> renumbered;
    if (const std::optional<XMLPiece> generated = format.generatedRoot.firstElement("numFmts"))
        renumbered = mergeNumberFormats(styleSheet, *generated);

    // Looked up only after the other collections are in place, since inserting any of them in
    // front of cellXfs would make an earlier index point to the wrong child.
    const std::size_t cellXfsIndex = ensureStyleCollection("cellXfs", styleSheet);
    if (!format.generatedXf)
        throw ExcelError::invalidPackage("The generated style has no cell format.");
    XMLPiece xf = *format.generatedXf;
    for (const auto &[collection, attribute] :
         {std::pair<std::string_view, std::string_view>("fonts", "fontId"),
          {"fills", "fillId"},
          {"borders", "borderId"}}) {
        // With 5 fonts in the document, a generated fontId of 1 becomes 6. An id the writer left
        // out counts as 0, the first item of the generated collection.
        const std::int64_t id = attributeInteger(xf, attribute).value_or(0);
        const auto offset = offsets.find(collection);
        xf.setAttribute(attribute,
                        std::to_string(id + (offset == offsets.end() ? 0 : offset->second)));
    }
    // Only ids declared in the generated numFmts are replaced. A built-in id such as 14 has no
    // entry there and keeps its meaning in any workbook, so it stays.
    if (const std::optional<std::string> id = xf.attribute("numFmtId"))
        if (const auto mapped = renumbered.find(*id); mapped != renumbered.end())
            xf.setAttribute("numFmtId", mapped->second);
    if (format.baseXf) {
        // The shifted ids survive this merge because they are listed attributes, which come from
        // the generated side only; merging first would not change that, but the renumbering must
        // act on the writer's own ids.
        xf = mergeStyleElement(*format.baseXf, xf);
        // The generated xfId points into the writer's cellStyleXfs, which is not copied, so the
        // link of the base format is put back.
        xf.setAttribute("xfId", format.baseXf->attribute("xfId").value_or("0"));
    } else {
        xf.setAttribute("xfId", "0");
    }
    xf.setAttribute("xmlns", spreadsheetMainNamespace);

    // The number of xf elements before the append is the index of the new one: with 12 present, it
    // gets index 12 and the count becomes 13.
    std::int64_t index = 0;
    styleSheet.editChild(cellXfsIndex, [&](XMLPiece &cellXfs) {
        for (std::size_t i = 0; i < cellXfs.childCount(); ++i)
            if (childName(cellXfs, i) == "xf")
                ++index;
        cellXfs.expandSelfClosing();
        cellXfs.appendChild(std::move(xf));
        cellXfs.setAttribute("count", std::to_string(index + 1));
    });
    return index;
}

PreservingXML
generatedStylesPart(const CellStyle &style,
                    const zedaridev::Cow<std::vector<zedaridev::NamedStyle>> &namedStyles) {
    zedaridev::Workbook workbook = zedaridev::Workbook::initDefault();
    // The named styles of the document go along so that a style referring to one of them is
    // written in a workbook that contains it.
    workbook.namedStyles = namedStyles;
    workbook.modifySheet(std::size_t(0), [&](zedaridev::Sheet &sheet) {
        sheet.setCell(zedaridev::Cell(zedaridev::CellValue::integer(1), style), 1, 1);
    });
    const zedaridev::ByteBuffer bytes = packageCodecSet()
                                            .write(workbook, zedaridev::SheetFormat::xlsx,
                                                   detail::DocumentInternals::packageWriteOptions())
                                            .data;
    const PreservingZIP package(bytes);
    return PreservingXML(package.read("xl/styles.xml"), /*allowsDoctype=*/false);
}

StylesPartEdit::StylesPartEdit(PackageEdit &transaction, std::optional<std::string> stylesPath)
    : m_transaction(transaction)
    , m_path(std::move(stylesPath)) {}

std::int64_t StylesPartEdit::addCellFormat(const CellStyle &style, std::int64_t baseIndex,
                                           const std::optional<CellStyle> &previousStyle) {
    if (!m_path)
        throw ExcelError::unsafeEdit(
            "This workbook has no style table; adding formatting cannot be done safely.");
    if (style.namedStyle) {
        const std::vector<zedaridev::NamedStyle> &named = *m_transaction.model().namedStyles;
        if (std::none_of(named.begin(), named.end(), [&](const zedaridev::NamedStyle &entry) {
                return entry.name == *style.namedStyle;
            }))
            throw ExcelError::invalidInput("The named style does not exist in this workbook.");
    }
    const PreservingXML generated = generatedStylesPart(style, m_transaction.model().namedStyles);
    // Later calls reuse the tree with the formats already added, so a base index may also refer to
    // a format from an earlier call.
    if (!m_tree)
        m_tree = m_transaction.parsedPart(*m_path);

    GeneratedCellFormat format{generated.root, std::nullopt,  std::nullopt,
                               m_tree->root,   previousStyle, style};
    if (const std::optional<XMLPiece> cellXfs = m_tree->root.firstElement("cellXfs")) {
        // Positions count xf elements only. For base index 2 the third xf is taken and the loop
        // then stops; a negative index fails the first test, so no base is set.
        std::int64_t position = 0;
        for (std::size_t i = 0; i < cellXfs->childCount() && position <= baseIndex; ++i) {
            if (childName(*cellXfs, i) != "xf")
                continue;
            if (position++ == baseIndex)
                format.baseXf = cellXfs->child(i);
        }
    }
    // The test comes before the decrement, so the unsigned index runs from the last child down to
    // 0 and an empty collection is never entered. When no xf is found, mergeGeneratedCellFormat
    // throws.
    if (const std::optional<XMLPiece> cellXfs = generated.root.firstElement("cellXfs"))
        for (std::size_t i = cellXfs->childCount(); i-- > 0;)
            if (childName(*cellXfs, i) == "xf") {
                format.generatedXf = cellXfs->child(i);
                break;
            }

    PreservingXML edited = *m_tree;
    std::int64_t index = 0;
    edited.root.editFirst("styleSheet", [&](XMLPiece &styleSheet) {
        index = mergeGeneratedCellFormat(styleSheet, format);
    });
    m_tree = std::move(edited);
    m_added = true;
    return index;
}

void StylesPartEdit::store() {
    // The flag is set only after a tree was stored and a path was known to exist, so both may be
    // dereferenced past this point.
    if (!m_added)
        return;
    m_transaction.package().replace(*m_path, m_tree->content());
}

std::int64_t PackageEdit::addCellFormat(const CellStyle &style,
                                        const std::optional<std::string> &stylesPath,
                                        std::int64_t baseIndex,
                                        const std::optional<CellStyle> &previousStyle) {
    // Each call parses the part and writes it back once. An operation that adds several formats
    // can share one StylesPartEdit instead, and when the addition throws, the store is not
    // reached.
    StylesPartEdit edit(*this, stylesPath);
    const std::int64_t index = edit.addCellFormat(style, baseIndex, previousStyle);
    edit.store();
    return index;
}

} // namespace excelengine
