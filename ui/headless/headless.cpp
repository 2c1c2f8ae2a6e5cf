/*
 * Plays a prepared list of user actions to the program in place of a terminal and records what
 * happens as lines of UTF-8. The Script methods append steps to one queue, and the Backend takes
 * them off its front in two ways: runLoop performs actions while a window waits, and the dialog
 * functions take the answers. As both read the same queue, an answer has to be at the front at the
 * moment its dialog comes up. A step that does not fit ends the run through fail, which throws
 * with the transcript so far.
 */
#include "ui/headless/headless.h"

#include "common/cp437.h"
#include "ui/unicode.h"

namespace ui::headless {

namespace {

// Line breaks are spelled out as backslash and letter before the conversion to UTF-8, so that a
// text of several lines still makes a single transcript line.
std::string visible(const std::string& cp437Text) {
    std::string out;
    for (char c : cp437Text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return cp437::toUtf8(out, cp437::Controls::Text);
}

} // namespace

Script& Script::click(std::string form, std::string control, int index) {
    steps_.push_back(Step{Step::Type::Click, std::move(form), std::move(control), index});
    return *this;
}

Script& Script::dblClick(std::string form, std::string control, int index) {
    steps_.push_back(Step{Step::Type::DblClick, std::move(form), std::move(control), index});
    return *this;
}

Script& Script::focus(std::string form, std::string control, int index) {
    steps_.push_back(Step{Step::Type::Focus, std::move(form), std::move(control), index});
    return *this;
}

Script& Script::type(std::string form, std::string control, std::string text, int index) {
    Step s{Step::Type::Type, std::move(form), std::move(control), index};
    s.text = std::move(text);
    steps_.push_back(std::move(s));
    return *this;
}

Script& Script::typeUtf8(std::string form, std::string control, std::string text, int index) {
    Step s{Step::Type::TypeUtf8, std::move(form), std::move(control), index};
    s.text = std::move(text);
    steps_.push_back(std::move(s));
    return *this;
}

// The entry travels in the step's number, the field answer() uses too; index stays the place
// within a control array.
Script& Script::select(std::string form, std::string control, int entry, int index) {
    Step s{Step::Type::Select, std::move(form), std::move(control), index};
    s.number = entry;
    steps_.push_back(std::move(s));
    return *this;
}

Script& Script::key(KeyStroke k) {
    Step s{Step::Type::Key, {}, {}};
    s.stroke = k;
    steps_.push_back(std::move(s));
    return *this;
}

// Lets key() build and append the step, then changes the type of that last step; this holds as
// long as key() appends exactly one.
Script& Script::typeAhead(int code, int shiftState) {
    key(code, shiftState);
    steps_.back().type = Step::Type::TypeAhead;
    return *this;
}

Script& Script::key(int code, int shiftState) {
    // Letters, digits and the space bar type their character too, unless Alt or Ctrl
    // is held. The other codes are no characters (36 is Home, 112 is F1).
    KeyStroke k = specialKey(code, shiftState);
    // key('A') gives 65 - 65 + 97 = 97, the small letter, and with Shift 65, the capital. A
    // shifted digit gets no character here, while the space bar keeps its own with or without
    // Shift.
    if (!(shiftState & (shift::Alt | shift::Ctrl))) {
        bool shifted = (shiftState & shift::Shift) != 0;
        if (code >= 'A' && code <= 'Z') {
            k.ch = shifted ? code : code - 'A' + 'a';
        } else if (code == key::Space || (code >= '0' && code <= '9' && !shifted)) {
            k.ch = code;
        }
    }
    return key(k);
}

Script& Script::mouse(MouseAction action, int row, int col) {
    Step s{Step::Type::Mouse, {}, {}};
    s.mouse = MouseInput{action, row, col, shift::None};
    steps_.push_back(std::move(s));
    return *this;
}

Script& Script::answer(int msgboxAnswer) {
    Step s{Step::Type::Answer, {}, {}};
    s.number = msgboxAnswer;
    steps_.push_back(std::move(s));
    return *this;
}

Script& Script::input(std::string text) {
    Step s{Step::Type::Input, {}, {}};
    s.text = std::move(text);
    steps_.push_back(std::move(s));
    return *this;
}

Script& Script::call(std::function<void()> fn) {
    Step s{Step::Type::Call, {}, {}};
    s.fn = std::move(fn);
    steps_.push_back(std::move(s));
    return *this;
}

std::string Backend::transcriptText() const {
    std::string out;
    for (auto& line : transcript_) {
        out += "  " + line + "\n";
    }
    return out;
}

std::vector<std::string> Backend::dialogs() const {
    std::vector<std::string> out;
    for (auto& line : transcript_) {
        // Input boxes and user actions are passed over by their prefix. The last arrow ends the
        // entry, so one inside the text survives: "msgbox T|a -> b|0 -> 1" gives "T|a -> b|0". The
        // 7 is the length of the prefix with its blank.
        if (line.rfind("msgbox ", 0) == 0) {
            out.push_back(line.substr(7, line.rfind(" -> ") - 7));
        }
    }
    return out;
}

void Backend::fail(const std::string& why) const {
    throw ScriptError(why + "\ntranscript:\n" + transcriptText());
}

void Backend::runLoop(Toolkit& toolkit, const std::function<bool()>& done) {
    // The condition is tested before each step, so once it holds the remaining steps stay queued
    // for whatever waits next.
    while (!done()) {
        if (script_.steps().empty()) {
            Form* f = toolkit.activeForm();
            fail("the script ran out while window " + (f ? f->name() : std::string("(none)")) +
                 " waits for the user");
        }
        // The step is moved out and removed before it runs, because running it can raise a dialog
        // or a modal show that reads the same queue. Left in place, a click would still be at the
        // front when its message box looks there for the answer.
        Script::Step step = std::move(script_.steps().front());
        script_.steps().pop_front();
        perform(toolkit, step);
    }
}

void Backend::perform(Toolkit& toolkit, Script::Step& step) {
    using T = Script::Step::Type;
    // Finds the control a step is addressed to, or ends the run with the reason. The search runs
    // only when a case calls it, since keys, mouse and calls name no window.
    auto target = [&]() -> Control& {
        // The message box and the input box are shown without being registered.
        Form* f = nullptr;
        // There is no early exit, so of several shown windows with one name the last in the list
        // is used.
        for (Form* shown : toolkit.shownForms()) {
            if (shown->name() == step.form) {
                f = shown;
            }
        }
        if (!f) {
            // Asked before toolkit.form(), so that a step on a window not yet loaded fails instead
            // of going on to refer to it.
            if (!toolkit.isLoaded(step.form)) {
                fail("window " + step.form + " is not loaded (step on " + step.control + ")");
            }
            f = &toolkit.form(step.form);
            if (!f->isVisible()) {
                fail("window " + step.form + " is not shown (step on " + step.control + ")");
            }
        }
        Control* c = f->findControl(step.control, step.index);
        if (!c) {
            fail("window " + step.form + " has no control " + step.control);
        }
        return *c;
    };
    // An index of 2 gives "Main.Opt(2)"; a single control, with -1, gives just "Main.Opt".
    std::string where = step.form + "." + step.control +
                        (step.index >= 0 ? "(" + std::to_string(step.index) + ")" : "");
    switch (step.type) {
    case T::Click:
        // Noted before the control is looked up and clicked: the line stands ahead of everything
        // the click's event procedures record, and is there even when the lookup fails.
        note("user clicks " + where);
        toolkit.clickControl(target());
        break;
    case T::DblClick:
        note("user double-clicks " + where);
        toolkit.doubleClickControl(target());
        break;
    case T::Focus: {
        Control& c = target();
        note("user focuses " + where);
        c.form().focus(&c);
        break;
    }
    case T::Type: {
        Control& c = target();
        note("user types \"" + visible(step.text) + "\" into " + where);
        c.form().focus(&c);
        // The focus is set once, before the first key. If an event procedure moves it midway, the
        // remaining characters go on to the toolkit without bringing it back. The cast keeps codes
        // above 127 from turning negative where char is signed.
        for (char ch : step.text) {
            toolkit.key(charKey(static_cast<unsigned char>(ch)));
        }
        break;
    }
    case T::TypeUtf8: {
        Control& c = target();
        note("user types \"" + step.text + "\" into " + where);
        c.form().focus(&c);
        // Decoding first makes one key of each character, however many bytes it has: a two-byte
        // "é" is pressed once.
        for (char32_t ch : message::fromUtf8(step.text)) {
            toolkit.key(unicodeKey(ch));
        }
        break;
    }
    case T::Select: {
        Control& c = target();
        note("user selects entry " + std::to_string(step.number) + " of " + where);
        c.form().focus(&c);
        // The kind decides which cast is valid; a file list is handled as the ListBox it is built
        // on. Any other control ends the run, though it has already been given the focus by then.
        if (c.kind() == Kind::ComboBox) {
            static_cast<ComboBox&>(c).setListIndex(step.number);
        } else if (c.kind() == Kind::ListBox || c.kind() == Kind::FileList) {
            static_cast<ListBox&>(c).setListIndex(step.number);
        } else {
            fail(where + " is not a list");
        }
        break;
    }
    case T::Key:
    case T::TypeAhead:
        note(std::string(step.type == T::Key ? "user presses key " : "user typed ahead key ") +
             std::to_string(step.stroke.code) +
             (step.stroke.shift ? " shift " + std::to_string(step.stroke.shift) : ""));
        toolkit.key(step.stroke);
        break;
    case T::Mouse:
        note("user mouse " + std::to_string(static_cast<int>(step.mouse.action)) + " at " +
             std::to_string(step.mouse.row) + "," + std::to_string(step.mouse.col));
        toolkit.mouse(step.mouse);
        break;
    // Leaves no line of its own in the transcript, so a check can read it without adding to it.
    case T::Call: step.fn(); break;
    // Dialogs take these steps themselves through the answer functions. Meeting one here means the
    // program went back to waiting in a window without raising the dialog the script expected.
    case T::Answer:
    case T::Input: {
        Form* f = toolkit.activeForm();
        fail("the script answers a dialog, but window " + (f ? f->name() : std::string("(none)")) +
             " waits for the user");
    }
    }
}

void Backend::dropTypedKeys() {
    auto& steps = script_.steps();
    // Only the unbroken run at the front goes: with two typed-ahead keys, a plain key and another
    // typed-ahead one, the first two are dropped and the other two stay.
    while (!steps.empty() && steps.front().type == Script::Step::Type::TypeAhead) {
        transcript_.push_back("dropped typed key " + std::to_string(steps.front().stroke.code));
        steps.pop_front();
    }
}

std::optional<int> Backend::answerMessageBoxUtf8(const std::string& text, int buttons,
                                                 const std::string& title) {
    // The transcript is UTF-8: the text goes in as it is.
    std::string shown;
    // Only line breaks are rewritten. Passing the text through visible() would convert it as CP437
    // and garble characters that are UTF-8 already.
    for (char c : text) {
        shown += c == '\r'   ? std::string("\\r")
                 : c == '\n' ? std::string("\\n")
                             : std::string(1, c);
    }
    return answer("msgbox " + visible(title) + "|" + shown + "|" + std::to_string(buttons));
}

std::optional<int> Backend::answerMessageBox(const std::string& text, int buttons,
                                             const std::string& title) {
    return answer("msgbox " + visible(title) + "|" + visible(text) + "|" + std::to_string(buttons));
}

std::optional<int> Backend::answer(const std::string& line) {
    // The question is recorded with "?" before failing, so that the error's transcript ends with
    // the dialog that got no answer. Since fail() throws, the optional returned below always holds
    // a number.
    if (script_.steps().empty() || script_.steps().front().type != Script::Step::Type::Answer) {
        transcript_.push_back(line + " -> ?");
        fail("a message box waits for an answer the script does not give");
    }
    int given = script_.steps().front().number;
    script_.steps().pop_front();
    transcript_.push_back(line + " -> " + std::to_string(given));
    return given;
}

std::optional<std::string> Backend::answerInputBoxUtf8(const std::string& prompt,
                                                       const std::string& title,
                                                       const std::string& defaultText) {
    // The default and the answer are UTF-8: they go into the transcript as they are.
    std::string line = "inputbox " + visible(title) + "|" + visible(prompt) + "|" + defaultText;
    if (script_.steps().empty() || script_.steps().front().type != Script::Step::Type::Input) {
        transcript_.push_back(line + " -> ?");
        fail("an input box waits for text the script does not give");
    }
    // Copied out before the step is removed, as removing it destroys the string. An empty text is
    // an answer like any other and comes back as a present value.
    std::string text = script_.steps().front().text;
    script_.steps().pop_front();
    transcript_.push_back(line + " -> \"" + text + "\"");
    return text;
}

std::optional<std::string> Backend::answerInputBox(const std::string& prompt,
                                                   const std::string& title,
                                                   const std::string& defaultText) {
    std::string line =
        "inputbox " + visible(title) + "|" + visible(prompt) + "|" + visible(defaultText);
    if (script_.steps().empty() || script_.steps().front().type != Script::Step::Type::Input) {
        transcript_.push_back(line + " -> ?");
        fail("an input box waits for text the script does not give");
    }
    std::string text = script_.steps().front().text;
    script_.steps().pop_front();
    // Only the transcript gets the converted form; the program receives the script's text
    // unchanged.
    transcript_.push_back(line + " -> \"" + visible(text) + "\"");
    return text;
}

int runProgram(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ProgramEnd& end) {
        return end.exitCode;
    }
    return 0;
}

} // namespace ui::headless
