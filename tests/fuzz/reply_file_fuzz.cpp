// The reply file as the work directory holds it (an earlier reply packet brings one):
// a new entry appended after whatever is there, the reply viewer's walk over it, and
// compaction. The entry goes in whole after the last whole record; compaction keeps
// every entry that is not deleted, in order and byte for byte; and the viewer lists
// the same replies before compaction and after it.
#include "fuzz_support.h"

#include "common/errors.h"
#include "common/file_layer.h"
#include "common/qwk.h"
#include "packet/closing.h"
#include "reply/reply_file.h"
#include "reply/reply_walk.h"

#include <vector>

namespace {

using fuzz::require;

// The entries of a reply file as compaction walks it: each header with its blocks.
std::vector<std::string> entries(const std::string& bytes, bool keepDeleted) {
    std::vector<std::string> out;
    const std::size_t blocks = bytes.size() / qwk::BlockSize;
    std::size_t block = 2;
    while (block <= blocks) {
        qwk::Header h = qwk::headerFromBytes(
            std::string_view(bytes).substr((block - 1) * qwk::BlockSize, qwk::BlockSize));
        std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(h.blockCount(), 1));
        count = std::min(count, blocks - block + 1);
        if (keepDeleted || !h.isDeletedReply()) {
            out.push_back(bytes.substr((block - 1) * qwk::BlockSize, count * qwk::BlockSize));
        }
        block += count;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& scratch = fuzz::Scratch::get();
    scratch.reset({"work/"});
    const std::string work = scratch.root() + "work/";
    fuzz::Bytes in(data, size);
    const std::uint8_t flags = in.byte();
    const std::string body = in.take(in.byte() * 4);
    const std::string old = in.rest();
    const std::string path = work + "FUZZ.MSG";
    fuzz::writeFile(path, old);

    std::string before = old;
    if (flags & 1) {
        qwk::Header h{};
        qwk::setField(h.to, (flags & 2) ? "***DELETED***" : "SOMEONE");
        const std::string blocks = reply::textBlocks(body);
        h.setBlockCount(static_cast<std::int64_t>(blocks.size() / qwk::BlockSize) + 1);
        try {
            reply::DiskRecordFile file(path);
            std::int64_t record = reply::appendEntry(file, "FUZZ", h, blocks);
            file.close();
            const std::string now = files::readAll(path);
            const std::size_t start = static_cast<std::size_t>(record - 1) * qwk::BlockSize;
            require(now.size() == start + qwk::BlockSize + blocks.size(),
                    "the entry ends the file");
            require(now.compare(start, qwk::BlockSize, qwk::headerBytes(h)) == 0 &&
                        now.compare(start + qwk::BlockSize, blocks.size(), blocks) == 0,
                    "the entry is written whole");
            const std::size_t whole = old.size() / qwk::BlockSize * qwk::BlockSize;
            require(now.compare(0, whole, old, 0, whole) == 0,
                    "the whole records before it are left as they were");
            before = now;
        } catch (const IoError& e) {
            require(e.code() == reply::OverflowCode, "appending fails only on overflow here");
            require(files::readAll(path) == old, "a refused entry leaves the file as it was");
        }
    }

    // What the viewer lists, with each reply's text as the viewer shows it.
    std::vector<std::string> listed;
    {
        reply::DiskRecordFile file(path);
        for (const auto& r : reply::listedReplies(file)) {
            std::string text = reply::replyText(file, r.record, r.header);
            require(text.find(qwk::LineEnd) == std::string::npos,
                    "the viewer shows every separator as a line break");
            require(text.size() % qwk::BlockSize == 0, "the viewer shows whole blocks");
            reply::editorFileText(reply::editLines(text));
            listed.push_back(qwk::headerBytes(r.header));
        }
        file.close();
        require(files::readAll(path) == before, "walking the file writes nothing");
    }

    auto result = packet::compactReplyFile(work, "FUZZ");
    fuzz::require(result.present, "the reply file is found");
    const std::string after = files::readAll(path);
    if (before.size() < qwk::BlockSize) {
        require(after == before, "a file without a whole block is left as it is");
        return 0;
    }
    require(after.compare(0, qwk::BlockSize, before, 0, qwk::BlockSize) == 0,
            "compaction keeps block 1");
    const auto kept = entries(before, false);
    std::string expected = before.substr(0, qwk::BlockSize);
    for (const auto& e : kept) {
        expected += e;
    }
    require(after == expected, "compaction keeps every entry not deleted, in order, whole");
    std::vector<std::string> listedAfter;
    {
        reply::DiskRecordFile file(path);
        for (const auto& r : reply::listedReplies(file)) {
            listedAfter.push_back(qwk::headerBytes(r.header));
        }
    }
    require(listedAfter == listed, "the viewer lists the same replies after compaction");
    require(!files::exists(work + "FUZZ.TMP"), "no work copy is left behind");
    return 0;
}
