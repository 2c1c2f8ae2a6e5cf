// A message on its way to the board, in the board's own encoding. A board whose packet
// marks any message of its HEADERS.DAT as UTF-8 (message::PacketHeaders::saysUtf8) takes UTF-8: a
// message holding more than ASCII goes to it in UTF-8, its lines ended by LF (227, the QWK line
// separator, is a UTF-8 lead byte). Every other board gets CP437, and the user is told first of the
// characters that CP437 lacks and that would become "?".
#pragma once

#include "common/qwk.h"
#include "message/header_lines.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reply {

// The editor's file as lines of Unicode characters; lines end with CR LF, LF or CR;
// each byte of a malformed sequence is a "?". Empty bytes give no lines.
std::vector<std::u32string> editorTextLines(std::string_view utf8);
// Read whole; nullopt when missing or empty. Other failures throw IoError.
std::optional<std::vector<std::u32string>> readEditorText(const std::string& path);

std::u32string decodeUtf8Text(std::string_view utf8);
std::string encodeUtf8(std::u32string_view text);
bool hasNonAscii(std::u32string_view text);

// The text composed (Unicode NFC): a letter and the combining marks after it become
// the one character that holds them all, where there is one ("e" and U+0301 are "é").
std::u32string composed(std::u32string_view text);

// A line for a CP437 board, composed first: a character CP437 lacks is "?", and so is
// one whose byte would end the line (227 "π", the CR and LF glyphs).
std::string toBoardCp437(std::u32string_view text);
// The characters that toBoardCp437 turns into "?": how many, and the first few kinds.
struct Cp437Losses {
    std::size_t count = 0;
    std::u32string kinds;   // each once, in the order met, at most MaxKinds
    bool moreKinds = false; // others than these
    static constexpr std::size_t MaxKinds = 5;
    void add(std::u32string_view text);
};
// Where the characters that would be lost stand, and so what the user changes to keep
// them: the text in the editor, To, From or Subject in the reply window, or the names
// in the list of carbon copies.
enum class LossPlace { Text, Fields, CarbonCopies };
// The question asked before such a message is stored; and before such a tag line goes
// with it. The list names each kind of character; a combining mark stands on a dotted
// circle (U+25CC), as it would show nothing alone.
std::string lossQuestion(const Cp437Losses& losses, LossPlace place = LossPlace::Text);
std::string tagLossQuestion(const Cp437Losses& losses);

// ------------------------------------------------------------------ UTF-8 boards

// A UTF-8 text cut to at most `bytes` bytes at a character boundary.
std::string cutUtf8(std::string_view utf8, std::size_t bytes);

// The body as stored for a UTF-8 board: every line followed by LF; then, when given,
// an LF and the tag line; then an LF and the footer, when asked for.
std::string buildUtf8Body(const std::vector<std::u32string>& lines, const std::string* tagUtf8,
                          bool footer);

// The QWKE lines for a UTF-8 message (message/header_lines.h).
using message::utf8HeaderLines;

// A stored reply text is UTF-8 (written for a UTF-8 board): its lines end with LF and
// it decodes as UTF-8. A CP437 text never holds LF: its lines end with 227.
bool isUtf8ReplyText(std::string_view text);

} // namespace reply
