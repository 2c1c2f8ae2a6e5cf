#include "ui/term/terminal.h"

#include "common/cp437.h"

#include <final/final.h>
#include <final/input/fkey_map.h>
#include <final/input/fkeyboard.h>
#include <final/input/fmouse.h>
#include <final/output/tty/ftermcap.h>
#include <final/output/tty/ftermdata.h>
#include <final/output/tty/ftermios.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace ui::term {

using finalcut::FKey;

bool noColourWanted(const char* noColor) { return noColor != nullptr && *noColor != '\0'; }

bool terminalRefused(const char* term) { return term != nullptr && std::strcmp(term, "dumb") == 0; }

bool terminalSize(int& rows, int& cols) {
    struct winsize ws {};
    if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) {
        return false;
    }
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

namespace {

struct termios g_savedTty;
bool g_haveSavedTty = false;

// FINAL CUT puts a screen update out byte by byte on stdout and flushes it at the end.
// A terminal's stdout is line-buffered in 1 KB pieces, so one update went out in several
// writes, the first ending at the first line feed: held whole, it goes out in one.
char g_outputBuffer[1 << 17];

void restoreTerminalRaw() {
    if (g_haveSavedTty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTty);
    }
    static const char reset[] = "\x1b[0m\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l"
                                "\x1b[?1l\x1b>\x1b[?1049l\x1b[?25h\r\n";
    ssize_t ignored = write(STDOUT_FILENO, reset, sizeof reset - 1);
    (void)ignored;
}

void crashHandler(int sig) {
    restoreTerminalRaw();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Key sequences that many terminals send but that terminfo often does not name:
// Shift and Ctrl with the arrows and the paging keys, in xterm's modifier notation.
void addModifierKeys() {
    struct Extra {
        FKey key;
        const char* seq;
    };
    static const Extra extras[] = {
        {FKey::Shift_left, "\x1b[1;2D"},      {FKey::Shift_right, "\x1b[1;2C"},
        {FKey::Shift_up, "\x1b[1;2A"},        {FKey::Shift_down, "\x1b[1;2B"},
        {FKey::Shift_home, "\x1b[1;2H"},      {FKey::Shift_end, "\x1b[1;2F"},
        {FKey::Ctrl_left, "\x1b[1;5D"},       {FKey::Ctrl_right, "\x1b[1;5C"},
        {FKey::Ctrl_up, "\x1b[1;5A"},         {FKey::Ctrl_down, "\x1b[1;5B"},
        {FKey::Ctrl_home, "\x1b[1;5H"},       {FKey::Ctrl_end, "\x1b[1;5F"},
        {FKey::Shift_Ctrl_left, "\x1b[1;6D"}, {FKey::Shift_Ctrl_right, "\x1b[1;6C"},
        {FKey::Shift_Ctrl_home, "\x1b[1;6H"}, {FKey::Shift_Ctrl_end, "\x1b[1;6F"},
        {FKey::Meta_down, "\x1b[1;3B"},       {FKey::Meta_up, "\x1b[1;3A"},
    };
    auto& map = finalcut::FKeyMap::getKeyCapMap();
    // Entries whose key already has a sequence keep it; the others get the xterm one.
    for (const auto& e : extras) {
        bool known = false;
        for (auto& entry : map) {
            if (entry.num == e.key && entry.string != nullptr && entry.length > 0) {
                known = std::strcmp(entry.string, e.seq) == 0;
                if (known) {
                    break;
                }
            }
        }
        if (known) {
            continue;
        }
        for (auto& entry : map) {
            if (entry.num == e.key && (entry.string == nullptr || entry.length == 0)) {
                entry.string = e.seq;
                entry.length = std::strlen(e.seq);
                known = true;
                break;
            }
        }
    }
    finalcut::FKeyboard::getInstance().setTermcapMap(map);
}

} // namespace

void saveTerminalState() {
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_savedTty) == 0) {
        g_haveSavedTty = true;
    }
}

void installCrashGuard() {
    // These replace the toolkit's own handlers, which leave the cursor hidden.
    for (int sig : {SIGHUP, SIGBUS, SIGFPE, SIGTERM, SIGQUIT, SIGINT, SIGABRT, SIGILL, SIGSEGV}) {
        signal(sig, crashHandler);
    }
}

class App;
class Desktop;

struct Terminal::Impl {
    Terminal* owner = nullptr;
    Toolkit* toolkit = nullptr;
    std::unique_ptr<App> app;
    std::unique_ptr<finalcut::FWidget> root;
    std::unique_ptr<Desktop> desktop;
    std::vector<std::function<bool()>> loops;
    bool dirty = true;
    bool off = false;
    std::exception_ptr pending; // thrown by an event procedure, carried past FINAL CUT
    ScreenBuffer screen;
    // What the window was last given: a redraw of our own hands FINAL CUT only the cells
    // that differ from it, as the window keeps the others.
    ScreenBuffer shown;
    bool shownValid = false;
    bool ownRedraw = false;
    // NO_COLOR: the terminal's own colours, the selection in reverse video.
    bool noColour = false;
    // What was written on the plain screen since the windows went off: the toolkit's
    // own ending clears the screen, so a last message (the fatal one) is written again.
    std::string console;
    // When the screen was last drawn: a gauge moving faster than the eye follows is
    // drawn at most once a frame.
    std::chrono::steady_clock::time_point drawnAt{};

    void paint(finalcut::FWidget& w);
    void repaintNow();
    // Follows the terminal's size: the windows are laid out again and drawn whole.
    void followSize();
    int rows = ScreenRows;
    int cols = ScreenCols;
    template <class F> void guarded(F&& fn) {
        if (pending || off) {
            return;
        }
        try {
            fn();
        } catch (...) {
            pending = std::current_exception();
        }
    }
    void key(FKey k);
    // Ctrl+Z: the terminal as it was found, the program stopped as a shell's job; after
    // `fg` the windows come back as they were.
    void suspend();
};

class App : public finalcut::FApplication {
public:
    App(int& argc, char** argv, Terminal::Impl& impl) : FApplication(argc, argv), impl_(impl) {}
    void flushNow() { forceTerminalUpdate(); }
    // Forgets what the terminal shows, so that the next update writes every cell.
    void invalidateAll() {
        auto* vterm = getVirtualTerminal();
        if (!vterm || !vterm->data) {
            return;
        }
        int cells = vterm->width * vterm->height;
        for (int i = 0; i < cells; ++i) {
            vterm->data[i].attr.bit.no_changes = false;
            vterm->data[i].attr.bit.printed = false;
        }
        for (int y = 0; y < vterm->height; ++y) {
            vterm->changes[y].xmin = 0;
            vterm->changes[y].xmax = static_cast<unsigned>(vterm->width - 1);
        }
        vterm->has_changes = true;
    }

protected:
    void processExternalUserEvent() override {
        if (impl_.pending || (!impl_.loops.empty() && impl_.loops.back()())) {
            exitLoop();
            return;
        }
        impl_.followSize();
        if (impl_.dirty && !impl_.off) {
            impl_.repaintNow();
        }
        waitForInput();
    }

private:
    // FINAL CUT's own wait is a plain sleep of its read blocking time that no key cuts short;
    // with that time set to zero (see useOwnInputWait) the loop waits here instead, on the
    // terminal itself, so that a key wakes it at once and an idle program sleeps.
    void waitForInput() {
        if (!ownInputWait_ || impl_.pending || impl_.off) {
            return;
        }
        auto& keyboard = finalcut::FKeyboard::getInstance();
        // Readable for ever, it would keep the loop from ever waiting: it ends the
        // program as a hangup does.
        if (inputAtItsEnd(keyboard)) {
            std::raise(SIGHUP);
            return;
        }
        if (keyboard.hasPendingInput() || keyboard.hasDataInQueue() ||
            finalcut::FMouseControl::getInstance().hasDataInQueue()) {
            return;
        }
        // Part of a key in the buffer (a lone Esc, the start of a sequence) is decided when
        // the key timeout has passed, so the wait ends then. Otherwise a second's sleep at
        // most: a signal that came just before poll is then seen a little late.
        int timeout = 1000;
        if (keyboard.getKeyBuffer()[0] != '\0') {
            using namespace std::chrono;
            const auto waited =
                duration_cast<microseconds>(system_clock::now() - keyboard.getKeyPressedTime());
            const auto left = static_cast<std::int64_t>(finalcut::FKeyboard::getKeypressTimeout()) -
                              waited.count();
            timeout =
                left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left, 1000000) / 1000) + 1;
        }
        pollfd fd{finalcut::FTermios::getStdIn(), POLLIN, 0};
        const int ready = poll(&fd, 1, timeout);
        if (ready > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // The terminal is gone and every further look finds the same: end as its
            // hangup signal ends the program, also when that signal never came (a
            // program in a session of its own gets none).
            std::raise(SIGHUP);
            return;
        }
        if (ready > 0 && (fd.revents & POLLIN)) {
            // Read at once: a queued key has the next pass of the loop handle it without
            // the few milliseconds FINAL CUT otherwise keeps between two passes.
            keyboard.fetchKeyCode();
        }
    }

    // An input that is readable and has nothing to give: a file or a device at its end
    // (/dev/null). A terminal, a pipe or a file tells how much is left; a device that
    // cannot has been read by FINAL CUT in this pass of the loop, and nothing came.
    static bool inputAtItsEnd(finalcut::FKeyboard& keyboard) {
        pollfd fd{finalcut::FTermios::getStdIn(), POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) {
            return false;
        }
        int left = 0;
        if (ioctl(fd.fd, FIONREAD, &left) == 0) {
            return left == 0;
        }
        return keyboard.getKeyBuffer()[0] == '\0' && !keyboard.hasDataInQueue() &&
               !finalcut::FMouseControl::getInstance().hasDataInQueue();
    }

public:
    // The gpm mouse of the Linux console is read beside the keyboard in FINAL CUT's own
    // wait, which is then kept.
    void useOwnInputWait() {
        if (finalcut::FMouseControl::getInstance().isGpmMouseEnabled()) {
            return;
        }
        ownInputWait_ = true;
        // Both of FINAL CUT's waits off: its check for a key becomes a look without waiting.
        finalcut::FKeyboard::setReadBlockingTime(0);
        finalcut::FKeyboard::setNonBlockingInputSupport(false);
        finalcut::FKeyboard::setKeypressTimeout(kKeyTimeoutUs);
    }

private:
    // How long a lone Esc waits for the rest of a sequence: the bytes of one key come
    // together, and tmux itself waits no longer.
    static constexpr uint64_t kKeyTimeoutUs = 10000;

    Terminal::Impl& impl_;
    bool ownInputWait_ = false;
};

// The one window of FINAL CUT's that the program uses: it covers the terminal,
// draws the toolkit's windows and takes every key and mouse event.
class Desktop : public finalcut::FWindow {
public:
    Desktop(finalcut::FWidget* parent, Terminal::Impl& impl) : FWindow(parent), impl_(impl) {}

    // The terminal's cursor: FINAL CUT places a widget's cursor only for widgets that
    // are no window, so the window sets its own area's cursor, which the terminal
    // update then shows (or hides) at its place.
    void placeCursor(int row, int col, bool visible) {
        setAreaCursor(finalcut::FPoint{col + 1, row + 1}, visible, getVWin());
        // The window's cursor goes to the terminal only with a change of the window: a
        // caret moved with no cell changed is one.
        if (auto* area = getVWin()) {
            area->has_changes = true;
        }
    }

protected:
    void draw() override { impl_.paint(*this); }
    void onKeyPress(finalcut::FKeyEvent* ev) override {
        ev->accept();
        impl_.key(ev->key());
    }
    void onMouseDown(finalcut::FMouseEvent* ev) override { mouse(ev, MouseAction::Press); }
    void onMouseUp(finalcut::FMouseEvent* ev) override { mouse(ev, MouseAction::Release); }
    void onMouseDoubleClick(finalcut::FMouseEvent* ev) override {
        mouse(ev, MouseAction::DoubleClick);
    }
    void onMouseMove(finalcut::FMouseEvent* ev) override { mouse(ev, MouseAction::Drag); }
    void onWheel(finalcut::FWheelEvent* ev) override {
        MouseInput m;
        m.action = ev->getWheel() == finalcut::MouseWheel::Up ? MouseAction::WheelUp
                                                              : MouseAction::WheelDown;
        m.row = ev->getTermY() - 1;
        m.col = ev->getTermX() - 1;
        impl_.guarded([&] { impl_.toolkit->mouse(m); });
        impl_.dirty = true;
    }

private:
    void mouse(finalcut::FMouseEvent* ev, MouseAction action) {
        auto b = ev->getButton();
        if ((static_cast<int>(b) & static_cast<int>(finalcut::MouseButton::Left)) == 0) {
            // The right button counts only as it goes down.
            if (action != MouseAction::Press ||
                (static_cast<int>(b) & static_cast<int>(finalcut::MouseButton::Right)) == 0) {
                return;
            }
            action = MouseAction::RightPress;
        }
        MouseInput m;
        m.action = action;
        m.row = ev->getTermY() - 1;
        m.col = ev->getTermX() - 1;
        if (static_cast<int>(b) & static_cast<int>(finalcut::MouseButton::Shift)) {
            m.shift |= shift::Shift;
        }
        impl_.guarded([&] { impl_.toolkit->mouse(m); });
        impl_.dirty = true;
    }
    Terminal::Impl& impl_;
};

namespace {

// The terminal's key to the toolkit's stroke.
bool translate(FKey k, KeyStroke& out) {
    auto v = static_cast<uint32_t>(k);
    out = KeyStroke{};
    struct Named {
        FKey key;
        int code;
        int shiftState;
    };
    static const Named named[] = {
        {FKey::Return, key::Enter, 0},
        {FKey::Enter, key::Enter, 0},
        {FKey::Escape, key::Escape, 0},
        {FKey::Escape_mintty, key::Escape, 0},
        {FKey::Tab, key::Tab, 0},
        {FKey::Back_tab, key::Tab, shift::Shift},
        {FKey::Backspace, key::Backspace, 0},
        {FKey::Erase, key::Backspace, 0},
        {FKey::Del_char, key::Delete, 0},
        {FKey::Insert, key::Insert, 0},
        {FKey::Home, key::Home, 0},
        {FKey::End, key::End, 0},
        {FKey::Page_up, key::PageUp, 0},
        {FKey::Page_down, key::PageDown, 0},
        {FKey::Up, key::Up, 0},
        {FKey::Down, key::Down, 0},
        {FKey::Left, key::Left, 0},
        {FKey::Right, key::Right, 0},
        {FKey::Shift_up, key::Up, shift::Shift},
        {FKey::Shift_down, key::Down, shift::Shift},
        {FKey::Shift_left, key::Left, shift::Shift},
        {FKey::Shift_right, key::Right, shift::Shift},
        {FKey::Shift_home, key::Home, shift::Shift},
        {FKey::Shift_end, key::End, shift::Shift},
        {FKey::Shift_page_up, key::PageUp, shift::Shift},
        {FKey::Shift_page_down, key::PageDown, shift::Shift},
        {FKey::Shift_del_char, key::Delete, shift::Shift},
        {FKey::Ctrl_left, key::Left, shift::Ctrl},
        {FKey::Ctrl_right, key::Right, shift::Ctrl},
        {FKey::Ctrl_up, key::Up, shift::Ctrl},
        {FKey::Ctrl_down, key::Down, shift::Ctrl},
        {FKey::Ctrl_home, key::Home, shift::Ctrl},
        {FKey::Ctrl_end, key::End, shift::Ctrl},
        {FKey::Ctrl_page_up, key::PageUp, shift::Ctrl},
        {FKey::Ctrl_page_down, key::PageDown, shift::Ctrl},
        {FKey::Shift_Ctrl_left, key::Left, shift::Shift | shift::Ctrl},
        {FKey::Shift_Ctrl_right, key::Right, shift::Shift | shift::Ctrl},
        {FKey::Shift_Ctrl_home, key::Home, shift::Shift | shift::Ctrl},
        {FKey::Shift_Ctrl_end, key::End, shift::Shift | shift::Ctrl},
        {FKey::Meta_down, key::Down, shift::Alt},
        {FKey::Meta_up, key::Up, shift::Alt},
        {FKey::F1, key::F1, 0},
        {FKey::F2, key::F2, 0},
        {FKey::F3, key::F3, 0},
        {FKey::F4, key::F4, 0},
        {FKey::F5, key::F5, 0},
        {FKey::F6, key::F6, 0},
        {FKey::F7, key::F7, 0},
        {FKey::F8, key::F8, 0},
        {FKey::F9, key::F9, 0},
        {FKey::F10, key::F10, 0},
        {FKey::F11, key::F11, 0},
        {FKey::F12, key::F12, 0},
    };
    for (const auto& n : named) {
        if (n.key == k) {
            out = specialKey(n.code, n.shiftState);
            return true;
        }
    }
    if (v == 0x7F) {
        out = specialKey(key::Backspace);
        return true;
    }
    // Alt with a printable character.
    if (v >= 0x02000100 && v <= 0x0200015E) {
        auto ascii = static_cast<char>(v - 0x02000100 + 0x20);
        out = altKey(ascii);
        return true;
    }
    // Ctrl with a letter.
    if (v >= 1 && v <= 26) {
        out.code = static_cast<int>('A' + v - 1);
        out.shift = shift::Ctrl;
        return true;
    }
    if (v >= 0x80 && v < 0xA0) {
        return false; // C1 control characters type nothing
    }
    if (v >= 32 && v < 0x01000000) {
        out = unicodeKey(static_cast<char32_t>(v));
        return true;
    }
    return false;
}

finalcut::FColor fc(int c) { return static_cast<finalcut::FColor>(c & 15); }

} // namespace

void Terminal::Impl::suspend() {
    using finalcut::FTermcap;
    using finalcut::Termcap;
    owner->windowsOff();
    // The user's own screen, as a shell shows it, with the cursor.
    for (const char* cap : {TCAP(t_exit_ca_mode), TCAP(t_cursor_normal)}) {
        if (cap) {
            std::fputs(cap, stdout);
        }
    }
    std::fflush(stdout);
    struct sigaction stop {
    }, before{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &before);
    // Stopped here until the shell continues the program.
    std::raise(SIGTSTP);
    sigaction(SIGTSTP, &before, nullptr);
    owner->windowsOn();
}

void Terminal::Impl::key(FKey k) {
    // Ctrl+Z, which the terminal in raw mode hands over as a character.
    if (static_cast<uint32_t>(k) == 26) {
        suspend();
        return;
    }
    KeyStroke stroke;
    if (!translate(k, stroke)) {
        return;
    }
    guarded([&] { toolkit->key(stroke); });
    dirty = true;
}

void Terminal::Impl::paint(finalcut::FWidget& w) {
    if (!toolkit) {
        return;
    }
    toolkit->render(screen);
    // A redraw that FINAL CUT asks for itself (the window shown, the terminal resized)
    // may find the window's cells gone, and draws them all.
    const int screenRows = screen.rows();
    const int screenCols = screen.cols();
    const bool all =
        !ownRedraw || !shownValid || shown.rows() != screenRows || shown.cols() != screenCols;
    for (int row = 0; row < screenRows; ++row) {
        int col = 0;
        int end = screenCols;
        if (!all) {
            while (col < screenCols && screen.at(row, col) == shown.at(row, col)) {
                ++col;
            }
            if (col == screenCols) {
                continue;
            }
            while (end > col && screen.at(row, end - 1) == shown.at(row, end - 1)) {
                --end;
            }
            // A wide character is drawn whole, from its left half.
            while (col > 0 && screen.at(row, col).rightHalf) {
                --col;
            }
        }
        while (col < end) {
            const Cell& first = screen.at(row, col);
            std::wstring run;
            int start = col;
            while (col < end && screen.at(row, col).fore == first.fore &&
                   screen.at(row, col).back == first.back &&
                   screen.at(row, col).selected == first.selected) {
                const Cell& cell = screen.at(row, col);
                ++col;
                if (cell.rightHalf) {
                    continue; // the terminal fills it with the wide character before
                }
                run += static_cast<wchar_t>(cell.ch);
                for (char32_t mark : cell.marks) {
                    if (mark) {
                        run += static_cast<wchar_t>(mark);
                    }
                }
                if (col < screenCols && screen.at(row, col).rightHalf) {
                    // The next run starts at its own place, whatever width the
                    // terminal gives this character.
                    ++col;
                    break;
                }
            }
            if (noColour) {
                finalcut::FVTermAttribute::setReverse(first.selected);
                w.print() << finalcut::FPoint{start + 1, row + 1}
                          << finalcut::FColorPair{finalcut::FColor::Default,
                                                  finalcut::FColor::Default}
                          << finalcut::FString{run};
            } else {
                w.print() << finalcut::FPoint{start + 1, row + 1}
                          << finalcut::FColorPair{fc(first.fore), fc(first.back)}
                          << finalcut::FString{run};
            }
        }
    }
    if (noColour) {
        finalcut::FVTermAttribute::setReverse(false);
    }
    shown = screen;
    shownValid = true;
    if (desktop) {
        desktop->placeCursor(std::max(screen.cursorRow, 0), screen.cursorCol,
                             screen.cursorRow >= 0);
    }
}

void Terminal::Impl::followSize() {
    int r = 0, c = 0;
    if (off || !toolkit || !terminalSize(r, c) || r <= 0 || c <= 0 || (r == rows && c == cols)) {
        return;
    }
    rows = r;
    cols = c;
    const finalcut::FSize size{static_cast<std::size_t>(cols), static_cast<std::size_t>(rows)};
    root->setGeometry(finalcut::FPoint{1, 1}, size);
    desktop->setGeometry(finalcut::FPoint{1, 1}, size);
    // A window's own layout procedure runs: what it throws is carried past FINAL CUT.
    guarded([&] { toolkit->setScreenSize(rows, cols); });
    shownValid = false;
    finalcut::FVTerm::getFOutput()->clearTerm();
    app->invalidateAll();
    dirty = true;
}

void Terminal::Impl::repaintNow() {
    dirty = false;
    if (!desktop || off) {
        return;
    }
    ownRedraw = true;
    desktop->redraw();
    ownRedraw = false;
    app->flushNow();
    drawnAt = std::chrono::steady_clock::now();
}

Terminal::Terminal() : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    saveTerminalState();
    impl_->noColour = noColourWanted(std::getenv("NO_COLOR"));
    // FINAL CUT reads its own options from argv: it never sees ours.
    static char name[] = "tallpost";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    std::fflush(stdout);
    std::setvbuf(stdout, g_outputBuffer, _IOFBF, sizeof g_outputBuffer);
    impl_->app = std::make_unique<App>(argc, argv, *impl_);
    impl_->app->initTerminal();
    impl_->app->useOwnInputWait();
    addModifierKeys();
    // FINAL CUT takes one main widget; the drawing window is its child.
    int rows = ScreenRows, cols = ScreenCols;
    if (terminalSize(rows, cols) && rows > 0 && cols > 0) {
        impl_->rows = rows;
        impl_->cols = cols;
    }
    const finalcut::FSize size{static_cast<std::size_t>(impl_->cols),
                               static_cast<std::size_t>(impl_->rows)};
    impl_->root = std::make_unique<finalcut::FWidget>(impl_->app.get());
    impl_->root->setGeometry(finalcut::FPoint{1, 1}, size);
    finalcut::FWidget::setMainWidget(impl_->root.get());
    impl_->desktop = std::make_unique<Desktop>(impl_->root.get(), *impl_);
    impl_->desktop->setGeometry(finalcut::FPoint{1, 1}, size);
    impl_->root->show();
    impl_->desktop->show();
    impl_->desktop->activateWindow();
    impl_->desktop->setFocus();
    installCrashGuard();
}

Terminal::~Terminal() {
    bool off = impl_->off;
    impl_->desktop.reset();
    impl_->root.reset();
    impl_->app.reset();
    if (off && !impl_->console.empty()) {
        std::fwrite(impl_->console.data(), 1, impl_->console.size(), stdout);
    }
    std::fflush(stdout);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

void Terminal::attach(Toolkit& toolkit) {
    impl_->toolkit = &toolkit;
    toolkit.setScreenSize(impl_->rows, impl_->cols);
    impl_->dirty = true;
}

void Terminal::runLoop(Toolkit&, const std::function<bool()>& done) {
    if (done()) {
        return;
    }
    impl_->loops.push_back(done);
    impl_->repaintNow();
    impl_->app->enterLoop();
    impl_->loops.pop_back();
    if (impl_->pending) {
        // Rethrown here, in our own frame, and caught again by the event dispatch one
        // loop further out until it reaches main().
        std::exception_ptr e = impl_->pending;
        impl_->pending = nullptr;
        std::rethrow_exception(e);
    }
}

void Terminal::screenChanged() { impl_->dirty = true; }

void Terminal::redrawNow() { impl_->repaintNow(); }

void Terminal::redrawSoon() {
    // About sixty frames a second: each drawing of a gauge's step otherwise costs more
    // than the step (hundreds of conferences counted in milliseconds).
    constexpr auto kFrame = std::chrono::milliseconds(16);
    if (std::chrono::steady_clock::now() - impl_->drawnAt < kFrame) {
        impl_->dirty = true;
        return;
    }
    impl_->repaintNow();
}

void Terminal::windowsOff() {
    using finalcut::FTermcap;
    using finalcut::Termcap;
    auto& app = *impl_->app;
    app.flushNow();
    finalcut::FVTermAttribute::setNormal();
    finalcut::FVTerm::getFOutput()->clearTerm();
    app.flushNow();
    finalcut::FMouseControl::getInstance().disable();
    // The plain screen stays the alternate one: what the user's own screen showed before
    // the program started is still there at its end, and no text screen or outside program
    // run in between is left on it.
    for (const char* cap :
         {TCAP(t_exit_attribute_mode), TCAP(t_cursor_normal), TCAP(t_keypad_local)}) {
        if (cap) {
            std::fputs(cap, stdout);
        }
    }
    std::fflush(stdout);
    finalcut::FTermios::unsetRawMode();
    finalcut::FTermios::restoreTTYsettings();
    impl_->off = true;
    impl_->console.clear();
}

void Terminal::windowsOn() {
    using finalcut::FTermcap;
    using finalcut::Termcap;
    auto& app = *impl_->app;
    finalcut::FTermios::unsetHardwareEcho();
    finalcut::FTermios::setRawMode();
    for (const char* cap : {TCAP(t_enter_ca_mode), TCAP(t_keypad_xmit), TCAP(t_enable_acs),
                            TCAP(t_exit_attribute_mode)}) {
        if (cap) {
            std::fputs(cap, stdout);
        }
    }
    if (finalcut::FTermData::getInstance().isCursorHidden()) {
        if (const char* cap = TCAP(t_cursor_invisible)) {
            std::fputs(cap, stdout);
        }
    }
    std::fflush(stdout);
    finalcut::FMouseControl::getInstance().enable();
    finalcut::FVTermAttribute::setNormal();
    finalcut::FVTerm::getFOutput()->clearTerm();
    impl_->off = false;
    // The terminal may have been resized while the windows were off.
    impl_->followSize();
    // Everything is drawn again: the terminal's copy of the screen is gone.
    impl_->shownValid = false;
    app.invalidateAll();
    impl_->dirty = true;
    impl_->repaintNow();
}

void Terminal::bell() { finalcut::FVTerm::getFOutput()->beep(); }

void Terminal::dropTypedKeys() {
    // The keys wait in the terminal's input queue, no loop having read them meanwhile,
    // or in FINAL CUT's buffer when one had begun to.
    tcflush(finalcut::FTermios::getStdIn(), TCIFLUSH);
    finalcut::FKeyboard::getInstance().clearKeyBuffer();
}

void Terminal::consoleWrite(std::string_view bytes) {
    if (impl_->console.size() < 65536) {
        impl_->console.append(bytes);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

WaitInput keyWaitInput(std::string_view bytes, std::size_t& used) {
    used = bytes.size();
    if (bytes.empty()) {
        return WaitInput::Incomplete;
    }
    if (bytes[0] != '\x1b') {
        return WaitInput::Answer;
    }
    const std::string_view sgr = "\x1b[<", x10 = "\x1b[M";
    if (bytes.size() < sgr.size()) {
        // An Esc alone, or the start of a report still on its way.
        return sgr.substr(0, bytes.size()) == bytes ? WaitInput::Incomplete : WaitInput::Answer;
    }
    if (bytes.substr(0, sgr.size()) == sgr) {
        // ESC [ < button ; column ; row, then M for a press or m for a release.
        int button = 0;
        int fields = 0;
        bool digits = false;
        for (std::size_t i = sgr.size(); i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c >= '0' && c <= '9') {
                if (fields == 0) {
                    button = std::min(button * 10 + (c - '0'), 1 << 16);
                }
                digits = true;
            } else if (c == ';' && digits && fields < 2) {
                ++fields;
                digits = false;
            } else if ((c == 'M' || c == 'm') && digits && fields == 2) {
                used = i + 1;
                const bool press = c == 'M' && (button & (32 | 64)) == 0 && (button & 3) != 3;
                return press ? WaitInput::Answer : WaitInput::Ignore;
            } else {
                return WaitInput::Answer; // no mouse report after all
            }
        }
        return WaitInput::Incomplete;
    }
    if (bytes.substr(0, x10.size()) == x10) {
        // The older report: ESC [ M and three bytes, the button's first, each plus 32.
        if (bytes.size() < x10.size() + 3) {
            return WaitInput::Incomplete;
        }
        used = x10.size() + 3;
        const int button = static_cast<unsigned char>(bytes[x10.size()]) - 32;
        const bool press = (button & (32 | 64)) == 0 && (button & 3) != 3;
        return press ? WaitInput::Answer : WaitInput::Ignore;
    }
    return WaitInput::Answer;
}

void Terminal::consoleKeyWait() {
    std::fflush(stdout);
    struct termios saved {};
    bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        struct termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        // A click answers too: the terminal reports the mouse's buttons while the wait
        // lasts (the SGR form, which tells a release from a press).
        static const char on[] = "\x1b[?1000h\x1b[?1006h";
        ssize_t ignored = write(STDOUT_FILENO, on, sizeof on - 1);
        (void)ignored;
    }
    // A key, or a mouse button going down, ends the wait. What the mouse reports
    // besides (the release of the click that opened the page, a move, the wheel) is read
    // and passed over.
    std::string input;
    char first = 0;
    for (bool answered = false; !answered;) {
        char buf[64];
        ssize_t n = 0;
        if (input.empty()) {
            n = read(STDIN_FILENO, buf, tty ? 1 : sizeof buf);
        } else {
            // The rest of a report or of a key's sequence comes within a few milliseconds;
            // an Esc that nothing follows is the Esc key.
            pollfd fd{STDIN_FILENO, POLLIN, 0};
            if (poll(&fd, 1, 10) <= 0) {
                break;
            }
            n = read(STDIN_FILENO, buf, sizeof buf);
        }
        if (n <= 0) {
            break;
        }
        input.append(buf, static_cast<std::size_t>(n));
        for (;;) {
            std::size_t used = 0;
            const WaitInput what = keyWaitInput(input, used);
            if (what == WaitInput::Answer) {
                first = input[0];
                answered = true;
                break;
            }
            if (what == WaitInput::Incomplete) {
                break;
            }
            input.erase(0, used);
            if (input.empty()) {
                break;
            }
        }
    }
    if (tty) {
        // A key that sends a sequence (an arrow, F1) counts as one key: what came with it
        // is read away, and after an Esc what follows within a few milliseconds.
        struct termios drain = saved;
        drain.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        drain.c_cc[VMIN] = 0;
        drain.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &drain);
        char rest[64];
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        while (poll(&fd, 1, first == '\x1b' ? 10 : 0) > 0 &&
               read(STDIN_FILENO, rest, sizeof rest) > 0) {
        }
        static const char off[] = "\x1b[?1006l\x1b[?1000l";
        ssize_t ignored = write(STDOUT_FILENO, off, sizeof off - 1);
        (void)ignored;
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
}

void Terminal::setBusyPointer(bool) {
    // A terminal has no busy mouse pointer to show.
}

} // namespace ui::term
