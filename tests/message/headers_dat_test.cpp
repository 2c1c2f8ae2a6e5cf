// HEADERS.DAT as the reader and the reply writer read it: the sections line by line,
// in pieces of any size, and the table of the open packet.
#include "message/headers_dat.h"
#include "message/open_packet.h"

#include "fakes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

using message::ExtendedHeader;
using message::PacketHeaders;

using Line = std::tuple<std::int64_t, std::string, std::string>;

// Feeds the text in pieces of pieceSize bytes and collects what the scanner reports. pieceSize
// must not be zero, or the loop would never advance.
std::vector<Line> scanInPieces(const std::string& text, std::size_t pieceSize) {
    std::vector<Line> lines;
    message::HeaderSectionScanner scanner(
        [&lines](std::int64_t offset, std::string_view key, std::string_view value) {
            // The key and value arrive as views, so they are copied into strings that outlive the
            // callback.
            lines.emplace_back(offset, std::string(key), std::string(value));
        });
    // substr shortens the last piece to what is left, and an empty text feeds nothing.
    for (std::size_t at = 0; at < text.size(); at += pieceSize) {
        scanner.feed(std::string_view(text).substr(at, pieceSize));
    }
    // The text may end without a line end, as "Conference:4" does below; finish() tells the
    // scanner that this last line is complete.
    scanner.finish();
    return lines;
}

TEST(HeaderSections, PiecesOfAnySizeGiveTheSameLines) {
    // One character over the limit before "Subject: " is even counted, so that line must be
    // missing from the expected ones.
    const std::string overlong(message::LongestHeaderLine + 1, 'x');
    const std::string text = "Outside: a section\r\n"
                             "[80]\r\n"
                             "Message-ID: <1@bbs>\r\n"
                             "  UTF8 = true  \r\n"
                             "Subject: " +
                             overlong +
                             "\r\n"
                             "no separator here\n"
                             "[not an offset]\n"
                             "To: nobody\n"
                             "[1a0]\n"
                             "To: Jane: Doe\n"
                             "Conference:4";
    // Offsets are hexadecimal and keys come out in lower case. The first separator splits the
    // line, so "Jane: Doe" keeps its colon. "[not an offset]" ends section 80, which is why "To:
    // nobody" is not reported under it.
    const std::vector<Line> expected{{0x80, "message-id", "<1@bbs>"},
                                     {0x80, "utf8", "true"},
                                     {0x1a0, "to", "Jane: Doe"},
                                     {0x1a0, "conference", "4"}};
    // Pieces of one byte split each CR LF and each section name, while the last size hands over
    // the whole text at once.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}, text.size()}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(scanInPieces(text, piece), expected);
    }
}

// One PacketHeaders object is loaded again and again here, so the test also shows that nothing of
// an earlier load survives a later one.
TEST(HeadersDat, AMissingOrBrokenHeadersDatIsIgnored) {
    testing_support::ScratchDir dir;
    PacketHeaders headers;
    testing_support::ScratchDir before;
    before.write("HEADERS.DAT", "[80]\nSubject: left over\n");
    headers.load(before.path());
    // No file: nothing known (what was known of the packet before is gone).
    EXPECT_NO_THROW(headers.load(dir.path()));
    EXPECT_TRUE(headers.empty());
    // find() takes a block number counted from 1. Offset 0x80 is 128, the start of the second
    // 128-byte block, hence 2.
    EXPECT_EQ(headers.find(2), nullptr);

    const struct {
        const char* what;
        std::string bytes;
    } broken[] = {
        {"binary", std::string("\x00\xFF\x80[\x01]\x00=:", 9)},
        {"no sections", "Subject: nowhere\nTo: nobody\n"},
        {"bad section names",
         "[zz]\nSubject: a\n[]\nSubject: b\n[80\nSubject: c\n[-80]\nSubject: d\n"},
        {"lines without a key", "[80]\nno separator here\n: empty key\n"},
        {"cut off", "[80]\nSubj"},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.what);
        // Each row is written under the same name, replacing the row before it.
        dir.write("headers.dat", b.bytes);
        EXPECT_NO_THROW(headers.load(dir.path()));
        const ExtendedHeader* h = headers.find(2);
        // Whether a section without usable lines is kept is left open; if it is, it must carry no
        // subject.
        if (h) {
            EXPECT_TRUE(h->subject.empty());
        }
        EXPECT_FALSE(headers.saysUtf8());
    }
    // A lower-case name is found.
    dir.write("headers.dat", "[80]\nSubject: found\n");
    // A good file after the broken ones must load normally.
    headers.load(dir.path());
    // ASSERT rather than EXPECT, since the next line dereferences the pointer.
    ASSERT_NE(headers.find(2), nullptr);
    EXPECT_EQ(headers.find(2)->subject, "found");
}

TEST(HeadersDat, APacketSaysUtf8WhereAnySectionDoes) {
    // The reply writer asks HEADERS.DAT as the reader reads it.
    auto saysUtf8 = [](std::string_view headersDat) {
        // Each call has its own directory and table, so no answer depends on an earlier one.
        testing_support::ScratchDir dir;
        dir.write("HEADERS.DAT", std::string(headersDat));
        message::PacketHeaders headers;
        headers.load(dir.path());
        return headers.saysUtf8();
    };
    // One section that says true is enough, even after one that says false.
    EXPECT_TRUE(saysUtf8("[80]\r\nUtf8: false\r\n[100]\r\nUtf8 = true\r\n"));
    EXPECT_TRUE(saysUtf8("[80]\nutf8:yes\n"));
    // The first separator makes this line's key Subject, so "Utf8 = true" is just the subject's
    // text.
    EXPECT_FALSE(saysUtf8("[80]\r\nUtf8: false\r\nSubject: Utf8 = true\r\n"));
    EXPECT_FALSE(saysUtf8(""));
}

// A Utf8 line that belongs to no message's section marks no message: the reader shows
// the packet as CP437, and the board gets CP437 replies.
TEST(HeadersDat, AUtf8LineOutsideEverySectionLeavesTheBoardCp437) {
    // In each row the Utf8 line stands where no valid section is open: before the first one, or
    // after a bracketed line that closed the previous one without opening another.
    const struct {
        const char* what;
        std::string headersDat;
    } cases[] = {
        {"before the first section", "Utf8: true\r\n[80]\r\nSubject: Hello\r\n"},
        {"after a section that names no offset", "[80]\r\nTo: All\r\n[Summary]\r\nUtf8 = yes\r\n"},
        {"after a section name left open", "[80]\nTo: All\n[100\nUtf8: on\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScratchDir work;
        work.write("HEADERS.DAT", c.headersDat);
        // A new state for each row keeps one packet's table from answering for the next.
        ProgramState state;
        state.config.WorkDir = work.path();
        EXPECT_FALSE(message::packetHeaders(state).saysUtf8());
    }
    // The same line inside a section marks the packet.
    testing_support::ScratchDir work;
    // The counterpart to the rows above: without it, a table that was never loaded would pass them
    // too.
    work.write("HEADERS.DAT", "[80]\r\nSubject: Hello\r\nUtf8: true\r\n");
    ProgramState state;
    state.config.WorkDir = work.path();
    EXPECT_TRUE(message::packetHeaders(state).saysUtf8());
}

} // namespace
