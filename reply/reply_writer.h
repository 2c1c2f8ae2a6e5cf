// Storing a composed message: the editor's file, the tag line and the footer become
// the body, and the message goes into the reply file once for its recipient and once
// for every carbon copy, as the reply window's choices say.
#pragma once

#include "common/qwk.h"
#include "common/state.h"

#include <cstdint>
#include <functional>

namespace ui {
class Toolkit;
}

namespace reply {

// The editor's file in the work directory.
constexpr const char* EditorFileName = "TTEMP.TXT";

// Called after each stored copy with its header record number, its header, and whether
// it was written in UTF-8 (its fields too).
using StoredCopy = std::function<void(std::int64_t record, const qwk::Header& header, bool utf8)>;

// Stores the message under the standard error guard: the header fields from the reply
// window and ReplyHeader, the body from the editor's file (with the tag line and the
// footer when tagAndFooter is on), the main copy and, with Carbon Yes, every carbon
// copy. An editor's file that is missing or empty stores nothing: "Nothing to save.".
// Returns true when at least one copy went into the reply file. answers is the number
// of the message answered, for the reference field (0: none). replaces is the header
// record of a stored reply that the message takes the place of (0: none): it is marked
// deleted in the same replacement of the file as the main copy, so that the file never
// holds both live, nor neither; when the main copy is not stored, it stays as it was.
bool StoreReplyText(ui::Toolkit& tk, ProgramState& state, bool tagAndFooter,
                    const StoredCopy& stored = {}, std::int64_t answers = 0,
                    std::int64_t replaces = 0);

// The end of every composition: the tag line offered, the message stored, and the
// conference window's "&Replies" enabled once the reply file holds it. answers as above.
void WriteReply(ui::Toolkit& tk, ProgramState& state, std::int64_t answers = 0);

} // namespace reply
