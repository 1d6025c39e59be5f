/*
 * Collects the extension settings of data-bar and icon-set rules from a stream of XML events. A
 * rule's start tag opens a pending record, the elements nested in it fill that record, and its end
 * tag files it under its id or drops it. Nested elements are ignored while no record is pending,
 * so the handlers depend on events arriving in document order.
 */
#include "DovevADAZ/reader/X14ConditionalParser.h"

#include "DovevADAZ/reader/AttributeParsing.h"

namespace dovevadaz {

using zedaridev::DataBar;

void X14ConditionalParser::didStartElement(std::string_view name,
                                           const zedaridev::SAXAttributes &attributes) {
    if (name == "conditionalFormattings") {
        m_inFormattings = true;
    } else if (name == "cfRule") {
        if (!m_inFormattings)
            return;
        // A fresh record and a cleared id keep anything from an earlier rule out of this one.
        m_current = X14ConditionalParts::Extension{};
        m_current->kind = std::string(attributes.value("type").value_or(""));
        m_currentID.reset();
        if (const auto id = attributes.value("id"))
            m_currentID = std::string(*id);
        // A rule without a type has an empty kind and so counts here too.
        if (m_current->kind != "dataBar" && m_current->kind != "iconSet")
            ++m_unmodelled;
    } else if (name == "dataBar") {
        if (!m_current)
            return;
        // Settings the element does not state keep the placeholder's values.
        DataBar bar = X14ConditionalParts::placeholderBar();
        if (const auto position = attributes.value("axisPosition"))
            bar.axisPosition = DataBar::axisPositionFromString(*position);
        if (const auto direction = attributes.value("direction"))
            bar.direction = DataBar::directionFromString(*direction);
        bar.gradient = isNotFalseAttribute(attributes.value("gradient"));
        m_current->dataBar = std::move(bar);
    } else if (name == "negativeFillColor" || name == "axisColor" || name == "borderColor") {
        // The parent is not checked: these names occur nowhere else inside a record.
        if (!m_current || !m_current->dataBar)
            return;
        DataBar &bar = *m_current->dataBar;
        std::optional<zedaridev::Color> &color = name == "negativeFillColor" ? bar.negativeColor
                                                 : name == "axisColor"       ? bar.axisColor
                                                                             : bar.borderColor;
        color = parseColorAttributes(attributes);
    } else if (name == "iconSet") {
        if (!m_current)
            return;
        m_inIconSet = true;
        m_current->custom = isTrueAttribute(attributes.value("custom"));
        // Creates the list even if no icon follows, so an empty icon set differs from a record
        // that had none.
        m_current->icons.emplace();
    } else if (name == "cfIcon") {
        if (!m_inIconSet || !m_current || !m_current->icons)
            return;
        const auto set = attributes.value("iconSet");
        const std::optional<std::int64_t> index = integerAttribute(attributes.value("iconId"));
        // An icon lacking its set or a readable index is left out, so three elements with one
        // unreadable index give two entries.
        if (set && index)
            m_current->icons->push_back({std::string(*set), *index});
    }
}

void X14ConditionalParser::didEndElement(std::string_view name) {
    if (name == "iconSet") {
        m_inIconSet = false;
    } else if (name == "cfRule") {
        if (!m_current)
            return;
        // Only the declared kind and the id decide whether a record is kept; the nested element
        // may have been absent.
        if (m_currentID && (m_current->kind == "dataBar" || m_current->kind == "iconSet"))
            m_byID.insert_or_assign(*m_currentID, std::move(*m_current));
        // Runs for dropped records as well, so that elements after this end tag find no record to
        // change.
        m_current.reset();
        m_currentID.reset();
    } else if (name == "conditionalFormattings") {
        m_inFormattings = false;
    }
}

} // namespace dovevadaz
