// The tag lines at the two ends of a run: the opening window's load reads TAGLINES.TP,
// its Exit saves the lines made or taken since.
#include "harness.h"

#include "aux/taglines.h"

#include <gmock/gmock.h>

namespace {

using namespace startup_test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

class TagLinesOfARun : public StartupTest {
protected:
    TagLinesOfARun() {
        writeConfig(goodSettings());
        writeFile("mail/MYBBS.QWK", "packet");
    }

    // A program with the tag window, the user taking one tag line and leaving by Exit.
    void takeAndExit(Program& p, const std::string& taken) {
        taglines::RegisterTagWindow(p.tk, p.state);
        p.script()
            .call([&p] { taglines::TakeTag(p.tk, p.state, "highlighted"); })
            .answer(msgbox::Yes)
            .input(taken)
            .answer(msgbox::Yes)
            .click("Opening", "O_Command", 3);
    }
    std::vector<std::string> tagEntries(Program& p) {
        auto& list = p.tk.form("Taglines").listBox("TAG_LIST");
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i) {
            out.push_back(list.item(i));
        }
        return out;
    }
};

TEST_F(TagLinesOfARun, StartUpLoadsTheTagWindowWithoutShowingIt) {
    writeFile("TAGLINES.TP", "; mine\r\nFirst\r\nSecond\r\n");
    Program p(programDir());
    taglines::RegisterTagWindow(p.tk, p.state);
    p.script().click("Opening", "O_Command", 3);
    EXPECT_EQ(p.run(), 0);
    EXPECT_TRUE(p.state.tags.loaded);
    EXPECT_THAT(tagEntries(p), ElementsAre("No tag line", "First", "Second"));
    EXPECT_THAT(p.backend.transcript(), Not(Contains("show Taglines (modal)")));
    // Nothing new: the file stays as it was.
    EXPECT_EQ(readFile("TAGLINES.TP"), "; mine\r\nFirst\r\nSecond\r\n");
}

TEST_F(TagLinesOfARun, ExitSavesTheTagLinesOfTheRun) {
    writeFile("TAGLINES.TP", "First\r\n");
    Program p(programDir());
    takeAndExit(p, "Taken \u00E9");
    EXPECT_EQ(p.run(), 0);
    EXPECT_EQ(readFile("TAGLINES.TP"), "First\r\nTaken \xC3\xA9\r\n");
    EXPECT_THAT(p.seen(), Contains(End));
}

TEST_F(TagLinesOfARun, ExitCreatesAMissingTagFile) {
    Program p(programDir());
    takeAndExit(p, "Taken");
    EXPECT_EQ(p.run(), 0);
    EXPECT_THAT(tagEntries(p), ElementsAre("No tag line", "No TagLines File Found.", "Taken"));
    EXPECT_EQ(readFile("TAGLINES.TP"), "Taken\r\n");
}

TEST_F(TagLinesOfARun, ExitWithoutNewTagLinesWritesNoFile) {
    Program p(programDir());
    taglines::RegisterTagWindow(p.tk, p.state);
    p.script().click("Opening", "O_Command", 3);
    EXPECT_EQ(p.run(), 0);
    EXPECT_FALSE(exists("TAGLINES.TP"));
}

} // namespace
