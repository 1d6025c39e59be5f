#pragma once

#include "ZedarIdev/codec/SheetError.h"
#include "ZedarIdev/support/ByteBuffer.h"
#include "ZedarIdev/xml/SAXAttributes.h"
#include "ZedarIdev/xml/SAXHandler.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct XML_ParserStruct;

namespace zedaridev {

class ZipEntryStream;

/// The library's event-driven XML reader: reads one package part with one of two engines and
/// calls a `SAXHandler` back for every element start, character run and element end.
///
/// The `scanner` engine (`XMLScanner`) reads UTF-8 and captures subtrees as the exact bytes of
/// the document. The `foundation` engine (Expat, after the text has been converted to UTF-8)
/// reads documents in other encodings; behind it captures are rebuilt from the events: attributes
/// in ascending order of name and double-quoted, empty elements as "/>", no comments or
/// instructions, references re-escaped. It never loads external entities and stops entity
/// expansion that grows out of proportion. `automatic` picks the scanner unless a byte-order mark
/// or the XML declaration names another encoding.
///
/// A driver serves one parse and one thread. It does not own its handler.
class SAXDriver {
public:
    enum class Engine { automatic, scanner, foundation };

    /// Documents nested deeper than this many elements are refused, so that no input can
    /// exhaust the stack or memory of a reader.
    static constexpr std::size_t maximumDepth = 1000;

    /// Hands out the next piece of a part, or none at the end; may throw.
    using PieceSource = std::function<std::optional<ByteBuffer>()>;
    /// Writes the next piece of a part into the room it is given (never empty) and says how
    /// many bytes it wrote (at least one), or none at the end; may throw.
    using PieceFill = std::function<std::optional<std::size_t>(std::span<std::uint8_t> room)>;
    class PieceFeeder;

    explicit SAXDriver(SAXHandler &handler) noexcept;
    SAXDriver(const SAXDriver &) = delete;
    SAXDriver &operator=(const SAXDriver &) = delete;
    ~SAXDriver();

    /// Parses one whole part for `handler` with the automatic engine. The handler's `driver` is
    /// set for the parse and null again afterwards, error or not. Throws
    /// `SheetError::malformedPart` naming `part`, or the error the handler recorded with `fail`.
    static void parseData(std::span<const std::uint8_t> data, std::string_view part,
                          SAXHandler &handler);
    static void parseData(std::string_view data, std::string_view part, SAXHandler &handler);

    /// Parses a part piece by piece as its entry inflates (see `PieceFeeder`) and returns the
    /// most bytes the feeder held at once (0 when the part went whole to the foundation
    /// engine). The handler's `driver` is set for the parse and null again afterwards.
    static std::size_t parseStream(ZipEntryStream &stream, std::string_view part,
                                   SAXHandler &handler);
    static std::size_t parseStream(PieceSource source, std::string_view part,
                                   SAXHandler &handler);
    static std::size_t parseStream(PieceFill fill, std::string_view part, SAXHandler &handler);
    /// The same loop with this driver; throws the failure the handler recorded.
    void runStream(PieceSource source, std::string_view part);
    void runStream(PieceFill fill, std::string_view part);

    /// One parse of a byte buffer with this driver: the encoding check, then the engine.
    void run(std::span<const std::uint8_t> data, std::string_view part,
             Engine engine = Engine::automatic);

    /// Called from `didStartElement`: delivers the subtree of the element being started as
    /// text through `didCapture` when it ends. With `deliveringEvents` false, no event inside
    /// the subtree (the element's own end included) reaches the handler. Does nothing when the
    /// handler has no driver or a capture is already running.
    static void captureSubtree(SAXHandler &handler, bool deliveringEvents);

    /// Records `error` as the result of the parse (replacing one recorded before) and stops
    /// delivery. Does nothing when the handler has no driver.
    static void fail(SAXHandler &handler, SheetError error);

    /// Refuses input this library cannot decode: a declared encoding it does not know, or a
    /// body read as UTF-8 that is not well-formed UTF-8. Input with a UTF-16 byte-order mark is
    /// accepted as it is.
    static void checkEncoding(std::span<const std::uint8_t> data, std::string_view part);

    /// The encoding named by the XML declaration at the very start of `data` (first 200 bytes),
    /// lower-cased; none when there is no declaration, no `encoding=` (written without spaces
    /// around "=") before "?>", or no quote after it.
    [[nodiscard]] static std::optional<std::string>
    declaredEncoding(std::span<const std::uint8_t> data);

    /// The qualified name of the element most recently started; valid inside `didStartElement`.
    std::string_view currentQualifiedName() const noexcept { return m_currentQualifiedName; }
    const std::optional<SheetError> &failure() const noexcept { return m_failure; }
    bool stopped() const noexcept { return m_stopped; }
    bool isCapturing() const noexcept { return m_captureDepth > 0; }
    /// The most bytes a piece-wise reader held at once.
    std::size_t largestCarry() const noexcept { return m_largestCarry; }

    // Entry points of the scanner engine.

    /// Whether character data is delivered: outside a capture, or inside one that delivers.
    bool deliversCharacters() const noexcept {
        return m_captureDepth < 1 || m_deliverWhileCapturing;
    }
    void scannerDidStart(std::string_view qualifiedName, const SAXAttributes &attributes,
                         std::size_t tagOffset);
    void scannerDidEnd(std::string_view qualifiedName, std::size_t endOffset);

    // Support for reading a part piece by piece: the reader keeps the unconsumed bytes in its
    // own buffer, points the driver at them while it scans, and drops consumed bytes from the
    // front.

    /// The bytes the scanner is reading (offsets given to the scanner entry points index it).
    void setScannerBuffer(const std::uint8_t *bytes, std::size_t size) noexcept {
        m_scannerBuffer = bytes;
        m_scannerBufferSize = size;
    }
    void clearScannerBuffer() noexcept { setScannerBuffer(nullptr, 0); }
    /// The first offset that must stay in the buffer once scanning has reached `resume`: the
    /// captured element's start while a capture runs, else `resume`.
    std::size_t retainedFrom(std::size_t resume) const noexcept {
        return m_captureDepth >= 1 && m_captureStart < resume ? m_captureStart : resume;
    }
    /// The first `count` bytes of the buffer were dropped.
    void discardFront(std::size_t count) noexcept {
        m_captureStart -= count < m_captureStart ? count : m_captureStart;
        m_currentTagStart -= count < m_currentTagStart ? count : m_currentTagStart;
    }
    void noteCarry(std::size_t size) noexcept {
        if (size > m_largestCarry)
            m_largestCarry = size;
    }

private:
    /// Whether a body (past any UTF-8 mark) must be checked as UTF-8: false when it declares a
    /// legacy encoding the foundation engine decodes; refuses a declared name this library
    /// cannot decode.
    static bool declarationAsksForUTF8Check(std::span<const std::uint8_t> body,
                                            std::string_view part);
    /// The encoding check; true when it proved the body well-formed UTF-8.
    static bool checkedEncoding(std::span<const std::uint8_t> data, std::string_view part);
    void runScanner(std::span<const std::uint8_t> data, std::string_view part, bool validated);
    void runFoundation(std::span<const std::uint8_t> data, std::string_view part);
    void finishCapture(std::string_view localName, std::string_view text);

    // The foundation engine's callbacks and capture rebuilding.
    static void expatStart(void *driver, const char *name, const char **attributes);
    static void expatEnd(void *driver, const char *name);
    static void expatCharacters(void *driver, const char *text, int length);
    void foundationStart(std::string_view qualifiedName, const char **attributes);
    void foundationEnd(std::string_view qualifiedName);
    void flushFoundationText();
    void writeCaptureStartTag(std::string_view qualifiedName, const SAXAttributes &attributes);
    /// Stops the running parser after an exception escaped a handler inside a callback; the
    /// exception is rethrown once the parser has returned.
    void keepCallbackException() noexcept;

    SAXHandler &m_handler;
    std::optional<SheetError> m_failure;
    std::string_view m_currentQualifiedName;
    std::size_t m_captureDepth = 0;
    std::string m_captureElement;
    bool m_deliverWhileCapturing = false;
    bool m_stopped = false;
    std::size_t m_largestCarry = 0;
    const std::uint8_t *m_scannerBuffer = nullptr;
    std::size_t m_scannerBufferSize = 0;
    std::size_t m_currentTagStart = 0;
    std::size_t m_captureStart = 0;
    std::string m_captureScratch;

    // Foundation engine only.
    XML_ParserStruct *m_parser = nullptr;
    std::string m_part;
    const SAXAttributes *m_currentAttributes = nullptr;
    SAXAttributes m_foundationAttributes;
    std::string m_pendingText;
    std::string m_captureBuffer;
    bool m_openTagPending = false;
    bool m_sawRoot = false;
    std::size_t m_depth = 0;
    std::exception_ptr m_callbackException;
};

} // namespace zedaridev
