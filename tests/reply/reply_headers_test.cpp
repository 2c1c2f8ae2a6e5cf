// HEADERS.DAT of the reply packet: the packed copy of the reply file without its QWKE
// lines, a section for each message, and the fields folded back into the reply file.
#include "common/qwk.h"
#include "reply/board_text.h"
#include "reply/reply_file.h"
#include "reply/reply_headers.h"
#include "reply/reply_packet.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char Sep = static_cast<char>(227);

// One entry of a reply file as the reply writer stores it.
std::string entry(const std::string& to, const std::string& from, const std::string& subject,
                  const std::string& text, std::uint16_t conference = 1,
                  const std::string& reference = "") {
    qwk::Header h{};
    std::memset(&h, 0, sizeof h);
    h.status = ' ';
    qwk::setField(h.to, to);
    qwk::setField(h.from, from);
    qwk::setField(h.subject, subject);
    qwk::setField(h.reference, reference);
    h.setConferenceNumber(conference);
    h.active = 225;
    h.setBlockCount(reply::textBlockCount(text.size()) + 1);
    return qwk::headerBytes(h) + reply::textBlocks(text);
}

const std::string LongSubject = "A subject longer than the header holds";
const std::string LongName =
    "\xD0\x90\xD0\xBB\xD0\xB5\xD0\xBA\xD1\x81\xD0\xB0\xD0\xBD\xD0\xB4"
    "\xD1\x80 \xD0\x9A\xD0\xBE\xD0\xBD\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD"; // Александр Констан

std::string replyFile() {
    return qwk::replyHeaderBlock("TALLBBS") +
           entry("ALL", "JANE DOE", LongSubject.substr(0, 25),
                 "Subject: " + LongSubject + Sep + Sep + "Body one" + Sep +
                     " - Prepared with TallPost") +
           entry(reply::cutUtf8(LongName, 25), "JANE DOE", "\xD0\x94\xD0\xB0",
                 "To: " + LongName + "\n\n\xD0\x94\xD0\xB0\n - Prepared with TallPost", 2) +
           entry("MARY", "JANE DOE", "Lunch", std::string("Noon.") + Sep, 1, "42");
}

TEST(ReplyHeaders, PackingLeavesTheQwkeLinesOutAndNamesEachSectionByItsOffset) {
    const reply::MessageIds ids{{{1, "42"}, "<42.general@tall.bbs>"}};
    const reply::PackedReplyFile packed = reply::packWithHeaders(replyFile(), ids);
    const std::string expected =
        qwk::replyHeaderBlock("TALLBBS") +
        entry("ALL", "JANE DOE", LongSubject.substr(0, 25),
              std::string("Body one") + Sep + " - Prepared with TallPost") +
        entry(reply::cutUtf8(LongName, 25), "JANE DOE", "\xD0\x94\xD0\xB0",
              "\xD0\x94\xD0\xB0\n - Prepared with TallPost", 2) +
        entry("MARY", "JANE DOE", "Lunch", std::string("Noon.") + Sep, 1, "42");
    EXPECT_EQ(packed.msg, expected);
    // 128 (block 1), then the first message takes two blocks and the second two.
    EXPECT_EQ(packed.headersDat,
              "[80]\r\nConference: 1\r\nTo: ALL\r\nSender: JANE DOE\r\nSubject: " + LongSubject +
                  "\r\nUtf8: false\r\n\r\n"
                  "[180]\r\nConference: 2\r\nTo: " +
                  LongName +
                  "\r\nSender: JANE DOE\r\nSubject: \xD0\x94\xD0\xB0\r\nUtf8: true\r\n\r\n"
                  "[280]\r\nConference: 1\r\nTo: MARY\r\nSender: JANE DOE\r\nSubject: Lunch\r\n"
                  "Utf8: false\r\nIn-Reply-To: <42.general@tall.bbs>\r\n\r\n");
}

TEST(ReplyHeaders, UnpackingFoldsTheFieldsBackIntoQwkeLines) {
    const std::string original = replyFile();
    const reply::PackedReplyFile packed = reply::packWithHeaders(original, {});
    // The reply packet's HEADERS.DAT is read from its file, as an opening does.
    testing_support::ScratchDir dir;
    auto fold = [&dir](const std::string& msg, const std::string& headersDat) {
        dir.write("HEADERS.DAT", headersDat);
        return reply::foldHeaders(msg, reply::foldedSections(dir / "HEADERS.DAT", msg));
    };
    EXPECT_EQ(fold(packed.msg, packed.headersDat), original);
    // Without a section a message stays as it is.
    EXPECT_EQ(fold(packed.msg, ""), packed.msg);
}

// A text that begins with lines like header lines, typed by the user: they address
// nothing. The section names the header's fields, the lines stay in the text, and a
// line of one blank before them keeps the board from taking them; after QWKE lines
// the writer wrote, which go, the same.
TEST(ReplyHeaders, ATextsOwnHeaderLikeLinesStayTextAndAddressNothing) {
    const std::string longTo = "Everybody on the DOVE-Net echo";
    const std::string hi = std::string("Hi") + Sep + " - Prepared with TallPost";
    struct Case {
        const char* what;
        std::string to;   // the header's
        std::string text; // as stored
        std::string sectionTo;
        std::string packed; // the text in the packed copy
    } cases[] = {
        {"To", "All Callers", "To: SOMEONE ELSE" + std::string(2, Sep) + hi, "All Callers",
         " " + std::string(1, Sep) + "To: SOMEONE ELSE" + std::string(2, Sep) + hi},
        {"Subject", "All Callers", "Subject: Something else" + std::string(2, Sep) + hi,
         "All Callers", " " + std::string(1, Sep) + "Subject: Something else" + Sep + Sep + hi},
        {"From, in capitals", "All Callers", "FROM: SOMEONE ELSE" + std::string(2, Sep) + hi,
         "All Callers", " " + std::string(1, Sep) + "FROM: SOMEONE ELSE" + Sep + Sep + hi},
        {"a kludge", "All Callers", "@MSGID: 1@x" + std::string(1, Sep) + hi, "All Callers",
         " " + std::string(1, Sep) + "@MSGID: 1@x" + Sep + hi},
        {"after the writer's QWKE line", longTo.substr(0, 25),
         "To: " + longTo + Sep + Sep + "To: SOMEONE ELSE" + Sep + Sep + hi, longTo,
         " " + std::string(1, Sep) + "To: SOMEONE ELSE" + Sep + Sep + hi},
        {"stored behind its guard already", "All Callers",
         " " + std::string(1, Sep) + "To: SOMEONE ELSE" + Sep + Sep + hi, "All Callers",
         " " + std::string(1, Sep) + "To: SOMEONE ELSE" + Sep + Sep + hi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file =
            qwk::replyHeaderBlock("TALLBBS") + entry(c.to, "JANE DOE", "Hello", c.text);
        const reply::PackedReplyFile packed = reply::packWithHeaders(file, {});
        EXPECT_EQ(packed.msg,
                  qwk::replyHeaderBlock("TALLBBS") + entry(c.to, "JANE DOE", "Hello", c.packed));
        EXPECT_EQ(packed.headersDat, "[80]\r\nConference: 1\r\nTo: " + c.sectionTo +
                                         "\r\nSender: JANE DOE\r\nSubject: Hello\r\n"
                                         "Utf8: false\r\n\r\n");
    }
}

TEST(ReplyHeaders, TheMailPacketsMessageIdsByConferenceAndNumber) {
    qwk::Header h{};
    std::memset(&h, ' ', sizeof h);
    qwk::setField(h.number, "42");
    h.setConferenceNumber(3);
    const std::string messages = qwk::replyHeaderBlock("x") + qwk::headerBytes(h);
    testing_support::ScratchDir dir;
    dir.write("HEADERS.DAT", "[80]\nMessage-ID: <a@b>\nUtf8 = true\n[900]\nMessage-ID: <far>\n");
    dir.write("MESSAGES.DAT", messages);
    const reply::MessageIds ids =
        reply::answeredMessageIds(dir / "HEADERS.DAT", dir / "MESSAGES.DAT", {{3, "42"}});
    EXPECT_EQ(ids, (reply::MessageIds{{{3, "42"}, "<a@b>"}}));
}

} // namespace
