#include "ZedarIdev/xml/SAXDriver.h"

#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/xml/XMLScanner.h"
#include "ZedarIdev/xml/detail/UTF8Repair.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zedaridev {

namespace {

/// Legacy encodings the foundation engine decodes; documents declaring one are not checked as
/// UTF-8.
constexpr std::array<std::string_view, 38> acceptedAsDeclared = {
    "us-ascii",     "ascii",        "latin1",       "iso-8859-1",   "iso-8859-2",   "iso-8859-3",
    "iso-8859-4",   "iso-8859-5",   "iso-8859-6",   "iso-8859-7",   "iso-8859-8",   "iso-8859-9",
    "iso-8859-10",  "iso-8859-11",  "iso-8859-13",  "iso-8859-14",  "iso-8859-15",  "iso-8859-16",
    "windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254", "windows-1255",
    "windows-1256", "windows-1257", "windows-1258", "shift_jis",    "shift-jis",    "sjis",
    "euc-jp",       "iso-2022-jp",  "euc-kr",       "gb2312",       "gbk",          "gb18030",
    "big5",         "koi8-r"};

/// Names of wide encodings. Without a byte-order mark such a document cannot really be in that
/// encoding (its declaration would not read as ASCII), so its body is checked as UTF-8.
constexpr std::array<std::string_view, 8> validatedAsUTF8 = {
    "utf-16", "utf-16le", "utf-16be", "ucs-2", "utf-32", "utf-32le", "utf-32be", "ucs-4"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string_view localNameOf(std::string_view qualifiedName) noexcept {
    // rfind gives npos without a colon, and npos + 1 is 0: the whole name.
    return qualifiedName.substr(qualifiedName.rfind(':') + 1);
}

bool hasForeignByteOrderMark(std::span<const std::uint8_t> data) {
    const auto mark = TextEncodingSniffer::byteOrderMark(data);
    return mark && mark->encoding != TextEncodingSniffer::Encoding::utf8;
}

/// Keeps a handler's `driver` pointing at a driver for one scope.
class DriverAttachment {
public:
    DriverAttachment(SAXHandler &handler, SAXDriver &driver)
        : m_handler(handler) {
        m_handler.setDriver(&driver);
    }
    ~DriverAttachment() { m_handler.setDriver(nullptr); }
    DriverAttachment(const DriverAttachment &) = delete;
    DriverAttachment &operator=(const DriverAttachment &) = delete;

private:
    SAXHandler &m_handler;
};

/// Points a driver at the bytes its scanner reads for one scope.
class ScannerBufferScope {
public:
    ScannerBufferScope(SAXDriver &driver, std::span<const std::uint8_t> bytes)
        : m_driver(driver) {
        m_driver.setScannerBuffer(bytes.data(), bytes.size());
    }
    ~ScannerBufferScope() { m_driver.clearScannerBuffer(); }
    ScannerBufferScope(const ScannerBufferScope &) = delete;
    ScannerBufferScope &operator=(const ScannerBufferScope &) = delete;

private:
    SAXDriver &m_driver;
};

} // namespace

SAXDriver::SAXDriver(SAXHandler &handler) noexcept
    : m_handler(handler) {}

SAXDriver::~SAXDriver() = default;

void SAXDriver::parseData(std::span<const std::uint8_t> data, std::string_view part,
                          SAXHandler &handler) {
    SAXDriver driver(handler);
    DriverAttachment attachment(handler, driver);
    driver.run(data, part, Engine::automatic);
}

void SAXDriver::parseData(std::string_view data, std::string_view part, SAXHandler &handler) {
    parseData(std::span(reinterpret_cast<const std::uint8_t *>(data.data()), data.size()), part,
              handler);
}

std::optional<std::string> SAXDriver::declaredEncoding(std::span<const std::uint8_t> data) {
    const std::string_view head(reinterpret_cast<const char *>(data.data()),
                                std::min<std::size_t>(data.size(), 200));
    if (!head.starts_with("<?xml"))
        return std::nullopt;
    const std::size_t close = head.find("?>");
    const std::size_t key = head.find("encoding=");
    if (close == std::string_view::npos || key == std::string_view::npos || key + 9 > close)
        return std::nullopt;
    const std::size_t quoteAt = key + 9;
    if (quoteAt >= head.size() || (head[quoteAt] != '"' && head[quoteAt] != '\''))
        return std::nullopt;
    const std::size_t nameStart = quoteAt + 1;
    std::size_t nameEnd = head.find(head[quoteAt], nameStart);
    if (nameEnd == std::string_view::npos)
        nameEnd = head.size();
    std::string name;
    detail::appendRepairedUTF8(name, data.data() + nameStart, nameEnd - nameStart);
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

void SAXDriver::checkEncoding(std::span<const std::uint8_t> data, std::string_view part) {
    const auto mark = TextEncodingSniffer::byteOrderMark(data);
    if (mark && mark->encoding != TextEncodingSniffer::Encoding::utf8)
        return;
    const std::size_t skipped = mark ? mark->length : 0;
    const auto body = data.subspan(skipped);
    if (const auto declared = declaredEncoding(body);
        declared && *declared != "utf-8" && *declared != "utf8") {
        if (contains(acceptedAsDeclared, *declared))
            return;
        if (!contains(validatedAsUTF8, *declared))
            throw SheetError::malformedPart(std::string(part),
                                            "encoding \"" + *declared
                                                + "\" is not one this library can decode");
    }
    if (const auto bad = TextEncodingSniffer::firstInvalidUTF8Offset(body))
        throw SheetError::malformedPart(std::string(part), "byte " + std::to_string(*bad + skipped)
                                                               + " is not valid UTF-8");
}

void SAXDriver::run(std::span<const std::uint8_t> data, std::string_view part, Engine engine) {
    checkEncoding(data, part);
    bool useScanner = engine == Engine::scanner;
    if (engine == Engine::automatic) {
        const auto declared = declaredEncoding(data);
        useScanner = !hasForeignByteOrderMark(data) && (!declared || *declared == "utf-8");
    }
    if (useScanner) {
        // The check above has proved the body well-formed UTF-8 unless a legacy encoding was
        // declared (only reachable when the scanner is forced).
        const auto declared = declaredEncoding(data);
        const bool validated = hasForeignByteOrderMark(data) ? false
                               : !declared                   ? true
                                           : !contains(acceptedAsDeclared, *declared);
        runScanner(data, part, validated);
    } else {
        runFoundation(data, part);
    }
}

void SAXDriver::runScanner(std::span<const std::uint8_t> data, std::string_view part,
                           bool validated) {
    XMLScanner scanner(m_handler, std::string(part), *this);
    if (validated)
        scanner.assumeValidUTF8Before(data.size());
    {
        ScannerBufferScope scope(*this, data);
        try {
            scanner.scan(data);
        } catch (const SheetError &) {
            // A failure the handler recorded wins over what the scanner met afterwards.
            if (m_failure)
                throw SheetError(*m_failure);
            throw;
        }
    }
    if (m_failure)
        throw SheetError(*m_failure);
}

void SAXDriver::runFoundation(std::span<const std::uint8_t>, std::string_view) {
    throw SheetError::unsupportedFeature("the foundation XML engine is not available yet");
}

void SAXDriver::captureSubtree(SAXHandler &handler, bool deliveringEvents) {
    SAXDriver *driver = handler.driver();
    if (driver == nullptr || driver->m_captureDepth > 0)
        return;
    driver->m_captureDepth = 1;
    driver->m_captureElement.assign(driver->m_currentQualifiedName);
    driver->m_deliverWhileCapturing = deliveringEvents;
    driver->m_captureStart = driver->m_currentTagStart;
}

void SAXDriver::fail(SAXHandler &handler, SheetError error) {
    SAXDriver *driver = handler.driver();
    if (driver == nullptr)
        return;
    driver->m_failure = std::move(error);
    driver->m_stopped = true;
}

void SAXDriver::scannerDidStart(std::string_view qualifiedName, const SAXAttributes &attributes,
                                std::size_t tagOffset) {
    if (m_stopped)
        return;
    m_currentQualifiedName = qualifiedName;
    if (m_captureDepth < 1) {
        m_currentTagStart = tagOffset;
        m_handler.didStartElement(localNameOf(qualifiedName), attributes);
        return;
    }
    ++m_captureDepth;
    if (m_deliverWhileCapturing)
        m_handler.didStartElement(localNameOf(qualifiedName), attributes);
}

void SAXDriver::scannerDidEnd(std::string_view qualifiedName, std::size_t endOffset) {
    if (m_stopped)
        return;
    if (m_captureDepth < 1) {
        m_handler.didEndElement(localNameOf(qualifiedName));
        return;
    }
    if (m_captureDepth-- > 1) {
        if (m_deliverWhileCapturing)
            m_handler.didEndElement(localNameOf(qualifiedName));
        return;
    }
    const std::size_t start = std::min(m_captureStart, endOffset);
    const std::size_t end = std::min(endOffset, m_scannerBufferSize);
    const std::string_view text = detail::repairedUTF8View(
        m_scannerBuffer + start, end > start ? end - start : 0, m_captureScratch);
    finishCapture(localNameOf(qualifiedName), text);
}

void SAXDriver::finishCapture(std::string_view localName, std::string_view text) {
    const bool delivered = m_deliverWhileCapturing;
    m_deliverWhileCapturing = false;
    if (delivered)
        m_handler.didEndElement(localName);
    if (m_stopped)
        return;
    m_handler.didCapture(localNameOf(m_captureElement), text);
}

} // namespace zedaridev
