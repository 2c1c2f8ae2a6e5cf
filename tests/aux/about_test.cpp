// The About window and the processor class and speed it shows.
#include "aux/about.h"
#include "aux/processor.h"
#include "tests/ui/harness.h"

#include <gmock/gmock.h>

namespace {

using namespace ui;
using namespace uitest;
using headless::Script;
using ::testing::HasSubstr;

// Builds the About window from a fixed class code and clock speed, then checks its captions, its
// drawn cells and what pressing OK does. The fixture registers a form builder with the toolkit,
// and the window is made when a test asks for it by name, so a machine must be defined before
// that. The processor functions are tested on their own, without a window. The OK tests queue
// scripted input first and then run a modal window that consumes it, with the outcome read from
// the transcript and the toolkit's state.
class AboutTest : public UiTest {
public:
    // The About window on a machine of the given class and speed.
    void defineAbout(int classCode = 5, unsigned mhz = 24) {
        // The builder runs after this method has returned, so it takes the two numbers by value; a
        // reference to them would dangle.
        tk.registerForm("About", [this, classCode, mhz] {
            AboutForm::Machine machine{[classCode] { return classCode; }, [mhz] { return mhz; }};
            return std::make_unique<AboutForm>(tk, state, machine);
        });
    }
    ProgramState state;
};

TEST_F(AboutTest, LoadFillsCaptionLabelsAndTheSpeedLine) {
    defineAbout(5, 24);
    Form& a = form("About");
    EXPECT_EQ(a.caption(), "Marlow's OffLine Mail Reader");
    EXPECT_EQ(a.rect(), (Rect{3, 8, 17, 63}));
    EXPECT_EQ(a.frame("Frame1").caption(), "About...");
    EXPECT_EQ(a.label("Label1", 2).caption(), "2.2 17 Oct 93");
    EXPECT_EQ(a.label("Label1", 6).caption(), "Thanks for Your Support");
    EXPECT_EQ(a.label("SPEED").caption(), "You have a 80486 running at 24 Mhz.");
    EXPECT_EQ(a.label("SPEED").foreColor(), 15);
    EXPECT_EQ(a.button("Command1").caption(), "&OK");
    EXPECT_EQ(&a.label("SPEED").container()->form(), &a);
    EXPECT_EQ(a.label("SPEED").container(), &a.control("Frame1"));
}

TEST_F(AboutTest, WindowOnTheScreen) {
    defineAbout(5, 24);
    form("About").show();
    // The inside starts at screen row 4, column 9; the frame at row 5, column 11, and
    // its labels from its inside at row 6, column 12.
    struct Case {
        // Expected columns of the centred labels are the label's start plus half the unused width:
        // a 13-character text in 53 columns from column 13 starts at 13 + 40 / 2 = 33.
        int row, col;
        std::string shown;
    } cases[] = {
        {3, 24, " Marlow's OffLine Mail Reader "},
        {5, 11, "┌─ About... ─"},
        {9, 13 + (53 - 13) / 2, "2.2 17 Oct 93"},
        {13, 13 + (53 - 23) / 2, "Thanks for Your Support"},
        {14, 13 + (53 - 35) / 2, "You have a 80486 running at 24 Mhz."},
        {16, 33, "┌──────────┐"},
        {17, 33, "│    OK    │"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cellsLike(c.row, c.col, c.shown), c.shown);
    }
    ScreenBuffer b;
    tk.render(b);
    // The 35-character speed line starts at 13 + (53 - 35) / 2 = 22, so this cell is its first
    // letter.
    EXPECT_EQ(b.at(14, 13 + 9).fore, color::White);
}

TEST_F(AboutTest, SpeedLineNamesTheClassAndTheSpeed) {
    struct Case {
        int classCode;
        unsigned mhz;
        const char* line;
    } cases[] = {
        {5, 24, "You have a 80486 running at 24 Mhz."},
        {5, 0, "You have a 80486 running at 0 Mhz."},
        {4, 2400, "You have a 80386 running at 2400 Mhz."},
        {3, 12, "You have a 80286 running at 12 Mhz."},
        {2, 8, "You have a 80186 running at 8 Mhz."},
        {1, 5, "You have a 8088 or 8086 running at 5 Mhz."},
        {0, 8, "You have a NEC V20 running at 8 Mhz."},
    };
    for (const auto& c : cases) {
        defineAbout(c.classCode, c.mhz);
        EXPECT_EQ(form("About").label("SPEED").caption(), c.line);
        // Unloading makes the next round build a new window from its own figures instead of
        // finding this one still loaded.
        form("About").unload();
    }
}

// The speed is cycles per nanosecond times 1000, rounded to the nearest whole number: 5 cycles in
// 3000 ns are 1.67 MHz and give 2. A time of zero or less gives 0 instead of a division.
TEST(Processor, SpeedFromCyclesRoundsToWholeMhz) {
    struct Case {
        std::uint64_t cycles;
        std::int64_t ns;
        unsigned mhz;
    } cases[] = {
        {4'800'000, 2'000'000, 2400}, // 2 ms of the measurement at 2.4 GHz
        {2, 1000, 2},
        {3, 2000, 2}, // 1.5 rounds up
        {5, 3000, 2},
        {1, 3000, 0},
        {1, 2001, 0}, // just under a half
        {0, 1000, 0},
        {100, 0, 0},
        {100, -3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(processor::speedFromCycles(c.cycles, c.ns), c.mhz)
            << c.cycles << " cycles in " << c.ns << " ns";
    }
}

// The class code is the index into this list, so the order of the names matters; the text is
// compared, not the pointers.
TEST(Processor, ClassNames) {
    const char* names[] = {"NEC V20", "8088 or 8086", "80186", "80286", "80386", "80486"};
    for (int code = 0; code <= 5; ++code) {
        EXPECT_STREQ(processor::className(code), names[code]) << code;
    }
}

TEST(Processor, EveryProcessorThatRunsThisBuildHasTheAlignmentCheckFlag) {
    if (sizeof(void*) < 8) {
        GTEST_SKIP() << "a 32-bit build may run on an 80386";
    }
    EXPECT_EQ(processor::detectClass(), 5);
}

// Each way of pressing OK ends the program while there is no opening window.
TEST_F(AboutTest, OkEndsTheProgramWhenThereIsNoOpeningWindow) {
    // No form named Opening is defined here, which is what sends OK down the path that ends the
    // program.
    struct Case {
        const char* how;
        std::function<void(Script&)> steps;
    } cases[] = {
        {"click", [](Script& s) { s.click("About", "Command1"); }},
        {"Enter", [](Script& s) { s.key(key::Enter); }},
        {"Esc", [](Script& s) { s.key(key::Escape); }},
        {"Alt+O", [](Script& s) { s.key(altKey('o')); }},
        {"mouse",
         [](Script& s) {
             // The button is drawn from column 33 on row 17, so column 38 is the O of its caption.
             s.mouse(MouseAction::Press, 17, 38).mouse(MouseAction::Release, 17, 38);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        defineAbout();
        c.steps(script());
        // Stays false because ending the program leaves the lambda from inside showModal, before
        // the assignment is reached.
        bool returned = false;
        int code = headless::runProgram([&] {
            tk.form("About").showModal();
            returned = true;
        });
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(returned);
        EXPECT_EQ(backend.transcript().back(), "end 0");
        EXPECT_FALSE(tk.isLoaded("About"));
        EXPECT_TRUE(tk.shownForms().empty());
        EXPECT_EQ(tk.modalDepth(), 0);
        EXPECT_TRUE(backend.scriptDone());
    }
}

TEST_F(AboutTest, OkUnloadsTheWindowAndShowsTheOpeningWindowModally) {
    defineAbout();
    // Hiding Opening ends its modal run, which lets the OK handler finish and About's own
    // showModal return.
    define(window("Opening", {0, 0, 25, 80},
                  {control(Kind::Button, "Exit", {20, 30, 3, 10}, "E&xit")}),
           [](Form& f) { f.on("Exit").click = [&f](int) { f.hide(); }; });
    script()
        .click("About", "Command1")
        .call([&] {
            // This step runs while Opening is up, which proves that About is unloaded before the
            // next window is shown and not after it closes.
            EXPECT_FALSE(tk.isLoaded("About"));
            EXPECT_TRUE(form("Opening").isVisible());
            EXPECT_TRUE(form("Opening").isModal());
            EXPECT_EQ(tk.activeForm(), &form("Opening"));
        })
        .click("Opening", "Exit");
    bool returned = false;
    int code = headless::runProgram([&] {
        tk.form("About").showModal();
        returned = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(backend.scriptDone());
    EXPECT_THAT(backend.transcriptText(),
                HasSubstr("user clicks About.Command1\n  hide About\n  unload About\n"
                          "  show Opening (modal)\n"));
    EXPECT_THAT(backend.transcriptText(), ::testing::Not(HasSubstr("end 0")));
}

} // namespace
