/*
 * Reads index files and makes the ones a packet lacks. The directory is listed once at the start,
 * which settles what is missing; a single walk over MESSAGES.DAT then collects the records for
 * those conferences and for the user's personal index. Writing starts after the walk is over and
 * the messages are closed.
 */
#include "packet/indexes.h"

#include "common/files.h"
#include "packet/directory_names.h"

#include <unordered_map>

namespace packet {

std::vector<qwk::IndexRecord> readIndexFile(const std::string& path) {
    return qwk::parseIndex(files::readAll(path));
}

bool walkMessages(files::File& messages,
                  const std::function<void(std::int32_t, const qwk::Header&)>& visit) {
    const std::int64_t blocks = messages.size() / static_cast<std::int64_t>(qwk::BlockSize);
    std::int64_t block = 2;
    while (block <= blocks) {
        qwk::Header h = qwk::readHeader(messages, block);
        std::int64_t count = h.blockCount();
        // A count below 1 would hold the loop on this block or send it backwards. With 10 blocks
        // and a header at 8, a count of 3 just fits (10 - 8 + 1) and 4 ends the walk.
        if (count < 1 || count > blocks - block + 1) {
            return false;
        }
        visit(static_cast<std::int32_t>(block), h);
        block += count;
    }
    return true;
}

namespace {

void writeWhole(const std::string& path, const std::string& bytes) {
    const std::string passing = path + ".TMP";
    try {
        files::writeAll(passing, bytes);
        files::rename(passing, path);
    } catch (const IoError&) {
        try {
            files::remove(passing);
        } catch (const IoError&) {
            // Nothing written, or nothing left to remove.
        }
        // Passes on the first failure, not one from the removal.
        throw;
    }
}

} // namespace

IndexBuild buildMissingIndexes(const std::string& workDir, const ControlDat& control) {
    IndexBuild build;
    const DirectoryNames names(workDir);
    if (!names.has(qwk::MessagesFileName)) {
        return build;
    }
    // The conferences to index, in CONTROL.DAT order, each once.
    std::vector<std::uint16_t> order;
    std::unordered_map<std::uint16_t, std::vector<qwk::IndexRecord>> missing;
    for (const ControlConference& c : control.conferences) {
        if (!missing.count(c.number) && !names.has(qwk::IndexFileName(c.number))) {
            // The bare lookup creates an empty list, which marks the conference as wanted and
            // makes a repeated number in CONTROL.DAT pass by.
            missing[c.number];
            order.push_back(c.number);
        }
    }
    std::string_view user = qwk::trimBlanks(control.userName);
    bool wantPersonal = !user.empty() && !names.has(qwk::PersonalIndexName);
    if (order.empty() && !wantPersonal) {
        return build;
    }

    std::vector<qwk::IndexRecord> personal;
    files::File messages(workDir + std::string(qwk::MessagesFileName), files::Mode::Read);
    // Records collected before a broken header are still written below.
    build.stoppedEarly = !walkMessages(messages, [&](std::int32_t block, const qwk::Header& h) {
        if (h.status == qwk::status::Vote) {
            ++build.votes;
            return;
        }
        ++build.messages;
        std::uint16_t conference = h.conferenceNumber();
        // The record keeps the low byte alone: conference 258 is stored as 2. The lookup below
        // uses the full number, so 2 and 258 stay apart.
        qwk::IndexRecord record{block, static_cast<std::uint8_t>(conference & 0xFF)};
        if (auto it = missing.find(conference); it != missing.end()) {
            it->second.push_back(record);
        }
        if (wantPersonal && files::sameName(qwk::trimmedField(h.to), user)) {
            personal.push_back(record);
        }
    });
    messages.close();

    for (std::uint16_t conference : order) {
        const auto& records = missing[conference];
        if (!records.empty()) {
            std::string name = qwk::IndexFileName(conference);
            writeWhole(workDir + name, qwk::indexBytes(records));
            build.written.push_back(name);
        }
    }
    if (!personal.empty()) {
        writeWhole(workDir + std::string(qwk::PersonalIndexName), qwk::indexBytes(personal));
        build.written.emplace_back(qwk::PersonalIndexName);
    }
    return build;
}

IndexBuild buildMissingIndexes(const std::string& workDir) {
    const DirectoryNames names(workDir);
    if (!names.has(qwk::ControlFileName) || !names.has(qwk::MessagesFileName)) {
        return {};
    }
    // A fault in CONTROL.DAT does not stop this: the conferences read before it are indexed.
    return buildMissingIndexes(workDir,
                               readControlDat(workDir + std::string(qwk::ControlFileName)));
}

} // namespace packet
