#pragma once

#include "ZedarIdev/cells/AbsoluteTime.h"
#include "ZedarIdev/support/Hash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace zedaridev {

/// One user-defined document property: a name (any text, the empty text included) and a typed
/// value. Values of different cases never compare equal, even when they look alike: integer 1
/// is not number 1.0, and text "x" is not link "x".
struct CustomDocumentProperty {
    struct Text {
        std::string text;
        friend bool operator==(const Text &, const Text &) = default;
    };
    struct Integer {
        std::int64_t integer = 0;
        friend bool operator==(const Integer &, const Integer &) = default;
    };
    struct Number {
        double number = 0.0;
        friend bool operator==(const Number &, const Number &) = default;
    };
    struct Bool {
        bool value = false;
        friend bool operator==(const Bool &, const Bool &) = default;
    };
    struct Date {
        AbsoluteTime date;
        friend bool operator==(const Date &, const Date &) = default;
    };
    /// A property linked to content of the document; the payload is the link target as the file
    /// states it.
    struct Link {
        std::string target;
        friend bool operator==(const Link &, const Link &) = default;
    };
    /// The cases in this order; the index feeds hashing.
    using Value = std::variant<Text, Integer, Number, Bool, Date, Link>;

    std::string name{};
    Value value{};

    static CustomDocumentProperty text(std::string name, std::string text) {
        return {std::move(name), Text{std::move(text)}};
    }
    static CustomDocumentProperty integer(std::string name, std::int64_t integer) {
        return {std::move(name), Integer{integer}};
    }
    static CustomDocumentProperty number(std::string name, double number) {
        return {std::move(name), Number{number}};
    }
    static CustomDocumentProperty boolean(std::string name, bool value) {
        return {std::move(name), Bool{value}};
    }
    static CustomDocumentProperty date(std::string name, AbsoluteTime date) {
        return {std::move(name), Date{date}};
    }
    static CustomDocumentProperty link(std::string name, std::string target) {
        return {std::move(name), Link{std::move(target)}};
    }

    /// The payload when the value is of exactly that case; none otherwise (no conversion).
    std::optional<std::string> textValue() const;
    std::optional<std::int64_t> integerValue() const;
    std::optional<double> numberValue() const;
    std::optional<bool> boolValue() const;
    std::optional<AbsoluteTime> dateValue() const;
    std::optional<std::string> linkValue() const;

    /// The case's position, then its payload.
    static void hashValue(Hasher &hasher, const Value &value);
    void hashInto(Hasher &hasher) const;

    friend bool operator==(const CustomDocumentProperty &,
                           const CustomDocumentProperty &) = default;
};

} // namespace zedaridev

template <>
struct std::hash<zedaridev::CustomDocumentProperty>
    : zedaridev::HashByHashInto<zedaridev::CustomDocumentProperty> {};
