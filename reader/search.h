// Finding a message in the current index: the first one after the current message whose
// From, To or Subject (and, when asked, its text) holds a text, going round past the
// last message to the first. The message list and the reader window both use it.
#pragma once

#include "common/qwk.h"
#include "reader/reading.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace reader {

// Where needle first stands in haystack (npos for nowhere), letters compared without
// regard to case (A to Z); an empty needle stands at 0.
std::size_t findFolded(std::string_view haystack, std::string_view needle);

// Holds needle, letters compared without regard to case (A to Z); an empty needle
// is held by every text.
bool containsFolded(std::string_view haystack, std::string_view needle);

// The header's From, To or Subject holds the needle.
bool headerHolds(const qwk::Header& header, std::string_view needle);

// The first position (from 1) after current that matches, in the order current + 1 to
// count, then 1 to current; current itself is tried last. nullopt when none matches.
// A current outside 1 to count starts at position 1.
std::optional<std::int32_t> findPosition(std::int32_t count, std::int32_t current,
                                         const std::function<bool(std::int32_t)>& matches);

} // namespace reader

// What to look for: the text, and whether the messages' texts count too.
struct FindRequest {
    std::string text; // UTF-8, as typed
    bool inText = false;
};

// Looks through the current index from the message after the selected entry of the
// message list (the first one when none is selected) and selects the entry of the
// message found; the position (from 1), or nullopt, with "Not found." told, when no
// message matches or the request is empty.
std::optional<std::int32_t> FindMessage(ReaderContext& r, const FindRequest& request);

// The search commands of the message list (inReader false) and the reader window:
// asks for the text in an input box (the last one offered), looks, and in the reader
// shows the message found. again: the last search once more, without asking, when
// there was one.
void FindCommand(ReaderContext& r, bool inReader, bool inText, bool again);

// Ctrl+F, Ctrl+T and F3 run their search command; false for any other key.
bool FindKey(ReaderContext& r, int code, int shiftState, bool inReader);

// A message of the packet: its conference's row in the conference window's list and
// its position (from 1) in that conference's index.
struct PacketPlace {
    int row;
    std::int32_t position;
    // For the reader's lower border: the search went round to the first conference (or
    // back to the start of its own), or found only the message it started from.
    std::string note = {};
};

// The conference window's search of the whole packet: every conference of its list,
// from the selected one on (after the message last found there), each in index order,
// round to where it started. The place found, or nullopt with "Not found." told.
std::optional<PacketPlace> FindInPacket(ReaderContext& r, const FindRequest& request);

// Ctrl+F (From, To, Subject), Ctrl+T (the text too) and F3 (the last search again) of
// the conference window: asks, finds in the whole packet and opens the message found
// in the reader, its conference's message list behind it.
void PacketFindCommand(ReaderContext& r, bool inText, bool again);
bool PacketFindKey(ReaderContext& r, int code, int shiftState);
