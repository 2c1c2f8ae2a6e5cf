/*
 * Finds the conference of each message the personal index lists by following its records into the
 * message file. Three guard steps run in order: read the index, open the message file, read the
 * headers. The last one makes two passes, first storing each record's own byte as a placeholder,
 * then overwriting it with the number from the header. The result lives outside the guarded code,
 * so whatever was filled in before the user left is still returned.
 */
#include "packet/personal_mail.h"

#include "common/files.h"
#include "common/guard.h"
#include "common/qwk.h"
#include "packet/header_reads.h"
#include "packet/indexes.h"

#include <optional>

namespace packet {

PersonalMail countPersonalMail(const std::string& workDir, Guard& guard) {
    PersonalMail mail;
    const std::string indexPath = workDir + std::string(qwk::PersonalIndexName);
    if (!files::exists(indexPath)) {
        return mail;
    }
    mail.present = true;
    mail.cancelled = !guard.run([&] {
        std::vector<qwk::IndexRecord> records;
        guard.step([&] { records = readIndexFile(indexPath); });
        if (records.empty()) {
            return;
        }
        files::File messages;
        guard.step([&] {
            messages = files::File(workDir + std::string(qwk::MessagesFileName), files::Mode::Read);
        });
        guard.step([&] {
            // Cleared inside the step, so that running its body again would not double the
            // entries.
            mail.conferences.clear();
            mail.conferences.reserve(records.size());
            // The first failure in index order is the one reported.
            std::optional<IoError> failure;
            // Higher than any position, so the first failure noted is taken. The second pass runs
            // in file order: a failure at record 5 noted first still gives way to one at record 2.
            std::size_t failureAt = SIZE_MAX;
            auto noteFailure = [&](std::size_t at, const IoError& err) {
                if (at < failureAt) {
                    failure = err;
                    failureAt = at;
                }
            };
            mail.badRecords = 0;
            // With the message file not open, its size is not asked for and every entry keeps its
            // index byte.
            const std::int64_t messagesSize = messages.isOpen() ? messages.size() : 0;
            std::vector<std::int64_t> blocks;
            std::vector<std::size_t> positions;
            for (std::size_t i = 0; i < records.size(); ++i) {
                const qwk::IndexRecord& r = records[i];
                mail.conferences.push_back(r.conference);
                if (!messages.isOpen()) {
                    continue;
                }
                // Counted without a failure each: the step fails once at the end.
                if (int fault = qwk::headerBlockFault(messagesSize, r.block)) {
                    ++mail.badRecords;
                    noteFailure(i, IoError(fault, messages.path()));
                    continue;
                }
                // blocks and positions grow together. If record 1 of three is bad, positions is
                // {0, 2}, and the header of blocks[1] belongs to conferences[2].
                blocks.push_back(r.block);
                positions.push_back(i);
            }
            // The headers in file order, each conference number put back at its place.
            HeaderReads headers(messages);
            for (std::size_t k : fileOrder(blocks)) {
                try {
                    mail.conferences[positions[k]] = headers.read(blocks[k]).conferenceNumber();
                } catch (const IoError& e) {
                    noteFailure(positions[k], e);
                }
            }
            if (failure) {
                throw *failure;
            }
        });
    });
    return mail;
}

} // namespace packet
