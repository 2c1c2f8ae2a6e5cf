// Tag lines: TAGLINES.TP, the tag window "Taglines" in which the tag line of a reply
// is chosen, Take Tag from the reader, and the new tag lines saved at the end.
#pragma once

#include "common/tag_state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {
class Toolkit;
struct FormLayout;
} // namespace ui
struct ProgramState;

namespace taglines {

// Shows the tag window modally; returns when the user has chosen (or left it). The
// caller then reads state.tags.append and state.tags.current.
void ChooseTagLine(ui::Toolkit& toolkit, ProgramState& state);

// The reader's Take Tag, given the highlighted text of the message (UTF-8). Tag lines
// are UTF-8 in the program; TAGLINES.TP keeps its own encoding.
void TakeTag(ui::Toolkit& toolkit, ProgramState& state, const std::string& highlighted);

// Appends the tag lines added in this run to TAGLINES.TP (opening window's Exit).
void SaveNewTagLines(ui::Toolkit& toolkit, ProgramState& state);

// ---- The pieces of the above, for main() and for tests.

// The tag file, in the current directory.
inline constexpr const char* TagFile = "TAGLINES.TP";
// The tag window's name and the entry it lists when there is no tag file.
inline constexpr const char* WindowName = "Taglines";
inline constexpr const char* NoTagFileEntry = "No TagLines File Found.";
// The list's first entry: the reply gets no tag line. It is no tag line itself: never
// drawn by Random, never saved.
inline constexpr const char* NoTagLineEntry = "No tag line";
// The label that tells, while the list holds no tag line, how to get one; that entry
// is never a tag line.
inline constexpr const char* HintLabel = "TAG_HINT";
inline constexpr const char* NoTagLinesHint =
    "No tag lines yet:\rMake Tag types one,\rTake Tag keeps one.";
// How many tag lines the tag list holds; loading stops with the overflow messages at
// the next one. The DOS list box's limit, and far above any real collection.
inline constexpr int TagCapacity = 32767;

// Registers the tag window (it needs the progress window "Status" for loading, and
// does without it when that is not registered).
void RegisterTagWindow(ui::Toolkit& toolkit, ProgramState& state);

// One draw of Random: moves the 24-bit state on and gives the index it picks among
// count entries; -1 when there are none (the state moves on all the same).
int RandomIndex(std::uint32_t& x, int count);

// The progress window's gauge maximum for a tag file of that many bytes.
int GaugeMaximum(std::int64_t fileSize);

// A line fit to be a tag line: every control character becomes a blank, so that no
// line break or escape sequence reaches a reply or the tag file.
std::string Blanked(std::string text);
// Take Tag's answer as it is kept: blanked, its first 70 characters, trimmed of
// blanks at both ends.
std::string StolenTag(const std::string& answer);

// The tag lines of the file's bytes, in UTF-8: comments and blank lines skipped, the
// rest exactly as written (read as UTF-8 when the bytes are valid UTF-8, else as CP437).
std::vector<std::string> TagLinesOf(const std::string& fileBytes);

// Adds the lines (UTF-8) to the end of the tag file, in the encoding the file is in
// (UTF-8 for a file that is not there yet; in a CP437 file a character CP437 lacks is
// "?"), each ended by CR LF. The file is written
// anew beside the old one and renamed over it, so a failure leaves it as it was.
void AppendTagLines(const std::string& path, const std::vector<std::string>& lines);

// The tag window's table: its places at 80 by 25, what stretches, its keys.
const ui::FormLayout& WindowLayout();

} // namespace taglines
