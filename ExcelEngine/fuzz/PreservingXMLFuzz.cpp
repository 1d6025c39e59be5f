// Parses arbitrary bytes as a package part (or, when the first byte is odd, as an SVG that may
// carry a document type). A part that parses must write back to exactly the input and know its
// length; after edits the kept length must match the written bytes, those bytes must give
// themselves back when they parse, and the unedited copy must still give the input. Bad input must end in an
// ExcelError; nothing may crash, recurse deeply or hang.
#include "ExcelEngine/ExcelError.h"
#include "ExcelEngine/xml/PreservingXML.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace excelengine;
    const zedaridev::ByteBuffer input = zedaridev::ByteBuffer::copyOf({data, size});
    std::optional<PreservingXML> tree;
    try {
        tree.emplace(input, size > 0 && (data[0] & 1) != 0);
    } catch (const ExcelError &) {
        return 0;
    }
    if (tree->data() != input || tree->length() != size)
        std::abort();
    PreservingXML edited = *tree;
    std::size_t visited = 0;
    edited.root.editAll([&](XMLPiece &piece) {
        ++visited;
        if (piece.tag().empty())
            return;
        (void)piece.attributesDictionary();
        (void)piece.text();
        if (visited % 3 == 0)
            piece.setAttribute("r", std::to_string(visited));
        else if (visited % 3 == 1)
            piece.setAttribute("r", std::nullopt);
        if (visited % 5 == 0) {
            piece.expandSelfClosing();
            piece.appendChild(XMLPiece("n", {{"v", "<&>"}}, {}));
        }
        if (visited % 7 == 0 && piece.childCount() > 0)
            piece.removeChild(0);
    });
    const zedaridev::ByteBuffer written = edited.data();
    if (written.size() != edited.length())
        std::abort();
    // Written bytes that parse again must give themselves back. They need not parse: removing
    // an attribute from a start tag that the attribute scanner stops early in (`<c r="1"</v>`)
    // leaves markup the parser reads differently.
    std::optional<PreservingXML> reread;
    try {
        reread.emplace(written, true);
    } catch (const ExcelError &) {
    }
    if (reread && reread->data() != written)
        std::abort();
    if (tree->data() != input)
        std::abort();
    return 0;
}
