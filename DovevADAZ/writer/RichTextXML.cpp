/*
 * Produces the markup of phonetic guides and decides when a text element must keep its white
 * space; two plain helpers filter links and turn exceptions into messages. The guide writer emits
 * the runs first and the phoneticPr element last, and may add a font to the style registry on the
 * way, so a guide has to be written before the registry's fonts are.
 */
#include "DovevADAZ/writer/RichTextXML.h"

#include "DovevADAZ/writer/StyleRegistry.h"
#include "DovevADAZ/writer/detail/CellText.h"
#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/xml/XML.h"

#include <algorithm>
#include <cstdint>

namespace dovevadaz {

using zedaridev::Hyperlink;
using zedaridev::PhoneticText;
using zedaridev::XML;

namespace {

// The UTF-8 bytes of U+3000, matched as a whole since front() and back() see a single byte.
constexpr std::string_view ideographicSpace = "\xE3\x80\x80";

using detail::appendInteger;

} // namespace

bool needsSpacePreserve(std::string_view text) noexcept {
    if (text.empty())
        return false;
    if (text.front() == ' ' || text.back() == ' ' || text.starts_with(ideographicSpace)
        || text.ends_with(ideographicSpace))
        return true;
    return text.find_first_of("\n\t") != std::string_view::npos;
}

void appendPhoneticXML(std::string &out, const PhoneticText &phonetic, StyleRegistry &registry) {
    for (const PhoneticText::Run &run : phonetic.runs) {
        out += "<rPh sb=\"";
        // Negative bounds are raised to 0, so a run from -1 to 2 is written with sb 0 and eb 2.
        appendInteger(out, std::max<std::int64_t>(run.lowerBound, 0));
        out += "\" eb=\"";
        appendInteger(out, std::max<std::int64_t>(run.upperBound, 0));
        out += needsSpacePreserve(run.text) ? "\"><t xml:space=\"preserve\">" : "\"><t>";
        XML::appendEscapedKeepingControls(out, run.text);
        out += "</t></rPh>";
    }
    out += "<phoneticPr fontId=\"";
    // A guide without a font refers to font 0 and leaves the registry untouched.
    appendInteger(out, phonetic.font ? registry.fontID(*phonetic.font) : 0);
    out += "\" type=\"";
    out += PhoneticText::toString(phonetic.kind);
    out += "\" alignment=\"";
    out += PhoneticText::toString(phonetic.alignment);
    out += "\"/>";
}

std::string phoneticXML(const std::optional<PhoneticText> &phonetic, StyleRegistry &registry) {
    std::string out;
    if (phonetic)
        appendPhoneticXML(out, *phonetic, registry);
    return out;
}

std::vector<Hyperlink> hyperlinksExcept(const std::vector<Hyperlink> &links,
                                        const Hyperlink &kept) {
    std::vector<Hyperlink> remaining;
    // Each link equal to the kept one is dropped, repeats included: A, B, A without A leaves B.
    std::copy_if(links.begin(), links.end(), std::back_inserter(remaining),
                 [&](const Hyperlink &link) { return !(link == kept); });
    return remaining;
}

std::string errorText(const std::exception &error) {
    if (const auto *sheetError = dynamic_cast<const zedaridev::SheetError *>(&error))
        if (sheetError->kind() == zedaridev::SheetError::Kind::invalidWorkbook)
            return sheetError->detail();
    return error.what();
}

} // namespace dovevadaz
