// Packets of the generator with today's mail (long lines, header lines and kludges,
// HEADERS.DAT, a UTF-8 conference) read through the reader's text model.
#include "message/codec.h"
#include "reader/message_text.h"
#include "scratch_dir.h"
#include "tools/qwkgen/packet_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// A name that occurs twice keeps the bytes of its last member, and the map's order makes two
// packets comparable whatever order their members come in.
std::map<std::string, std::string> members(const qwkgen::Packet& p) {
    std::map<std::string, std::string> m;
    for (const auto& member : p.members) {
        m[member.name] = member.bytes;
    }
    return m;
}

// The key must be given in upper case, since only the line is folded, and only its ASCII letters:
// "@tz: 1" matches "@TZ:", but a key "@tz:" would match nothing.
bool startsWithNoCase(std::u32string_view line, std::u32string_view key) {
    if (line.size() < key.size()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        char32_t c = line[i] >= U'a' && line[i] <= U'z' ? line[i] - 32 : line[i];
        if (c != key[i]) {
            return false;
        }
    }
    return true;
}

TEST(GeneratedMail, TheReaderHidesEveryKludgeAndFindsEveryLongField) {
    qwkgen::Options o;
    o.messages = 200;
    o.conferences = 3;
    o.email = false;
    o.numbering = qwkgen::Numbering::Sequential;
    o.longLinePercent = 40;
    o.kludgePercent = 60;
    o.longSubjectPercent = 40;
    o.headersDat = true;
    o.utf8Conference = 2;
    auto files = members(qwkgen::generate(o));
    ASSERT_TRUE(files.count("HEADERS.DAT"));
    testing_support::ScratchDir dir;
    // The headers are loaded from a directory, so this member has to be on disk first; the
    // messages are read from memory.
    dir.write("HEADERS.DAT", files["HEADERS.DAT"]);
    message::PacketHeaders headers;
    headers.load(dir.path());
    ASSERT_TRUE(headers.saysUtf8());

    // If the member were absent, operator[] would give an empty string, the loop would not run and
    // the count of 200 below would fail.
    const std::string& data = files["MESSAGES.DAT"];
    int messages = 0, utf8 = 0, withHidden = 0, longLines = 0, longSubjects = 0;
    // The first block holds no message, so the walk starts at the second and goes from header
    // block to header block.
    for (std::size_t at = qwk::BlockSize; at + qwk::BlockSize <= data.size();) {
        qwk::Header h{};
        std::memcpy(&h, data.data() + at, sizeof h);
        const std::int64_t blocks = h.blockCount();
        // The count includes the header block itself. A count of 0 would make the text length
        // below wrap to a huge value and leave the position where it is, so the loop would never
        // end.
        ASSERT_GE(blocks, 1);
        // Blocks are numbered from 1, so the first message, at offset BlockSize, is block 2.
        const std::int64_t block = static_cast<std::int64_t>(at / qwk::BlockSize) + 1;
        const std::string raw =
            data.substr(at + qwk::BlockSize, static_cast<std::size_t>(blocks - 1) * qwk::BlockSize);
        const message::ExtendedHeader* extended = headers.find(block);
        ASSERT_NE(extended, nullptr) << "block " << block;
        const reader::MessageText m = reader::ParseMessage(raw, h, extended);
        ++messages;
        EXPECT_EQ(m.utf8, h.conferenceNumber() == 2) << "block " << block;
        for (const auto& line : m.lines) {
            if (line.hidden) {
                continue;
            }
            const std::u32string_view text = m.text(line);
            SCOPED_TRACE(message::toUtf8(text));
            EXPECT_FALSE(startsWithNoCase(text, U"SUBJECT:"));
            EXPECT_FALSE(startsWithNoCase(text, U"@MSGID:"));
            EXPECT_FALSE(startsWithNoCase(text, U"@TZ:"));
            EXPECT_FALSE(startsWithNoCase(text, U"SEEN-BY:"));
            // The test for an empty line comes first because text[0] needs a character to read.
            EXPECT_FALSE(!text.empty() && text[0] == 1);
            // U+FFFD is the replacement character, which would show that some bytes could not be
            // decoded.
            EXPECT_EQ(text.find(U'\uFFFD'), std::u32string::npos);
            for (char32_t c : text) {
                ASSERT_FALSE(message::isRawByte(c));
            }
            longLines += text.size() > 79 ? 1 : 0;
        }
        utf8 += m.utf8 ? 1 : 0;
        withHidden += m.hiddenCount() > 0 ? 1 : 0;
        EXPECT_EQ(message::toUtf8(m.subject), extended->subject);
        longSubjects += m.subject.size() > 25 ? 1 : 0;
        at += static_cast<std::size_t>(blocks) * qwk::BlockSize;
    }
    // The lower bounds keep the checks in the loop from passing merely because no message had the
    // feature.
    EXPECT_EQ(messages, 200);
    EXPECT_GT(utf8, 20);
    EXPECT_GT(withHidden, 40);
    EXPECT_GT(longLines, 20);
    EXPECT_GT(longSubjects, 20);

    // Without those options the packet is the one it always was.
    qwkgen::Options plain = o;
    plain.longLinePercent = plain.kludgePercent = plain.longSubjectPercent = 0;
    plain.headersDat = false;
    plain.utf8Conference = -1;
    // The newer options stay at their defaults here, so the comparison also shows that the
    // defaults equal the values switched off by hand, and that equal options give equal bytes.
    qwkgen::Options before;
    before.messages = 200;
    before.conferences = 3;
    before.email = false;
    before.numbering = qwkgen::Numbering::Sequential;
    EXPECT_EQ(members(qwkgen::generate(plain)), members(qwkgen::generate(before)));
    EXPECT_FALSE(members(qwkgen::generate(plain)).count("HEADERS.DAT"));
}

} // namespace
