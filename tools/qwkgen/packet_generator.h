// A generator of QWK mail packets for the demo, the tests and the benchmarks: any
// number of conferences and messages, personal mail, CP437 and ANSI texts, bulletins,
// a new-files list, a welcome screen and DOOR.ID, with or without index files. The
// same options and seed always give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qwkgen {

enum class Numbering {
    Mixed,      // 1 to 5 digits in turn: 1, 10, 100, 1000, 10000, 2, 11, ...
    Sequential, // 1, 2, 3 ...
    Synchronet, // ten per group, group * 1000 + n: 1001 ... 1010, 2001 ...
};

struct Options {
    std::uint64_t seed = 1;
    int conferences = 6; // listed in CONTROL.DAT, the e-mail conference 0 included
    bool email = true;   // conference 0 holds private mail to the user
    Numbering numbering = Numbering::Mixed;
    std::vector<int> numbers; // given conference numbers, in place of the numbering

    std::int64_t messages = 60;
    std::int64_t personal = -1; // messages to the user; -1: one in twenty
    int votes = 0;              // Synchronet vote records: status "V", a header alone
    int readPercent = 10;       // status "-"
    int privatePercent = 3;     // status "*" or "+"
    int ansiPercent = 5;        // texts with ANSI colour sequences
    // Those texts drawn as whole ANSI screens (clearing, cursor placing, empty lines),
    // and the bulletins too.
    bool ansiScreens = false;
    int cp437Percent = 30; // texts with box drawing and accented letters
    int minLines = 2;
    int maxLines = 25;
    bool interleave = false; // conferences mixed in MESSAGES.DAT, as some doors write it

    bool indexes = true;       // NNN.NDX files
    bool personalIndex = true; // PERSONAL.NDX
    // MESSAGES.DAT holds its banner block alone while the index files still name the
    // messages, as in an empty packet some boards send.
    bool bannerOnly = false;
    // Message N (from 1) gets the block count 999999 in its header, which runs past the
    // end of MESSAGES.DAT; 0 for none.
    std::int64_t damagedHeader = 0;
    // The PERSONAL.NDX conference byte of conferences above 255: 0, as Synchronet
    // writes it, or the low 8 bits.
    bool zeroHighConferenceByte = true;
    int bulletins = 2;             // BLT-0.1, BLT-0.2 ...
    int bulletinLines = 14;        // lines of each bulletin, its title line included
    bool newFiles = true;          // NEWFILES.DAT
    int newFilesLines = 0;         // its lines; 0: a short list of ten
    std::string welcome = "HELLO"; // the welcome file; empty for none
    bool doorId = true;            // DOOR.ID
    bool readMarker = false;       // READ.TP: read marks saved before
    bool lowerCase = false;        // every member name in lower case
    bool lfOnly = false;           // CONTROL.DAT lines end with LF alone
    // QWKE conference names: longer than 13 characters, many alike in their first 13
    // ("DOVE-Net Sync ..."), and a TOREADER.EXT that lists the conferences.
    bool longNames = false;

    // Mail as today's boards write it. Drawn from a stream of their own, so that
    // without them the packet has the same bytes as before.
    int longLinePercent = 0;    // texts with a paragraph on one line, longer than 79
    int kludgePercent = 0;      // texts with header lines on top and Ctrl-A lines inside
    int longSubjectPercent = 0; // subjects longer than 25 (the header holds 25)
    bool headersDat = false;    // HEADERS.DAT, a section for every message
    int utf8Conference = -1;    // this conference's texts are UTF-8 with LF line ends

    std::string bbsId = "TALLBBS";
    std::string boardName = "The Tall Post BBS";
    std::string sysop = "Marge Sysop";
    std::string user = "JOHN DOE";
};

struct Member {
    std::string name;
    std::string bytes;
};

struct Packet {
    std::vector<Member> members;  // CONTROL.DAT and MESSAGES.DAT first
    std::vector<int> conferences; // as listed in CONTROL.DAT
    std::int64_t messages = 0;    // votes not counted
    std::int64_t personal = 0;
    std::int64_t votes = 0;
};

// Throws std::invalid_argument for options that make no packet.
Packet generate(const Options& options);

// The conference numbers the options give, in CONTROL.DAT order.
std::vector<int> conferenceNumbers(const Options& options);

// Writes the members into dir (created when missing).
void writeDirectory(const Packet& packet, const std::string& dir);
// Writes the packet as a zip archive; members dated by the packet's own date.
void writeZip(const Packet& packet, const std::string& path);

} // namespace qwkgen
