/*
 * Extracts conference numbers from the AREA lines of a text whose third word contains an R.
 * ReadOnlyConferencesIn finds and reads the file, and ReadOnlyConferences parses it line by line;
 * a missing or unreadable file gives an empty list.
 */
#include "packet/toreader_ext.h"

#include "common/file_layer.h"

#include <algorithm>

namespace packet {

namespace {

// The words are views into line, so they last only as long as the text behind it.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (true) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) {
            return out;
        }
        std::size_t end = line.find_first_of(" \t", pos);
        out.push_back(line.substr(pos, end == std::string_view::npos ? end : end - pos));
        if (end == std::string_view::npos) {
            return out;
        }
        pos = end;
    }
}

} // namespace

std::vector<std::uint16_t> ReadOnlyConferences(std::string_view text) {
    std::vector<std::uint16_t> found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // CR and LF each end a line, so a CRLF pair yields an extra empty line, which the word
        // count below drops.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const auto w = words(text.substr(pos, end - pos));
        pos = end + 1;
        if (w.size() < 3 || w[0] != "AREA" || w[1].size() > 5 ||
            w[1].find_first_not_of("0123456789") != std::string_view::npos) {
            continue;
        }
        // At most five digits get here, so stoul cannot overflow; 65536 to 99999 still parse and
        // are dropped by the next test.
        const unsigned long number = std::stoul(std::string(w[1]));
        if (number <= 0xFFFF && w[2].find('R') != std::string_view::npos) {
            found.push_back(static_cast<std::uint16_t>(number));
        }
    }
    // Sorting puts repeated numbers side by side, which unique() needs to remove them: 7, 3, 7
    // becomes 3, 7.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<std::uint16_t> ReadOnlyConferencesIn(const std::string& dir) {
    const auto name = files::findFile(dir, ToReaderExtFile);
    if (!name) {
        return {};
    }
    try {
        return ReadOnlyConferences(files::readAll(dir + *name));
    } catch (const IoError&) {
        // Without the notes every conference is offered, as before QWKE.
        return {};
    }
}

} // namespace packet
