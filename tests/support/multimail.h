// MultiMail (Debian multimail, binary mm), the other off-line reader the end-to-end
// tests read our reply packets with.
#pragma once

#include "tmux_session.h"

#include <memory>
#include <string>

namespace e2e {

// The installed mm, empty when there is none.
std::string multimailPath();

// Starts mm with its HOME in `home` on the packet `qwk`, with the reply packet `rep`
// copied where mm looks for it (its up directory, the name in lower case); answers the
// first-run question and keeps the replies it finds. Fails the test (fatally) where mm
// does not get that far.
void openInMultimail(const std::string& mm, const std::string& home, const std::string& qwk,
                     const std::string& rep, std::unique_ptr<TmuxSession>& session);

} // namespace e2e
