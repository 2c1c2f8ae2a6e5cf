#include "packet/personal_mail.h"

#include "common/file_layer.h"
#include "common/guard.h"
#include "common/qwk.h"
#include "packet/header_reads.h"
#include "packet/indexes.h"

#include <optional>

namespace packet {

PersonalMail countPersonalMail(const std::string& workDir, Guard& guard) {
    PersonalMail mail;
    const std::optional<std::string> indexName = findIndexFile(workDir, qwk::PersonalIndexName);
    if (!indexName) {
        return mail;
    }
    const std::string indexPath = workDir + *indexName;
    mail.present = true;
    mail.indexFile = *indexName;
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
            // Records that name no message are no personal mail. Without a MESSAGES.DAT
            // (its opening failed, and was asked about) there is none.
            const bool messagesOpen = messages.isOpen();
            IndexedMessages indexed = indexedMessages(records, messagesOpen ? messages.size() : 0);
            mail.badRecords = messagesOpen ? indexed.leftOut : 0;
            mail.conferences.clear();
            mail.conferences.reserve(indexed.records.size());
            std::vector<std::int64_t> blocks;
            blocks.reserve(indexed.records.size());
            for (const qwk::IndexRecord& r : indexed.records) {
                mail.conferences.push_back(r.conference);
                blocks.push_back(r.block);
            }
            // The headers in file order, each conference number put back at its place;
            // the first failure in index order is the one reported.
            std::optional<IoError> failure;
            std::size_t failureAt = SIZE_MAX;
            HeaderReads headers(messages);
            for (std::size_t k : fileOrder(blocks)) {
                try {
                    mail.conferences[k] = headers.read(blocks[k]).conferenceNumber();
                } catch (const IoError& e) {
                    if (k < failureAt) {
                        failure = e;
                        failureAt = k;
                    }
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
