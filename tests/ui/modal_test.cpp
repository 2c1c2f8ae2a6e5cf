// Modal shows, loading and unloading, and what the script does when it runs out.
#include "harness.h"

#include "common/screen.h"

#include <gmock/gmock.h>

namespace {

using namespace ui;
using namespace uitest;
using headless::ScriptError;
using ::testing::HasSubstr;

// Three windows A, B, C: Go in A shows B modally, Go in B shows C modally, and Go in C
// asks a question; Close hides its window. Every step is written to the order list.
template <class Test> void defineThreeLevels(Test& t, std::vector<std::string>& order) {
    for (std::string name : {"A", "B", "C"}) {
        // The load procedure takes name by value, since the loop variable is gone when the window
        // is loaded, but order by reference, so the caller's list must outlive the windows.
        t.define(window(name, {2, 2, 9, 40},
                        {control(Kind::Button, "Go", {1, 1, 1, 8}, "&Go"),
                         control(Kind::Button, "Close", {3, 1, 1, 10}, "&Close")}),
                 [&order, name](Form& f) {
                     // Set while loading, so a window loaded afresh has its Close again. The Go
                     // procedures below are set from outside on the loaded window and are lost
                     // when it is unloaded.
                     f.on("Close").click = [&order, &f, name](int) {
                         order.push_back(name + ".Close");
                         f.hide();
                     };
                 });
    }
    // A reference to the test's toolkit, so the procedures that capture it by reference still
    // reach the toolkit after this function has returned.
    Toolkit& tk = t.tk;
    tk.form("A").on("Go").click = [&](int) {
        order.push_back("A.Go");
        // Returns once B is hidden, so the entry after it proves that A's procedure was held up
        // for as long as B was open.
        tk.form("B").showModal();
        order.push_back("A.Go after B");
    };
    tk.form("B").on("Go").click = [&](int) {
        order.push_back("B.Go");
        tk.form("C").showModal();
        order.push_back("B.Go after C");
    };
    tk.form("C").on("Go").click = [&](int) {
        order.push_back("C.Go");
        // The box nests inside three waiting procedures. Its answer goes into the list as a
        // number: No gives "C.Go answer 7".
        int answer =
            tk.messageBox("Delete the reply?\rIt cannot be undone.", msgbox::YesNo, "Confirm");
        order.push_back("C.Go answer " + std::to_string(answer));
    };
}

// Both the scripted and the real message box must give this order. The tests add "depth 3" from a
// script step and "after A" once the outermost show returns; the rest comes from the windows'
// procedures, with the innermost window closing first.
const std::vector<std::string> kThreeLevelOrder = {
    "A.Go",         "B.Go",    "C.Go",         "C.Go answer 7", "depth 3", "C.Close",
    "B.Go after C", "B.Close", "A.Go after B", "A.Close",       "after A",
};

TEST_F(UiTest, ModalShowsNestThreeDeepAndBlockTheirCallersUntilHidden) {
    std::vector<std::string> order;
    defineThreeLevels(*this, order);
    // The steps are queued before the show, because showModal does not return until A is hidden
    // and the script has to work all three windows in the meantime.
    script()
        .click("A", "Go")
        .click("B", "Go")
        .click("C", "Go")
        .answer(msgbox::No)
        .call([&] { order.push_back("depth " + std::to_string(tk.modalDepth())); })
        .click("C", "Close")
        .click("B", "Close")
        .click("A", "Close");
    form("A").showModal();
    order.push_back("after A");

    EXPECT_EQ(order, kThreeLevelOrder);
    // The record writes the carriage return of the question as a backslash and an r, which keeps a
    // dialog on one line.
    EXPECT_EQ(backend.dialogs(),
              std::vector<std::string>{"Confirm|Delete the reply?\\rIt cannot be undone.|4"});
    EXPECT_THAT(backend.transcriptText(),
                HasSubstr("msgbox Confirm|Delete the reply?\\rIt cannot be undone.|4 -> 7"));
    EXPECT_TRUE(backend.scriptDone());
    // Each show that returned has taken its level away again: 3 after the answer, 0 after A.
    EXPECT_EQ(tk.modalDepth(), 0);
    EXPECT_TRUE(tk.shownForms().empty());
}

// The same flow with the toolkit's own message box, worked by the script's clicks.
using RealDialogTest = Harness<DialogBackend>;

// Here the box is a window of its own, so the script clicks its button instead of queueing an
// answer. The list must still come out the same.
TEST_F(RealDialogTest, ModalShowsNestThreeDeepWithTheRealMessageBoxInnermost) {
    std::vector<std::string> order;
    defineThreeLevels(*this, order);
    script()
        .click("A", "Go")
        .click("B", "Go")
        .click("C", "Go")
        .call([&] {
            // The box is the fourth modal window and takes the input.
            ASSERT_NE(tk.activeForm(), nullptr);
            EXPECT_EQ(tk.activeForm()->name(), "MsgBox");
            // A, B, C and the box make 4. The later step that notes the depth runs after the click
            // on No and finds 3 again.
            EXPECT_EQ(tk.modalDepth(), 4);
            // The text is split at the carriage return into one label per line, counted from 0, so
            // index 1 holds the second sentence.
            EXPECT_EQ(tk.activeForm()->label("Text", 1).caption(), "It cannot be undone.");
        })
        .click("MsgBox", "Button", 1) // No
        .call([&] { order.push_back("depth " + std::to_string(tk.modalDepth())); })
        .click("C", "Close")
        .click("B", "Close")
        .click("A", "Close");
    form("A").showModal();
    order.push_back("after A");

    EXPECT_EQ(order, kThreeLevelOrder);
    EXPECT_TRUE(backend.scriptDone());
    EXPECT_THAT(backend.transcriptText(), HasSubstr("show MsgBox (modal)"));
}

// Work left to the next modal window runs once, when that window is up (drawn, before its
// first key), or as a box is answered unseen; empty work takes it back.
TEST_F(RealDialogTest, WorkWhileTheNextWindowWaitsRunsOnceItIsUp) {
    std::vector<std::string> order;
    // Notes which window is active and how many redraws there have been at the moment the work
    // runs, so that the order list shows the timing too.
    tk.whileNextWindowWaits([&] {
        order.push_back("work, " + std::string(tk.activeForm() ? tk.activeForm()->name() : "-") +
                        " up, drawn " + std::to_string(backend.redraws()));
    });
    script().call([&] { order.push_back("first key"); }).click("MsgBox", "Button", 0);
    // Taken before the box opens: the work must see exactly one redraw more, which means that the
    // box has been drawn once and no key has been read yet.
    const int before = backend.redraws();
    tk.messageBox("Counting", msgbox::OkOnly, "Wait");
    order.push_back("answered");
    // A second box without new work: the list compared below has no second "work" entry, so the
    // first box used the work up.
    script().click("MsgBox", "Button", 0);
    tk.messageBox("Again", msgbox::OkOnly, "Wait");
    EXPECT_EQ(order,
              (std::vector<std::string>{"work, MsgBox up, drawn " + std::to_string(before + 1),
                                        "first key", "answered"}));

    tk.whileNextWindowWaits([&] { order.push_back("taken back"); });
    tk.whileNextWindowWaits(nullptr);
    script().click("MsgBox", "Button", 0);
    tk.messageBox("Third", msgbox::OkOnly, "Wait");
    // Still the three entries from before, so the work taken back did not run with the third box.
    EXPECT_EQ(order.size(), 3u);
}

// With a scripted answer no window is ever drawn, yet the work must run all the same, once, by the
// time the first box returns. The second box finds nothing left to run.
TEST_F(UiTest, WorkWhileTheNextWindowWaitsRunsAsAnAnsweredBoxCloses) {
    int runs = 0;
    tk.whileNextWindowWaits([&] { ++runs; });
    script().answer(msgbox::Ok).answer(msgbox::Ok);
    tk.messageBox("Counting", msgbox::OkOnly, "Wait");
    EXPECT_EQ(runs, 1);
    tk.messageBox("Again", msgbox::OkOnly, "Wait");
    EXPECT_EQ(runs, 1);
}

// The second click aims at A while B is open above it. The error leaves B's wait and passes
// through A's Go procedure and A's own show, so "A.Go after B" is never written and the depth is
// back at 0.
TEST_F(UiTest, AWindowBelowAModalOneTakesNoInput) {
    std::vector<std::string> order;
    defineThreeLevels(*this, order);
    script().click("A", "Go").click("A", "Close");
    EXPECT_THROW(form("A").showModal(), UiError);
    EXPECT_EQ(order, std::vector<std::string>{"A.Go"});
    EXPECT_EQ(tk.modalDepth(), 0);
}

TEST_F(UiTest, WindowIsLoadedOnFirstReferenceKeepsItsStateAndLoadsAfreshAfterUnload) {
    int loads = 0;
    // The text carries the number of the load, so the checks can tell a window that was kept from
    // one that was made anew.
    define(window("W", {1, 1, 6, 30}, {control(Kind::TextBox, "Text1", {1, 1, 1, 20})}),
           [&](Form& f) { f.textBox("Text1").setText("load " + std::to_string(++loads)); });

    // Registering loads nothing; the first call of form() does, and it leaves the window hidden.
    EXPECT_FALSE(tk.isLoaded("W"));
    EXPECT_EQ(loads, 0);
    Form& w = form("W");
    EXPECT_TRUE(tk.isLoaded("W"));
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(w.isVisible());

    // Typed text stands for the state of the window: it must survive hiding and showing, which it
    // would not if the load procedure ran again and wrote "load 2".
    w.textBox("Text1").setText("typed");
    w.show();
    w.hide();
    form("W").show();
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(form("W").isVisible());
    EXPECT_EQ(form("W").textBox("Text1").text(), "typed");

    // From here on w must not be used, as it refers to the window of the first load; form("W")
    // makes a new one.
    form("W").unload();
    EXPECT_FALSE(tk.isLoaded("W"));
    EXPECT_TRUE(tk.shownForms().empty());
    EXPECT_EQ(form("W").textBox("Text1").text(), "load 2");
    EXPECT_EQ(loads, 2);
    EXPECT_FALSE(form("W").isVisible());
    // Unloading a window that is still shown hides it first, and the transcript has the two steps
    // right after each other.
    EXPECT_THAT(backend.transcriptText(), HasSubstr("hide W\n  unload W"));
}

// The user closes a window whose Close procedure unloads it, in each of the ways a
// button is pressed; the procedure goes on using the window after the unload.
TEST_F(UiTest, WindowUnloadsItselfFromItsOwnProcedure) {
    struct Case {
        const char* how;
        std::function<void(headless::Script&)> press;
    } cases[] = {
        {"click", [](headless::Script& s) { s.click("W", "Close"); }},
        {"Esc", [](headless::Script& s) { s.key(key::Escape); }},
        {"Alt+C", [](headless::Script& s) { s.key(altKey('c')); }},
        {"Enter", [](headless::Script& s) { s.focus("W", "Close").key(key::Enter); }},
        // The window stands at 3,5; the button at 1,1 inside it.
        {"mouse",
         [](headless::Script& s) {
             // The border takes one cell, so the button lies on row 3 + 1 + 1 = 5 and in columns 7
             // to 16; 5,8 is its second cell.
             s.mouse(MouseAction::Press, 5, 8).mouse(MouseAction::Release, 5, 8);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        std::string seen;
        int loads = 0;
        // Registered anew in each round, because the procedures refer to that round's seen and
        // loads.
        define(window("W", {3, 5, 8, 40},
                      {control(Kind::Button, "Close", {1, 1, 1, 10}, "&Close"),
                       control(Kind::Label, "Label1", {3, 1, 1, 20}, "as loaded")}),
               [&](Form& f) {
                   ++loads;
                   // Makes Esc press this button, which the Esc case depends on.
                   f.button("Close").setCancel(true);
                   f.on("Close").click = [&seen, &f](int) {
                       // The window is gone for the toolkit, but the object has to live until this
                       // procedure returns: the next two lines still read and change its label
                       // through f.
                       f.unload();
                       seen = f.label("Label1").caption();
                       f.label("Label1").setCaption("changed after unload");
                   };
               });
        c.press(script());
        form("W").showModal();
        EXPECT_TRUE(backend.scriptDone());
        EXPECT_EQ(seen, "as loaded");
        EXPECT_FALSE(tk.isLoaded("W"));
        EXPECT_TRUE(tk.shownForms().empty());
        // This reference loads a second window, hence loads is 2. Its caption comes from the
        // layout, so the change made after the unload went to the old object alone.
        EXPECT_EQ(form("W").label("Label1").caption(), "as loaded");
        EXPECT_EQ(loads, 2);
        // Drops the window just loaded before seen and loads go out of scope, and lets the next
        // round load W from its own definition.
        form("W").unload();
    }
}

TEST_F(UiTest, WindowThatUnloadsItselfWhileLoadingCannotBeReferenced) {
    int loads = 0;
    bool stay = false;
    // While stay is false the window unloads itself during its load, so form() has no window to
    // give back and throws.
    define(window("W", {1, 1, 6, 30}, {}), [&](Form& f) {
        ++loads;
        if (!stay) {
            f.unload();
        }
    });
    EXPECT_THROW(form("W"), UiError);
    EXPECT_FALSE(tk.isLoaded("W"));
    // The failed load leaves the registration in place: the next reference tries again and
    // succeeds, and loads counts both attempts.
    stay = true;
    form("W").show();
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(form("W").isVisible());
}

TEST_F(UiTest, WindowUnloadedFromAProcedureOfAnotherWindowWhileShownModally) {
    std::vector<std::string> order;
    defineThreeLevels(*this, order);
    // Replaces the Close procedure set at load. It unloads A, whose Go procedure is still waiting
    // for B, and then B, whose procedure is the one running.
    form("B").on("Close").click = [&](int) {
        order.push_back("B.Close unloads A and B");
        tk.form("A").unload();
        tk.form("B").unload();
    };
    script().click("A", "Go").click("B", "Close");
    form("A").showModal();
    // A's Go procedure goes on after its window was unloaded, and A's show then ends without an
    // "A.Close" in the list.
    EXPECT_EQ(order, (std::vector<std::string>{"A.Go", "B.Close unloads A and B", "A.Go after B"}));
    EXPECT_FALSE(tk.isLoaded("A"));
    EXPECT_FALSE(tk.isLoaded("B"));
    EXPECT_TRUE(tk.shownForms().empty());
}

// Each way the script can fail to go on: the error carries the transcript so far.
TEST_F(UiTest, ScriptThatCannotGoOnThrowsWithTheTranscript) {
    struct Case {
        const char* name;
        std::function<void(headless::Script&)> steps;
        // Parts that must each occur somewhere in the error's message; their order is not checked.
        std::vector<std::string> inMessage;
    } cases[] = {
        {"runs out in the innermost window",
         [](headless::Script& s) { s.click("A", "Go").click("B", "Go"); },
         {"the script ran out while window C waits", "show A (modal)", "user clicks A.Go",
          "show B (modal)", "user clicks B.Go", "show C (modal)"}},
        {"no answer for the message box",
         [](headless::Script& s) { s.click("A", "Go").click("B", "Go").click("C", "Go"); },
         {"a message box waits for an answer",
          "msgbox Confirm|Delete the reply?\\rIt cannot be undone.|4 -> ?"}},
        {"an answer while a window waits",
         [](headless::Script& s) { s.answer(msgbox::Ok); },
         {"the script answers a dialog, but window A waits", "show A (modal)"}},
        {"a click on a window that is not shown",
         [](headless::Script& s) { s.click("B", "Go"); },
         {"window B is not shown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> order;
        defineThreeLevels(*this, order);
        c.steps(script());
        std::string message;
        // If nothing is thrown, message stays empty and the search for the parts below fails.
        try {
            form("A").showModal();
        } catch (const ScriptError& e) {
            message = e.what();
        }
        for (const auto& part : c.inMessage) {
            EXPECT_THAT(message, HasSubstr(part));
        }
        EXPECT_EQ(tk.modalDepth(), 0);
        for (std::string name : {"A", "B", "C"}) {
            // A run that broke off can leave windows loaded and shown, with procedures that write
            // to this round's order list. They have to go before the list does.
            form(name).unload();
        }
        // Steps not reached before the error would otherwise run at the start of the next case.
        script().steps().clear();
    }
}

// The script ends while the box is open, so the error passes through messageBox and Main's click
// procedure. Main itself was never hidden and must be the active window again.
TEST_F(RealDialogTest, ScriptRunningOutWhileTheRealMessageBoxWaitsLeavesNoWindowBehind) {
    define(window("Main", {1, 1, 6, 30}, {control(Kind::Button, "Ask", {1, 1, 1, 8}, "&Ask")}),
           [this](Form& f) {
               f.on("Ask").click = [this](int) { tk.messageBox("Sure?", msgbox::OkCancel, ""); };
           });
    script().click("Main", "Ask");
    EXPECT_THROW(form("Main").showModal(), ScriptError);
    // The box is gone with its stack frame; only the window it was shown from stays.
    ASSERT_EQ(tk.shownForms().size(), 1u);
    EXPECT_EQ(tk.shownForms()[0], &form("Main"));
    EXPECT_EQ(tk.activeForm(), &form("Main"));
    // The screen is drawn without the box as well, so it is gone from the picture and not just
    // from the list of shown windows.
    EXPECT_THAT(tk.screenText(), ::testing::Not(HasSubstr("Sure?")));
}

} // namespace
