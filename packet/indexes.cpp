/*
 * Finds, reads and builds the index files that tell which blocks of MESSAGES.DAT hold a
 * conference's messages. A lookup prefers the packet's own .NDX file and falls back on a built
 * .TPX one, and the extension found then decides how the bytes are parsed. Building clears the old
 * .TPX files, walks the messages once while sorting their blocks into one list per conference
 * without an index plus a personal list, and writes the lists that are not empty. The walk steps
 * from header to header by their block counts, and where a count cannot hold it searches on for a
 * block that looks like a header.
 */
#include "packet/indexes.h"

#include "common/file_layer.h"
#include "packet/directory_names.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace packet {

namespace {

constexpr std::string_view kIndexExtension = ".NDX";
constexpr std::string_view kBuiltExtension = ".TPX";

// The name must be longer than the tail, so a bare ".NDX" does not count as an index name.
bool endsWithName(std::string_view name, std::string_view tail) {
    return name.size() > tail.size() &&
           files::sameName(name.substr(name.size() - tail.size()), tail);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads at[0] and at[1] without a length check, so two characters must be there; both bounds are
// inclusive.
bool twoDigits(const char* at, int low, int high) {
    if (!isDigit(at[0]) || !isDigit(at[1])) {
        return false;
    }
    const int value = (at[0] - '0') * 10 + (at[1] - '0');
    return value >= low && value <= high;
}

} // namespace

// Swaps the extension, so "001.NDX" gives "001.TPX"; a name without .NDX just gets .TPX added.
std::string builtIndexName(std::string_view indexName) {
    std::string name(indexName);
    if (endsWithName(name, kIndexExtension)) {
        name.resize(name.size() - kIndexExtension.size());
    }
    return name + std::string(kBuiltExtension);
}

bool isBuiltIndexName(std::string_view name) { return endsWithName(name, kBuiltExtension); }

// Each record becomes the block in four bytes, lowest first, then one conference byte: block 300
// is written 2C 01 00 00. Shifting keeps the layout the same whatever the machine's byte order;
// parseBuiltIndex must mirror any change.
std::string builtIndexBytes(const std::vector<qwk::IndexRecord>& records) {
    std::string bytes;
    bytes.reserve(records.size() * qwk::IndexRecordSize);
    for (const qwk::IndexRecord& r : records) {
        const auto block = static_cast<std::uint32_t>(r.block);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((block >> shift) & 0xFF);
        }
        bytes += static_cast<char>(r.conference);
    }
    return bytes;
}

std::vector<qwk::IndexRecord> parseBuiltIndex(std::string_view bytes) {
    std::vector<qwk::IndexRecord> records;
    // The division drops an incomplete record at the end, so the loop never reads past the bytes.
    const std::size_t count = bytes.size() / qwk::IndexRecordSize;
    records.reserve(count);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* r = data + i * qwk::IndexRecordSize;
        // The bytes are unsigned and widened before shifting, so a high byte cannot spread its
        // sign over the rest.
        const std::uint32_t block = r[0] | (std::uint32_t{r[1]} << 8) |
                                    (std::uint32_t{r[2]} << 16) | (std::uint32_t{r[3]} << 24);
        records.push_back({static_cast<std::int32_t>(block), r[4]});
    }
    return records;
}

std::optional<std::string> findIndexFile(const DirectoryNames& names, std::string_view indexName) {
    if (std::optional<std::string> own = names.find(indexName)) {
        return own;
    }
    return names.find(builtIndexName(indexName));
}

std::optional<std::string> findIndexFile(const std::string& workDir, std::string_view indexName) {
    if (std::optional<std::string> own = files::findFile(workDir, std::string(indexName))) {
        return own;
    }
    return files::findFile(workDir, builtIndexName(indexName));
}

std::vector<qwk::IndexRecord> readIndexFile(const std::string& path) {
    const std::string bytes = files::readAll(path);
    return isBuiltIndexName(files::splitPath(path).name) ? parseBuiltIndex(bytes)
                                                         : qwk::parseIndex(bytes);
}

// Block 1 holds no message, and only whole blocks count: with 128-byte blocks a 1300-byte file has
// 10, so 2 to 10 pass.
bool namesMessage(const qwk::IndexRecord& record, std::int64_t messagesSize) {
    return record.block >= 2 &&
           record.block <= messagesSize / static_cast<std::int64_t>(qwk::BlockSize);
}

// Kept records stay in their index order, duplicates included; the others are only counted.
IndexedMessages indexedMessages(const std::vector<qwk::IndexRecord>& records,
                                std::int64_t messagesSize) {
    IndexedMessages indexed;
    indexed.records.reserve(records.size());
    for (const qwk::IndexRecord& r : records) {
        if (namesMessage(r, messagesSize)) {
            indexed.records.push_back(r);
        } else {
            ++indexed.leftOut;
        }
    }
    return indexed;
}

// Decides whether a block met while searching is a header and not message text, so every test must
// pass: status, active flag, an all-digit number, an MM-DD-YY date and a count that fits.
bool readsAsHeader(const qwk::Header& h, std::int64_t block, std::int64_t blocks) {
    static constexpr std::string_view kStatuses = " -*+~`%^!#$V";
    if (kStatuses.find(h.status) == std::string_view::npos ||
        (h.active != 225 && h.active != 226)) {
        return false;
    }
    std::string_view number = qwk::trimmedField(h.number);
    if (number.empty() || !std::all_of(number.begin(), number.end(), isDigit)) {
        return false;
    }
    if (!twoDigits(h.date, 1, 12) || h.date[2] != '-' || !twoDigits(h.date + 3, 1, 31) ||
        h.date[5] != '-' || !twoDigits(h.date + 6, 0, 99)) {
        return false;
    }
    // The count includes the header's own block: at block 8 of 10, at most 3 fits.
    const std::int64_t count = h.blockCount();
    return count >= 1 && count <= blocks - block + 1;
}

WalkDamage walkMessages(files::File& messages,
                        const std::function<void(std::int32_t, const qwk::Header&)>& visit) {
    constexpr auto blockSize = static_cast<std::int64_t>(qwk::BlockSize);
    const std::int64_t blocks = messages.size() / blockSize;
    WalkDamage damage;
    // The next block from `from` on that reads as a header; one past the end when none does.
    auto nextHeader = [&](std::int64_t from) {
        constexpr std::int64_t kChunk = 1024; // blocks read at a time
        std::string chunk;
        while (from <= blocks) {
            const std::int64_t n = std::min(kChunk, blocks - from + 1);
            chunk.resize(static_cast<std::size_t>(n * blockSize));
            messages.seek((from - 1) * blockSize);
            // A short read is cut back to whole blocks, so the memcpy below never takes a partial
            // header.
            chunk.resize(messages.read(chunk.data(), chunk.size()) / qwk::BlockSize *
                         qwk::BlockSize);
            if (chunk.empty()) {
                break;
            }
            // Block number and offset advance together, so after a chunk without a header `from`
            // already names the next chunk's first block.
            for (std::size_t at = 0; at < chunk.size(); at += qwk::BlockSize, ++from) {
                qwk::Header h;
                std::memcpy(&h, chunk.data() + at, sizeof h);
                if (readsAsHeader(h, from, blocks)) {
                    return from;
                }
            }
        }
        return blocks + 1;
    };
    std::int64_t block = 2;
    while (block <= blocks) {
        qwk::Header h = qwk::readHeader(messages, block);
        std::int64_t count = h.blockCount();
        // A count below 1 would keep the walk in place or send it back, and one too large would
        // run past the end.
        if (count < 1 || count > blocks - block + 1) {
            // Counts the breaks in the chain, not the blocks passed over; only the first break's
            // position is kept.
            if (damage.headers++ == 0) {
                damage.firstBlock = block;
            }
            block = nextHeader(block + 1);
            continue;
        }
        visit(static_cast<std::int32_t>(block), h);
        block += count;
    }
    return damage;
}

namespace {

// Writes beside the target and renames, so a failed write leaves no partial index under the real
// name. The inner catch keeps a failing removal from replacing the first error, which is the one
// rethrown.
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
        throw;
    }
}

} // namespace

IndexBuild buildMissingIndexes(const std::string& workDir, const ControlDat& control) {
    IndexBuild build;
    // Built indexes are made anew for each packet: one left from another packet (a run
    // that ended before it emptied WorkDir) would name that packet's messages.
    files::deleteMatching(workDir, "*" + std::string(kBuiltExtension));
    const DirectoryNames names(workDir);
    if (!names.has(qwk::MessagesFileName)) {
        return build;
    }
    // The conferences to index, in CONTROL.DAT order, each once.
    std::vector<std::uint16_t> order;
    std::unordered_map<std::uint16_t, std::vector<qwk::IndexRecord>> missing;
    for (const ControlConference& c : control.conferences) {
        if (!missing.count(c.number) && !names.has(qwk::IndexFileName(c.number))) {
            // The empty entry marks the conference as wanted, which also stops a repeated number
            // from being ordered twice.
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
    build.damage = walkMessages(messages, [&](std::int32_t block, const qwk::Header& h) {
        // Votes are counted apart and enter no index.
        if (h.status == qwk::status::Vote) {
            ++build.votes;
            return;
        }
        ++build.messages;
        std::uint16_t conference = h.conferenceNumber();
        // The record has one byte for the conference, so 300 is stored as 44; the list it joins is
        // still chosen by the whole number.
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
        // A listed conference without messages gets no file, so findIndexFile gives none for it.
        if (!records.empty()) {
            std::string name = builtIndexName(qwk::IndexFileName(conference));
            writeWhole(workDir + name, builtIndexBytes(records));
            build.written.push_back(name);
        }
    }
    if (!personal.empty()) {
        std::string name = builtIndexName(qwk::PersonalIndexName);
        writeWhole(workDir + name, builtIndexBytes(personal));
        build.written.push_back(name);
    }
    return build;
}

// Without both files there is nothing to index, but old built indexes still go. A CONTROL.DAT with
// a fault is indexed for the conferences read before it.
IndexBuild buildMissingIndexes(const std::string& workDir) {
    const DirectoryNames names(workDir);
    if (!names.has(qwk::ControlFileName) || !names.has(qwk::MessagesFileName)) {
        files::deleteMatching(workDir, "*" + std::string(kBuiltExtension));
        return {};
    }
    return buildMissingIndexes(workDir,
                               readControlDat(workDir + std::string(qwk::ControlFileName)));
}

} // namespace packet
