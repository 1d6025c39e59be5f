/*
 * Checks a scanner that finds start and end tags of given names in XML arriving in chunks, without
 * parsing the document in full. Pieces plays the chunk source, tagsOf turns reported tags into
 * short strings, and a slow reference finder supplies the expected strings for random documents.
 * The random and table cases run both in pieces and as one buffer, since the place of a cut must
 * not change the result. The remaining tests cover stopping, exceptions, attribute lookup on a
 * ScannedTag and entity decoding.
 */
#include "ZedarIdev/xml/TagScanner.h"

#include "ZedarIdev/support/Unicode.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using namespace zedaridev;

namespace {

/// A chunk source over the given pieces that counts how often it was asked.
struct Pieces {
    std::vector<std::string> pieces;
    // Shared rather than plain, so the copy inside the returned source and the test see the same
    // count. It is also the read position: a second source made from the same object goes on where
    // the first stopped.
    std::shared_ptr<std::size_t> asked = std::make_shared<std::size_t>(0);

    TagScanner::ChunkSource source() const {
        // The pieces are captured by copy, so the source may outlive a temporary Pieces. The
        // counter also counts the call that finds no piece left.
        return [pieces = pieces, asked = asked]() -> std::optional<ByteBuffer> {
            const std::size_t index = (*asked)++;
            if (index >= pieces.size())
                return std::nullopt;
            return ByteBuffer::copyOf(pieces[index]);
        };
    }
};

/// Each reported tag as "name" or "/name" followed by its bytes.
std::vector<std::string> tagsOf(const Pieces &pieces, const std::unordered_set<std::string> &names,
                                std::size_t stopAfter = 0) {
    std::vector<std::string> tags;
    TagScanner::scan(pieces.source(), names, [&](const ScannedTag &tag) {
        tags.push_back((tag.isEnd ? "/" : "") + tag.localName + " " + tag.bytes.toString());
        // Returning false ends the scan. With stopAfter 1, the first tag makes the size 1, the
        // comparison fails and no further tag is asked for; 0 means no limit.
        return stopAfter == 0 || tags.size() < stopAfter;
    });
    return tags;
}

/// The same tags found the slow, obvious way: one byte at a time over the whole text.
std::vector<std::string> referenceTags(std::string_view xml,
                                       const std::unordered_set<std::string> &names) {
    std::vector<std::string> tags;
    std::size_t p = 0;
    for (;;) {
        p = xml.find('<', p);
        if (p == std::string_view::npos || p + 1 >= xml.size())
            return tags;
        std::size_t end;
        if (xml[p + 1] == '?') {
            end = xml.find('>', p + 1);
        } else if (xml[p + 1] == '!') {
            // CDATA is recognised only when at least nine bytes, the length of its opener, remain.
            // A shorter rest such as "<![CD>" is treated as a declaration and ends at the first
            // ">".
            if (xml.size() - p >= 9 && xml.substr(p, 4) == "<![C") {
                // The search starts after the opener, and the match is moved on to its ">". For
                // "<![CDATA[]]]]>" at 0, the content begins at 9, "]]>" is found at 11 and the end
                // is 13.
                end = xml.find("]]>", p + 9);
                if (end != std::string_view::npos)
                    end += 2;
            } else {
                // Comments take this path too and end at the first ">", not at "-->", so a tag
                // after a ">" inside a comment is reported.
                end = xml.find('>', p + 1);
            }
        } else {
            const bool isEnd = xml[p + 1] == '/';
            const std::size_t nameStart = p + (isEnd ? 2 : 1);
            const std::size_t nameEnd = xml.find_first_of(" \t\n\r/>", nameStart);
            if (nameEnd == std::string_view::npos)
                return tags;
            char quote = 0;
            // Starts on the byte that ended the name, since that may already be the closing ">". A
            // ">" between quotes does not count, and the other kind of quote is plain text there.
            for (end = nameEnd; end < xml.size(); ++end) {
                const char c = xml[end];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (end >= xml.size())
                return tags;
            std::string_view name = xml.substr(nameStart, nameEnd - nameStart);
            if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
                name.remove_prefix(colon + 1);
            // Names are compared after repair, so a tag named by an invalid byte can match the
            // U+FFFD entry of the name set, while the reported bytes stay as written.
            const std::string local = repairedUTF8(name);
            if (names.count(local) > 0)
                tags.push_back((isEnd ? "/" : "") + local + " " +
                               std::string(xml.substr(p, end + 1 - p)));
        }
        if (end == std::string_view::npos)
            return tags;
        p = end + 1;
    }
}

} // namespace

TEST(TagScanner, FindsTheTagsOfAByteByByteReference) {
    // Random documents built from pieces that trip a scanner looking at many bytes at once:
    // ">" and "<" inside quoted values, quotes of the other kind, comments, CDATA, long values
    // and text runs, prefixed and non-ASCII names, and a cut anywhere at the end.
    const std::vector<std::string> fragments = {
        "<c r=\"A1\">", "<c r='B2' t=\"s\"/>", "</c>", "<row r=\"1\" spans=\"1:20\">",
        "</row>", "<x:c a='1'>", "<cc/>", "<c\tv=\"a>b<c/>'\"/>",
        "<c v='\"quoted > and < \" still one value, long enough to span blocks'>",
        "<c\nw=\"'\" z='\"'>", "<!-- <c/> -->", "<!-- > <c/> -->", "<![CDATA[<c r='x'/>]]>",
        "<![CDATA[]]]]>", "<?pi <c/> ?>", "<!DOCTYPE c>", "<\xC3\xA9 a='1'/>", "<\xFF\xFE/>", "<\xFF/>", "<z\xC3\xA9/>", "<c\xFF/>",
        "<p:\xC3\xA9>", "text", "a run of text longer than sixteen bytes, with 'quotes\"",
        "<v>12345</v>", ">", "'", "\"", "<", "<c", std::string(40, 'x'),
        "<c r='" + std::string(50, '>') + "'>"};
    const std::unordered_set<std::string> names = {"c", "row", "\xC3\xA9", "\xEF\xBF\xBD"};
    // The fixed seed gives the same documents on each run, so a failing round can be repeated.
    std::mt19937 random(27);
    for (int round = 0; round < 400; ++round) {
        std::string xml;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int k = 0; k < count; ++k)
            xml += fragments[random() % fragments.size()];
        // Cuts up to seven bytes off the end to leave a construct unfinished. The modulus is never
        // larger than the text, so at least one byte stays: a text of one byte is cut by 0.
        xml.resize(xml.size() - random() % std::min<std::size_t>(xml.size(), 8));
        SCOPED_TRACE(xml);
        const std::vector<std::string> expected = referenceTags(xml, names);
        std::vector<std::string> whole;
        TagScanner::scanData(ByteBuffer::copyOf(xml), names, [&](const ScannedTag &tag) {
            whole.push_back((tag.isEnd ? "/" : "") + tag.localName + " " + tag.bytes.toString());
            return true;
        });
        EXPECT_EQ(whole, expected);
        // The same text in random pieces.
        Pieces pieces;
        for (std::size_t at = 0; at < xml.size();) {
            const std::size_t length = 1 + random() % 24;
            pieces.pieces.push_back(xml.substr(at, length));
            at += length;
        }
        EXPECT_EQ(tagsOf(pieces, names), expected);
    }
}

TEST(TagScanner, FindsTags) {
    const struct Case {
        std::string_view name;
        std::vector<std::string> pieces;
        std::vector<std::string> tags;
    } cases[] = {
        {"tag split across two pieces is reported once, whole",
         {"<r><c r='A", "1'/></r>"},
         {"c <c r='A1'/>"}},
        {"prefixed name gives its local name", {"<x:c a='1'></x:c>"}, {"c <x:c a='1'>", "/c </x:c>"}},
        {"c inside CDATA is not a tag", {"<![CDATA[<c/>]]><c/>"}, {"c <c/>"}},
        {"c inside a comment without > before it is not a tag", {"<!-- <c/ --><c x='1'/>"},
         {"c <c x='1'/>"}},
        {"a > inside a comment ends it", {"<!-- > <c/> --><c x='2'/>"}, {"c <c/>", "c <c x='2'/>"}},
        {"quoted > inside a value", {"<c v='a>b' w=\"'>\">"}, {"c <c v='a>b' w=\"'>\">"}},
        {"instructions and declarations are skipped",
         {"<?xml version='1.0'?><!DOCTYPE c><c/>"},
         {"c <c/>"}},
        {"other names are not reported", {"<row><cc/><c/><v>1</v></row>"}, {"c <c/>"}},
        {"end tag and self-closing tag", {"<c/><c></c>"}, {"c <c/>", "c <c>", "/c </c>"}},
        {"incomplete construct at the end is ignored", {"<c/><c r='1'"}, {"c <c/>"}},
        {"CDATA opener cut before its ninth byte is read once whole",
         {"<![CD", "ATA[<c/>]]><c/>"},
         {"c <c/>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tagsOf(Pieces{c.pieces}, {"c"}), c.tags);
        // One buffer holding the same bytes gives the same tags.
        std::string whole;
        for (const std::string &piece : c.pieces)
            whole += piece;
        std::vector<std::string> tags;
        TagScanner::scanData(ByteBuffer::copyOf(whole), {"c"}, [&](const ScannedTag &tag) {
            tags.push_back((tag.isEnd ? "/" : "") + tag.localName + " " + tag.bytes.toString());
            return true;
        });
        EXPECT_EQ(tags, c.tags);
    }
}

TEST(TagScanner, StopsWithoutAskingForAnotherPiece) {
    const Pieces pieces{{"<sheetData><row r='1'><c/></row><row r='2'>", "<row r='3'/>"}};
    EXPECT_EQ(tagsOf(pieces, {"row"}, 1), (std::vector<std::string>{"row <row r='1'>"}));
    // The first piece holds two matching tags, yet the scan ends after one; a count of 1 shows
    // that the second piece was never requested.
    EXPECT_EQ(*pieces.asked, 1u);
}

TEST(TagScanner, DropsAnOverlongTailAndFindsLaterTags) {
    // 5 MiB of text with no "<", in 1 MiB pieces, then the dimension tag.
    Pieces pieces;
    for (int i = 0; i < 5; ++i)
        pieces.pieces.emplace_back(1u << 20, 'x');
    pieces.pieces.emplace_back("<dimension ref=\"A1:B2\"/>");
    std::optional<std::string> ref;
    // ref stays nullopt if no tag is reported, so losing the tag behind the long text fails the
    // comparison below.
    TagScanner::scan(pieces.source(), {"dimension", "sheetData"}, [&](const ScannedTag &tag) {
        ref = tag.attribute("ref");
        return false;
    });
    EXPECT_EQ(ref, "A1:B2");
}

TEST(TagScanner, ErrorsOfTheSourceAndTheBodyPassThrough) {
    EXPECT_THROW(TagScanner::scan([]() -> std::optional<ByteBuffer> {
        throw std::runtime_error("read failed");
    }, {"c"}, [](const ScannedTag &) { return true; }),
                 std::runtime_error);
    EXPECT_THROW(TagScanner::scanData(ByteBuffer::copyOf("<c/>"), {"c"},
                                      [](const ScannedTag &) -> bool {
                                          throw std::runtime_error("body failed");
                                      }),
                 std::runtime_error);
}

TEST(ScannedTag, KeepsItsBytesAfterTheScan) {
    std::vector<ScannedTag> kept;
    TagScanner::scan(Pieces{{"<r><c r='A1'", "/><c r='B1'/></r>"}}.source(), {"c"},
                     [&](const ScannedTag &tag) {
                         // The copy outlives both the callback and the chunks. The first tag
                         // straddles two pieces, so its bytes have to be joined and still be
                         // readable after the scan.
                         kept.push_back(tag);
                         return true;
                     });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].bytes.toString(), "<c r='A1'/>");
    EXPECT_EQ(kept[1].attribute("r"), "B1");
}

TEST(ScannedTag, Attributes) {
    // The lookup is a search for a space, the name and "=", not a parse. A line break before the
    // name or a blank before "=" therefore hides the attribute, and a match inside another value
    // counts. hasAttribute needs just that match, while attribute also needs an opening and a
    // closing quote.
    const struct Case {
        std::string_view name;
        std::string tag;
        std::string attribute;
        std::optional<std::string> value;
        bool present;
    } cases[] = {
        {"double quotes", "<c r=\"A1\" t=\"s\">", "t", "s", true},
        {"single quotes", "<c r='A1'>", "r", "A1", true},
        {"line break before the name", "<c\nr='A1'>", "r", std::nullopt, false},
        {"blanks around =", "<c r = 'A1'>", "r", std::nullopt, false},
        {"unquoted", "<c r=A1>", "r", std::nullopt, true},
        {"first occurrence wins, even inside a value", "<c a=' r=\"x\"' r='y'>", "r", "x", true},
        {"references are decoded", "<c v='a&amp;b&#65;'>", "v", "a&bA", true},
        {"no closing quote", "<c r='A1>", "r", std::nullopt, true},
        {"absent", "<c r='A1'>", "s", std::nullopt, false},
        {"pattern longer than the tag", "<c>", "reference", std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScannedTag tag{ByteBuffer::copyOf(c.tag), false, "c"};
        EXPECT_EQ(tag.attribute(c.attribute), c.value);
        EXPECT_EQ(tag.hasAttribute(c.attribute), c.present);
    }
}

TEST(TagScannerDecodeEntities, CaseTable) {
    // Decoding is a single pass, so "&amp;lt;" gives "&lt;" and not "<". Whatever cannot be
    // decoded stays as written: unknown names, a missing semicolon, a capital X, surrogates, and
    // values above 0x10FFFF, such as 1114112, which is one too many. A plus sign before the digits
    // is accepted.
    const struct Case {
        std::string_view text;
        std::string_view decoded;
    } cases[] = {
        {"&#65;&#x41;", "AA"},
        {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
        {"&#xD800;", "&#xD800;"},
        {"&#x110000;", "&#x110000;"},
        {"&#1114112;", "&#1114112;"},
        {"&nbsp;", "&nbsp;"},
        {"a&amp", "a&amp"},
        {"&#X41;", "&#X41;"},
        {"&#+65;&#x+41;", "AA"},
        {"&;&#;&#x;", "&;&#;&#x;"},
        {"&amp;lt;", "&lt;"},
        {"&#x1F600; &#233;", "\xF0\x9F\x98\x80 \xC3\xA9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TagScanner::decodeEntities(c.text), c.decoded) << c.text;
}
