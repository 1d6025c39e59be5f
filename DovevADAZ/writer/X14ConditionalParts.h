#pragma once

#include "ZedarIdev/features/ConditionalFormattingRule.h"
#include "ZedarIdev/features/ConditionalValue.h"
#include "ZedarIdev/features/DataBar.h"
#include "ZedarIdev/features/IconSet.h"
#include "ZedarIdev/support/UUID.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovevadaz {

/// The 2010 records of conditional formats. A data bar with an axis, a direction, a border,
/// negative colours or a solid fill, and an icon set with icons of its own choice, are stored
/// twice: the 2007 rule in the sheet's conditionalFormatting, and an `x14:cfRule` in the
/// sheet's extension list that the 2007 rule names by id. These are the settings read from
/// such a record, the merge into the model's rule, and the writers of the records.
struct X14ConditionalParts {
    /// What a 2010 record adds to its 2007 rule.
    struct Extension {
        /// Only the extension fields (`negativeColor`, `axisColor`, `axisPosition`,
        /// `direction`, `gradient`, `borderColor`) mean anything; the others are placeholders.
        std::optional<zedaridev::DataBar> dataBar;
        /// Present only when the record has an iconSet.
        std::optional<std::vector<zedaridev::IconSet::Icon>> icons;
        /// The iconSet says `custom` "1" or "true".
        bool custom = false;
        /// The record's `type`; empty when it has none.
        std::string kind;

        friend bool operator==(const Extension &, const Extension &) = default;
    };

    /// A bar holding the placeholders of an extension's bar: thresholds of kind min and max
    /// without values, a fixed colour, no lengths, every extension field at its default.
    static zedaridev::DataBar placeholderBar();

    /// Takes `extension` into `rule`: a bar's six extension fields replace the rule's (also by
    /// none), custom icons become the icon set's `customIcons`. A bar given to a rule without
    /// one, and icons not marked custom, change nothing.
    static void merge(const Extension &extension, zedaridev::ConditionalFormattingRule &rule);

    /// "{", a UUID from `source` (a random one when `source` is empty) in upper-case
    /// 8-4-4-4-12 form, "}".
    static std::string newRuleID(const std::function<zedaridev::UUID()> &source = {});

    /// The `extLst` a 2007 rule ends with to name its 2010 record by `id`.
    static std::string ruleIDExtensionXML(std::string_view id);

    /// One `x14:cfvo`: `type` by kind (min and max as "autoMin" and "autoMax"), `gte="0"` when
    /// `allowsGTE` and the threshold is exclusive, and an `xm:f` with the value unless the kind
    /// is min or max or there is no value.
    static std::string cfvoXML(zedaridev::ConditionalValue::Kind kind,
                               const std::optional<std::string> &value, bool greaterThanOrEqual,
                               bool allowsGTE);

    /// The `x14:cfRule` of `rule` under `id`: its bar's extension settings and thresholds, or
    /// its icon set with the custom icons. The 2007 settings stay in the 2007 rule.
    static std::string ruleXML(const zedaridev::ConditionalFormattingRule &rule,
                               std::string_view id);

    /// The sheet's ext element of 2010 records: per item its sqref text and the records
    /// (`ruleXML`) of its rules, in order.
    static std::string
    extensionXML(const std::vector<std::pair<std::string, std::vector<std::string>>> &items);
};

} // namespace dovevadaz
