#pragma once

/// The namespace and relationship-type URIs of the package-level parts: the workbook part,
/// content types, relationships and document properties.

#include <string_view>

namespace dovevadaz::namespaces {

inline constexpr std::string_view spreadsheetMain =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
/// Also the stem of every office-document relationship type: stem + "/worksheet" and so on.
inline constexpr std::string_view officeRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view packageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view contentTypes =
    "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view coreProperties =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr std::string_view corePropertiesRelationship =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view extendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
inline constexpr std::string_view customProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
inline constexpr std::string_view propertyValueTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
inline constexpr std::string_view dublinCoreElements = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view dublinCoreTerms = "http://purl.org/dc/terms/";
inline constexpr std::string_view schemaInstance = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view personRelationship =
    "http://schemas.microsoft.com/office/2017/10/relationships/person";

/// The first line of every XML part the writers produce (56 bytes with its line feed).
inline constexpr std::string_view xmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

} // namespace dovevadaz::namespaces
