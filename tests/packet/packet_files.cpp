/*
 * Builds QWK packet files for tests in a scratch directory and unpacks ready-made ones with
 * libzip. A message becomes a header block plus blank-padded text blocks; writeMessages joins them
 * behind a banner block and returns the block where each header starts. writeIndexes needs that
 * list with the same messages in the same order, since it pairs them by position.
 */
#include "packet_files.h"

#include "common/file_layer.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <zip.h>

namespace test_packet {

std::string messageBlocks(const Message& m) {
    std::string text = m.body;
    // Rounds up to whole blocks: with 128-byte blocks the 10-byte default body gives (10 + 127) /
    // 128 = 1, and an empty body gives 0, leaving the header alone.
    std::size_t textBlocks = (text.size() + qwk::BlockSize - 1) / qwk::BlockSize;
    text.resize(textBlocks * qwk::BlockSize, ' ');
    qwk::Header h{};
    h.status = m.status;
    qwk::setField(h.number, "1");
    qwk::setField(h.date, "01-02-25");
    qwk::setField(h.time, "12:34");
    qwk::setField(h.to, m.to);
    qwk::setField(h.from, m.from);
    qwk::setField(h.subject, m.subject);
    qwk::setField(h.password, "");
    qwk::setField(h.reference, "");
    // The count includes the header, so one block of text is stored as 2. A header claiming 0
    // blocks cannot be made, as 0 asks for the true count.
    h.setBlockCount(m.blockCountField ? m.blockCountField
                                      : static_cast<std::int64_t>(textBlocks) + 1);
    h.active = 225;
    h.setConferenceNumber(m.conference);
    h.netTag = ' ';
    return qwk::headerBytes(h) + text;
}

std::vector<std::int32_t> writeMessages(const testing_support::ScratchDir& dir,
                                        const std::vector<Message>& messages,
                                        const std::string& name) {
    std::string data = qwk::replyHeaderBlock("Produced by the tests");
    std::vector<std::int32_t> blocks;
    for (const Message& m : messages) {
        // Blocks are numbered from 1, and the number is taken before the message is appended: the
        // first one, behind the banner, gets 128 / 128 + 1 = 2.
        blocks.push_back(static_cast<std::int32_t>(data.size() / qwk::BlockSize + 1));
        data += messageBlocks(m);
    }
    dir.write(name, data);
    return blocks;
}

void writeIndexes(const testing_support::ScratchDir& dir, const std::vector<Message>& messages,
                  const std::vector<std::int32_t>& blocks) {
    std::map<int, std::vector<qwk::IndexRecord>> byConference;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // The record has one byte for the conference, so 300 is stored as 44; the map's key keeps
        // the whole number for the file name.
        byConference[messages[i].conference].push_back(
            {blocks[i], static_cast<std::uint8_t>(messages[i].conference & 0xFF)});
    }
    for (const auto& [conference, records] : byConference) {
        dir.write(qwk::IndexFileName(conference), qwk::indexBytes(records));
    }
}

std::string controlDat(const std::vector<Conference>& conferences, const std::string& user,
                       const std::string& bbsId, const std::string& welcome) {
    std::string s = "Test Board\r\nSomewhere\r\n555-1234\r\nThe Sysop\r\n1234," + bbsId +
                    "\r\n01-02-2025,12:34:56\r\n" + user + "\r\n\r\n0\r\n0\r\n" +
                    std::to_string(static_cast<int>(conferences.size()) - 1) + "\r\n";
    for (const Conference& c : conferences) {
        s += std::to_string(c.number) + "\r\n" + c.name + "\r\n";
    }
    return s + welcome + "\r\nNEWS\r\nGOODBYE\r\n";
}

void unzip(const std::string& zipPath, const std::string& dir, bool lowerCase) {
    int err = 0;
    zip_t* z = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
    if (!z) {
        throw std::runtime_error("cannot open " + zipPath);
    }
    zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string name = st.name;
        if (lowerCase) {
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        }
        std::string bytes(static_cast<std::size_t>(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (!f || zip_fread(f, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(st.size)) {
            zip_close(z);
            throw std::runtime_error("cannot read " + name + " of " + zipPath);
        }
        zip_fclose(f);
        // No separator is added, so dir has to end in a slash, as the result of fixturesDir does.
        files::writeAll(dir + name, bytes);
    }
    zip_close(z);
}

std::string fixturesDir() {
    std::string dir = TALLPOST_FIXTURES;
    if (!std::filesystem::is_directory(dir)) {
        return {};
    }
    return dir + "/";
}

} // namespace test_packet
