// What a packet's text screen may send to the user's terminal: the escapes ANSI.SYS knew pass
// as they stand, every other escape is dropped whole, and every other byte becomes a visible
// character.
#include "aux/text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// A whole text through the filter, as one block.
std::string forTerminal(std::string_view text) {
    textscreen::EscapeFilter filter;
    std::string out = filter.feed(text);
    filter.finish();
    return out;
}

struct Case {
    const char* name;
    std::string in;
    std::string out;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class ForTerminal : public testing::TestWithParam<Case> {};

TEST_P(ForTerminal, PassesOnlyWhatAnsiSysUnderstood) {
    EXPECT_EQ(forTerminal(GetParam().in), GetParam().out);
}

const Case kCases[] = {
    // What ANSI.SYS knew passes byte for byte.
    {"Colours", "\x1b[0;1;33;44mA\x1b[m", "\x1b[0;1;33;44mA\x1b[m"},
    {"CursorPlacing", "\x1b[10;5H\x1b[3;7f\x1b[H\x1b[;H", "\x1b[10;5H\x1b[3;7f\x1b[H\x1b[;H"},
    {"CursorMoves", "\x1b[2A\x1b[B\x1b[12C\x1b[1D", "\x1b[2A\x1b[B\x1b[12C\x1b[1D"},
    {"Erasing", "\x1b[2J\x1b[K\x1b[0K", "\x1b[2J\x1b[K\x1b[0K"},
    // The other erasures go: the scrollback (3J), parts of the screen, the whole line.
    {"ErasingAnsiSysNeverDid",
     "a\x1b[3Jb\x1b[0Jc\x1b[1Jd\x1b[Je\x1b[1Kf\x1b[2Kg\x1b[02Jh\x1b[2;2Ji\x1b[00Kj\x1b[;K",
     "abcdefghij"},
    {"SaveAndRestoreCursor", "\x1b[sX\x1b[u", "\x1b[sX\x1b[u"},
    {"ScreenModesOfAnsiSys", "\x1b[=7l\x1b[=3h\x1b[=19h", "\x1b[=7l\x1b[=3h\x1b[=19h"},
    // Everything else of CSI goes, whole.
    {"CursorReport", "a\x1b[6nb", "ab"},
    {"StatusReport", "a\x1b[5nb", "ab"},
    {"DeviceAttributes", "a\x1b[cb\x1b[>0c\x1b[=c", "ab"},
    {"WindowOperations", "a\x1b[21t\x1b[8;100;200tb", "ab"},
    {"PrivateModes", "a\x1b[?25l\x1b[?1049h\x1b[?7lb\x1b[?1000h", "ab"},
    {"ModesAnsiSysNeverHad", "a\x1b[=25l\x1b[4h\x1b[20lb\x1b[=h", "ab"},
    {"ScrollRegionAndOthers", "a\x1b[1;5r\x1b[2S\x1b[3L\x1b[1 qb", "ab"},
    {"ColonParameters", "a\x1b[38:2:1:2:3mb", "ab"},
    {"HugeParameters", "a\x1b[99999999999999999999999999C\x1b[256Hb\x1b[255m", "ab\x1b[255m"},
    {"ManyParameters",
     "a\x1b[" +
         [] {
             std::string s;
             for (int i = 0; i < 40; ++i) {
                 s += "1;";
             }
             return s;
         }() +
         "1mb",
     "ab"},
    // Strings: OSC ended by BEL or by ESC \, DCS, APC, PM, SOS.
    {"ClipboardByBel", "a\x1b]52;c;SGVsbG8=\x07z", "az"},
    {"TitleByStringTerminator", "a\x1b]0;title\x1b\\z", "az"},
    {"DeviceControlString", "a\x1bP+q544e\x1b\\z", "az"},
    {"ApplicationProgramCommand", "a\x1b_hidden\x1b\\z\x1b^pm\x1b\\\x1bXsos\x07!", "az!"},
    {"StringNeverEnded", "a\x1b]52;c;SGVsbG8=", "a"},
    // Other escapes: two bytes, or with intermediates.
    {"ResetAndKeypad",
     "a\x1b"
     "c\x1b=\x1b>\x1b"
     "7\x1b"
     "8b",
     "ab"},
    {"CharacterSets", "a\x1b(0q\x1b)Bb", "aqb"},
    {"LoneEscapeAtTheEnd", "abc\x1b", "abc"},
    {"CsiCutAtTheEnd", "abc\x1b[12;", "abc"},
    // A sequence broken off by another escape: the broken part goes, the new one is read.
    {"EscapeInsideCsi", "a\x1b[1;\x1b[31mb", "a\x1b[31mb"},
    {"EscapeInsideCsiStartsAReport", "a\x1b[3\x1b[6nb", "ab"},
    {"ControlByteInsideCsi",
     "a\x1b[3\x07"
     "1mb",
     "a\u2022"
     "1mb"},
    {"HighByteInsideCsi", "a\x1b[3\x82mb", "a\u00e9mb"},
    // The other control bytes are glyphs, but a tab, which goes to the next tab stop;
    // the rest is CP437.
    {"ControlBytes", "\x01\x07\x08\x09\x0a\x0d\x1a\x7f",
     "\u263a\u2022\u25d8\t\u25d9\u266a\u2192\u2302"},
    {"NulIsBlank", "a\0b"s, "a b"},
    {"Cp437", "\x82\xc9\xcd\xbb\xdb", "\u00e9\u2554\u2550\u2557\u2588"},
    {"Byte255IsABlank",
     "a\xff"
     "b",
     "a b"},
    // 0x9B is CSI to an 8-bit terminal; in CP437 it is a cent sign.
    {"EightBitCsiIsACentSign",
     "\x9b"
     "6n",
     "\u00a2"
     "6n"},
};

INSTANTIATE_TEST_SUITE_P(Sequences, ForTerminal, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Whatever the bytes, no ESC leaves the filter except at the start of a sequence it lets pass.
TEST(ForTerminalFuzz, NoOtherEscapeEverLeaves) {
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    const std::string alphabet = "\x1b[]P\\\x07;0123456789?=>mHhlncJK t"s;
    for (int round = 0; round < 2000; ++round) {
        std::string in;
        for (int i = 0; i < 24; ++i) {
            in += alphabet[next() % alphabet.size()];
        }
        std::string out = forTerminal(in);
        for (size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1)) {
            ASSERT_LT(at + 2, out.size()) << "from " << testing::PrintToString(in);
            ASSERT_EQ(out[at + 1], '[') << "from " << testing::PrintToString(in);
            size_t end = out.find_first_of("mHfABCDJKsuhl", at + 2);
            ASSERT_NE(end, std::string::npos);
            std::string params = out.substr(at + 2, end - at - 2);
            EXPECT_EQ(params.find_first_not_of("0123456789;="), std::string::npos)
                << "from " << testing::PrintToString(in) << " out " << testing::PrintToString(out);
            if (out[end] == 'h' || out[end] == 'l') {
                EXPECT_EQ(params.rfind("=", 0), 0u) << testing::PrintToString(out);
            }
            if (out[end] == 'J') {
                EXPECT_EQ(params, "2") << testing::PrintToString(out);
            }
            if (out[end] == 'K') {
                EXPECT_TRUE(params.empty() || params == "0") << testing::PrintToString(out);
            }
        }
        for (unsigned char c : out) {
            if (c < 32) {
                EXPECT_EQ(c, 27) << "from " << testing::PrintToString(in);
            }
        }
    }
}

} // namespace
