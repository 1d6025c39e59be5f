#pragma once

#include "ZedarIdev/cells/CellRange.h"
#include "ZedarIdev/cells/CivilDateTime.h"
#include "ZedarIdev/preservation/XMLFragment.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zedaridev {

/// One distinct value of a pivot cache field, in the form the cache stores it. Two items are
/// equal when they hold the same case, equal payloads and the same kept attributes and
/// children; numbers compare as doubles, so 0 and -0 are equal and hash alike, and NaN equals
/// nothing.
struct PivotItem {
    struct Text {
        std::string text;
        friend bool operator==(const Text &, const Text &) = default;
    };
    struct Number {
        double value = 0.0;
        friend bool operator==(const Number &, const Number &) = default;
    };
    struct Bool {
        bool value = false;
        friend bool operator==(const Bool &, const Bool &) = default;
    };
    struct Date {
        CivilDateTime value;
        friend bool operator==(const Date &, const Date &) = default;
    };
    /// An error value; `code` is its text ("#N/A").
    struct Error {
        std::string code;
        friend bool operator==(const Error &, const Error &) = default;
    };
    /// A blank source cell.
    struct Missing {
        friend bool operator==(const Missing &, const Missing &) = default;
    };

    /// The cases in this order; the order feeds the hash.
    std::variant<Text, Number, Bool, Date, Error, Missing> value;
    /// Attributes of the item element other than its value (an OLAP member's caption "c", an
    /// unused flag "u", ...), kept by name. Empty for plain items, which allocate nothing here.
    std::map<std::string, std::string> otherAttributes{};
    /// Child elements of the item (member property indexes, tuples), kept verbatim.
    std::vector<XMLFragment> fragments{};

    static PivotItem text(std::string text) { return {Text{std::move(text)}}; }
    static PivotItem number(double value) { return {Number{value}}; }
    static PivotItem boolean(bool value) { return {Bool{value}}; }
    static PivotItem date(const CivilDateTime &value) { return {Date{value}}; }
    static PivotItem error(std::string code) { return {Error{std::move(code)}}; }
    static PivotItem missing() { return {Missing{}}; }

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PivotItem &, const PivotItem &) = default;
};

/// One field of a pivot cache: a column of the source with its distinct values.
struct PivotCacheField {
    /// The source column's header.
    std::string name;
    std::optional<std::int64_t> numberFormatID;
    /// The distinct values, in file order.
    std::vector<PivotItem> sharedItems;
    /// Attributes of the shared-items element, kept by name for rewriting.
    std::map<std::string, std::string> sharedItemAttributes;
    /// Attributes of the field element the model does not hold, kept by name.
    std::map<std::string, std::string> otherAttributes;
    /// Child elements of the field other than its shared items, kept verbatim.
    std::vector<XMLFragment> fragments;

    /// No kept attributes or children.
    PivotCacheField(std::string name, std::optional<std::int64_t> numberFormatID,
                    std::vector<PivotItem> sharedItems)
        : name(std::move(name))
        , numberFormatID(numberFormatID)
        , sharedItems(std::move(sharedItems)) {}

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PivotCacheField &, const PivotCacheField &) = default;
};

/// The source data behind one or more pivot tables: the range it was taken from, its fields and
/// whether the program that opens the file must rebuild it. The records themselves are not
/// modelled; their part travels as read in `recordsXML`, a shared buffer that copies never
/// duplicate. Equality and hashing cover every field, the records bytes included.
struct PivotCache {
    CellRange sourceRef;
    std::string sourceSheet;
    /// A named source used instead of the range.
    std::optional<std::string> sourceName;
    /// In source column order.
    std::vector<PivotCacheField> fields;
    bool refreshesOnLoad = false;
    std::optional<std::int64_t> recordCount;
    std::optional<std::string> refreshedBy;
    /// Attributes of the definition's root element the model does not hold, kept by name.
    std::map<std::string, std::string> otherAttributes;
    /// Child elements the model does not hold, kept verbatim.
    std::vector<XMLFragment> fragments;
    /// A source other than a worksheet range or name (external data, consolidation, scenario),
    /// kept whole; it is written back in place of the worksheet source.
    std::optional<XMLFragment> sourceFragment;
    /// The namespace declarations of the source part's root, prefix to URI (the default
    /// namespace left out), so that kept attributes and fragments can be written with theirs.
    std::map<std::string, std::string> namespaces;
    std::optional<std::string> definitionPath;
    std::optional<std::string> recordsPath;
    /// The workbook's relationship to the definition part.
    std::optional<std::string> relationshipId;
    /// The id under which the workbook lists the cache and tables refer to it.
    std::optional<std::int64_t> cacheId;
    /// The records part exactly as read.
    std::optional<ByteBuffer> recordsXML;

    /// A cache with no attributes, fragments, paths, ids or records kept; readers set those
    /// afterwards.
    PivotCache(CellRange sourceRef, std::string sourceSheet, std::vector<PivotCacheField> fields,
               std::optional<std::string> sourceName, bool refreshesOnLoad,
               std::optional<std::int64_t> recordCount)
        : sourceRef(std::move(sourceRef))
        , sourceSheet(std::move(sourceSheet))
        , sourceName(std::move(sourceName))
        , fields(std::move(fields))
        , refreshesOnLoad(refreshesOnLoad)
        , recordCount(recordCount) {}

    void hashInto(Hasher &hasher) const;

    friend bool operator==(const PivotCache &, const PivotCache &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::PivotItem> : zedaridev::HashByHashInto<zedaridev::PivotItem> {};

template <>
struct std::hash<zedaridev::PivotCacheField>
    : zedaridev::HashByHashInto<zedaridev::PivotCacheField> {};

template <>
struct std::hash<zedaridev::PivotCache> : zedaridev::HashByHashInto<zedaridev::PivotCache> {};
