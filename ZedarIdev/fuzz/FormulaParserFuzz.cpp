// Formula text in both dialects: the lenient parser must never fail, every tree it builds must
// survive the tree operations, and XLSX text it prints must read back as the same tree.
#include "ZedarIdev/formula/FormulaFunctionNames.h"
#include "ZedarIdev/formula/FormulaParser.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using zedaridev::FormulaExpr;
using zedaridev::FormulaParser;
using zedaridev::SheetFormat;

// Trees whose text reads back as another tree: a call of a bare function that has an "_xlfn."
// spelling prints with the prefix (by design); a range with a literal end (a row and a number,
// from text such as "1:2.") prints as a range of rows; and a range with a defined name spelled
// like column letters or a row number, which only white space kept from reading as a column or
// a row ("S:<LF>anM", "E!1:<LF>F!1"), cannot always be written without that white space.
bool printsAsAnotherTree(const FormulaExpr &tree) {
    bool found = false;
    (void)tree.transform([&found](const FormulaExpr &e) {
        using Kind = FormulaExpr::Kind;
        if (e.kind() == Kind::call
            && zedaridev::FormulaFunctionNames::dialectName(e.textValue(), SheetFormat::xlsx)
                   != e.textValue())
            found = true;
        if (e.kind() == Kind::range) {
            for (const FormulaExpr *end : {&e.left(), &e.right()}) {
                const Kind k = end->kind();
                if (k == Kind::number || k == Kind::string || k == Kind::boolean || k == Kind::error
                    || k == Kind::missing)
                    found = true;
                if (k == Kind::name) {
                    const std::string &name = end->textValue();
                    const auto letter = [](char c) {
                        return std::isalpha(static_cast<unsigned char>(c)) != 0;
                    };
                    const auto digit = [](char c) {
                        return std::isdigit(static_cast<unsigned char>(c)) != 0;
                    };
                    if ((name.size() <= 3 && std::all_of(name.begin(), name.end(), letter))
                        || std::all_of(name.begin(), name.end(), digit))
                        found = true;
                }
            }
        }
        return e;
    });
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (const SheetFormat dialect : {SheetFormat::xlsx, SheetFormat::ods}) {
        const FormulaExpr tree = FormulaParser::parseOrKeep(text, dialect);
        const FormulaExpr same = tree.transform([](const FormulaExpr &e) { return e; });
        if (!same.isSameNode(tree) || !(same == tree) || same.hash() != tree.hash())
            std::abort();
        (void)tree.references();
        (void)tree.referencedSheetNames();
        (void)tree.firstLiveDataFunction();
        (void)tree.fitsDialect(SheetFormat::ods);
        (void)tree.shiftingAllReferences(-3, FormulaExpr::Axis::rows, 2);
        (void)tree.shiftingAllReferences(2, FormulaExpr::Axis::columns, 1);
        (void)tree.renamingSheet("Sheet1", "New 'name'");
        const std::string printed = tree.storedText(dialect);
        if (tree.isUnparsed() || dialect != SheetFormat::xlsx || printsAsAnotherTree(tree))
            continue;
        const FormulaExpr again = FormulaParser::parseOrKeep(printed, dialect);
        if (!(again == tree)) {
            std::fprintf(stderr, "printed text reads back differently: %s\n", printed.c_str());
            std::abort();
        }
    }
    return 0;
}
