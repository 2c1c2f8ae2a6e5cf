/*
 * Builds a synthetic QWK mail packet from a set of options and writes it out as loose files or as
 * a ZIP archive. generate settles the conference list, draws the messages from a seeded generator,
 * optionally groups them by conference, lays them out in blocks while collecting the index
 * records, and then adds the side files as named byte strings. Nothing touches the disk until
 * writeDirectory or writeZip is handed the finished packet. Reproducible content depends on the
 * order of draws: a draw added or removed in the middle shifts whatever the same stream yields
 * afterwards.
 */
#include "tools/qwkgen/packet_generator.h"

#include "common/cp437.h"
#include "common/file_layer.h"
#include "common/qwk.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <zip.h>

namespace qwkgen {
namespace {

// SplitMix64: the same numbers from the same seed everywhere.
class Random {
public:
    // Each distinct seed starts its own stream, and zero is as good a seed as another because the
    // state is stepped before it is mixed.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state moves on by an odd constant, so it passes through all 2^64 values before
    // repeating; the xor and multiply steps then scramble a copy. Unsigned overflow wraps by
    // definition, which the arithmetic relies on.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    // Both ends are included: between(1, 7) draws below(7) and adds 1. The caller must keep hi at
    // or above lo, since a smaller hi turns into a huge unsigned range; this is why line counts
    // are passed through std::max first.
    int between(int lo, int hi) {
        return lo + static_cast<int>(below(static_cast<std::uint64_t>(hi - lo + 1)));
    }
    // 0 is never true and 100 is always true, but a draw is used up in either case, so the test
    // itself costs the stream the same whatever the percentage.
    bool percent(int p) { return static_cast<int>(below(100)) < p; }
    template <class T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(N)]; }

private:
    // The whole state of the stream. Helpers take Random by reference because a copy would hand
    // out the same numbers again.
    std::uint64_t state_;
};

// CP437 bytes are written as escapes: 0x82 e acute, 0x81 u diaeresis, 0xA4 n tilde,
// 0x8B i diaeresis, 0x90 E acute, 0x87 c cedilla, 0x94 o diaeresis, 0xE1 sharp s.
const char* const kWords[] = {
    "the",    "board",  "message", "reply",   "packet",   "modem", "baud",    "sysop",
    "echo",   "node",   "upload",  "door",    "caller",   "mail",  "network", "offline",
    "reader", "files",  "area",    "chat",    "late",     "night", "phone",   "line",
    "busy",   "signal", "zmodem",  "archive", "compress", "old",   "machine", "floppy",
    "disk",   "we",     "you",     "it",      "was",      "is",    "and",     "or",
    "but",    "with",   "about",   "just",    "really",   "think", "agree",   "never",
    "always", "again",  "today",   "weekend", "meeting",  "club",  "local",   "radio",
};
// A hex escape in C++ takes in as many hex digits as follow it, so a literal is split where the
// next letter is one: "\xE1" followed directly by "e" would be read as a single number. The UTF-8
// tables below split for the same reason.
const char* const kAccented[] = {"caf\x82",
                                 "na\x8Bve",
                                 "M\x81ller",
                                 "se\xA4or",
                                 "\x90t\x82",
                                 "gar\x87on",
                                 "sch\x94n",
                                 "Stra\xE1"
                                 "e",
                                 "r\x82sum\x82",
                                 "pi\xA4"
                                 "ata"};
// CP437 text, converted by generate when a message is to be UTF-8. The redraw loops in generate
// need a name that is neither the user's nor the sender's, so the list must keep at least three
// different names.
const char* const kNames[] = {
    "ALICE COOPER",
    "BOB WHITE",
    "CAROL KING",
    "DAVE GRAY",
    "EVE BLACK",
    "FRANK MILLER",
    "GRACE HOPPER",
    "HEIDI KLUM",
    "IVAN PETROV",
    "JUDY GARLAND",
    "KARL MARX",
    "LINUS T",
    "MALLORY",
    "NIAMH O'BRIEN",
    "OSCAR WILDE",
    "PEGGY SUE",
    "J\x82R\x93ME B",
    "RENATE M\x9A"
    "LLER",
    "SYBIL",
    "TRENT",
};
const char* const kSubjects[] = {
    "Welcome new callers",
    "Modem for sale",
    "Best offline reader?",
    "Meeting on Saturday",
    "Lost my password",
    "Zmodem keeps failing",
    "Door game high scores",
    "Weather this weekend",
    "Question about echomail",
    "Node list update",
    "A very long subject line that does not fit",
    "Hello from the net",
    "Recipe exchange",
    "Old hardware wanted",
    "Sysop notice",
};
const char* const kTopics[] = {
    "General",  "Programming", "Ham Radio", "Retro Computing", "Fidonet Chat",
    "Linux",    "Games",       "Music",     "Sysops",          "Announcements",
    "For Sale", "Science",     "Movies",    "Books",           "Cooking",
    "Weather",  "Sports",      "Humor",     "Help Desk",       "Internet Email",
};
// No tagline may contain three hyphens in a row, because modernBody takes the last "---" in the
// text for the tear line that stands above the tagline.
const char* const kTaglines[] = {
    "Off-line reading saves on the phone bill.",
    "Press any key... no, not THAT key!",
    "My other computer is a 286.",
    "QWK: quick, wasn't it?",
    "Reality is for people who lack a modem.",
};

// Subjects as Internet gateways and today's boards carry them.
const char* const kLongSubjects[] = {
    "Re: Which offline reader works on a terminal?",
    "Winter meeting of the retro computing club",
    "Help: my QWK packets have lines too long",
    "Weekly report of the message network hubs",
};
// UTF-8 text: Spanish, Cyrillic and a few signs.
const char* const kUtf8Lines[] = {
    "Hola a todos, \xC2\xBFqu\xC3\xA9 tal est\xC3\xA1is? El se\xC3\xB1or Mu\xC3\xB1oz env\xC3\xAD"
    "a saludos.",
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xB2\xD1\x81\xD0\xB5\xD0\xBC! "
    "\xD0\x9A\xD0\xB0\xD0\xBA \xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0?",
    "El a\xC3\xB1o pr\xC3\xB3ximo habr\xC3\xA1 m\xC3\xA1s caf\xC3\xA9 \xE2\x98\x95 y menos "
    "l\xC3\xADneas.",
    "\xD0\xA1\xD0\xBF\xD0\xB0\xD1\x81\xD0\xB8\xD0\xB1\xD0\xBE \xE2\x80\x94 "
    "\xD0\xB4\xD0\xBE \xD1\x81\xD0\xB2\xD0\xB8\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xB8\xD1\x8F.",
};
const char* const kUtf8Subjects[] = {
    "Saludos de Espa\xC3\xB1"
    "a",
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
};

// One message before it is laid out in blocks. Its texts are CP437 unless utf8 is set, in which
// case generate has converted the names and replaced the body.
struct Message {
    int conference = 0;
    // Decides whether the message gets a record in the personal index; the name in `to` is chosen
    // to agree with it.
    bool personal = false;
    // A vote takes up space in MESSAGES.DAT but is left out of the indexes and of the message
    // count.
    bool vote = false;
    char status = ' ';
    std::string to, from, subject, body;
    std::string longSubject; // the whole subject where the header holds only 25
    bool utf8 = false;
    std::int64_t number = 0;
    // Number of an earlier message this one replies to, or 0 for none; body() quotes two lines
    // when it is set.
    std::int64_t reference = 0;
    std::tm when{};
};

// Changes ASCII letters only, so CP437 bytes above 127 pass through and the result does not depend
// on the locale.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// Keeps the last two digits, so a tm_year of 125 gives "25" and a month of 3 gives "03".
std::string twoDigits(int v) {
    char s[8];
    std::snprintf(s, sizeof s, "%02d", v % 100);
    return s;
}

// Calendar arithmetic in UTC, so that no time zone or summer time changes the bytes.
void advance(std::tm& t, int minutes) {
    // The minutes may run past 59: timegm carries the excess over and gmtime_r writes the normal
    // form back. 23:50 plus 20 minutes becomes 00:10 on the next day, with month and year carried
    // too.
    t.tm_min += minutes;
    std::time_t secs = timegm(&t);
    gmtime_r(&secs, &t);
}

// Conference 0 is the e-mail area. The others take topics in turn, and once the 20 topics are used
// up the conference number is added to keep names apart: index 20 with number 21 gives "General
// 21", where index 0 gave "General".
std::string conferenceName(int number, std::size_t regularIndex, bool longNames) {
    if (number == 0) {
        return longNames ? "E-mail to and from the users of this board" : "E-mail";
    }
    std::string name = kTopics[regularIndex % std::size(kTopics)];
    if (longNames) {
        // As a Synchronet board lists a network's echoes: the first 13 characters alike,
        // every other name too long for the conference window's line.
        name = "DOVE-Net Sync " + name;
        if (regularIndex % 2 == 1) {
            name += " and everything around it";
        }
    }
    if (regularIndex >= std::size(kTopics)) {
        name += " " + std::to_string(number);
    }
    return name;
}

// Words are added until the line reaches a target of 30 to 74 bytes, so the last word may
// overshoot it: 73 bytes plus a space, an eight-letter word and the end mark make 83. Callers that
// need a fixed width cut the result themselves. With `accented` false the 15 percent test is
// skipped and uses no draw.
std::string sentence(Random& rng, bool accented) {
    std::string line;
    int target = rng.between(30, 74);
    while (static_cast<int>(line.size()) < target) {
        std::string word = accented && rng.percent(15) ? rng.pick(kAccented) : rng.pick(kWords);
        if (line.empty()) {
            // The cast to unsigned char is needed because toupper is undefined for the negative
            // values that accented bytes have where char is signed.
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    return line + (rng.percent(20) ? "?" : ".");
}

// The first `n` bytes of a UTF-8 text, never cutting a character.
std::string utf8Prefix(const std::string& s, std::size_t n) {
    if (s.size() <= n) {
        return s;
    }
    // s[n] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut
    // lies inside a character and moves back. For "a", C3 B1, "o" and n = 2, s[2] is B1, so n
    // becomes 1 and only "a" is kept.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) {
        --n;
    }
    return s.substr(0, n);
}

// A text of UTF-8 lines ended by LF, as Synchronet writes for a UTF-8 user.
std::string utf8Body(Random& rng, const Options& o) {
    std::string text;
    int lines = rng.between(o.minLines, std::max(o.minLines, o.maxLines));
    // At least two lines are written even when the options ask for none, and the first two are
    // fixed, so each such text holds both the Spanish and the Cyrillic sample.
    for (int i = 0; i < std::max(lines, 2); ++i) {
        text += std::string(i < 2 ? kUtf8Lines[i] : rng.pick(kUtf8Lines)) + "\n";
    }
    return text + "---\n \xE2\x96\xA0 TallGen 1.0 \xE2\x96\xA0 " + rng.pick(kTaglines);
}

// Today's additions to a CP437 text: a paragraph on one line, header lines on top
// (Synchronet's @-lines, the QWKE Subject: of a long subject, in any letter case, ended
// by 227 or CR, with or without the blank line after them) and Fidonet Ctrl-A lines
// and SEEN-BY inside.
std::string modernBody(Random& rng, const Options& o, const Message& m, std::string text) {
    const char end = qwk::LineEnd;
    if (rng.percent(o.longLinePercent)) {
        std::string line;
        while (line.size() < 100) {
            line += (line.empty() ? "" : " ") + sentence(rng, false);
        }
        // Placed after the first line end, which makes it the second line of the text; a text
        // without line ends gets it at the start.
        const auto first = text.find(end);
        text.insert(first == std::string::npos ? 0 : first + 1, line + end);
    }
    if (rng.percent(o.kludgePercent)) {
        std::string top = "@MSGID: <" + std::to_string(m.number) + "." +
                          std::to_string(m.conference) + "@TALLBBS>" + end + "@TZ: 0000" + end;
        if (rng.percent(50)) {
            // std::string(1, end) is needed here: adding a char to a bare literal would move the
            // pointer instead of appending.
            top += "@VIA: 1:2/3" + std::string(1, end);
        }
        // The header field has room for just the first 25 characters, so this line is where the
        // body carries the whole subject.
        if (!m.longSubject.empty()) {
            static const char* const keys[] = {"Subject: ", "SUBJECT: ", "subject:"};
            const char* key = rng.pick(keys);
            top += key + m.longSubject + (rng.percent(50) ? end : '\r');
        }
        if (rng.percent(50)) {
            top += end; // the blank line after them
        }
        std::string inside = std::string("\x01MSGID: 1:2/3 ") + std::to_string(1000 + m.number) +
                             end + "\x01PID: TallGen 1.0" + end;
        // The Ctrl-A lines go just above the tear line, or at the end if there is none. The search
        // must come before `top` and SEEN-BY are added, as they are built around the result.
        const auto tear = text.rfind("---");
        text.insert(tear == std::string::npos ? text.size() : tear, inside);
        text = top + text + end + "SEEN-BY: 1/2 3/4 5/6" + end;
    }
    return text;
}

// The section is named by the byte offset of the message header in MESSAGES.DAT, in hex: offset
// 640 gives "[280]". Subject and names are written uncut, unlike in the header block. Seconds are
// fixed at 00 and the zone at +0000, in line with the UTC clock of advance().
std::string headersDatSection(std::int64_t offset, const Message& m) {
    char name[32];
    std::snprintf(name, sizeof name, "[%llx]\r\n", static_cast<unsigned long long>(offset));
    std::string s = name;
    s += "Subject: " + (m.longSubject.empty() ? m.subject : m.longSubject) + "\r\n";
    s += "To: " + m.to + "\r\n";
    s += "From: " + m.from + "\r\n";
    char when[96];
    std::snprintf(when, sizeof when, "WhenWritten: %04d%02d%02d%02d%02d00+0000\r\n",
                  m.when.tm_year + 1900, m.when.tm_mon + 1, m.when.tm_mday, m.when.tm_hour,
                  m.when.tm_min);
    s += when;
    if (m.utf8) {
        s += "Utf8: true\r\n";
    }
    return s + "\r\n";
}

// The rule is two longer than the text to cover the space on each side. Counting bytes as columns
// works because CP437 has one byte per character. The last line has no line end; the caller adds
// it.
std::string box(const std::string& text) {
    std::string rule(text.size() + 2, '\xCD');
    return "\xC9" + rule + "\xBB" + qwk::LineEnd + "\xBA " + text + " \xBA" + qwk::LineEnd +
           "\xC8" + rule + "\xBC";
}

// Reads m.reference, so that field must be set before the call. The CP437 and ANSI choices are
// drawn first and separately, and a text may have both. The text ends without a line end after the
// tagline, which modernBody allows for.
std::string body(Random& rng, const Options& o, const Message& m) {
    bool cp437 = rng.percent(o.cp437Percent);
    bool ansi = rng.percent(o.ansiPercent);
    const char end = qwk::LineEnd;
    std::string text;
    if (m.reference != 0) {
        text += " > " + sentence(rng, false) + end + " > " + sentence(rng, false) + end + end;
    }
    int lines = rng.between(o.minLines, std::max(o.minLines, o.maxLines));
    if (ansi && o.ansiScreens) {
        // A screen of its own: cleared, a title bar, a badge placed at the top right
        // with the cursor saved and brought back, empty lines between the colours.
        text += "\x1B[2J\x1B[1;37;44m " + std::string(rng.pick(kTopics)) + " \x1B[0m" + end;
        // The badge's nine characters start at column 70 and end at column 78, so they do not wrap
        // on an 80-column screen.
        text += std::string("\x1B[s\x1B[1;70H\x1B[1;33;41m TallGen \x1B[u\x1B[0m") + end + end;
        for (int i = 0; i < lines; ++i) {
            text += "\x1B[" + std::string(i % 2 ? "1;" : "0;") + "3" + std::to_string(1 + i % 7) +
                    "m" + sentence(rng, cp437) + "\x1B[0m" + end;
            if (i % 4 == 3) {
                text += end;
            }
        }
        // The screen has used the line count, so the plain loop below must add nothing.
        lines = 0;
    }
    for (int i = 0; i < lines; ++i) {
        if (i > 0 && rng.percent(12)) {
            text += end; // a paragraph break
        }
        std::string line = sentence(rng, cp437);
        if (ansi && i % 3 == 0) {
            line = "\x1B[1;3" + std::to_string(rng.between(1, 7)) + "m" + line + "\x1B[0m";
        }
        text += line + end;
    }
    if (cp437) {
        text +=
            box("\xDB\xB2\xB1\xB0 " + std::string(rng.pick(kTopics)) + " \xB0\xB1\xB2\xDB") + end;
    }
    text += "---";
    text += end;
    text += " \xFE TallGen 1.0 \xFE " + std::string(rng.pick(kTaglines));
    return text;
}

// Hands out numbers of one to five digits in turn, so seven conferences get 1, 10, 100, 1000,
// 10000, 2, 11. After 9 the one-digit turn passes to the two-digit numbers: the 46th conference
// gets 19. Numbers come out of one counter per width, so none repeats. Zero is not among them,
// which leaves 65535 at most before the throw.
std::vector<int> mixedNumbers(int count) {
    std::vector<int> numbers;
    int next[5] = {1, 10, 100, 1000, 10000};
    const int limit[5] = {9, 99, 999, 9999, 65535};
    for (int k = 0; static_cast<int>(numbers.size()) < count; ++k) {
        int width = k % 5;
        // A width whose numbers are used up hands over to the next one.
        while (width < 5 && next[width] > limit[width]) {
            ++width;
        }
        if (width == 5) {
            throw std::invalid_argument("too many conferences");
        }
        numbers.push_back(next[width]++);
    }
    return numbers;
}

// The last line gets its CR LF too, and an empty list gives an empty string.
std::string crlfText(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) {
        s += l + "\r\n";
    }
    return s;
}

// The title carries its own space at each end, so the rule is exactly as long as the title. With
// 34 lines the screen is taller than a 25-row terminal.
std::string welcomeScreen(const Options& o) {
    std::vector<std::string> lines;
    std::string title = " Welcome to " + o.boardName + " ";
    std::string rule(title.size(), '\xCD');
    lines.push_back("\x1B[2J\x1B[1;36m\xC9" + rule + "\xBB");
    lines.push_back("\xBA\x1B[1;33m" + title + "\x1B[1;36m\xBA");
    lines.push_back("\xC8" + rule + "\xBC\x1B[0m");
    for (int i = 1; i <= 30; ++i) {
        lines.push_back("\x1B[0;3" + std::to_string(1 + i % 7) + "m Line " + std::to_string(i) +
                        " of the welcome screen \xB0\xB1\xB2\xDB caf\x82 se\xA4or\x1B[0m");
    }
    lines.push_back("Sysop: " + o.sysop);
    return crlfText(lines);
}

// With count 0 the list is a short one of fixed file names. Otherwise it has exactly `count`
// lines, the heading being cut for a count of 1. For count 10 there are two heading lines, seven
// files and the closing line, which says 10 - 3 = 7.
std::string newFilesList(Random& rng, int count) {
    std::vector<std::string> lines{"New files since your last call", ""};
    if (count > 0) {
        // A board's long list: numbered files, the last line saying how many.
        lines.resize(std::min<std::size_t>(lines.size(), static_cast<std::size_t>(count)));
        for (int i = 1; static_cast<int>(lines.size()) < count - 1; ++i) {
            char line[120];
            // Name, size, date and up to 40 characters of description come to 73 columns, which
            // stays within an 80-column row.
            std::snprintf(line, sizeof line, "NF%06d.ZIP %8d  01-%02d-95  %s", i,
                          static_cast<int>(rng.between(1000, 900000)), rng.between(1, 28),
                          sentence(rng, false).substr(0, 40).c_str());
            lines.push_back(line);
        }
        if (count > 2) {
            lines.push_back("End of the list: " + std::to_string(count - 3) + " files");
        }
        return crlfText(lines);
    }
    const char* const files[] = {"QWKTOOLS.ZIP", "MODEMFAQ.TXT", "DOOMWAD.ZIP", "FIDONODE.LST",
                                 "TALLPOST.ZIP", "ANSIART.ZIP",  "GAMES01.ARJ", "NEWS9501.TXT"};
    for (const char* f : files) {
        char line[120];
        std::snprintf(line, sizeof line, "%-12s %8d  01-%02d-95  %s", f,
                      static_cast<int>(rng.between(1000, 900000)), rng.between(1, 28),
                      sentence(rng, false).substr(0, 40).c_str());
        lines.push_back(line);
    }
    return crlfText(lines);
}

} // namespace

// The order of the result is the order of CONTROL.DAT and of the grouped messages. An explicit
// o.numbers is taken as it stands, and the e-mail, count and numbering options are then ignored.
// Otherwise o.conferences includes the e-mail area, so 5 with e-mail means 0 and four others.
std::vector<int> conferenceNumbers(const Options& o) {
    std::vector<int> numbers;
    if (!o.numbers.empty()) {
        numbers = o.numbers;
    } else {
        if (o.email) {
            numbers.push_back(0);
        }
        int regular = o.conferences - static_cast<int>(numbers.size());
        if (regular < 0) {
            throw std::invalid_argument("no conferences");
        }
        if (o.numbering == Numbering::Mixed) {
            std::vector<int> mixed = mixedNumbers(regular);
            numbers.insert(numbers.end(), mixed.begin(), mixed.end());
        } else {
            for (int i = 0; i < regular; ++i) {
                // The last form leaves gaps, with ten numbers in each thousand: i = 0 gives 1001,
                // i = 9 gives 1010 and i = 10 gives 2001. From i = 650 it reaches 66001, which the
                // range check below rejects.
                numbers.push_back(o.numbering == Numbering::Sequential
                                      ? i + 1
                                      : (i / 10 + 1) * 1000 + i % 10 + 1);
            }
        }
    }
    std::set<int> seen;
    for (int n : numbers) {
        if (n < 0 || n > 65535 || !seen.insert(n).second) {
            throw std::invalid_argument("conference numbers must be distinct, 0 to 65535");
        }
    }
    return numbers;
}

// Two streams are used: rng for the basic packet and modern for later additions. Throws
// std::invalid_argument for options that cannot be met, before anything is built from them.
Packet generate(const Options& o) {
    // Must come first: the counts are cast to unsigned sizes for the vectors below, where a
    // negative one would become enormous.
    if (o.messages < 0 || o.votes < 0 || o.minLines < 0 || o.bulletins < 0 || o.bulletinLines < 0 ||
        o.newFilesLines < 0) {
        throw std::invalid_argument("counts cannot be negative");
    }
    Random rng(o.seed);
    Packet packet;
    packet.conferences = conferenceNumbers(o);
    std::vector<int> regular;
    for (int n : packet.conferences) {
        if (n != 0) {
            regular.push_back(n);
        }
    }
    // A stream of its own for long subjects, long lines, header lines and UTF-8 texts. Turning
    // those options up or down therefore leaves the choices drawn from rng, such as names,
    // conferences and dates, as they were.
    Random modern(o.seed ^ 0x51A7E0F7ADA1B0C5ull);
    const bool hasEmail = std::find(packet.conferences.begin(), packet.conferences.end(), 0) !=
                          packet.conferences.end();
    if ((o.messages > 0 || o.votes > 0) && regular.empty() && !hasEmail) {
        throw std::invalid_argument("messages need a conference");
    }
    // A negative setting means one message in twenty, rounded down, so 50 messages give 2. A
    // larger request is capped at the number of messages, which the shuffle below needs.
    std::int64_t personal = o.personal < 0 ? o.messages / 20 : std::min(o.personal, o.messages);

    // Which messages are addressed to the user: a deterministic choice of `personal`.
    std::vector<char> isPersonal(static_cast<std::size_t>(o.messages), 0);
    {
        std::vector<std::int64_t> order(static_cast<std::size_t>(o.messages));
        for (std::int64_t i = 0; i < o.messages; ++i) {
            order[static_cast<std::size_t>(i)] = i;
        }
        // The first steps of a Fisher-Yates shuffle. Step i swaps in an entry from position i
        // onwards, so those already taken cannot come up again and exactly `personal` different
        // messages are marked.
        for (std::int64_t i = 0; i < personal; ++i) {
            std::size_t j =
                static_cast<std::size_t>(i) + rng.below(static_cast<std::uint64_t>(o.messages - i));
            std::swap(order[static_cast<std::size_t>(i)], order[j]);
            isPersonal[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = 1;
        }
    }

    std::tm when{};
    when.tm_year = 125 + static_cast<int>(rng.below(2));
    when.tm_mon = static_cast<int>(rng.below(12));
    // Stopping at 28 gives a day that exists in every month.
    when.tm_mday = 1 + static_cast<int>(rng.below(28));
    when.tm_hour = 8;
    advance(when, 0);

    std::vector<Message> messages;
    messages.reserve(static_cast<std::size_t>(o.messages + o.votes));
    // The user's name with a capital after each space, as in "Test User" for "TEST USER". One
    // personal message in five uses it, so a reader must ignore case to find them all.
    const std::string titleUser = [&] {
        std::string s = lower(o.user);
        bool start = true;
        for (char& c : s) {
            if (start && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
            start = c == ' ';
        }
        return s;
    }();
    for (std::int64_t i = 0; i < o.messages; ++i) {
        Message m;
        m.personal = isPersonal[static_cast<std::size_t>(i)] != 0;
        // Where ordinary conferences exist, only personal messages go to e-mail, about a third of
        // them. With no ordinary conference everything goes to 0, which the check above has shown
        // to be present.
        if (regular.empty() || (m.personal && hasEmail && rng.percent(35))) {
            m.conference = 0;
        } else {
            m.conference = regular[rng.below(regular.size())];
        }
        if (m.conference == 0) {
            // readPercent chooses between '+' and '*' in e-mail and between '-' and blank for
            // public messages. Private messages in other conferences are split evenly and do not
            // depend on it.
            m.status = rng.percent(o.readPercent) ? '+' : '*';
        } else if (rng.percent(o.privatePercent)) {
            m.status = rng.percent(50) ? '*' : '+';
        } else {
            m.status = rng.percent(o.readPercent) ? '-' : ' ';
        }
        do {
            m.from = rng.pick(kNames);
        } while (upper(m.from) == upper(o.user));
        if (m.personal) {
            m.to = rng.percent(20) ? titleUser : o.user;
        } else if (m.conference == 0 || rng.percent(40)) {
            // The user's name is refused in any letter case, since a message addressed to the user
            // without the personal flag would be missing from the personal index.
            do {
                m.to = rng.pick(kNames);
            } while (upper(m.to) == upper(o.user) || m.to == m.from);
        } else {
            m.to = "ALL";
        }
        m.number = i + 1;
        if (i > 0 && rng.percent(30)) {
            // Points to a lower number: for i = 5 the message is number 6 and the reference lies
            // from 1 to 5. The first message has nothing to refer to.
            m.reference = 1 + static_cast<std::int64_t>(rng.below(static_cast<std::uint64_t>(i)));
            m.subject = "Re: " + std::string(rng.pick(kSubjects));
        } else {
            m.subject = rng.pick(kSubjects);
        }
        // The clock is shared by all messages and moves on 1 to 90 minutes each time, so dates
        // rise with the message numbers.
        advance(when, rng.between(1, 90));
        m.when = when;
        // Called even when the text is about to be replaced by a UTF-8 one, so that rng has made
        // the same draws whichever conference is the UTF-8 one.
        m.body = body(rng, o, m);
        m.utf8 = m.conference == o.utf8Conference;
        if (m.utf8) {
            m.from = cp437::toUtf8(m.from);
            m.to = cp437::toUtf8(m.to);
            if (modern.percent(50)) {
                m.subject = modern.pick(kUtf8Subjects);
            }
            m.body = utf8Body(modern, o);
        } else {
            if (modern.percent(o.longSubjectPercent)) {
                m.longSubject = modern.pick(kLongSubjects);
                m.subject = m.longSubject.substr(0, 25);
            }
            m.body = modernBody(modern, o, m, std::move(m.body));
        }
        messages.push_back(std::move(m));
    }
    for (int v = 0; v < o.votes; ++v) {
        Message m;
        m.vote = true;
        m.status = qwk::status::Vote;
        m.conference = regular.empty() ? 0 : regular[rng.below(regular.size())];
        m.from = rng.pick(kNames);
        m.to = "ALL";
        m.subject = "Poll: " + std::string(rng.pick(kSubjects));
        // Votes are numbered after the last message but inserted at random places, so numbers in
        // the file need not rise. Their date is that of the last message.
        m.number = o.messages + v + 1;
        m.when = when;
        // Votes fall among the messages, as boards write them.
        std::size_t at = messages.empty() ? 0 : rng.below(messages.size() + 1);
        messages.insert(messages.begin() + static_cast<std::ptrdiff_t>(at), std::move(m));
    }
    if (!o.interleave) {
        // Grouped by conference, in CONTROL.DAT order, each group in its own order.
        std::vector<int> rank(65536, 0);
        for (std::size_t i = 0; i < packet.conferences.size(); ++i) {
            rank[static_cast<std::size_t>(packet.conferences[i])] = static_cast<int>(i);
        }
        // The sort has to be stable to keep the order within a conference.
        std::stable_sort(messages.begin(), messages.end(), [&](const Message& a, const Message& b) {
            return rank[static_cast<std::size_t>(a.conference)] <
                   rank[static_cast<std::size_t>(b.conference)];
        });
    }

    // MESSAGES.DAT and the index records.
    std::string data = qwk::replyHeaderBlock("Produced by TallGen 1.0, a QWK packet generator");
    std::vector<std::vector<qwk::IndexRecord>> byConference(packet.conferences.size());
    // Position of each conference number in packet.conferences, so that index records can be filed
    // without a search.
    std::vector<std::size_t> slot(65536, 0);
    for (std::size_t i = 0; i < packet.conferences.size(); ++i) {
        slot[static_cast<std::size_t>(packet.conferences[i])] = i;
    }
    std::vector<qwk::IndexRecord> personalRecords;
    std::vector<std::int64_t> perConference(65536, 0);
    std::string headers;
    for (const Message& m : messages) {
        // Blocks are counted from 1, so with 5 blocks already in `data` this header is block 6.
        // This relies on `data` being a whole number of blocks, which the padding of each text
        // keeps up.
        std::int32_t block = static_cast<std::int32_t>(data.size() / qwk::BlockSize + 1);
        std::string text = m.body;
        // Rounds up: with 128-byte blocks, 300 bytes need (300 + 127) / 128 = 3 blocks and are
        // padded with spaces to 384.
        std::size_t textBlocks = (text.size() + qwk::BlockSize - 1) / qwk::BlockSize;
        text.resize(textBlocks * qwk::BlockSize, ' ');
        qwk::Header h{};
        h.status = m.status;
        qwk::setField(h.number, std::to_string(m.number));
        qwk::setField(h.date, twoDigits(m.when.tm_mon + 1) + "-" + twoDigits(m.when.tm_mday) + "-" +
                                  twoDigits(m.when.tm_year));
        qwk::setField(h.time, twoDigits(m.when.tm_hour) + ":" + twoDigits(m.when.tm_min));
        // UTF-8 values are shortened to whole characters first, since a cut at 25 bytes could
        // split one.
        qwk::setField(h.to, m.utf8 ? utf8Prefix(m.to, 25) : m.to);
        qwk::setField(h.from, m.utf8 ? utf8Prefix(m.from, 25) : m.from);
        qwk::setField(h.subject, m.utf8 ? utf8Prefix(m.subject, 25) : m.subject);
        if (o.headersDat && !m.vote) {
            // Must run before the header is appended, while data.size() is still the offset of
            // this message.
            headers += headersDatSection(static_cast<std::int64_t>(data.size()), m);
        }
        qwk::setField(h.password, "");
        qwk::setField(h.reference, m.reference ? std::to_string(m.reference) : "");
        // The count includes the header block itself. The message chosen by o.damagedHeader gets a
        // false count, while its text and index record stay correct; 0 chooses none, as numbers
        // start at 1.
        h.setBlockCount(m.number == o.damagedHeader && !m.vote
                            ? 999999
                            : static_cast<std::int64_t>(textBlocks) + 1);
        h.active = 225;
        h.setConferenceNumber(static_cast<std::uint16_t>(m.conference));
        // Counts from 1 within each conference, votes included. It is stored low byte first, so
        // 300 becomes 2C 01, and just the low 16 bits are kept.
        std::int64_t logical = ++perConference[static_cast<std::size_t>(m.conference)];
        h.logicalNumber[0] = static_cast<unsigned char>(logical & 0xFF);
        h.logicalNumber[1] = static_cast<unsigned char>((logical >> 8) & 0xFF);
        h.netTag = ' ';
        data += qwk::headerBytes(h);
        data += text;
        if (m.vote) {
            ++packet.votes;
            continue;
        }
        ++packet.messages;
        // An index record has one byte for the conference, so 300 is stored as 44; in a
        // conference's own index the file name tells which one it is.
        std::uint8_t low = static_cast<std::uint8_t>(m.conference & 0xFF);
        byConference[slot[static_cast<std::size_t>(m.conference)]].push_back({block, low});
        if (m.personal) {
            ++packet.personal;
            // Imitates a writer that stores 0 for conferences above 255 in the personal index,
            // where the byte would otherwise be the low half of the number.
            bool zero = o.zeroHighConferenceByte && m.conference > 255;
            personalRecords.push_back({block, zero ? std::uint8_t{0} : low});
        }
    }

    // The lines of CONTROL.DAT are known by position, so their order must not change. With
    // o.lfOnly this file alone loses its CRs.
    std::string lineEnd = o.lfOnly ? "\n" : "\r\n";
    std::string control;
    auto line = [&](const std::string& s) { control += s + lineEnd; };
    line(o.boardName);
    line("Anytown, USA");
    line("555-0199");
    line(o.sysop);
    line("0000," + o.bbsId);
    // This must stay the sixth line: writeZip skips five line ends and reads the archive's date
    // from here.
    line(twoDigits(when.tm_mon + 1) + "-" + twoDigits(when.tm_mday) + "-" +
         std::to_string(when.tm_year + 1900) + "," + twoDigits(when.tm_hour) + ":" +
         twoDigits(when.tm_min) + ":00");
    line(o.user);
    line("");
    line("0");
    line(std::to_string(packet.messages));
    // The format wants the number of conferences less one, so three conferences are written as 2.
    line(std::to_string(static_cast<int>(packet.conferences.size()) - 1));
    std::size_t regularIndex = 0;
    for (int n : packet.conferences) {
        line(std::to_string(n));
        // The index moves on for ordinary conferences only, so the first of them gets the first
        // topic whether or not there is an e-mail area.
        line(conferenceName(n, n == 0 ? 0 : regularIndex++, o.longNames));
    }
    line(o.welcome.empty() ? "HELLO" : o.welcome);
    line("NEWS");
    line("GOODBYE");

    auto add = [&](std::string name, std::string bytes) {
        packet.members.push_back(
            {o.lowerCase ? lower(std::move(name)) : std::move(name), std::move(bytes)});
    };
    // Has to be the first member, because writeZip takes the date from members.front().
    add("CONTROL.DAT", std::move(control));
    if (o.bannerOnly) {
        // Leaves just the opening block. The counts in CONTROL.DAT and the index files still
        // describe the full set of messages.
        data.resize(qwk::BlockSize);
    }
    add("MESSAGES.DAT", std::move(data));
    if (o.indexes) {
        for (std::size_t i = 0; i < packet.conferences.size(); ++i) {
            // A conference without messages gets no index file, and one that holds nothing but
            // votes counts as such.
            if (!byConference[i].empty()) {
                add(qwk::IndexFileName(packet.conferences[i]), qwk::indexBytes(byConference[i]));
            }
        }
    }
    if (o.headersDat) {
        add("HEADERS.DAT", std::move(headers));
    }
    if (o.personalIndex && !personalRecords.empty()) {
        add("PERSONAL.NDX", qwk::indexBytes(personalRecords));
    }
    if (!o.welcome.empty()) {
        add(o.welcome, welcomeScreen(o));
    }
    for (int b = 1; b <= o.bulletins; ++b) {
        std::vector<std::string> lines{"Bulletin " + std::to_string(b) + " of " + o.boardName, ""};
        // Cuts the two heading lines when fewer are asked for, so a bulletin has exactly
        // o.bulletinLines lines, even 0 or 1.
        lines.resize(
            std::min<std::size_t>(lines.size(), static_cast<std::size_t>(o.bulletinLines)));
        for (int i = 0; static_cast<int>(lines.size()) < o.bulletinLines; ++i) {
            // A screen's line: it never runs into the next row of an 80-column screen.
            lines.push_back(sentence(rng, i % 4 == 0).substr(0, 79));
        }
        if (o.ansiScreens) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // Colour codes are added after the cut to 79 characters, so they take nothing from
                // the visible width. The first line also clears the screen.
                lines[i] = (i == 0 ? "\x1B[2J\x1B[1;33;44m"
                                   : "\x1B[0;3" + std::to_string(1 + i % 7) + "m") +
                           lines[i] + "\x1B[0m";
            }
        }
        add("BLT-0." + std::to_string(b), crlfText(lines));
    }
    if (o.newFiles) {
        add("NEWFILES.DAT", newFilesList(rng, o.newFilesLines));
    }
    if (o.doorId) {
        add("DOOR.ID", crlfText({"DOOR = TallGen", "VERSION = 1.0", "SYSTEM = " + o.boardName,
                                 "CONTROLNAME = " + o.bbsId, "CONTROLTYPE = ADD",
                                 "CONTROLTYPE = DROP", "MIXEDCASE = YES"}));
    }
    if (o.longNames) {
        // QWKE: the packet's conferences with their flags (all messages, public or
        // private, echo), which marks the packet as QWKE for readers that look.
        std::vector<std::string> lines{"ALIAS " + o.user};
        for (int n : packet.conferences) {
            lines.push_back("AREA " + std::to_string(n) + (n == 0 ? " pP" : " aOE"));
        }
        add("TOREADER.EXT", crlfText(lines));
    }
    if (o.readMarker) {
        add(std::string(qwk::ReadMarkerName), std::string(qwk::ReadMarkerLine) + "\r\n");
    }
    return packet;
}

void writeDirectory(const Packet& packet, const std::string& dir) {
    // An empty name means the current directory. Making the path absolute also ensures it is not
    // empty, which d.back() needs.
    std::string d = std::filesystem::absolute(dir.empty() ? "." : dir).string();
    if (d.back() != '/') {
        d += '/';
    }
    files::createDirectoryPath(d);
    for (const Member& m : packet.members) {
        files::writeAll(d + m.name, m.bytes);
    }
}

// Needs a packet with at least one member, the first being CONTROL.DAT, as generate makes it.
// Throws std::runtime_error with the path and libzip's reason on failure.
void writeZip(const Packet& packet, const std::string& path) {
    int err = 0;
    // ZIP_TRUNCATE drops the entries of an archive already at this path instead of adding to them.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw std::runtime_error(path + ": " + why);
    }
    // Dated by the packet's own CONTROL.DAT date, so the archive comes out the same.
    std::tm t{};
    const std::string& control = packet.members.front().bytes;
    std::size_t at = 0;
    // Each round moves `at` past one line end, so five rounds reach the sixth line. Searching for
    // LF works for both kinds of line end.
    for (int l = 0; l < 5 && at != std::string::npos; ++l) {
        at = control.find('\n', at);
        at = at == std::string::npos ? at : at + 1;
    }
    if (at != std::string::npos &&
        std::sscanf(control.c_str() + at, "%d-%d-%d,%d:%d", &t.tm_mon, &t.tm_mday, &t.tm_year,
                    &t.tm_hour, &t.tm_min) == 5) {
        // struct tm counts months from 0 and years from 1900, so "03-15-2025" becomes month 2 and
        // year 125.
        t.tm_mon -= 1;
        t.tm_year -= 1900;
    } else {
        t.tm_year = 95;
        t.tm_mday = 1;
    }
    // Lets mktime work out summer time for that date itself; it reads the fields as local time.
    t.tm_isdst = -1;
    std::time_t stamp = std::mktime(&t);
    for (const Member& m : packet.members) {
        // The 0 tells libzip not to free the buffer. It does not copy the bytes either, and reads
        // them in zip_close, so the packet must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(z, m.bytes.data(), m.bytes.size(), 0);
        // On success the archive owns the source; on failure it is still ours to free. A name
        // already in the archive is a failure, for example a welcome file named like another
        // member.
        zip_int64_t index = src ? zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_CP437) : -1;
        if (index < 0) {
            if (src) {
                zip_source_free(src);
            }
            // The message belongs to the archive handle, so it is copied before zip_discard frees
            // it.
            std::string why = zip_strerror(z);
            zip_discard(z);
            throw std::runtime_error(path + ": " + why);
        }
        // Without this an entry would carry the time of the run, and two runs would give different
        // archives.
        zip_file_set_mtime(z, static_cast<zip_uint64_t>(index), stamp, 0);
    }
    // The archive is written here, so a full disk or a missing directory may show up only now. A
    // failed close leaves the handle open, hence the discard.
    if (zip_close(z) != 0) {
        std::string why = zip_strerror(z);
        zip_discard(z);
        throw std::runtime_error(path + ": " + why);
    }
}

} // namespace qwkgen
