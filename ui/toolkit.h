// The window layer: the windows of the program (loaded on first reference), the
// z-order and the modal shows, the focus, the key and mouse handling, drawing into a
// character buffer, the message box and input box, and windows off and on. A back end
// (the real terminal, or the test script) runs the event loop and delivers input.
#pragma once

#include "common/screen.h"
#include "ui/form.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Toolkit;

class Backend {
public:
    virtual ~Backend() = default;
    // Delivers input to the toolkit until done() holds. Nests: an event procedure
    // may show another window modally, which runs this again.
    virtual void runLoop(Toolkit& toolkit, const std::function<bool()>& done) = 0;
    // The screen has changed; draw it when the current event is handled.
    virtual void screenChanged() {}
    // Draw now, in the middle of a long event procedure.
    virtual void redrawNow() {}
    // The same for a change that may come many times a second (a gauge moving): drawn
    // now, unless the screen was drawn a moment ago; then with the next drawing.
    virtual void redrawSoon() { redrawNow(); }
    virtual void windowsOff() = 0;
    virtual void windowsOn() = 0;
    virtual void bell() {}
    // Throws away the keys typed while the program was busy and read none.
    virtual void dropTypedKeys() {}
    virtual void setBusyPointer(bool) {}
    // The plain terminal while the windows are off: bytes written as they stand (the
    // terminal interprets ANSI sequences), and a wait for any one key.
    virtual void consoleWrite(std::string_view bytes) = 0;
    virtual void consoleKeyWait() = 0;
    // A back end may answer the dialogs itself instead of showing them (tests).
    virtual std::optional<int> answerMessageBox(const std::string& /*text*/, int /*buttons*/,
                                                const std::string& /*title*/) {
        return std::nullopt;
    }
    // The same for a message box whose text is UTF-8.
    virtual std::optional<int> answerMessageBoxUtf8(const std::string& /*text*/, int /*buttons*/,
                                                    const std::string& /*title*/) {
        return std::nullopt;
    }
    virtual std::optional<std::string> answerInputBoxUtf8(const std::string& prompt,
                                                          const std::string& title,
                                                          const std::string& defaultText) {
        return answerInputBox(prompt, title, defaultText);
    }
    virtual std::optional<std::string> answerInputBox(const std::string& /*prompt*/,
                                                      const std::string& /*title*/,
                                                      const std::string& /*defaultText*/) {
        return std::nullopt;
    }
    // A line for the record of what happened (windows shown, dialogs, programs run).
    virtual void note(const std::string& /*line*/) {}
};

// Draws into the screen buffer, clipped to a rectangle.
class Painter {
public:
    Painter(ScreenBuffer& buffer, Rect clip) : buf_(buffer), clip_(clip) {}
    Rect clip() const { return clip_; }
    Painter clipped(Rect r) const;
    // One CP437 byte, drawn as its glyph.
    void put(int row, int col, unsigned char ch, int fore, int back);
    // One Unicode character; the cells it takes (2 for a wide one). A wide character
    // without room for its right half is drawn as a blank; a combining mark joins the
    // cell before the column and takes none.
    int putChar(int row, int col, char32_t ch, int fore, int back);
    // Writes CP437 text, at most maxCols cells (-1: up to the clip edge).
    void text(int row, int col, const std::string& s, int fore, int back, int maxCols = -1);
    // Writes Unicode or UTF-8 text in at most maxCols cells; the cells used. A tab
    // stands for blanks to the next multiple of 8 columns from the text's start.
    int textUnicode(int row, int col, std::u32string_view s, int fore, int back, int maxCols = -1);
    int textUtf8(int row, int col, std::string_view utf8, int fore, int back, int maxCols = -1);
    void fill(Rect r, unsigned char ch, int fore, int back);
    // A single-line box; with a caption in the top border when given.
    void box(Rect r, int fore, int back, const std::string& caption = {}, bool doubleLine = false);
    // A vertical or horizontal scroll bar with its thumb.
    void vbar(int row, int col, int rows, int pos, int range, int fore, int back);
    void hbar(int row, int col, int cols, int pos, int range, int fore, int back);
    // The cursor of the focused control.
    void cursor(int row, int col);

private:
    void place(int row, int col, char32_t ch, int fore, int back, bool rightHalf);
    void unpair(Cell* cells, int col);
    void joinMark(int row, int col, char32_t mark);

    ScreenBuffer& buf_;
    Rect clip_;
};

class Toolkit : public ScreenAccess {
public:
    explicit Toolkit(Backend& backend);
    ~Toolkit() override;
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;

    Backend& backend() const { return backend_; }

    // Windows are made by their modules' factories, loaded on first reference.
    using Factory = std::function<std::unique_ptr<Form>()>;
    void registerForm(const std::string& name, Factory factory);
    Form& form(const std::string& name);
    template <class F> F& form(const std::string& name) {
        auto* f = dynamic_cast<F*>(&form(name));
        if (!f) {
            throw UiError("window " + name + " is not of the asked type");
        }
        return *f;
    }
    bool isLoaded(const std::string& name) const;
    bool isRegistered(const std::string& name) const { return registry_.count(name) != 0; }

    void show(Form& f, bool modal);
    void hide(Form& f);
    void unload(Form& f);

    // The window that takes the keys: the top of the shown windows.
    Form* activeForm() const;
    const std::vector<Form*>& shownForms() const { return zorder_; }
    int modalDepth() const { return static_cast<int>(modal_.size()); }

    // Input from the back end.
    void key(const KeyStroke& k);
    void mouse(const MouseInput& m);
    // User actions addressed to a control (the test script uses them; they take the
    // same paths as keys and mouse).
    void clickControl(Control& c);
    void doubleClickControl(Control& c);

    // The terminal's size. Every window is laid out for it (see layOut); a terminal
    // smaller than 80 by 25 shows only a line that says so, until it is large enough.
    int screenRows() const { return screenRows_; }
    int screenCols() const { return screenCols_; }
    void setScreenSize(int rows, int cols);
    bool screenTooSmall() const { return screenRows_ < ScreenRows || screenCols_ < ScreenCols; }

    void render(ScreenBuffer& buffer) const;
    std::string screenText() const;
    void changed() { backend_.screenChanged(); }
    void redrawNow() { backend_.redrawNow(); }

    // Work that may be done while the user reads: it runs once, when the next window shown
    // modally is on the screen, before that window takes its first key (or as the window is
    // answered, when a back end answers it unseen). Empty work takes back work not yet run.
    // It must not show or change a window.
    void whileNextWindowWaits(std::function<void()> work) { waiting_ = std::move(work); }
    void redrawSoon() { backend_.redrawSoon(); }

    // ScreenAccess.
    void windowsOff() override;
    void windowsOn() override;
    int messageBox(std::string_view text, int buttons, std::string_view title) override;
    // A message box whose text is UTF-8 (the title CP437); the back end's answer sees the
    // UTF-8 text.
    int messageBoxUtf8(std::string_view text, int buttons, std::string_view title);
    // The prompt and default text; empty when cancelled.
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText = {});
    // The same with the default and the answer in UTF-8: any character can be typed.
    std::string inputBoxUtf8(const std::string& prompt, const std::string& title,
                             const std::string& defaultText = {});

    // The names of the files of a directory that match a pattern list, for the file
    // list box; the program gives it its file layer.
    using FileLister = std::function<std::vector<std::string>(const std::string& dir,
                                                              const std::string& patterns)>;
    void setFileLister(FileLister lister) { fileLister_ = std::move(lister); }
    std::vector<std::string> listFiles(const std::string& dir, const std::string& patterns) const;

    void bell();
    void busyPointer(bool busy);
    // After a long wait: what the user typed meanwhile is dropped, not acted on later.
    void dropTypedKeys() { backend_.dropTypedKeys(); }
    // The plain terminal, for text screens shown with the windows off.
    void console(std::string_view bytes) { backend_.consoleWrite(bytes); }
    void waitForKey();
    // Ends the program from inside an event procedure.
    [[noreturn]] void endProgram(int exitCode = 0);
    void note(const std::string& line) { backend_.note(line); }

    // Shows the window's key list (F1, Alt+H).
    void showKeyList(Form& f);
    // The active window's main control takes the focus (after a window or dialog above
    // it closed).
    void refocusActive();

    // A window going away (a message box at the end of its stack frame, say, also when
    // an exception ends its modal show) leaves the z-order and the modal shows.
    void forget(Form& f);

    // Called by the controls' event dispatch to keep a window alive while one of its
    // procedures runs.
    void enter(Form& f) { ++f.busy; }
    void leave(Form& f);

private:
    struct Entry {
        Factory factory;
        std::unique_ptr<Form> instance;
    };
    void dispatchKey(Form& f, const KeyStroke& k);
    void collect();
    bool accepts(const Form& f) const; // may take input with modal windows shown
    bool coversScreen(const Form& f) const;

    Backend& backend_;
    std::map<std::string, Entry> registry_;
    FileLister fileLister_;
    std::vector<std::unique_ptr<Form>> unloaded_; // waiting until their procedures end
    std::vector<Form*> zorder_;                   // bottom first
    std::vector<Form*> modal_;
    std::function<void()> waiting_; // see whileNextWindowWaits
    void runWaitingWork();
    Control* mouseGrab_ = nullptr;
    int questions_ = 0; // modal windows and dialogs shown (or answered unseen) so far
    bool off_ = false;
    int screenRows_ = ScreenRows;
    int screenCols_ = ScreenCols;
};

// The line a terminal smaller than 80 by 25 gets, at start and while it is too small.
std::string tooSmallMessage(int rows, int cols);

// F1, or Alt+H for terminals that keep F1 for themselves: the window's key list.
bool isHelpKey(const KeyStroke& k);

// Keeps a window loaded while one of its event procedures runs.
class EventScope {
public:
    EventScope(Toolkit& t, Form& f) : t_(t), f_(f) { t_.enter(f_); }
    ~EventScope() { t_.leave(f_); }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    Toolkit& t_;
    Form& f_;
};

} // namespace ui
