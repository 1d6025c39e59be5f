/*
 * Builds the 2010 extension XML of data bars and icon sets, and merges settings read from such XML
 * into the model's rules. The text grows from the inside out: cfvoXML renders a threshold, the bar
 * and icon-set helpers gather thresholds, ruleXML wraps them under an id, and extensionXML sets
 * finished rules beside their ranges. One id from newRuleID has to reach both ruleXML and
 * ruleIDExtensionXML, since it is the only link between the two records of a rule.
 */
#include "DovevADAZ/writer/X14ConditionalParts.h"

#include "DovevADAZ/reader/ExtensionFragment.h"
#include "DovevADAZ/writer/SheetFeatureElements.h"
#include "DovevADAZ/writer/StyleElements.h"
#include "ZedarIdev/xml/XML.h"

namespace dovevadaz {

using zedaridev::ConditionalValue;
using zedaridev::DataBar;
using zedaridev::XML;

namespace {

std::string_view x14ValueType(ConditionalValue::Kind kind) {
    switch (kind) {
    case ConditionalValue::Kind::num:
        return "num";
    case ConditionalValue::Kind::percent:
        return "percent";
    case ConditionalValue::Kind::max:
        return "autoMax";
    case ConditionalValue::Kind::min:
        return "autoMin";
    case ConditionalValue::Kind::formula:
        return "formula";
    case ConditionalValue::Kind::percentile:
        return "percentile";
    }
    // Reached only for a value outside the enumerators. The switch has no default label, so a
    // compiler can point out a kind added later.
    return "num";
}

// Starts with a space, so results can be chained straight after an element name. The value is not
// escaped: pass numbers, fixed words or ids here, and free text through the XML helpers.
void appendX14Attribute(std::string &out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

// An element with `attributes` and `content`, self-closed when the content is empty.
void appendX14Element(std::string &out, std::string_view name, const std::string &attributes,
                      const std::string &content) {
    out += '<';
    out += name;
    // Nothing separates the name from the attributes, so these must be empty or begin with a
    // space.
    out += attributes;
    if (content.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    out += content;
    out += "</";
    out += name;
    out += '>';
}

// Optional settings the bar lacks leave no attribute. A solid bar with lengths 0 and 100 and
// nothing else set gets minLength 0, maxLength 100 and gradient 0.
std::string x14DataBarXML(const DataBar &bar) {
    std::string attributes;
    if (bar.minLength)
        appendX14Attribute(attributes, "minLength", std::to_string(*bar.minLength));
    if (bar.maxLength)
        appendX14Attribute(attributes, "maxLength", std::to_string(*bar.maxLength));
    if (bar.axisPosition)
        appendX14Attribute(attributes, "axisPosition", zedaridev::toString(*bar.axisPosition));
    if (bar.direction)
        appendX14Attribute(attributes, "direction", zedaridev::toString(*bar.direction));
    // The format takes a missing gradient attribute as true, so only a solid fill has to be
    // stated.
    if (!bar.gradient)
        appendX14Attribute(attributes, "gradient", "0");
    // The flag is derived from the colour, which keeps it in step with the borderColor child
    // written below.
    if (bar.borderColor)
        appendX14Attribute(attributes, "border", "1");
    if (bar.negativeColor)
        appendX14Attribute(attributes, "negativeBarColorSameAsPositive", "0");
    std::string content;
    // Position tells the thresholds apart, so the minimum has to come first. The list holds
    // pointers to avoid copying the values, and the false argument keeps gte out of a bar's
    // thresholds.
    for (const ConditionalValue *value : {&bar.minimum, &bar.maximum})
        content += X14ConditionalParts::cfvoXML(value->kind, value->value,
                                                value->greaterThanOrEqual, false);
    // The schema fixes this sequence: thresholds, then border, negative fill and axis colours.
    content += colorElementXML("x14:borderColor", bar.borderColor);
    content += colorElementXML("x14:negativeFillColor", bar.negativeColor);
    content += colorElementXML("x14:axisColor", bar.axisColor);
    std::string out;
    appendX14Element(out, "x14:dataBar", attributes, content);
    return out;
}

std::string x14IconSetXML(const zedaridev::IconSet &set) {
    std::string attributes = XML::attribute("iconSet", set.name);
    // Holds without a test because ruleXML calls this helper only when custom icons are present.
    appendX14Attribute(attributes, "custom", "1");
    // The next three flags appear only where they depart from the format's defaults: value shown,
    // percent on, not reversed.
    if (!set.showsValue)
        appendX14Attribute(attributes, "showValue", "0");
    if (!set.percent)
        appendX14Attribute(attributes, "percent", "0");
    if (set.reverse)
        appendX14Attribute(attributes, "reverse", "1");
    std::string content;
    for (const ConditionalValue &value : set.values)
        content +=
            X14ConditionalParts::cfvoXML(value.kind, value.value, value.greaterThanOrEqual, true);
    // Icons follow the thresholds in the schema, and an icon belongs to the threshold at the same
    // position, so their order must be kept.
    if (set.customIcons)
        for (const zedaridev::IconSet::Icon &icon : *set.customIcons) {
            content += "<x14:cfIcon";
            content += XML::attribute("iconSet", icon.setName);
            appendX14Attribute(content, "iconId", std::to_string(icon.index));
            content += "/>";
        }
    std::string out;
    appendX14Element(out, "x14:iconSet", attributes, content);
    return out;
}

} // namespace

// The colour and thresholds only fill the bar's required fields; merge does not copy them into a
// rule.
DataBar X14ConditionalParts::placeholderBar() {
    return DataBar(zedaridev::Color::rgb("FF638EC6"),
                   {.minimum = ConditionalValue::min(), .maximum = ConditionalValue::max()},
                   std::nullopt, std::nullopt, true);
}

void X14ConditionalParts::merge(const Extension &extension,
                                zedaridev::ConditionalFormattingRule &rule) {
    if (rule.dataBar && extension.dataBar) {
        DataBar &bar = *rule.dataBar;
        const DataBar &read = *extension.dataBar;
        // Assigned without testing for a value, so a setting absent from the record also clears
        // what the rule held.
        bar.negativeColor = read.negativeColor;
        bar.axisColor = read.axisColor;
        bar.axisPosition = read.axisPosition;
        bar.direction = read.direction;
        bar.gradient = read.gradient;
        bar.borderColor = read.borderColor;
    }
    if (rule.iconSet && extension.icons && extension.custom)
        rule.iconSet->customIcons = extension.icons;
}

// Passing a source lets a caller control the ids, for example to get repeatable output. The braces
// belong to the id itself and have to appear in both records.
std::string X14ConditionalParts::newRuleID(const std::function<zedaridev::UUID()> &source) {
    const zedaridev::UUID uuid = source ? source() : zedaridev::UUID::random();
    return "{" + uuid.text() + "}";
}

std::string X14ConditionalParts::ruleIDExtensionXML(std::string_view id) {
    // The namespace qualifier is needed: unqualified, the name would find this member and call
    // itself without end.
    return dovevadaz::ruleIDExtensionXML(id);
}

// The xm prefix is not declared here; extensionXML binds it on the enclosing element. Kind percent
// with value "33" gives type percent and a formula child holding 33.
std::string X14ConditionalParts::cfvoXML(ConditionalValue::Kind kind,
                                         const std::optional<std::string> &value,
                                         bool greaterThanOrEqual, bool allowsGTE) {
    std::string attributes;
    appendX14Attribute(attributes, "type", x14ValueType(kind));
    // A missing gte means inclusive, so just the exclusive case is written.
    if (allowsGTE && !greaterThanOrEqual)
        appendX14Attribute(attributes, "gte", "0");
    std::string content;
    // A value stored with kind min or max is ignored, and the element closes itself.
    if (kind != ConditionalValue::Kind::max && kind != ConditionalValue::Kind::min && value)
        content = "<xm:f>" + XML::escapeText(*value) + "</xm:f>";
    std::string out;
    appendX14Element(out, "x14:cfvo", attributes, content);
    return out;
}

std::string X14ConditionalParts::ruleXML(const zedaridev::ConditionalFormattingRule &rule,
                                         std::string_view id) {
    std::string attributes = XML::attribute("type", zedaridev::toString(rule.kind));
    appendX14Attribute(attributes, "id", id);
    std::string content;
    if (rule.dataBar)
        content += x14DataBarXML(*rule.dataBar);
    // An icon set without custom icons adds nothing. A rule with neither part becomes an empty,
    // self-closed record.
    if (rule.iconSet && rule.iconSet->customIcons)
        content += x14IconSetXML(*rule.iconSet);
    std::string out;
    appendX14Element(out, "x14:cfRule", attributes, content);
    return out;
}

// Rule texts are inserted as they stand because they are already XML, while the range text is
// escaped. The range follows the rules, as the schema requires. An empty list still yields the
// surrounding ext element, so a caller with no records has to skip the call.
std::string X14ConditionalParts::extensionXML(
    const std::vector<std::pair<std::string, std::vector<std::string>>> &items) {
    std::string out = "<ext";
    appendX14Attribute(out, "xmlns:x14", worksheetExtensions::x14Namespace);
    appendX14Attribute(out, "uri", worksheetExtensions::conditionalFormatsURI);
    out += "><x14:conditionalFormattings>";
    for (const auto &[sqref, rules] : items) {
        out += "<x14:conditionalFormatting";
        appendX14Attribute(out, "xmlns:xm", worksheetExtensions::xmNamespace);
        out += '>';
        for (const std::string &rule : rules)
            out += rule;
        out += "<xm:sqref>";
        out += XML::escapeText(sqref);
        out += "</xm:sqref></x14:conditionalFormatting>";
    }
    out += "</x14:conditionalFormattings></ext>";
    return out;
}

} // namespace dovevadaz
