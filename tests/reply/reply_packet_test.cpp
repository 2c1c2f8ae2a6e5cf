// HEADERS.DAT at reply packing and when an earlier reply packet is taken up again: read
// in pieces, whatever its size, with every reply's section written.
#include "common/file_layer.h"
#include "common/qwk.h"
#include "common/state.h"
#include "reply/board_text.h"
#include "reply/reply_file.h"
#include "reply/reply_headers.h"
#include "reply/reply_packet.h"

#include "allocation_peak.h"
#include "fakes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing_support::AllocationPeak;
using testing_support::ScratchDir;

const char Sep = static_cast<char>(227);

// A header of the mail packet's MESSAGES.DAT, or a reply's.
qwk::Header header(std::uint16_t conference, const std::string& number,
                   const std::string& reference = "") {
    qwk::Header h{};
    std::memset(&h, ' ', sizeof h);
    qwk::setField(h.number, number);
    qwk::setField(h.to, "SYSOP");
    qwk::setField(h.from, "JANE DOE");
    qwk::setField(h.subject, "Re: Lunch");
    qwk::setField(h.reference, reference);
    h.setConferenceNumber(conference);
    h.active = 225;
    return h;
}

std::string entry(qwk::Header h, const std::string& text) {
    h.setBlockCount(reply::textBlockCount(text.size()) + 1);
    return qwk::headerBytes(h) + reply::textBlocks(text);
}

// A HEADERS.DAT of many megabytes: sections for messages far beyond MESSAGES.DAT, then
// `last`. Written piece by piece, so that the test itself holds little of it.
void writeLargeHeaders(const std::string& path, const std::string& last) {
    constexpr std::size_t kBytes = 24u << 20;
    std::ofstream out(path, std::ios::binary);
    const std::string padding(200, 'x');
    std::size_t written = 0;
    char name[32];
    for (std::int64_t offset = 0x100000; written < kBytes; offset += 0x80) {
        std::snprintf(name, sizeof name, "[%llx]\r\n", static_cast<unsigned long long>(offset));
        const std::string section = name + std::string("Message-ID: <") + std::to_string(offset) +
                                    "@far.bbs>\r\nSubject: " + padding +
                                    "\r\nTo: SOMEONE ELSE\r\n\r\n";
        out << section;
        written += section.size();
    }
    out << last;
}

constexpr std::size_t kFewMegabytes = 4u << 20;

// Packing for a board that sent a HEADERS.DAT: the answered message's Message-ID is found
// at the end of a large file, each reply has its section, and the memory taken does not
// grow with the file.
TEST(ReplyPacketFiles, ALargeHeadersFileIsReadInPieces) {
    ScratchDir work;
    work.write("MESSAGES.DAT", qwk::replyHeaderBlock("Produced by the tests") +
                                   qwk::headerBytes(header(3, "42")) +
                                   qwk::headerBytes(header(3, "43")));
    writeLargeHeaders(work / "HEADERS.DAT", "[100]\r\nMessage-ID: <43@tall.bbs>\r\n");
    const std::string body = std::string("Thanks.") + Sep + " - Prepared with TallPost";
    work.write("TALLBBS.MSG", qwk::replyHeaderBlock("TALLBBS") + entry(header(3, "3", "43"), body) +
                                  entry(header(1, "1"), body));
    std::string headersDat;
    std::size_t peak = 0;
    {
        AllocationPeak measured;
        const reply::ReplyPacketFiles files(work.path(), work / "TALLBBS.MSG");
        peak = measured.bytes();
        ASSERT_EQ(files.members().size(), 2u);
        headersDat = files::readAll(files.members()[1]);
    }
    EXPECT_LT(peak, kFewMegabytes);
    EXPECT_EQ(headersDat,
              "[80]\r\nConference: 3\r\nTo: SYSOP\r\nSender: JANE DOE\r\nSubject: Re: Lunch\r\n"
              "Utf8: false\r\nIn-Reply-To: <43@tall.bbs>\r\n\r\n"
              "[180]\r\nConference: 1\r\nTo: SYSOP\r\nSender: JANE DOE\r\nSubject: Re: Lunch\r\n"
              "Utf8: false\r\n\r\n");
}

// An earlier reply packet taken up again: its sections, at the end of a large
// HEADERS.DAT, go back into the reply file as QWKE lines, in little memory.
TEST(FoldEarlierReplyHeaders, ALargeHeadersFileIsReadInPieces) {
    const std::string subject = "Re: A subject longer than the header holds";
    const std::string body = std::string("Thanks.") + Sep + " - Prepared with TallPost";
    qwk::Header h = header(3, "3");
    qwk::setField(h.subject, subject);
    const std::string replies = qwk::replyHeaderBlock("TALLBBS") +
                                entry(h, "Subject: " + subject + Sep + Sep + body) +
                                entry(header(1, "1"), body);
    const reply::PackedReplyFile packed = reply::packWithHeaders(replies, {});
    ScratchDir work;
    work.write("TALLBBS.MSG", packed.msg);
    writeLargeHeaders(work / "HEADERS.DAT", packed.headersDat);
    ProgramState state;
    state.config.WorkDir = work.path();
    state.BbsId = "TALLBBS";
    std::size_t peak = 0;
    {
        AllocationPeak measured;
        reply::FoldEarlierReplyHeaders(state, work / "TALLBBS.REP", false);
        peak = measured.bytes();
    }
    EXPECT_LT(peak, kFewMegabytes);
    EXPECT_EQ(work.read("TALLBBS.MSG"), replies);
    EXPECT_FALSE(work.has("HEADERS.DAT"));
}

} // namespace
