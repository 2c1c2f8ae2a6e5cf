// qwkgen: writes a QWK mail packet made up from a seed, for the demo, the tests and
// the benchmarks. See --help.
#include "tools/qwkgen/packet_generator.h"

#include "tallpost_version.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <stdexcept>
#include <string>

namespace {

// Turns a command line into one packet: getopt_long feeds a switch that fills a qwkgen::Options,
// qwkgen::generate() builds the whole packet in memory from it, and writeZip() or writeDirectory()
// puts it on disk. Numeric values pass through number(), which checks syntax and range before
// anything is stored. A rejected option ends the program in usage() with status 2, before any
// output is written, while a failed write returns 1. The help text here, the LongOnly values, the
// option table and the switch describe the same options, so a change to one usually needs the
// others.
const char kHelp[] = R"(Usage: qwkgen [OPTION]... OUTPUT
Writes a QWK mail packet made up from a seed to OUTPUT, a zip archive, or with
--unpacked its files into the directory OUTPUT. The same options give the same bytes.

Conferences
  -c, --conferences N      conferences listed in CONTROL.DAT, the e-mail conference 0
                           included (default 6)
      --numbering KIND     mixed: numbers of 1 to 5 digits in turn (1, 10, 100, 1000,
                           10000, 2, 11, ...); sequential: 1, 2, 3 ...; synchronet: ten
                           per group, 1001-1010, 2001-2010 ... (default mixed)
      --numbers LIST       these conference numbers, comma-separated, in this order
                           (0 is the e-mail conference); overrides the two above
      --no-email           no conference 0

Messages
  -m, --messages N         messages in MESSAGES.DAT (default 60)
  -p, --personal N         of them addressed to the user (default one in twenty)
      --votes N            Synchronet vote records besides: status V, header only
      --read-percent P     public messages already read, status "-" (default 10)
      --private-percent P  private messages, status "*" or "+" (default 3)
      --ansi-percent P     texts with ANSI colour sequences (default 5)
      --ansi-screens       those texts, and the bulletins, drawn as ANSI screens:
                           cleared, cursor placed, colours, empty lines
      --cp437-percent P    texts with box drawing and accented letters (default 30)
      --lines MIN-MAX      lines of text per message (default 2-25)
      --interleave         conferences mixed in MESSAGES.DAT instead of grouped
      --long-line-percent P  texts with a paragraph on one line of 100 and more
                           characters (default 0)
      --kludge-percent P   texts with Synchronet and QWKE header lines at the top and
                           Fidonet Ctrl-A and SEEN-BY lines inside (default 0)
      --long-subject-percent P  subjects longer than the header's 25 characters; the
                           whole one goes to a QWKE Subject: line and to HEADERS.DAT
                           (default 0)
      --headers-dat        HEADERS.DAT with a section for every message
      --utf8-conference N  this conference's texts are UTF-8 with LF line ends

Files
      --no-index           no NNN.NDX index files
      --no-personal-index  no PERSONAL.NDX
      --banner-only        MESSAGES.DAT holds its banner block alone while the index
                           files still name the messages, as in an empty packet some
                           boards send
      --damaged-header N   message N (from 1) gets the block count 999999, which runs
                           past the end of MESSAGES.DAT
      --personal-byte KIND the PERSONAL.NDX conference byte above conference 255:
                           zero (as Synchronet writes it) or low (its low 8 bits);
                           default zero
      --bulletins N        bulletin files BLT-0.1 ... (default 2)
      --bulletin-lines N   lines of each bulletin (default 14)
      --no-newfiles        no NEWFILES.DAT
      --newfiles-lines N   NEWFILES.DAT of N lines, the last telling how many files
                           (default a list of ten lines)
      --welcome NAME       the welcome screen's file name (default HELLO)
      --no-welcome         no welcome screen (CONTROL.DAT still names HELLO)
      --no-door-id         no DOOR.ID
      --read-marker        add READ.TP, as after saved read marks
      --lower-case         every member name in lower case
      --lf                 CONTROL.DAT lines end with LF instead of CR LF
      --long-names         QWKE conference names longer than 13 characters, and
                           TOREADER.EXT

Board and user
      --bbsid ID           the board's id (default TALLBBS)
      --board NAME         the board's name (default "The Tall Post BBS")
      --sysop NAME         the operator's name (default "Marge Sysop")
      --user NAME          the user's name (default "JOHN DOE")

  -s, --seed N             the seed (default 1)
      --unpacked           OUTPUT is a directory for the packet's files
  -q, --quiet              no summary line on standard output
  -h, --help               this text
  -V, --version            the version

Exit status: 0 done, 2 bad options, 1 the packet could not be written.
)";

// Return values for options that have no one-letter form. They start at 1000, above every
// character code, so getopt_long can return them beside 'c', 'm' or ':' without two cases of the
// switch meeting. The order inside the list carries no meaning, and a new name can go at the end.
enum LongOnly {
    kNumbering = 1000,
    kNumbers,
    kNoEmail,
    kVotes,
    kReadPercent,
    kPrivatePercent,
    kAnsiPercent,
    kCp437Percent,
    kLines,
    kInterleave,
    kNoIndex,
    kNoPersonalIndex,
    kPersonalByte,
    kBulletins,
    kNoNewFiles,
    kWelcome,
    kNoWelcome,
    kNoDoorId,
    kReadMarker,
    kLowerCase,
    kLf,
    kLongNames,
    kBbsId,
    kBoard,
    kSysop,
    kUser,
    kUnpacked,
    kAnsiScreens,
    kBulletinLines,
    kNewFilesLines,
    kLongLinePercent,
    kKludgePercent,
    kLongSubjectPercent,
    kHeadersDat,
    kUtf8Conference,
    kBannerOnly,
    kDamagedHeader,
};

// Ends the process and never returns. Callers lean on this: number() reaches its return only with
// a valid value, and switch cases that end in usage() need no break. The message goes to standard
// error, which leaves standard output for the summary, help and version.
[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr, "qwkgen: %s\nUsage: qwkgen [OPTION]... OUTPUT\nTry 'qwkgen --help'.\n",
                 why.c_str());
    std::exit(2);
}

// Parses a whole decimal argument within lo and hi, both inclusive, or exits through usage(). The
// option name is passed in only for the message. Callers choose bounds that fit the target type,
// which is what makes their casts to int lossless.
long long number(const char* text, const char* option, long long lo, long long hi) {
    char* end = nullptr;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    // Each test catches a different input: errno a value too big for long long, end == text an
    // empty string or one without leading digits, and *end leftovers such as the "x" in "12x".
    // Leading blanks and a plus sign are skipped by strtoll and so accepted.
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) {
        usage(std::string("bad number for ") + option + ": " + text);
    }
    return v;
}

int percent(const char* text, const char* option) {
    return static_cast<int>(number(text, option, 0, 100));
}

} // namespace

int main(int argc, char** argv) {
    // The null third field makes getopt_long return the fourth one, which must therefore have a
    // case in the switch or it ends as an unknown option. Unique abbreviations work too: "--conf"
    // means --conferences, but "--num" fits both --numbering and --numbers and is refused. A new
    // name can make a once unique abbreviation ambiguous. The all-zero entry marks the end of the
    // table.
    const option longOptions[] = {
        {"conferences", required_argument, nullptr, 'c'},
        {"numbering", required_argument, nullptr, kNumbering},
        {"numbers", required_argument, nullptr, kNumbers},
        {"no-email", no_argument, nullptr, kNoEmail},
        {"messages", required_argument, nullptr, 'm'},
        {"personal", required_argument, nullptr, 'p'},
        {"votes", required_argument, nullptr, kVotes},
        {"read-percent", required_argument, nullptr, kReadPercent},
        {"private-percent", required_argument, nullptr, kPrivatePercent},
        {"ansi-percent", required_argument, nullptr, kAnsiPercent},
        {"cp437-percent", required_argument, nullptr, kCp437Percent},
        {"lines", required_argument, nullptr, kLines},
        {"interleave", no_argument, nullptr, kInterleave},
        {"long-line-percent", required_argument, nullptr, kLongLinePercent},
        {"kludge-percent", required_argument, nullptr, kKludgePercent},
        {"long-subject-percent", required_argument, nullptr, kLongSubjectPercent},
        {"headers-dat", no_argument, nullptr, kHeadersDat},
        {"utf8-conference", required_argument, nullptr, kUtf8Conference},
        {"no-index", no_argument, nullptr, kNoIndex},
        {"no-personal-index", no_argument, nullptr, kNoPersonalIndex},
        {"banner-only", no_argument, nullptr, kBannerOnly},
        {"damaged-header", required_argument, nullptr, kDamagedHeader},
        {"personal-byte", required_argument, nullptr, kPersonalByte},
        {"bulletins", required_argument, nullptr, kBulletins},
        {"bulletin-lines", required_argument, nullptr, kBulletinLines},
        {"newfiles-lines", required_argument, nullptr, kNewFilesLines},
        {"ansi-screens", no_argument, nullptr, kAnsiScreens},
        {"no-newfiles", no_argument, nullptr, kNoNewFiles},
        {"welcome", required_argument, nullptr, kWelcome},
        {"no-welcome", no_argument, nullptr, kNoWelcome},
        {"no-door-id", no_argument, nullptr, kNoDoorId},
        {"read-marker", no_argument, nullptr, kReadMarker},
        {"lower-case", no_argument, nullptr, kLowerCase},
        {"lf", no_argument, nullptr, kLf},
        {"long-names", no_argument, nullptr, kLongNames},
        {"bbsid", required_argument, nullptr, kBbsId},
        {"board", required_argument, nullptr, kBoard},
        {"sysop", required_argument, nullptr, kSysop},
        {"user", required_argument, nullptr, kUser},
        {"seed", required_argument, nullptr, 's'},
        {"unpacked", no_argument, nullptr, kUnpacked},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // Options not given keep the initial values of qwkgen::Options. The defaults quoted in the
    // help text are plain words, so they have to be edited by hand when those values change.
    qwkgen::Options o;
    // These two stay out of Options because they affect how the result is delivered and reported,
    // not what generate() is given.
    bool unpacked = false, quiet = false;
    // Silences getopt's own messages, so that errors appear only in the form usage() gives them.
    opterr = 0;
    int c;
    // The leading colon in the short option string makes a missing value come back as ':' instead
    // of '?', which lets the switch tell it from an unknown option. A colon after a letter means
    // that the option takes a value.
    while ((c = getopt_long(argc, argv, ":c:m:p:s:qhV", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'c':
            // The bound is 65536 because this is a count, conference 0 included: the numbers 0 to
            // 65535 that --numbers accepts are 65536 different ones.
            o.conferences = static_cast<int>(number(optarg, "--conferences", 0, 65536));
            break;
        case kNumbering:
            // Wrapping optarg in std::string compares the characters; == on the bare pointer would
            // compare addresses. The match is exact, so "Mixed" is refused.
            if (std::string(optarg) == "mixed") {
                o.numbering = qwkgen::Numbering::Mixed;
            } else if (std::string(optarg) == "sequential") {
                o.numbering = qwkgen::Numbering::Sequential;
            } else if (std::string(optarg) == "synchronet") {
                o.numbering = qwkgen::Numbering::Synchronet;
            } else {
                usage(std::string("unknown numbering: ") + optarg);
            }
            break;
        case kNumbers: {
            std::string list = optarg;
            std::size_t start = 0;
            // With "0,5,12" the pieces start at 0, 2 and 4, and the last one finds no comma and
            // leaves the loop. The test is <= so that an empty piece at the end is still looked
            // at: for "1," start becomes 2, equal to the size, and the empty text is refused by
            // number(). An empty list is refused the same way.
            while (start <= list.size()) {
                std::size_t comma = list.find(',', start);
                // For the last piece comma is npos, and substr cuts the huge length down to the
                // end of the string.
                std::string one = list.substr(start, comma - start);
                // Appends, so a second --numbers adds to the first list instead of replacing it.
                // Order and duplicates are kept as typed.
                o.numbers.push_back(static_cast<int>(number(one.c_str(), "--numbers", 0, 65535)));
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
            break;
        }
        case kNoEmail: o.email = false; break;
        case 'm': o.messages = number(optarg, "--messages", 0, 10'000'000); break;
        case 'p': o.personal = number(optarg, "--personal", 0, 10'000'000); break;
        case kVotes: o.votes = static_cast<int>(number(optarg, "--votes", 0, 1'000'000)); break;
        case kReadPercent: o.readPercent = percent(optarg, "--read-percent"); break;
        case kPrivatePercent: o.privatePercent = percent(optarg, "--private-percent"); break;
        case kAnsiPercent: o.ansiPercent = percent(optarg, "--ansi-percent"); break;
        case kCp437Percent: o.cp437Percent = percent(optarg, "--cp437-percent"); break;
        case kLines: {
            std::string range = optarg;
            // The first dash splits the range, so "2-25" gives "2" and "25". A negative minimum
            // such as "-5-10" leaves an empty first part, which number() refuses.
            std::size_t dash = range.find('-');
            if (dash == std::string::npos) {
                usage("--lines wants MIN-MAX");
            }
            // Must be stored before the maximum is parsed, because it serves as that number's
            // lower bound: "5-3" is refused since 3 is below 5, while "5-5" passes.
            o.minLines =
                static_cast<int>(number(range.substr(0, dash).c_str(), "--lines", 0, 10000));
            o.maxLines = static_cast<int>(
                number(range.substr(dash + 1).c_str(), "--lines", o.minLines, 10000));
            break;
        }
        case kInterleave: o.interleave = true; break;
        case kLongLinePercent: o.longLinePercent = percent(optarg, "--long-line-percent"); break;
        case kKludgePercent: o.kludgePercent = percent(optarg, "--kludge-percent"); break;
        case kLongSubjectPercent:
            o.longSubjectPercent = percent(optarg, "--long-subject-percent");
            break;
        case kHeadersDat: o.headersDat = true; break;
        case kUtf8Conference:
            o.utf8Conference = static_cast<int>(number(optarg, "--utf8-conference", 0, 65535));
            break;
        case kNoIndex: o.indexes = false; break;
        case kNoPersonalIndex: o.personalIndex = false; break;
        case kBannerOnly: o.bannerOnly = true; break;
        case kDamagedHeader:
            // Messages are counted from 1 here, so 0 is out of range.
            o.damagedHeader = number(optarg, "--damaged-header", 1, 10'000'000);
            break;
        case kPersonalByte:
            if (std::string(optarg) == "zero") {
                // Matters for conferences above 255 only. As the help describes it, conference
                // 1001 gets 0 with "zero" and 233 with "low", since 1001 - 3 * 256 = 233.
                o.zeroHighConferenceByte = true;
            } else if (std::string(optarg) == "low") {
                o.zeroHighConferenceByte = false;
            } else {
                usage(std::string("--personal-byte wants zero or low, not ") + optarg);
            }
            break;
        case kBulletins:
            o.bulletins = static_cast<int>(number(optarg, "--bulletins", 0, 999));
            break;
        case kNoNewFiles: o.newFiles = false; break;
        case kBulletinLines:
            o.bulletinLines = static_cast<int>(number(optarg, "--bulletin-lines", 0, 1000000));
            break;
        case kNewFilesLines:
            // At least 1, because the last line, the one telling how many files there are, counts
            // as one of the N.
            o.newFilesLines = static_cast<int>(number(optarg, "--newfiles-lines", 1, 10000000));
            break;
        case kAnsiScreens: o.ansiScreens = true; break;
        case kWelcome:
            o.welcome = optarg;
            // An empty name is what --no-welcome stores, so it can't be accepted as a file name
            // here. When both options are given, the later one wins.
            if (o.welcome.empty()) {
                usage("--welcome wants a name");
            }
            break;
        case kNoWelcome: o.welcome.clear(); break;
        case kNoDoorId: o.doorId = false; break;
        case kReadMarker: o.readMarker = true; break;
        case kLowerCase: o.lowerCase = true; break;
        case kLf: o.lfOnly = true; break;
        case kLongNames: o.longNames = true; break;
        case kBbsId: o.bbsId = optarg; break;
        case kBoard: o.boardName = optarg; break;
        case kSysop: o.sysop = optarg; break;
        case kUser: o.user = optarg; break;
        case 's':
            // number() works in long long, so seeds stop at INT64_MAX, and the cast to unsigned
            // never sees a negative value.
            o.seed = static_cast<std::uint64_t>(number(optarg, "--seed", 0, INT64_MAX));
            break;
        case kUnpacked: unpacked = true; break;
        case 'q': quiet = true; break;
        // Help and version act as soon as they are reached, so they need no OUTPUT, but a bad
        // option before them still ends in usage(). The help text ends with its own newline, and
        // fputs adds none.
        case 'h': std::fputs(kHelp, stdout); return 0;
        case 'V': std::printf("qwkgen (TALLPOST) %s\n", TALLPOST_VERSION); return 0;
        // optind already points past the word just read, so for "qwkgen --seed" it is 2 and
        // argv[1] names the option.
        case ':': usage(std::string("option needs a value: ") + argv[optind - 1]);
        // Also reached for an ambiguous abbreviation and for a value given to an option that takes
        // none, as in "--quiet=1".
        default: usage(std::string("unknown option: ") + argv[optind - 1]);
        }
    }
    // After the loop optind is the index of the first argument that is not an option. For "qwkgen
    // -q" both optind and argc are 2, so OUTPUT is missing; for "qwkgen a b" optind is 1 and argc
    // 3, so there is one too many.
    if (optind != argc - 1) {
        usage(optind == argc ? "no OUTPUT given" : "one OUTPUT only");
    }
    const std::string output = argv[optind];
    qwkgen::Packet packet;
    // Generating and writing have separate try blocks because their failures differ in meaning: an
    // invalid_argument from generate() is reported as a bad option with status 2, whereas any
    // standard exception while writing gives status 1. The packet is declared outside both, since
    // the writing and the summary need it.
    try {
        packet = qwkgen::generate(o);
    } catch (const std::invalid_argument& e) {
        usage(e.what());
    }
    try {
        if (unpacked) {
            qwkgen::writeDirectory(packet, output);
        } else {
            qwkgen::writeZip(packet, output);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qwkgen: %s\n", e.what());
        return 1;
    }
    if (!quiet) {
        // Relies on MESSAGES.DAT being the second member of the packet. If generate() changes the
        // order of its members, the size printed here belongs to another file.
        std::size_t dataBytes = packet.members[1].bytes.size();
        // The casts give printf exactly the long long that %lld expects, whatever integer type the
        // packet's counters have.
        std::printf("%s: %zu conferences, %lld messages (%lld personal, %lld votes), "
                    "MESSAGES.DAT %zu bytes, %zu files\n",
                    output.c_str(), packet.conferences.size(),
                    static_cast<long long>(packet.messages),
                    static_cast<long long>(packet.personal), static_cast<long long>(packet.votes),
                    dataBytes, packet.members.size());
    }
    return 0;
}
