#pragma once

#include "DovevADAZ/reader/StylesParser.h"
#include "ZedarIdev/xml/SAXDriver.h"

#include <memory>
#include <string_view>

namespace dovevadaz::fuzz {

/// The style table both worksheet fuzz targets read cells against: a plain, a date, a time and a
/// bold format, so `s` attributes reach every numeric kind. Parsed once per process.
inline const StylesParser &fuzzStyles() {
    static const std::unique_ptr<StylesParser> styles = [] {
        auto parser = std::make_unique<StylesParser>();
        zedaridev::SAXDriver::parseData(
            std::string_view(
                R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                R"(<fonts count="2"><font><sz val="11"/></font><font><b/></font></fonts>)"
                R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="46"/>)"
                R"(<xf numFmtId="0" fontId="1"/></cellXfs></styleSheet>)"),
            "xl/styles.xml", *parser);
        parser->prepareLookups();
        return parser;
    }();
    return *styles;
}

} // namespace dovevadaz::fuzz
