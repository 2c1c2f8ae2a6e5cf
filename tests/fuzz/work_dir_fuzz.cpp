// A whole work directory, its files cut out of one input, through what packet opening
// and closing do with it: the missing indexes built, the personal mail counted, the
// conference table built on a first and on a later opening, the reply file compacted
// and the read marker written.
#include "fuzz_support.h"

#include "common/errors.h"
#include "common/file_layer.h"
#include "common/qwk.h"
#include "packet/closing.h"
#include "packet/conference_table.h"
#include "packet/indexes.h"
#include "packet/personal_mail.h"
#include "packet/progress.h"
#include "packet/work_dir.h"

#include <map>

namespace {

using fuzz::require;

// The bytes of MESSAGES.DAT, its header status bytes left out: all the conference table
// may change.
std::string withoutStatus(std::string bytes) {
    // The first byte of each block goes to zero, in text blocks as well as in headers, so no
    // header has to be read to find where a message starts.
    for (std::size_t i = 0; i < bytes.size(); i += qwk::BlockSize) {
        bytes[i] = 0;
    }
    return bytes;
}

// Walks the file from header to header, using each header's own block count to find the next, so a
// deleted reply is found wherever a message begins and text blocks are not taken for headers.
void checkCompacted(const std::string& bytes) {
    require(bytes.size() % qwk::BlockSize == 0, "a compacted reply file holds whole blocks");
    const std::size_t blocks = bytes.size() / qwk::BlockSize;
    // Blocks count from 1 here, and the walk starts at 2 because block 1 stands before the first
    // message. A file of one block or none has no message to check.
    std::size_t block = 2;
    while (block <= blocks) {
        qwk::Header h = qwk::headerFromBytes(
            std::string_view(bytes).substr((block - 1) * qwk::BlockSize, qwk::BlockSize));
        require(!h.isDeletedReply(), "compaction leaves no deleted reply");
        // A block count of zero or less still moves on by one block; without that floor the walk
        // could stand still or go backwards.
        block += static_cast<std::size_t>(std::max<std::int64_t>(h.blockCount(), 1));
    }
}

} // namespace

// The input's first byte modulo 32 says how many bytes become answers, and what follows is cut
// into files: a first byte of 37 asks for 5 answer bytes. ProgramEnded and IoError are ordinary
// ends of a run, so damaged files alone do not fail it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& scratch = fuzz::Scratch::get();
    scratch.reset({"work/"});
    const std::string work = scratch.root() + "work/";
    fuzz::Bytes in(data, size);
    std::string answerBytes = in.take(in.byte() % 32);
    fuzz::Bytes answerStream(reinterpret_cast<const std::uint8_t*>(answerBytes.data()),
                             answerBytes.size());
    const auto members = fuzz::cutFiles(in.rest());
    for (const auto& m : members) {
        fuzz::writeFile(work + m.name, m.bytes);
    }
    fuzz::Answers answers(answerStream);
    fuzz::Guards guards(answers);
    packet::Progress progress;
    // Looked up before anything runs, since the marker's presence decides both whether the first
    // build counts as a first opening and which marker text is expected at the end.
    const bool hadReadMarker = files::findName(work, "READ.TP").has_value();
    const std::string oldMarker = hadReadMarker ? files::readAll(work + "READ.TP") : "";

    try {
        // A failure here is swallowed on its own, so the later steps also run on a directory whose
        // indexes are incomplete.
        try {
            packet::buildMissingIndexes(work);
        } catch (const IoError&) {
        }
        StandardGuard guard(guards.context);
        auto mail = packet::countPersonalMail(work, guard);
        // Taken after the indexes and the mail count, so the comparison covers the two table
        // builds. A missing file and an empty one both give an empty string, and then nothing is
        // compared.
        const std::string before =
            files::exists(work + "MESSAGES.DAT") ? files::readAll(work + "MESSAGES.DAT") : "";
        StandardGuard first(guards.context);
        auto table =
            packet::buildConferenceTable(work, !hadReadMarker, mail.conferences, first, progress);
        files::closeAll();
        StandardGuard later(guards.context);
        auto again = packet::buildConferenceTable(work, false, mail.conferences, later, progress);
        files::closeAll();
        if (!before.empty()) {
            const std::string after = files::readAll(work + "MESSAGES.DAT");
            require(withoutStatus(after) == withoutStatus(before),
                    "opening changes nothing of MESSAGES.DAT but status bytes");
        }
        // A cancelled build may have stopped partway, so its list length says nothing.
        if (!table.cancelled && !again.cancelled) {
            require(table.listLines().size() == again.listLines().size(),
                    "a later opening lists the same conferences");
        }
        std::string id = packet::safeFileName(table.control.bbsId());
        if (!id.empty() && files::exists(work + id + ".MSG")) {
            std::string old = files::readAll(work + id + ".MSG");
            try {
                auto c = packet::compactReplyFile(work, id);
                if (old.size() >= qwk::BlockSize) {
                    checkCompacted(files::readAll(work + id + ".MSG"));
                    require(!files::exists(work + id + ".TMP"), "no work copy is left behind");
                    // Compacting again must keep the same number of replies and drop none.
                    auto twice = packet::compactReplyFile(work, id);
                    require(twice.kept == c.kept && twice.dropped == 0,
                            "a compacted reply file compacts to itself");
                }
            } catch (const IoError&) {
                require(files::readAll(work + id + ".MSG") == old,
                        "a failed compaction leaves the reply file as it was");
            }
        }
        packet::writeReadMarker(work);
        const std::string marker = files::readAll(work + "READ.TP");
        require(hadReadMarker ? marker == oldMarker : marker == "File has been read before\r\n",
                "the read marker is written once and then left alone");
    } catch (const fuzz::ProgramEnded&) {
    } catch (const IoError&) {
    }
    // Placed after the handlers, so files are closed even when an exception cut the run short.
    files::closeAll();
    for (const std::string& entry : scratch.tree()) {
        // "work/" is 5 characters long, so the search for another slash starts at index 5:
        // "work/A.MSG" passes, while "A.MSG" and "work/x/A.MSG" fail.
        require(entry.rfind("work/", 0) == 0 && entry.find('/', 5) == std::string::npos,
                "nothing is written outside the work directory: " + entry);
    }
    return 0;
}
