// The feature blocks of the worksheet reader: conditional formats, data validations and the
// auto filter. Every element inside one of these blocks comes here, past the cell path.
#include "DovevADAZ/reader/AttributeParsing.h"
#include "DovevADAZ/reader/RawValueTable.h"
#include "DovevADAZ/reader/SheetExtensions.h"
#include "DovevADAZ/reader/SheetParser.h"
#include "ZedarIdev/cells/MultiCellRange.h"

#include <algorithm>
#include <array>
#include <utility>

namespace dovevadaz {

using zedaridev::Color;
using zedaridev::ConditionalFormattingRule;
using zedaridev::ConditionalValue;
using zedaridev::DataBar;
using zedaridev::DataValidation;
using zedaridev::SAXAttributes;

namespace {

/// The attributes of `dataValidation` that the model has a field for. A validation with any
/// other attribute cannot be written back faithfully from the model.
constexpr std::array<std::string_view, 13> modelledValidationAttributes = {
    "type",  "errorStyle",  "imeMode", "operator", "allowBlank", "showDropDown", "showInputMessage",
    "showErrorMessage", "errorTitle", "error", "promptTitle", "prompt", "sqref"};

// Copies the text out of the attribute view and keeps an absent attribute (nullopt) apart from one
// that is present but empty ("").
std::optional<std::string> featureText(const SAXAttributes &attributes, std::string_view name) {
    const std::optional<std::string_view> text = attributes.value(name);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Stands in until `endRule` puts the first collected colour over it, so it stays only in a bar
// whose rule gave no readable colour.
Color defaultBarColor() { return Color::rgb("FF000000"); }

// `endRule` starts from this bar when a data bar rule closes without having held a `dataBar`
// element. Both lengths stay unset.
DataBar defaultDataBar() {
    return DataBar(defaultBarColor(),
                   {.minimum = ConditionalValue::min(), .maximum = ConditionalValue::max()},
                   std::nullopt, std::nullopt, /*showsValue=*/true);
}

/// `text` without white space and line breaks at either end.
std::string_view trimmedID(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    // Text of nothing but blanks gives npos, on which `substr` would throw. Otherwise a space,
    // "{A}" and a line break give first = 1 and last = 3, so the length is 3 - 1 + 1 = 3.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

// The open block, not the element name, picks the handler. `startSetting` sets `m_featureBlock`
// when a block opens and `endFeatureBlock` puts it back to none, after which elements are ignored
// here.
void SheetParser::startFeatureElement(std::string_view name, const SAXAttributes &attributes) {
    switch (m_featureBlock) {
    case FeatureBlock::autoFilter:
        m_filter.startElement(name, attributes, &m_sheet.sortState);
        if (m_filter.sawUnknownDynamicFilter())
            m_sheet.hasUnmodelledFilters = true;
        return;
    case FeatureBlock::conditionalFormatting:
        startConditionalElement(name, attributes);
        return;
    case FeatureBlock::validations:
        if (name == "dataValidation") {
            startValidation(attributes);
        } else if ((name == "formula1" || name == "formula2") && m_validation) {
            // Remembers which of the two formula fields the text belongs to. A validation that
            // `startValidation` refused leaves `m_validation` empty, so its formulas are passed
            // over.
            m_validationFormula = name == "formula1" ? 1 : 2;
            m_featureTextField = FeatureText::validationFormula;
            // One buffer serves rule formulas, extension identifiers and validation formulas in
            // turn, and `m_featureTextField` says whose text it holds. Clearing it at the start
            // keeps earlier text out of this formula.
            m_featureText.clear();
        }
        return;
    case FeatureBlock::none:
        return;
    }
}

void SheetParser::endFeatureElement(std::string_view name) {
    switch (m_featureBlock) {
    case FeatureBlock::autoFilter:
        if (std::optional<zedaridev::FilterColumn> column = m_filter.endElement(name))
            m_sheet.filterColumns.write().push_back(std::move(*column));
        return;
    case FeatureBlock::conditionalFormatting:
        endConditionalElement(name);
        return;
    case FeatureBlock::validations:
        endValidationElement(name);
        return;
    case FeatureBlock::none:
        return;
    }
}

void SheetParser::startConditionalElement(std::string_view name,
                                          const SAXAttributes &attributes) {
    // Tested before the names of a rule's children, so that an element inside the extension list
    // is not taken for a `cfvo`, `color` or `formula` of the rule.
    if (m_inCfExtension) {
        // A rule's extension list may hold only the identifier of its extension record.
        if (name == "id") {
            m_featureTextField = FeatureText::extensionID;
            m_featureText.clear();
        } else if (name != "ext") {
            // One such element marks the whole block: `endFeatureBlock` then leaves the block out
            // of the model and `keepFeatureBlock` keeps its XML instead.
            m_unmodelledConditional = true;
        }
        return;
    }
    if (name == "cfRule") {
        if (m_conditional)
            startRule(attributes);
        return;
    }
    // There is no open rule for a child of the block itself, or for a child of a rule that
    // `startRule` refused. The refusal has already set the flag, so that rule's content needs no
    // further look.
    if (!m_cfRule) {
        if (name == "extLst")
            m_unmodelledConditional = true;
        return;
    }
    if (name == "cfvo") {
        // Collected in document order, because `endRule` gives the values their meaning by
        // position. A missing or unknown type reads as a number, and a missing `gte` as true.
        m_cfValues.emplace_back(
            rawValueCase<ConditionalValue::Kind>(attributes.value("type").value_or("num"))
                .value_or(ConditionalValue::Kind::num),
            featureText(attributes, "val"), isNotFalseAttribute(attributes.value("gte")));
    } else if (name == "color") {
        if (std::optional<Color> color = parseColorAttributes(attributes))
            m_cfColors.push_back(std::move(*color));
    } else if (name == "dataBar") {
        // The colour and both ends are placeholders here. They come from separate `cfvo` and
        // `color` elements, which `endRule` puts in once the rule is complete.
        m_cfDataBar = DataBar(defaultBarColor(),
                              {.minimum = ConditionalValue::min(),
                               .maximum = ConditionalValue::max()},
                              integerAttribute(attributes.value("minLength")),
                              integerAttribute(attributes.value("maxLength")),
                              isNotFalseAttribute(attributes.value("showValue")));
    } else if (name == "iconSet") {
        // The value list starts empty and is filled in `endRule` from the collected `cfvo`
        // elements.
        m_cfIconSet = zedaridev::IconSet(
            std::string(attributes.value("iconSet").value_or("3TrafficLights1")), {},
            isNotFalseAttribute(attributes.value("showValue")),
            isNotFalseAttribute(attributes.value("percent")),
            isTrueAttribute(attributes.value("reverse")));
    } else if (name == "formula") {
        m_featureTextField = FeatureText::ruleFormula;
        m_featureText.clear();
    } else if (name == "extLst") {
        // Until the matching end element, every start element inside the rule goes to the
        // extension branch above.
        m_inCfExtension = true;
    }
}

void SheetParser::startRule(const SAXAttributes &attributes) {
    using Rule = ConditionalFormattingRule;
    const std::optional<Rule::Kind> kind =
        rawValueCase<Rule::Kind>(attributes.value("type").value_or(""));
    // With `m_cfRule` left empty, the handlers pass over this rule's children and its end element,
    // while the flag sends the whole block to the kept XML.
    if (!kind) {
        m_unmodelledConditional = true;
        return;
    }
    std::optional<Rule::TimePeriod> period;
    if (const std::optional<std::string_view> text = attributes.value("timePeriod")) {
        period = rawValueCase<Rule::TimePeriod>(*text);
        // The rule stays modelled without its period; the sheet says something was lost.
        if (!period)
            m_sheet.hasUnmodelledConditionalFormats = true;
    }
    const std::optional<std::string_view> operatorText = attributes.value("operator");
    // The parts left empty here are filled later: formulas and the extension identifier as their
    // elements end, the colour scale, bar or icon set in `endRule`. A missing priority reads as 1.
    Rule rule(*kind, integerAttribute(attributes.value("priority")).value_or(1),
              isTrueAttribute(attributes.value("stopIfTrue")), std::nullopt, {},
              operatorText ? rawValueCase<Rule::Operator>(*operatorText) : std::nullopt,
              featureText(attributes, "text"), period, integerAttribute(attributes.value("rank")),
              isTrueAttribute(attributes.value("bottom")),
              isTrueAttribute(attributes.value("percent")),
              isNotFalseAttribute(attributes.value("aboveAverage")),
              isTrueAttribute(attributes.value("equalAverage")),
              integerAttribute(attributes.value("stdDev")), std::nullopt, std::nullopt,
              std::nullopt);
    if (const std::optional<std::int64_t> dxf = integerAttribute(attributes.value("dxfId"))) {
        // The index is kept even when it leads to no style. With three entries in `dxfs()`, index
        // 2 also sets `rule.style`, while 3 or -1 sets only the ID.
        rule.sourceStyleID = *dxf;
        if (m_styles && *dxf >= 0 && static_cast<std::uint64_t>(*dxf) < m_styles->dxfs().size())
            rule.style = m_styles->dxfs()[static_cast<std::size_t>(*dxf)];
    }
    m_cfRule = std::move(rule);
    // `endRule` does not clear the icon set or the bar, and uses each only for its own kind of
    // rule. Emptying all four here keeps one rule's parts out of the next.
    m_cfValues.clear();
    m_cfColors.clear();
    m_cfIconSet.reset();
    m_cfDataBar.reset();
}

// Needs an open `m_cfRule`, which the caller checks. Only now are all children known, so the
// collected parts are put together according to the rule's kind and the rule is handed to the open
// block.
void SheetParser::endRule() {
    ConditionalFormattingRule &rule = *m_cfRule;
    switch (rule.kind) {
    case ConditionalFormattingRule::Kind::colorScale:
        rule.colorScale = zedaridev::ColorScale(std::move(m_cfValues), std::move(m_cfColors));
        break;
    case ConditionalFormattingRule::Kind::dataBar: {
        DataBar bar = m_cfDataBar ? std::move(*m_cfDataBar) : defaultDataBar();
        // The first value is the minimum and the second the maximum. Values of 10 and 90 replace
        // both ends; a single value of 10 replaces the minimum and leaves the maximum as the bar
        // had it.
        if (!m_cfValues.empty())
            bar.minimum = m_cfValues[0];
        if (m_cfValues.size() > 1)
            bar.maximum = m_cfValues[1];
        if (!m_cfColors.empty())
            bar.color = m_cfColors[0];
        rule.dataBar = std::move(bar);
        break;
    }
    case ConditionalFormattingRule::Kind::iconSet: {
        zedaridev::IconSet set = m_cfIconSet ? std::move(*m_cfIconSet)
                                             : zedaridev::IconSet("3TrafficLights1", {}, true,
                                                                  true, false);
        set.values = std::move(m_cfValues);
        rule.iconSet = std::move(set);
        break;
    }
    // Other kinds need no assembly: their attributes and formulas are on the rule already.
    default:
        break;
    }
    // A moved-from vector has unspecified contents, so both are emptied explicitly.
    m_cfValues.clear();
    m_cfColors.clear();
    if (m_conditional)
        m_conditional->rules.push_back(std::move(rule));
    // `rule` refers into `m_cfRule`, so the reset has to follow its last use.
    m_cfRule.reset();
}

void SheetParser::endConditionalElement(std::string_view name) {
    // Both the name and the text field must match, so the end of a `formula` whose text was not
    // being collected changes nothing.
    if (name == "formula" && m_featureTextField == FeatureText::ruleFormula) {
        if (m_cfRule)
            m_cfRule->formulas.push_back(std::move(m_featureText));
        m_featureText.clear();
        m_featureTextField = FeatureText::none;
    } else if (name == "id" && m_featureTextField == FeatureText::extensionID) {
        if (m_cfRule)
            m_cfRule->extensionID = std::string(trimmedID(m_featureText));
        m_featureText.clear();
        m_featureTextField = FeatureText::none;
    } else if (name == "extLst" && m_inCfExtension) {
        m_inCfExtension = false;
        // An extension list that gave no identifier has nothing in the model to stand for it, so
        // the block must be kept as XML.
        if (!m_cfRule || !m_cfRule->extensionID)
            m_unmodelledConditional = true;
    } else if (name == "cfRule" && m_cfRule) {
        endRule();
    }
}

void SheetParser::startValidation(const SAXAttributes &attributes) {
    const std::optional<std::string_view> sqref = attributes.value("sqref");
    std::optional<zedaridev::MultiCellRange> ranges =
        sqref ? zedaridev::MultiCellRange::parse(*sqref) : std::nullopt;
    // Without readable ranges the validation cannot be placed. It is skipped, and the flag makes
    // `keepFeatureBlock` keep the whole block as text.
    if (!ranges) {
        m_unmodelledValidation = true;
        return;
    }
    // An attribute outside the list flags the block but does not stop the reading;
    // `keepFeatureBlock` clears the validations read so far.
    for (const zedaridev::SAXAttribute &attribute : attributes)
        if (std::find(modelledValidationAttributes.begin(), modelledValidationAttributes.end(),
                      attribute.name)
            == modelledValidationAttributes.end())
            m_unmodelledValidation = true;
    const std::optional<std::string_view> operatorText = attributes.value("operator");
    const std::optional<std::string_view> errorStyle = attributes.value("errorStyle");
    // The two empty fields after the ranges are the formulas, which `endValidationElement` fills.
    // A missing or unknown type reads as none, and missing switches as off.
    m_validation = DataValidation(
        rawValueCase<DataValidation::Kind>(attributes.value("type").value_or("none"))
            .value_or(DataValidation::Kind::none),
        std::move(*ranges), std::nullopt, std::nullopt,
        operatorText ? rawValueCase<DataValidation::Operator>(*operatorText) : std::nullopt,
        errorStyle ? DataValidation::errorStyleFromString(*errorStyle) : std::nullopt,
        isTrueAttribute(attributes.value("allowBlank")),
        isTrueAttribute(attributes.value("showDropDown")),
        isTrueAttribute(attributes.value("showInputMessage")),
        isTrueAttribute(attributes.value("showErrorMessage")), featureText(attributes, "errorTitle"),
        featureText(attributes, "error"), featureText(attributes, "promptTitle"),
        featureText(attributes, "prompt"), featureText(attributes, "imeMode"));
}

void SheetParser::endValidationElement(std::string_view name) {
    if (name == "formula1" || name == "formula2") {
        // Zero means that no formula is being read, as for one inside a refused validation.
        if (m_validationFormula != 0 && m_validation)
            (m_validationFormula == 1 ? m_validation->formula1 : m_validation->formula2) =
                std::move(m_featureText);
        m_validationFormula = 0;
        m_featureText.clear();
        m_featureTextField = FeatureText::none;
    } else if (name == "dataValidation" && m_validation) {
        m_sheet.dataValidations.write().push_back(std::move(*m_validation));
        m_validation.reset();
    }
}

void SheetParser::endFeatureBlock() {
    if (m_featureBlock == FeatureBlock::conditionalFormatting) {
        // A conditional block enters the model whole or not at all. The flag is left as it is,
        // because `keepFeatureBlock` still reads it afterwards.
        if (m_conditional && !m_unmodelledConditional)
            m_sheet.conditionalFormatting.write().push_back(std::move(*m_conditional));
        m_conditional.reset();
        m_cfRule.reset();
        m_inCfExtension = false;
    }
    m_validation.reset();
    m_featureTextField = FeatureText::none;
    m_featureBlock = FeatureBlock::none;
}

// Decides from the flags whether the block's XML is stored beside the model. An early return means
// that the model is enough for now; reaching the last line adds the text to the preserved
// fragments.
void SheetParser::keepFeatureBlock(std::string_view element, std::string_view xml) {
    // The block's end has already been read: its flags say whether the model holds all of it.
    if (element == "autoFilter") {
        // Searches the text of the whole block, so an extension list at any level inside it
        // counts.
        if (xml.find("<extLst") == std::string_view::npos)
            return;
        m_sheet.hasUnmodelledFilters = true;
    } else if (element == "conditionalFormatting") {
        if (!m_unmodelledConditional) {
            // The text is held back with the number of fragments kept so far, which is its place
            // among them should `keepBlocksBesideKeptConditionalFormats` need to put it back.
            m_modelledBlockTexts.emplace_back(m_sheet.preserved->fragments.size(), xml);
            return;
        }
        m_sheet.hasUnmodelledConditionalFormats = true;
    } else {
        if (!m_unmodelledValidation)
            return;
        // The validations are written from the model or from the fragment, never both.
        m_sheet.hasUnmodelledValidations = true;
        m_sheet.dataValidations.write().clear();
    }
    m_sheet.preserved.write().fragments.push_back({std::string(element), std::string(xml)});
}

void SheetParser::keepBlocksBesideKeptConditionalFormats() {
    // The texts are taken out of the member first, so each return below leaves it empty.
    std::vector<std::pair<std::size_t, std::string>> texts = std::move(m_modelledBlockTexts);
    m_modelledBlockTexts.clear();
    if (texts.empty())
        return;
    const auto &fragments = m_sheet.preserved->fragments;
    // 2010 records the rules cannot carry (a 2010-only icon set, a rule of another kind) would
    // be dropped by a write from the model; kept as text, the blocks and the records stay.
    if (std::none_of(fragments.begin(), fragments.end(), [](const zedaridev::XMLFragment &kept) {
            return kept.element == "conditionalFormatting";
        })) {
        // The list read here is handed on to the reader that merges it (see
        // `takeExtensionRecords`): a long list is parsed once per sheet, not twice.
        m_extensionRecords =
            std::make_shared<SheetExtensionRecords>(readSheetExtensionRecords(m_sheet));
        if (uncarriedConditionalExtensions(m_sheet, *m_extensionRecords) == 0)
            return;
    }
    std::vector<zedaridev::XMLFragment> &kept = m_sheet.preserved.write().fragments;
    // Each position counts the fragments before the block in the part; the blocks already put
    // back before it add one each.
    std::size_t inserted = 0;
    for (auto &[position, xml] : texts) {
        // With fragments A, B and texts x at 0 and y at 1, x goes to index 0 and y to 1 + 1 = 2,
        // giving x, A, y, B. This relies on the positions being in ascending order.
        kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(position + inserted),
                    zedaridev::XMLFragment{"conditionalFormatting", std::move(xml)});
        ++inserted;
    }
    // The model keeps its blocks: they are what the sheet shows.
    m_sheet.hasUnmodelledConditionalFormats = true;
}

} // namespace dovevadaz
