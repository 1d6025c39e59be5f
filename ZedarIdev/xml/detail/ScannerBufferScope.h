#pragma once

#include "ZedarIdev/xml/SAXDriver.h"

#include <cstddef>
#include <cstdint>

namespace zedaridev::detail {

/// Points a driver at the bytes its scanner reads for one scope, and away again on leaving it,
/// error or not.
class ScannerBufferScope {
public:
    ScannerBufferScope(SAXDriver &driver, const std::uint8_t *bytes, std::size_t size)
        : m_driver(driver) {
        m_driver.setScannerBuffer(bytes, size);
    }
    ~ScannerBufferScope() { m_driver.clearScannerBuffer(); }
    ScannerBufferScope(const ScannerBufferScope &) = delete;
    ScannerBufferScope &operator=(const ScannerBufferScope &) = delete;

private:
    SAXDriver &m_driver;
};

} // namespace zedaridev::detail
