#pragma once

#include "ZedarIdev/xml/SAXAttributes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zedaridev {

class SAXDriver;
class SAXHandler;

/// The library's own byte-level XML tokenizer for UTF-8 parts, one per document. It checks tag
/// structure, nesting and the syntax of attributes and references, and skips what a spreadsheet
/// part never needs (comments, processing instructions, declarations, document types). Names
/// keep their prefixes; only the five predefined entities and character references are known.
///
/// Events go to the `SAXDriver`, character data straight to the handler. Names and values are
/// views into the input unless they hold a reference, a character that needs normalising or
/// invalid UTF-8 (which becomes U+FFFD): nothing is allocated per event once the scratch
/// buffers have grown.
///
/// The input may arrive in pieces: `scan` returns where the next call must resume once more
/// bytes are appended; an unfinished construct or text run is read again from its start. The
/// scanner remembers how far it has already searched that construct (for its end, its closing
/// quote or its "-->"), so a construct spanning many pieces costs time linear in its length;
/// a start tag's attributes are decoded once, when the whole tag has arrived.
class XMLScanner {
public:
    XMLScanner(SAXHandler &handler, std::string part, SAXDriver &driver);

    /// Scans `bytes[start, count)` and returns the offset of the first byte not consumed. Only
    /// when `final` is set are constructs left open at the end errors. Throws
    /// `SheetError::malformedPart` with the position of the fault in the whole document, and
    /// `OperationCancelled` from a cancellation check (at most one per 65,536 bytes).
    std::size_t scan(const std::uint8_t *bytes, std::size_t count, std::size_t start, bool final);
    /// Scans a whole document.
    void scan(std::span<const std::uint8_t> bytes) {
        (void)scan(bytes.data(), bytes.size(), 0, /*final=*/true);
    }

    /// `n` consumed bytes were dropped from the front of the caller's buffer.
    void advance(std::size_t n) noexcept { m_consumedBefore += n; }

    /// The caller has checked that the bytes before `offset` of the next buffer are well-formed
    /// UTF-8, so views there need no check.
    void assumeValidUTF8Before(std::size_t offset) noexcept { m_validBefore = offset; }

private:
    /// What an unfinished construct at the end of the last call was, and how far it had been
    /// examined. Offsets count from the start of the document, so the hint survives the
    /// caller dropping bytes; it applies only when the next call resumes at `start`.
    enum class PendingKind : std::uint8_t {
        none,
        text,
        startTag,
        endTag,
        comment,
        cdata,
        instruction,
        declaration
    };
    enum class TagState : std::uint8_t {
        name,
        betweenAttributes,
        attributeName,
        afterAttributeName,
        afterEquals,
        value,
        afterEndName
    };
    struct ResumeHint {
        PendingKind kind = PendingKind::none;
        std::uint64_t start = 0;
        std::uint64_t searched = 0;
        bool needsDecoding = false;
        TagState tagState = TagState::name;
        std::uint8_t quote = 0;
        long depth = 0;
    };

    /// A text produced while a tag is read: either bytes of the input or a stretch of
    /// `m_arena` (whose storage may move until the tag is complete).
    struct TextRef {
        const char *data;
        std::size_t offset;
        std::size_t size;
    };
    struct PendingAttribute {
        std::string_view rawName;
        TextRef name;
        TextRef value;
    };

    [[noreturn]] void fail(std::string_view sentence, std::size_t offset) const;
    [[noreturn]] void incomplete(std::string_view sentence, std::size_t offset) const {
        fail(sentence, offset);
    }
    std::string_view textOf(std::size_t from, std::size_t to, std::string &scratch) const;
    [[gnu::noinline]] std::string_view repairedTextOf(std::size_t from, std::size_t to,
                                                      std::string &scratch) const;
    TextRef arenaTextOf(std::size_t from, std::size_t to);
    [[gnu::noinline]] TextRef repairedArenaTextOf(std::size_t from, std::size_t to);
    std::string_view resolve(const TextRef &ref) const;
    /// Decodes references and line ends of `bytes[from, to)` into `out`; `attributeMode` turns
    /// tab, line feed and carriage return into spaces.
    void decodeText(std::size_t from, std::size_t to, bool attributeMode, std::string &out) const;
    void flushText(std::size_t from, std::size_t to, bool needsDecoding);
    /// Reads the start tag at `p`; returns the resume offset, or 0 when the bytes ran out.
    std::size_t startTag(std::size_t p);
    std::size_t endTag(std::size_t p);
    /// The hint's resume offset in the current buffer when it describes a construct of `kind`
    /// starting at `p`; none otherwise.
    std::size_t hintedResume(PendingKind kind, std::size_t p) const noexcept;
    void remember(PendingKind kind, std::size_t p) noexcept;
    /// Follows a start or end tag from the hint's state without decoding anything; true when
    /// the tag is complete or malformed, so that the full reader can decide, false when the
    /// bytes ran out (the hint then holds where to go on).
    bool tagCanBeRead();
    void addAttribute(std::size_t nameFrom, std::size_t nameTo, std::size_t valueFrom,
                      std::size_t valueTo);

    SAXHandler &m_handler;
    std::string m_part;
    SAXDriver &m_driver;
    std::string m_nameArena;
    std::vector<std::pair<std::size_t, std::size_t>> m_stack;
    bool m_sawRoot = false;
    std::uint64_t m_consumedBefore = 0;
    SAXAttributes m_attributes;
    /// While true, every attribute of the start tag being read is a view into the input and is
    /// in `m_attributes` already; otherwise the tag's attributes are in `m_pending`.
    bool m_plainAttributes = true;
    ResumeHint m_hint;

    // Per call.
    const std::uint8_t *m_bytes = nullptr;
    std::size_t m_count = 0;
    bool m_final = false;
    std::size_t m_validBefore = 0;
    bool m_needsRestart = false;

    // Scratch storage, reused.
    std::vector<PendingAttribute> m_pending;
    std::unordered_map<std::string_view, std::size_t> m_pendingIndex;
    std::string m_arena;
    std::string m_text;
    std::string m_nameScratch;
};

} // namespace zedaridev
