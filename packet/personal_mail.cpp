#include "packet/personal_mail.h"

#include "common/files.h"
#include "common/guard.h"
#include "common/qwk.h"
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
            mail.conferences.clear();
            mail.conferences.reserve(records.size());
            std::optional<IoError> failure;
            mail.badRecords = 0;
            const std::int64_t messagesSize = messages.isOpen() ? messages.size() : 0;
            for (const qwk::IndexRecord& r : records) {
                std::uint16_t conference = r.conference;
                if (messages.isOpen()) {
                    // Counted without a failure each: the step fails once at the end.
                    if (int fault = qwk::headerBlockFault(messagesSize, r.block)) {
                        ++mail.badRecords;
                        if (!failure) {
                            failure = IoError(fault, messages.path());
                        }
                        mail.conferences.push_back(conference);
                        continue;
                    }
                    try {
                        conference = qwk::readHeader(messages, r.block).conferenceNumber();
                    } catch (const IoError& e) {
                        if (!failure) {
                            failure = e;
                        }
                    }
                }
                mail.conferences.push_back(conference);
            }
            if (failure) {
                throw *failure;
            }
        });
    });
    return mail;
}

} // namespace packet
