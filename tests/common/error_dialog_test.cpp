/*
 * Checks the wording of the error dialogs and the path of an answer from the message box back to
 * the code that asked. The text functions are pinned to literal strings first; later tests then
 * use them as the expected value for the boxes FakeScreen recorded. FakeScreen hands out its
 * scripted answers front first, so a test fills screen.answers before the code under test runs and
 * looks at screen.boxes afterwards. The last three tests put ErrorDialog and StandardGuard over
 * one FakeScreen: a thrown IoError becomes a box, and the scripted button decides whether the step
 * runs again, is skipped or ends the run.
 */
#include "aux/error_dialog.h"
#include "common/guard.h"

#include "fakes.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

using testing_support::FakeScreen;

// The lines of a box are parted by a bare carriage return, with no line feed.
const std::string CR = "\r";

TEST(ErrorDialog, FiveLinesForACodeOfTheTable) {
    EXPECT_EQ(errorDialogText(53), "File NOT found has occurred!" + CR + "Would you like to try" +
                                       CR + "<Y>es to retry and continue on same line." + CR +
                                       "<N>o to skip to the next line and continue." + CR +
                                       "<C>ancel to exit this operation all together." + CR);
}

TEST(ErrorDialog, ACodeWithoutTextStillGivesItsFirstLine) {
    // 17 has no text in the table, so the part before the first CR is only the fixed ending, which
    // begins with the blank that otherwise follows the text.
    std::string text = errorDialogText(17);
    EXPECT_EQ(text.substr(0, text.find('\r')), " has occurred!");
    EXPECT_EQ(text.substr(text.find('\r')),
              errorDialogText(53).substr(errorDialogText(53).find('\r')));
}

TEST(ErrorDialog, CompactionDialogUsesTheGenericText) {
    // 61 does have a table text, "Disk full", but this dialog takes the numbered form, and the
    // fixed ending is added to it unchanged.
    EXPECT_EQ(compactionDialogText(61), "Error 00061 occurred has occurred!" + CR +
                                            "Would you like to try" + CR +
                                            "<Y>es to retry the same instruction again." + CR +
                                            "<N>o to skip to the next instruction and continue." +
                                            CR + "<C>ancel to exit this operation." + CR);
}

TEST(ErrorDialog, AnsiViewQuestion) {
    // This question has no lines for the choices and no closing CR, unlike the other two texts.
    EXPECT_EQ(ansiViewDialogText(62), "Error 00062 occurred has occurred!" + CR +
                                          "Would you like to read the ansi screen again?");
}

TEST(ErrorDialog, ShowErrorDialogAsksYesNoCancelTitledErrorAndReturnsTheAnswer) {
    for (int answer : {msgbox::Yes, msgbox::No, msgbox::Cancel}) {
        FakeScreen screen;
        screen.answers = {answer};
        EXPECT_EQ(ShowErrorDialog(screen, 76), answer);
        ASSERT_EQ(screen.boxes.size(), 1u);
        EXPECT_EQ(screen.boxes[0].text, errorDialogText(76));
        EXPECT_EQ(screen.boxes[0].buttons, msgbox::YesNoCancel);
        EXPECT_EQ(screen.boxes[0].title, "Error!");
        EXPECT_EQ(screen.events, (std::vector<std::string>{"box"})); // no other effect
    }
}

TEST(ErrorDialog, EachQuestionShowsItsText) {
    struct Case {
        ErrorQuestion question;
        int code;
        std::string text;
    } cases[] = {
        {ErrorQuestion::Standard, 53, errorDialogText(53)},
        {ErrorQuestion::Compaction, 61, compactionDialogText(61)},
        {ErrorQuestion::AnsiView, 57, ansiViewDialogText(57)},
    };
    for (const auto& c : cases) {
        FakeScreen screen;
        // An empty script would make FakeScreen return Cancel for these buttons; No shows that the
        // answer really comes through ask.
        screen.answers = {msgbox::No};
        ErrorDialog dialog(screen);
        EXPECT_EQ(dialog.ask(c.question, c.code), msgbox::No);
        ASSERT_EQ(screen.boxes.size(), 1u);
        EXPECT_EQ(screen.boxes[0].text, c.text);
        EXPECT_EQ(screen.boxes[0].buttons, msgbox::YesNoCancel);
        EXPECT_EQ(screen.boxes[0].title, "Error!");
    }
}

TEST(ErrorDialog, NoticesAreOkBoxesWithTheirTexts) {
    // The values are written in different ways: StartupFailure pads 53 to 00053, TagLoadCode and
    // TooManyTags put a blank before the number, and ConfigMissingLine does not show its 62 at
    // all.
    struct Case {
        ErrorNotice notice;
        int value;
        std::string text;
        std::string title;
    } cases[] = {
        {ErrorNotice::StartupFailure, 53, "Error 00053 occurred", ""},
        {ErrorNotice::ConfigMissingLine, 62,
         "The config file is missing a line.  Please renter information", "Configuration Error"},
        {ErrorNotice::TagLoadCode, 7, " 7", ""},
        {ErrorNotice::TooManyTags, 300,
         "You have loaded  300 taglines." + CR + "Please make your Tag Line Files Smaller.",
         "Oh no too many tags."},
    };
    for (const auto& c : cases) {
        FakeScreen screen;
        ErrorDialog dialog(screen);
        dialog.tell(c.notice, c.value);
        ASSERT_EQ(screen.boxes.size(), 1u);
        EXPECT_EQ(screen.boxes[0].text, c.text);
        EXPECT_EQ(screen.boxes[0].buttons, msgbox::OkOnly);
        EXPECT_EQ(screen.boxes[0].title, c.title);
    }
}

// The guard and the dialog together, as the program runs them.
TEST(ErrorDialog, StandardGuardRetriesAnOpenThroughTheDialog) {
    FakeScreen screen;
    screen.answers = {msgbox::Yes, msgbox::No};
    ErrorDialog dialog(screen);
    GuardContext context{dialog, screen};
    StandardGuard guard(context);
    int opens = 0;
    bool skippedRead = true, nextRan = false;
    guard.run([&] {
        guard.step([&] {
            // The first call throws and is answered with Yes, so the step runs again; the second
            // call finds opens at 2 and returns normally.
            if (++opens == 1) {
                throw IoError(53);
            }
        });
        // step returns false for a step given up with No, and the body goes on with the line after
        // it.
        skippedRead = !guard.step([] { throw IoError(62); });
        nextRan = true;
    });
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(skippedRead);
    EXPECT_TRUE(nextRan);
    ASSERT_EQ(screen.boxes.size(), 2u);
    // 29 is the 28 characters of the first line plus its CR; the 37 below is made up likewise of
    // 36 and one.
    EXPECT_EQ(screen.boxes[0].text.substr(0, 29), "File NOT found has occurred!\r");
    EXPECT_EQ(screen.boxes[1].text.substr(0, 37), "Input past end of file has occurred!\r");
}

TEST(ErrorDialog, AReadOnlyFileSystemIsNamedAndHandledAs70) {
    FakeScreen screen;
    screen.answers = {msgbox::Yes, msgbox::No};
    ErrorDialog dialog(screen);
    GuardContext context{dialog, screen};
    StandardGuard guard(context);
    int tries = 0;
    bool skipped = false;
    guard.run([&] {
        skipped = !guard.step([&] {
            ++tries;
            // Every run of this step fails, so tries counts the first attempt and the one caused
            // by Yes, and No then ends it at 2.
            throw IoError::fromErrno(EROFS, "/mnt/NOTES.TXT");
        });
    });
    EXPECT_EQ(tries, 2) << "Yes tries again, as for 70";
    EXPECT_TRUE(skipped);
    ASSERT_EQ(screen.boxes.size(), 2u);
    EXPECT_EQ(screen.boxes[0].text, errorDialogText("Read-only file system"));
    EXPECT_EQ(screen.boxes[0].text.substr(0, 36), "Read-only file system has occurred!\r");
    EXPECT_EQ(screen.boxes[0].title, "Error!");
    EXPECT_EQ(screen.boxes[0].buttons, msgbox::YesNoCancel);
}

TEST(ErrorDialog, ClosingTheBoxWithoutAnAnswerCancels) {
    FakeScreen screen;
    // 0 stands for a box closed without a button. The guard must treat it as Cancel: the line
    // after the step is not reached and run returns false.
    screen.answers = {0};
    ErrorDialog dialog(screen);
    GuardContext context{dialog, screen};
    StandardGuard guard(context);
    bool later = false;
    EXPECT_FALSE(guard.run([&] {
        guard.step([] { throw IoError(53); });
        later = true;
    }));
    EXPECT_FALSE(later);
}

} // namespace
