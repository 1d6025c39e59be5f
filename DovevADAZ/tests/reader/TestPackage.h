#pragma once

#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/tests/support/ZipTestArchive.h"

#include <string>
#include <utility>
#include <vector>

namespace dovevadaz::testsupport {

inline const std::string mainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const std::string relationshipNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

/// A package of stored entries, in the order given.
inline zedaridev::ByteBuffer
storedPackage(const std::vector<std::pair<std::string, std::string>> &parts) {
    zedaridev::testsupport::TestArchive archive;
    for (const auto &[name, data] : parts) {
        zedaridev::testsupport::TestEntry entry;
        entry.name = name;
        entry.data = data;
        archive.entries.push_back(entry);
    }
    return zedaridev::ByteBuffer::copyOf(std::string_view(archive.build()));
}

/// A relationships part of (id, type, target) items; a type without "/" is taken as one of
/// the office document relationship types.
inline std::string relationshipsXML(const std::vector<std::vector<std::string>> &items) {
    std::string xml = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\">";
    for (const auto &item : items) {
        const std::string type = item[1].find('/') == std::string::npos
                                     ? relationshipNamespace + "/" + item[1]
                                     : item[1];
        xml += "<Relationship Id=\"" + item[0] + "\" Type=\"" + type + "\" Target=\"" + item[2]
               + "\"/>";
    }
    return xml + "</Relationships>";
}

/// A workbook part listing `sheets` (the inner XML of its `sheets` element).
inline std::string workbookXML(const std::string &sheets) {
    return "<workbook xmlns=\"" + mainNamespace + "\" xmlns:r=\"" + relationshipNamespace
           + "\"><sheets>" + sheets + "</sheets></workbook>";
}

/// A worksheet part whose root holds `children`.
inline std::string worksheetXML(const std::string &children) {
    return "<worksheet xmlns=\"" + mainNamespace + "\" xmlns:r=\"" + relationshipNamespace + "\">"
           + children + "</worksheet>";
}

} // namespace dovevadaz::testsupport
