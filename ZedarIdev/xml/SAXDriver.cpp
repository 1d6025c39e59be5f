/*
 * Parses an XML part, held whole or arriving in pieces, and reports elements, text and captured
 * subtrees to a SAXHandler. For a whole part the encoding is checked first; plain UTF-8 then goes
 * through XMLScanner, while input declared otherwise is converted where needed and read by Expat,
 * the foundation engine. Both engines drive the same capture and stop state. The static
 * `captureSubtree` and `fail` reach the running driver through the handler, which is attached only
 * while a parse lasts. An error given to `fail` is stored and thrown once the engine has returned.
 */
#include "ZedarIdev/xml/SAXDriver.h"

#include "ZedarIdev/codec/TextEncodingSniffer.h"
#include "ZedarIdev/support/OperationCancellation.h"
#include "ZedarIdev/xml/XML.h"
#include "ZedarIdev/xml/PieceFeeder.h"
#include "ZedarIdev/xml/XMLScanner.h"
#include "ZedarIdev/zip/ZipEntryStream.h"
#include "ZedarIdev/xml/detail/LegacyEncodings.h"
#include "ZedarIdev/xml/detail/ScannerBufferScope.h"
#include "ZedarIdev/xml/detail/UTF8Text.h"

// The entity-expansion limits are declared only for builds with DTD support, which the system
// library has; XML_SetParamEntityParsing is declared in the same way.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace zedaridev {

namespace {

/// Names of wide encodings. Without a byte-order mark such a document cannot really be in that
/// encoding (its declaration would not read as ASCII), so its body is checked as UTF-8.
constexpr std::array<std::string_view, 8> validatedAsUTF8 = {
    "utf-16", "utf-16le", "utf-16be", "ucs-2", "utf-32", "utf-32le", "utf-32be", "ucs-4"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N> &names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Takes what follows the last colon: "x:row" gives "row", "row" comes back unchanged and "x:"
// gives an empty name. The result is a view into the argument and lives no longer than that text.
std::string_view localNameOf(std::string_view qualifiedName) noexcept {
    // Element names are a few bytes long: a plain backward loop beats a library search here.
    for (std::size_t i = qualifiedName.size(); i > 0; --i)
        if (qualifiedName[i - 1] == ':')
            return qualifiedName.substr(i);
    return qualifiedName;
}

bool hasForeignByteOrderMark(std::span<const std::uint8_t> data) {
    const auto mark = TextEncodingSniffer::byteOrderMark(data);
    return mark && mark->encoding != TextEncodingSniffer::Encoding::utf8;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

struct ExpatParserFree {
    void operator()(XML_ParserStruct *parser) const noexcept { XML_ParserFree(parser); }
};
using ExpatParser = std::unique_ptr<XML_ParserStruct, ExpatParserFree>;

struct ConverterClose {
    void operator()(UConverter *converter) const noexcept { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

/// The text of `body` in the encoding ICU knows as `converterName`, as UTF-8. A byte sequence
/// that is not valid in that encoding is refused, with its offset in the whole part (`skipped`
/// bytes came before the body).
std::string convertedToUTF8(std::span<const std::uint8_t> body, const std::string &converterName,
                            const std::string &displayName, std::size_t skipped,
                            std::string_view part) {
    UErrorCode status = U_ZERO_ERROR;
    const Converter source(ucnv_open(converterName.c_str(), &status));
    if (U_FAILURE(status))
        throw SheetError::malformedPart(std::string(part),
                                        "encoding \"" + displayName
                                            + "\" is not one this library can decode");
    const Converter target(ucnv_open("UTF-8", &status));
    // ICU's default callbacks substitute for bad input; the STOP callbacks end the conversion with
    // an error, so that an offset can be reported. ICU functions do nothing when handed a failed
    // status, so the one test below also covers opening the UTF-8 converter.
    ucnv_setToUCallBack(source.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(target.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status))
        throw std::bad_alloc();

    std::string out;
    out.reserve(body.size() + body.size() / 2);
    const char *from = reinterpret_cast<const char *>(body.data());
    const char *const begin = from;
    const char *const end = from + body.size();
    // Holds UTF-16 between the two converters. It and its two pointers live outside the loop
    // because a full output buffer can leave units here that the next call still has to write.
    std::array<UChar, 1024> pivot;
    UChar *pivotSource = pivot.data();
    UChar *pivotTarget = pivot.data();
    std::array<char, 65536> buffer;
    bool first = true;
    for (;;) {
        char *to = buffer.data();
        status = U_ZERO_ERROR;
        // Only the first call resets the converters, since later ones continue in mid-text. Flush
        // is true each time because `from` to `end` is all the input there is, so a sequence cut
        // off at the end is an error.
        ucnv_convertEx(target.get(), source.get(), &to, buffer.data() + buffer.size(), &from, end,
                       pivot.data(), &pivotSource, &pivotTarget, pivot.data() + pivot.size(),
                       /*reset=*/first, /*flush=*/true, &status);
        first = false;
        // Output is kept before the status is examined: a body that converts to 150000 bytes
        // overflows the 65536-byte buffer twice, and each bufferful must be appended before the
        // next round.
        out.append(buffer.data(), to);
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(status)) {
            char invalid[32];
            std::int8_t invalidLength = sizeof invalid;
            UErrorCode ignored = U_ZERO_ERROR;
            ucnv_getInvalidChars(source.get(), invalid, &invalidLength, &ignored);
            const auto consumed = static_cast<std::size_t>(from - begin);
            // `from` has already moved past the offending bytes, so their count is taken off. With
            // `from` 12 bytes in, a 2-byte bad sequence and 3 bytes skipped, the message names
            // byte 13. The minimum keeps the subtraction from wrapping below zero.
            const std::size_t bad =
                consumed - std::min<std::size_t>(consumed, U_SUCCESS(ignored) ? invalidLength : 0);
            throw SheetError::malformedPart(std::string(part),
                                            "byte " + std::to_string(bad + skipped)
                                                + " is not valid " + displayName);
        }
        return out;
    }
}

/// Keeps a handler's `driver` pointing at a driver for one scope.
class DriverAttachment {
public:
    DriverAttachment(SAXHandler &handler, SAXDriver &driver)
        : m_handler(handler) {
        m_handler.setDriver(&driver);
    }
    // Runs on exceptions too. The parse functions declare the attachment after the driver, so the
    // handler loses its pointer before the driver is destroyed.
    ~DriverAttachment() { m_handler.setDriver(nullptr); }
    DriverAttachment(const DriverAttachment &) = delete;
    DriverAttachment &operator=(const DriverAttachment &) = delete;

private:
    SAXHandler &m_handler;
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

std::size_t SAXDriver::parseStream(ZipEntryStream &stream, std::string_view part,
                                   SAXHandler &handler) {
    return parseStream(
        PieceFill([&stream](std::span<std::uint8_t> room) { return stream.nextPieceInto(room); }),
        part, handler);
}

std::size_t SAXDriver::parseStream(PieceSource source, std::string_view part,
                                   SAXHandler &handler) {
    SAXDriver driver(handler);
    DriverAttachment attachment(handler, driver);
    driver.runStream(std::move(source), part);
    return driver.largestCarry();
}

std::size_t SAXDriver::parseStream(PieceFill fill, std::string_view part, SAXHandler &handler) {
    SAXDriver driver(handler);
    DriverAttachment attachment(handler, driver);
    driver.runStream(std::move(fill), part);
    return driver.largestCarry();
}

void SAXDriver::runStream(PieceSource source, std::string_view part) {
    PieceFeeder feeder(*this, std::move(source), std::string(part));
    // `feedNext` returns false both at the end of the part and after a stop, so the stored failure
    // must be examined afterwards.
    while (feeder.feedNext()) {
    }
    if (m_failure)
        throw SheetError(*m_failure);
}

void SAXDriver::runStream(PieceFill fill, std::string_view part) {
    PieceFeeder feeder(*this, std::move(fill), std::string(part));
    while (feeder.feedNext()) {
    }
    if (m_failure)
        throw SheetError(*m_failure);
}

// Looks only at the first 200 bytes, and only if they begin with the XML declaration, so a
// byte-order mark must be cut off first. When `encoding=` starts at byte 20, the quote is at 29
// and UTF-8 fills bytes 30 to 34, which gives "utf-8". A declaration not closed within those
// bytes, or without a quote right after the equals sign, counts as none.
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
    (void)checkedEncoding(data, part);
}

// Expects the body without its byte-order mark. The answer is true for no declaration, for UTF-8
// and for the wide names, false for an accepted legacy encoding; any other name throws.
bool SAXDriver::declarationAsksForUTF8Check(std::span<const std::uint8_t> body,
                                            std::string_view part) {
    const auto declared = declaredEncoding(body);
    if (!declared || *declared == "utf-8" || *declared == "utf8")
        return true;
    // Legacy encodings are not checked as UTF-8.
    if (detail::LegacyEncodings::isAccepted(*declared))
        return false;
    if (!contains(validatedAsUTF8, *declared))
        throw SheetError::malformedPart(std::string(part),
                                        "encoding \"" + *declared
                                            + "\" is not one this library can decode");
    return true;
}

// True means the body is proved valid UTF-8, which `run` passes on to the scanner; false means it
// was not checked. Offsets in the message count from the start of the part: a bad byte at 10
// behind a 3-byte mark is reported as byte 13.
bool SAXDriver::checkedEncoding(std::span<const std::uint8_t> data, std::string_view part) {
    const auto mark = TextEncodingSniffer::byteOrderMark(data);
    if (mark && mark->encoding != TextEncodingSniffer::Encoding::utf8)
        return false;
    const std::size_t skipped = mark ? mark->length : 0;
    const auto body = data.subspan(skipped);
    if (!declarationAsksForUTF8Check(body, part))
        return false;
    if (const auto bad = TextEncodingSniffer::firstInvalidUTF8Offset(body))
        throw SheetError::malformedPart(std::string(part), "byte " + std::to_string(*bad + skipped)
                                                               + " is not valid UTF-8");
    return true;
}

void SAXDriver::run(std::span<const std::uint8_t> data, std::string_view part, Engine engine) {
    const bool validated = checkedEncoding(data, part);
    bool useScanner = engine == Engine::scanner;
    if (engine == Engine::automatic) {
        // The mark is still in `data`, so no declaration is found in a marked document, and behind
        // a UTF-8 mark the scanner is chosen whatever is declared. Without a mark, "utf8" passes
        // the same check as "utf-8" but goes to Expat.
        const auto declared = declaredEncoding(data);
        useScanner = !hasForeignByteOrderMark(data) && (!declared || *declared == "utf-8");
    }
    // The scanner takes views of a body proved well-formed above; any other input (a legacy
    // declaration behind a UTF-8 mark, or the scanner forced on a legacy document) has every
    // text checked and repaired as it goes.
    if (useScanner)
        runScanner(data, part, validated);
    else
        runFoundation(data, part);
}

void SAXDriver::runScanner(std::span<const std::uint8_t> data, std::string_view part,
                           bool validated) {
    XMLScanner scanner(m_handler, std::string(part), *this);
    if (validated)
        scanner.assumeValidUTF8Before(data.size());
    {
        detail::ScannerBufferScope scope(*this, data.data(), data.size());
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

void SAXDriver::runFoundation(std::span<const std::uint8_t> data, std::string_view part) {
    // Expat is given UTF-8 and told so, which overrides the declaration: documents in any
    // other encoding are converted first.
    std::string converted;
    // Views either the document or `converted`, which is declared at this level so that it
    // outlives the parsing loop.
    std::span<const std::uint8_t> utf8 = data;
    const auto mark = TextEncodingSniffer::byteOrderMark(data);
    if (mark && mark->encoding != TextEncodingSniffer::Encoding::utf8) {
        const bool little = mark->encoding == TextEncodingSniffer::Encoding::utf16LittleEndian;
        converted = convertedToUTF8(data.subspan(mark->length), little ? "UTF-16LE" : "UTF-16BE",
                                    little ? "utf-16le" : "utf-16be", mark->length, part);
        utf8 = bytesOf(converted);
    } else {
        const std::size_t skipped = mark ? mark->length : 0;
        const auto declared = declaredEncoding(data.subspan(skipped));
        // A name that neither test recognises leaves the bytes as they are; when the call comes
        // from `run`, they have already been checked as UTF-8.
        if (declared && detail::LegacyEncodings::hasBuiltInTable(*declared)) {
            converted = detail::LegacyEncodings::iso8859_16ToUTF8(data.subspan(skipped));
            utf8 = bytesOf(converted);
        } else if (declared && detail::LegacyEncodings::isAccepted(*declared)) {
            converted = convertedToUTF8(data.subspan(skipped), *declared, *declared, skipped, part);
            utf8 = bytesOf(converted);
        }
    }

    const ExpatParser parser(XML_ParserCreate("UTF-8"));
    if (!parser)
        throw std::bad_alloc();
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // Legitimate parts hardly use entities; a document that expands them more than tenfold
    // beyond 1 MiB is refused long before it can exhaust memory.
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser.get(), 1ull << 20);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser.get(), 10.0f);
    XML_SetUserData(parser.get(), this);
    XML_SetElementHandler(parser.get(), &SAXDriver::expatStart, &SAXDriver::expatEnd);
    XML_SetCharacterDataHandler(parser.get(), &SAXDriver::expatCharacters);

    m_parser = parser.get();
    m_part.assign(part);
    // A non-null `m_parser` tells `captureSubtree`, `fail` and `keepCallbackException` that Expat
    // is running. The guard clears it on every way out and, being declared after `parser`, does so
    // before the parser is freed.
    struct ParserReset {
        SAXDriver &driver;
        ~ParserReset() { driver.m_parser = nullptr; }
    } reset{*this};

    bool parsed = true;
    std::size_t offset = 0;
    // Fed in slices so that cancellation is checked while a large part is parsed.
    constexpr std::size_t slice = 1u << 20;
    // A text of 2.5 MiB is fed as 1, 1 and 0.5 MiB, with `last` true only for the third call. The
    // condition stands at the end so that empty input still gets one final call, in which Expat
    // reports the missing root element. Slicing also keeps each length within the int that
    // XML_Parse takes.
    do {
        OperationCancellation::check();
        const std::size_t length = std::min(slice, utf8.size() - offset);
        const bool last = offset + length == utf8.size();
        parsed = XML_Parse(parser.get(), reinterpret_cast<const char *>(utf8.data()) + offset,
                           static_cast<int>(length), last ? XML_TRUE : XML_FALSE)
                 == XML_STATUS_OK;
        offset += length;
        if (m_callbackException)
            std::rethrow_exception(m_callbackException);
    } while (parsed && offset < utf8.size());
    // Tested before `parsed`: recording a failure also stops the parser, so XML_Parse fails too,
    // and its message about an aborted parse would hide the real reason.
    if (m_failure)
        throw SheetError(*m_failure);
    if (!parsed) {
        const XML_Error code = XML_GetErrorCode(parser.get());
        const XML_LChar *description = XML_ErrorString(code);
        std::string detail = description != nullptr ? description : "parse error";
        detail += " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column "
                  + std::to_string(XML_GetCurrentColumnNumber(parser.get()));
        throw SheetError::malformedPart(std::string(part), detail);
    }
    flushFoundationText();
}

// Called from the catch blocks of the Expat callbacks, because an exception must not unwind
// through C code; `runFoundation` rethrows it after XML_Parse returns. Only the first exception is
// kept. XML_FALSE makes the stop final instead of a suspension, and `m_stopped` silences callbacks
// Expat may still make on its way out.
void SAXDriver::keepCallbackException() noexcept {
    if (!m_callbackException)
        m_callbackException = std::current_exception();
    m_stopped = true;
    if (m_parser != nullptr)
        XML_StopParser(m_parser, XML_FALSE);
}

void SAXDriver::expatStart(void *driver, const char *name, const char **attributes) {
    auto &self = *static_cast<SAXDriver *>(driver);
    try {
        self.foundationStart(name, attributes);
    } catch (...) {
        self.keepCallbackException();
    }
}

void SAXDriver::expatEnd(void *driver, const char *name) {
    auto &self = *static_cast<SAXDriver *>(driver);
    try {
        self.foundationEnd(name);
    } catch (...) {
        self.keepCallbackException();
    }
}

void SAXDriver::expatCharacters(void *driver, const char *text, int length) {
    auto &self = *static_cast<SAXDriver *>(driver);
    try {
        if (!self.m_stopped)
            self.m_pendingText.append(text, static_cast<std::size_t>(length));
    } catch (...) {
        self.keepCallbackException();
    }
}

// Called ahead of each start and end tag, so that text reaches the handler or the capture before
// the tag that follows it. After a stop the pending text is dropped undelivered.
void SAXDriver::flushFoundationText() {
    // Expat hands over text in several calls; handlers get one run, as from the scanner.
    if (m_pendingText.empty() || m_stopped) {
        m_pendingText.clear();
        return;
    }
    if (m_captureDepth < 1) {
        m_handler.foundCharacters(m_pendingText);
    } else {
        if (m_openTagPending) {
            m_captureBuffer += '>';
            m_openTagPending = false;
        }
        // Expat has already resolved the entities, so the text must be escaped again to become
        // markup.
        m_captureBuffer += XML::escapeText(m_pendingText);
        if (m_deliverWhileCapturing)
            m_handler.foundCharacters(m_pendingText);
    }
    m_pendingText.clear();
}

void SAXDriver::foundationStart(std::string_view qualifiedName, const char **attributes) {
    flushFoundationText();
    if (m_stopped)
        return;
    m_foundationAttributes.clear();
    // Expat passes names and values alternately, ended by a null pointer. It rejects repeated
    // attributes itself, which satisfies the rule of `append` that a name be new. The views point
    // into Expat's memory and hold only during this callback.
    for (const char **a = attributes; *a != nullptr; a += 2)
        m_foundationAttributes.append(a[0], a[1]);
    if (!m_sawRoot) {
        m_sawRoot = true;
        m_handler.rootAttributes() = m_foundationAttributes.toMap();
    }
    // Counts open elements, and `foundationEnd` takes one off again. A level of exactly
    // `maximumDepth` is accepted; the next one records a failure that `runFoundation` throws.
    if (++m_depth > maximumDepth) {
        // Worded as the scanner words it; the offset is that of the start tag in the text
        // Expat reads (the document itself unless it was converted to UTF-8).
        m_failure = SheetError::malformedPart(
            m_part, "element <" + std::string(qualifiedName) + "> is nested more than "
                        + std::to_string(maximumDepth) + " levels deep at byte "
                        + std::to_string(XML_GetCurrentByteIndex(m_parser)));
        m_stopped = true;
        XML_StopParser(m_parser, XML_FALSE);
        return;
    }
    m_currentQualifiedName = qualifiedName;
    if (m_captureDepth < 1) {
        // Set only around this call, because `captureSubtree`, called from within it, needs the
        // attributes to write the captured element's own start tag.
        m_currentAttributes = &m_foundationAttributes;
        m_handler.didStartElement(localNameOf(qualifiedName), m_foundationAttributes);
        m_currentAttributes = nullptr;
        return;
    }
    // `captureSubtree` sets the depth to 1 for the captured element; a child raises it to 2 and
    // the child's end brings it back to 1. The end tag that finds it at 1 completes the capture.
    ++m_captureDepth;
    writeCaptureStartTag(qualifiedName, m_foundationAttributes);
    if (m_deliverWhileCapturing)
        m_handler.didStartElement(localNameOf(qualifiedName), m_foundationAttributes);
}

void SAXDriver::foundationEnd(std::string_view qualifiedName) {
    flushFoundationText();
    if (m_stopped)
        return;
    --m_depth;
    if (m_captureDepth < 1) {
        m_handler.didEndElement(localNameOf(qualifiedName));
        return;
    }
    // Nothing was written since the start tag, so the element is closed as an empty one even if
    // the source used separate start and end tags.
    if (m_openTagPending) {
        m_captureBuffer += "/>";
        m_openTagPending = false;
    } else {
        m_captureBuffer += "</";
        m_captureBuffer += qualifiedName;
        m_captureBuffer += '>';
    }
    if (m_captureDepth-- > 1) {
        if (m_deliverWhileCapturing)
            m_handler.didEndElement(localNameOf(qualifiedName));
        return;
    }
    std::string text = std::move(m_captureBuffer);
    m_captureBuffer.clear();
    finishCapture(localNameOf(qualifiedName), text);
}

// Leaves the new tag without its closing bracket, since only the next event tells which ending
// fits: a child or text adds the bracket, an immediate end makes the tag self-closing. Attributes
// are written in order of name, not in document order.
void SAXDriver::writeCaptureStartTag(std::string_view qualifiedName,
                                     const SAXAttributes &attributes) {
    if (m_openTagPending)
        m_captureBuffer += '>';
    m_captureBuffer += '<';
    m_captureBuffer += qualifiedName;
    std::vector<SAXAttribute> sorted(attributes.begin(), attributes.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const SAXAttribute &a, const SAXAttribute &b) { return a.name < b.name; });
    for (const SAXAttribute &attribute : sorted)
        m_captureBuffer += XML::attribute(attribute.name, attribute.value);
    m_openTagPending = true;
}

// Does nothing without an attached driver or while a capture is open, so the outermost request
// wins. With the scanner only the tag's offset is noted, and the text is cut from the buffer at
// the end tag; with Expat the markup is rebuilt event by event, beginning with this tag.
void SAXDriver::captureSubtree(SAXHandler &handler, bool deliveringEvents) {
    SAXDriver *driver = handler.driver();
    if (driver == nullptr || driver->m_captureDepth > 0)
        return;
    driver->m_captureDepth = 1;
    driver->m_captureElement.assign(driver->m_currentQualifiedName);
    driver->m_deliverWhileCapturing = deliveringEvents;
    driver->m_captureStart = driver->m_currentTagStart;
    if (driver->m_parser != nullptr && driver->m_currentAttributes != nullptr) {
        driver->m_captureBuffer.clear();
        driver->m_openTagPending = false;
        driver->writeCaptureStartTag(driver->m_currentQualifiedName, *driver->m_currentAttributes);
    }
}

// Stores the error instead of throwing, and the run functions throw it later. A second call
// replaces the first error; without an attached driver the call has no effect.
void SAXDriver::fail(SAXHandler &handler, SheetError error) {
    SAXDriver *driver = handler.driver();
    if (driver == nullptr)
        return;
    driver->m_failure = std::move(error);
    driver->m_stopped = true;
    if (driver->m_parser != nullptr)
        XML_StopParser(driver->m_parser, XML_FALSE);
}

void SAXDriver::scannerDidStart(std::string_view qualifiedName, const SAXAttributes &attributes,
                                std::size_t tagOffset) {
    if (m_stopped)
        return;
    m_currentQualifiedName = qualifiedName;
    if (m_captureDepth < 1) {
        // Noted before the handler runs, because `captureSubtree` reads it from within that call.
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
    // Both offsets index the scanner's buffer. With a capture start of 10 and an end tag finishing
    // at 30 in a 100-byte buffer, 20 bytes from offset 10 are delivered; a start at or past the
    // end of the buffer gives empty text.
    const std::size_t start = std::min(m_captureStart, endOffset);
    const std::size_t end = std::min(endOffset, m_scannerBufferSize);
    const std::string_view text = detail::repairedUTF8View(
        m_scannerBuffer + start, end > start ? end - start : 0, m_captureScratch);
    finishCapture(localNameOf(qualifiedName), text);
}

// The capture depth is already 0 here. The end event comes first, if events were asked for, then
// the text. As that event's handler may call `fail`, `m_stopped` is tested again before
// `didCapture`.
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
