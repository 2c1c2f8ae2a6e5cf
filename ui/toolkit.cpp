#include "ui/toolkit.h"

#include "common/cp437.h"
#include "ui/dialogs.h"
#include "ui/option_button.h"
#include "ui/unicode.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

namespace ui {

namespace {

// Shown, and so is every frame around it: a control in a frame inside a hidden frame
// takes no click.
bool shownWithFrames(const Control& c) {
    for (const Control* p = &c; p; p = p->container()) {
        if (!p->visible()) {
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------- keys

KeyStroke charKey(unsigned char c) {
    KeyStroke k;
    k.ch = c;
    if (c >= 'a' && c <= 'z') {
        k.code = c - 'a' + 'A';
    } else if (c >= 'A' && c <= 'Z') {
        k.code = c;
        k.shift = shift::Shift;
    } else if (c == '\r') {
        k.code = key::Enter;
    } else if (c == 27) {
        k.code = key::Escape;
    } else if (c == 8) {
        k.code = key::Backspace;
    } else if (c == '\t') {
        k.code = key::Tab;
    } else if (c <= ' ' || (c >= '0' && c <= '9')) {
        k.code = c;
    }
    // Other characters have no key code of their own: their byte values are the codes
    // of other keys ('.' is Delete, '$' is Home, '{' is F12).
    return k;
}

KeyStroke specialKey(int code, int shiftState) {
    KeyStroke k;
    k.code = code;
    k.shift = shiftState;
    // The keys that type a control character deliver it to the key-press procedure too.
    if (shiftState == shift::None || shiftState == shift::Shift) {
        if (code == key::Enter || code == key::Escape || code == key::Backspace ||
            (code == key::Tab && shiftState == shift::None)) {
            k.ch = code;
        }
    }
    return k;
}

KeyStroke altKey(char letter) {
    KeyStroke k;
    k.code = std::toupper(static_cast<unsigned char>(letter));
    k.shift = shift::Alt;
    return k;
}

KeyStroke unicodeKey(char32_t ch) {
    if (ch < 0x80) {
        return charKey(static_cast<unsigned char>(ch));
    }
    KeyStroke k;
    k.ch = cp437::fromUnicode(ch);
    k.unicode = ch;
    return k;
}

std::string ScreenBuffer::rowText(int row) const {
    std::string out;
    for (int c = 0; c < cols_; ++c) {
        if (!at(row, c).rightHalf) {
            message::appendUtf8(out, at(row, c).ch);
            for (char32_t m : at(row, c).marks) {
                if (m) {
                    message::appendUtf8(out, m);
                }
            }
        }
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

std::string ScreenBuffer::text() const {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
        out += rowText(r);
        out += '\n';
    }
    return out;
}

// ---------------------------------------------------------------------------- Painter

namespace {

Rect intersect(Rect a, Rect b) {
    int top = std::max(a.row, b.row);
    int left = std::max(a.col, b.col);
    int bottom = std::min(a.row + a.rows, b.row + b.rows);
    int right = std::min(a.col + a.cols, b.col + b.cols);
    return Rect{top, left, std::max(0, bottom - top), std::max(0, right - left)};
}

// Single and double box-drawing characters of CP437.
struct BoxChars {
    unsigned char tl, tr, bl, br, h, v;
};
constexpr BoxChars kSingle{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr BoxChars kDouble{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

} // namespace

unsigned char scrollArrow(int which); // controls.cpp

Painter Painter::clipped(Rect r) const { return Painter(buf_, intersect(clip_, r)); }

namespace {

// Every CP437 glyph takes one cell; the screen is drawn mostly of them.
const std::array<char32_t, 256> kCp437Glyphs = [] {
    std::array<char32_t, 256> g{};
    for (int b = 0; b < 256; ++b) {
        g[b] = cp437::toUnicode(static_cast<unsigned char>(b));
    }
    return g;
}();

} // namespace

void Painter::put(int row, int col, unsigned char ch, int fore, int back) {
    if (clip_.contains(row, col) && buf_.inside(row, col)) {
        place(row, col, kCp437Glyphs[ch], fore, back, false);
    }
}

void Painter::unpair(Cell* cells, int col) {
    // Drawing over one half of a wide character leaves a blank in the other half.
    if (cells[col].rightHalf && col > 0) {
        cells[col - 1].ch = U' ';
        cells[col - 1].marks = {};
    } else if (!cells[col].rightHalf && col + 1 < buf_.cols() && cells[col + 1].rightHalf) {
        cells[col + 1].rightHalf = false;
        cells[col + 1].ch = U' ';
    }
}

inline void Painter::place(int row, int col, char32_t ch, int fore, int back, bool rightHalf) {
    Cell* cells = buf_.row(row);
    Cell& cell = cells[col];
    if (buf_.hasWide) {
        unpair(cells, col);
    }
    cell.ch = ch;
    cell.marks = {};
    cell.rightHalf = rightHalf;
    cell.fore = static_cast<uint8_t>(fore & 15);
    cell.back = static_cast<uint8_t>(back & 15);
    cell.selected = back >= 0 && (back & color::Selected) != 0;
}

void Painter::joinMark(int row, int col, char32_t mark) {
    // The mark goes to the cell it follows: the left half of a wide character.
    if (!buf_.inside(row, col) || !clip_.contains(row, col)) {
        return;
    }
    Cell* cells = buf_.row(row);
    if (cells[col].rightHalf && col > 0) {
        --col;
    }
    for (char32_t& m : cells[col].marks) {
        if (m == 0) {
            m = mark;
            return;
        }
    }
}

int Painter::putChar(int row, int col, char32_t ch, int fore, int back) {
    char32_t c = unicode::shown(ch);
    int w = unicode::width(c);
    if (w == 0) {
        joinMark(row, col - 1, c);
        return 0;
    }
    if (w == 2 && (!clip_.contains(row, col + 1) || !buf_.inside(row, col + 1))) {
        // No room for the right half.
        c = U' ';
        w = 1;
    }
    if (!clip_.contains(row, col) || !buf_.inside(row, col)) {
        return w;
    }
    place(row, col, c, fore, back, false);
    if (w == 2) {
        buf_.hasWide = true;
        place(row, col + 1, U' ', fore, back, true);
    }
    return w;
}

void Painter::text(int row, int col, const std::string& s, int fore, int back, int maxCols) {
    int n = static_cast<int>(s.size());
    if (maxCols >= 0) {
        n = std::min(n, maxCols);
    }
    for (int i = 0; i < n; ++i) {
        put(row, col + i, static_cast<unsigned char>(s[i]), fore, back);
    }
}

int Painter::textUnicode(int row, int col, std::u32string_view s, int fore, int back, int maxCols) {
    if (maxCols < 0) {
        maxCols = std::max(0, clip_.col + clip_.cols - col);
    }
    int used = 0;
    for (char32_t ch : s) {
        if (ch == U'\t') {
            const int blanks = std::min(unicode::tabWidth(used), maxCols - used);
            for (int i = 0; i < blanks; ++i) {
                putChar(row, col + used++, U' ', fore, back);
            }
            if (used >= maxCols) {
                break;
            }
            continue;
        }
        int w = unicode::width(unicode::shown(ch));
        if (used + w > maxCols) {
            if (used < maxCols) {
                putChar(row, col + used, U' ', fore, back);
                ++used;
            }
            break;
        }
        used += putChar(row, col + used, ch, fore, back);
    }
    return used;
}

int Painter::textUtf8(int row, int col, std::string_view utf8, int fore, int back, int maxCols) {
    return textUnicode(row, col, message::fromUtf8(utf8), fore, back, maxCols);
}

void Painter::fill(Rect r, unsigned char ch, int fore, int back) {
    Rect area = intersect(intersect(r, clip_), Rect{0, 0, buf_.rows(), buf_.cols()});
    if (!buf_.hasWide) {
        // No halves to mind: whole runs of cells at once.
        Cell cell;
        cell.ch = kCp437Glyphs[ch];
        cell.fore = static_cast<uint8_t>(fore & 15);
        cell.back = static_cast<uint8_t>(back & 15);
        cell.selected = back >= 0 && (back & color::Selected) != 0;
        for (int row = area.row; row < area.row + area.rows; ++row) {
            // One cell, then copies of what is written, doubling.
            Cell* cells = buf_.row(row) + area.col;
            const int n = area.cols;
            if (n <= 0) {
                break;
            }
            cells[0] = cell;
            for (int done = 1; done < n;) {
                const int more = std::min(done, n - done);
                std::memcpy(cells + done, cells, static_cast<size_t>(more) * sizeof(Cell));
                done += more;
            }
        }
        return;
    }
    for (int row = area.row; row < area.row + area.rows; ++row) {
        for (int col = area.col; col < area.col + area.cols; ++col) {
            place(row, col, kCp437Glyphs[ch], fore, back, false);
        }
    }
}

void Painter::box(Rect r, int fore, int back, const std::string& caption, bool doubleLine) {
    if (r.rows < 2 || r.cols < 2) {
        return;
    }
    const BoxChars& b = doubleLine ? kDouble : kSingle;
    int bottom = r.row + r.rows - 1;
    int right = r.col + r.cols - 1;
    for (int c = r.col + 1; c < right; ++c) {
        put(r.row, c, b.h, fore, back);
        put(bottom, c, b.h, fore, back);
    }
    for (int row = r.row + 1; row < bottom; ++row) {
        put(row, r.col, b.v, fore, back);
        put(row, right, b.v, fore, back);
    }
    put(r.row, r.col, b.tl, fore, back);
    put(r.row, right, b.tr, fore, back);
    put(bottom, r.col, b.bl, fore, back);
    put(bottom, right, b.br, fore, back);
    if (!caption.empty() && r.cols > 4) {
        std::string t = " " + captionText(caption) + " ";
        text(r.row, r.col + 2, t, fore, back, r.cols - 4);
    }
}

void Painter::vbar(int row, int col, int rows, int pos, int range, int fore, int back) {
    if (rows < 2) {
        return;
    }
    put(row, col, scrollArrow(0), fore, back);
    put(row + rows - 1, col, scrollArrow(1), fore, back);
    for (int r = row + 1; r < row + rows - 1; ++r) {
        put(r, col, 0xB0, fore, back);
    }
    int track = rows - 2;
    if (track > 0) {
        put(row + 1 + thumbCell(pos, track, range), col, 0xDB, fore, back);
    }
}

void Painter::hbar(int row, int col, int cols, int pos, int range, int fore, int back) {
    if (cols < 2) {
        return;
    }
    put(row, col, scrollArrow(2), fore, back);
    put(row, col + cols - 1, scrollArrow(3), fore, back);
    for (int c = col + 1; c < col + cols - 1; ++c) {
        put(row, c, 0xB0, fore, back);
    }
    int track = cols - 2;
    if (track > 0) {
        put(row, col + 1 + thumbCell(pos, track, range), 0xDB, fore, back);
    }
}

void Painter::cursor(int row, int col) {
    if (clip_.contains(row, col)) {
        buf_.cursorRow = row;
        buf_.cursorCol = col;
    }
}

// ---------------------------------------------------------------------------- Toolkit

Toolkit::Toolkit(Backend& backend) : backend_(backend) {}

Toolkit::~Toolkit() {
    // The windows go first, while the lists they take themselves off still exist.
    unloaded_.clear();
    registry_.clear();
    zorder_.clear();
    modal_.clear();
}

void Toolkit::registerForm(const std::string& name, Factory factory) {
    registry_[name].factory = std::move(factory);
}

Form& Toolkit::form(const std::string& name) {
    auto it = registry_.find(name);
    if (it == registry_.end()) {
        throw UiError("no window named " + name);
    }
    Entry& e = it->second;
    if (!e.instance) {
        e.instance = e.factory();
        if (e.instance->laidRows() != screenRows_ || e.instance->laidCols() != screenCols_) {
            e.instance->layOut(screenRows_, screenCols_);
        }
        e.instance->loadNow();
        // Its load procedure may have unloaded it again.
        if (!e.instance) {
            throw UiError("window " + name + " was unloaded while it loaded");
        }
    }
    return *e.instance;
}

bool Toolkit::isLoaded(const std::string& name) const {
    auto it = registry_.find(name);
    return it != registry_.end() && it->second.instance != nullptr;
}

std::vector<std::string> Toolkit::listFiles(const std::string& dir,
                                            const std::string& patterns) const {
    return fileLister_ ? fileLister_(dir, patterns) : std::vector<std::string>{};
}

bool Toolkit::accepts(const Form& f) const {
    if (!f.isVisible()) {
        return false;
    }
    if (modal_.empty()) {
        return true;
    }
    // With a modal window shown, only it and the windows shown above it take input.
    auto top = std::find(zorder_.begin(), zorder_.end(), modal_.back());
    auto self = std::find(zorder_.begin(), zorder_.end(), &f);
    return top == zorder_.end() || self >= top;
}

Form* Toolkit::activeForm() const {
    for (auto it = zorder_.rbegin(); it != zorder_.rend(); ++it) {
        if (accepts(**it)) {
            return *it;
        }
    }
    return nullptr;
}

void Toolkit::show(Form& f, bool modal) {
    if (f.laidRows() != screenRows_ || f.laidCols() != screenCols_) {
        f.layOut(screenRows_, screenCols_);
    }
    f.loadNow();
    bool wasVisible = f.isVisible();
    zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), &f), zorder_.end());
    zorder_.push_back(&f);
    f.setVisibleFlag(true, modal || f.isModal());
    if (!wasVisible && activeForm() == &f) {
        // A window opens on its main list, wherever the focus was when it closed.
        f.focusMain();
    }
    if (!f.activeControl()) {
        f.focusNext(false);
    }
    if (!wasVisible) {
        note("show " + f.name() + (modal ? " (modal)" : ""));
        EventScope scope(*this, f);
        f.onShow();
    }
    changed();
    if (!modal || !f.isVisible()) {
        return;
    }
    // The window stays alive until the loop has seen it hidden.
    EventScope keep(*this, f);
    ++questions_;
    modal_.push_back(&f);
    try {
        if (waiting_) {
            backend_.redrawNow(); // the window is seen while the work runs
            runWaitingWork();
        }
        backend_.runLoop(*this, [&f] { return !f.isVisible(); });
    } catch (...) {
        modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
        throw;
    }
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
    changed();
}

void Toolkit::runWaitingWork() {
    if (std::function<void()> work = std::exchange(waiting_, nullptr)) {
        work();
    }
}

void Toolkit::hide(Form& f) {
    if (!f.isVisible()) {
        return;
    }
    const bool wasActive = activeForm() == &f;
    f.setVisibleFlag(false, false);
    zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), &f), zorder_.end());
    if (mouseGrab_ && &mouseGrab_->form() == &f) {
        mouseGrab_ = nullptr;
    }
    note("hide " + f.name());
    {
        EventScope scope(*this, f);
        f.onHide();
    }
    if (wasActive) {
        refocusActive();
    }
    changed();
}

void Toolkit::refocusActive() {
    // The window underneath takes the keys again on its main list: the button that
    // opened the closed window would take digits and letters for itself.
    if (Form* now = activeForm()) {
        EventScope scope(*this, *now);
        now->focusMain();
    }
}

void Toolkit::unload(Form& f) {
    hide(f);
    for (auto& [name, e] : registry_) {
        if (e.instance.get() == &f) {
            note("unload " + name);
            unloaded_.push_back(std::move(e.instance));
            break;
        }
    }
    collect();
}

void Toolkit::forget(Form& f) {
    zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), &f), zorder_.end());
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &f), modal_.end());
    if (mouseGrab_ && &mouseGrab_->form() == &f) {
        mouseGrab_ = nullptr;
    }
}

void Toolkit::leave(Form& f) {
    --f.busy;
    if (f.busy == 0) {
        collect();
    }
}

void Toolkit::collect() {
    // Unloaded windows go once none of their procedures is running any more.
    std::erase_if(unloaded_, [](const std::unique_ptr<Form>& f) { return f->busy == 0; });
}

// ---------------------------------------------------------------------------- input

namespace {

// A frame's access key moves the focus to what the frame holds: the chosen option of
// its group when it holds one, else its first control that can take the focus.
void focusIntoFrame(Form& f, const Control& frame) {
    Control* first = nullptr;
    for (auto& c : f.controls()) {
        if (c->container() != &frame || !c->canFocus() || !c->live()) {
            continue;
        }
        if (c->kind() == Kind::Option && static_cast<const OptionButton&>(*c).value()) {
            f.focus(c.get());
            return;
        }
        if (!first) {
            first = c.get();
        }
    }
    if (first) {
        f.focus(first);
    }
}

// A label's access key moves the focus to the first control after it in the layout
// (the focus order) that can take it now, going round to the top.
void focusAfterLabel(Form& f, const Control& label) {
    const auto& all = f.controls();
    auto at = std::find_if(all.begin(), all.end(), [&](auto& c) { return c.get() == &label; });
    if (at == all.end()) {
        return;
    }
    const size_t start = static_cast<size_t>(at - all.begin()), n = all.size();
    for (size_t step = 1; step < n; ++step) {
        Control* c = all[(start + step) % n].get();
        if (c->canFocus() && c->live()) {
            f.focus(c);
            return;
        }
    }
}

} // namespace

void Toolkit::key(const KeyStroke& k) {
    Form* f = activeForm();
    // Nothing is done that the user cannot see.
    if (!f || screenTooSmall()) {
        return;
    }
    EventScope scope(*this, *f);
    dispatchKey(*f, k);
}

void Toolkit::dispatchKey(Form& f, const KeyStroke& k) {
    Control* c = f.activeControl();
    if (c && !c->live()) {
        f.focusNext(false);
        c = f.activeControl();
    }
    if (c) {
        KeyStroke k2 = k;
        // A character without a key code (such as an accented letter) goes to the key
        // press procedure alone.
        if (k2.code && c->on.keyDown) {
            EventScope s(*this, f);
            c->on.keyDown(c->index(), k2.code, k2.shift);
            if (k2.code == 0) {
                return;
            }
        }
        if (k2.ch && c->on.keyPress) {
            EventScope s(*this, f);
            int typed = k2.ch;
            c->on.keyPress(c->index(), k2.ch);
            if (k2.ch == 0) {
                return;
            }
            if (k2.ch != typed) {
                // The procedure put a CP437 character of its own in place of the typed one.
                k2.unicode = 0;
            }
        }
        // A procedure may have moved the focus or closed the window.
        if (activeForm() != &f || f.activeControl() != c) {
            return;
        }
        if (c->handleKey(k2)) {
            return;
        }
    }
    if (f.onFormKey(k)) {
        return;
    }
    if (isHelpKey(k) && !f.keys().keys.empty()) {
        showKeyList(f);
        return;
    }
    if (k.code == key::Tab && !(k.shift & (shift::Alt | shift::Ctrl))) {
        f.focusNext((k.shift & shift::Shift) != 0);
        return;
    }
    if (k.code == key::Escape) {
        if (Control* cancel = f.cancelButton(); cancel && cancel->live()) {
            static_cast<Button*>(cancel)->press();
        }
        return;
    }
    // Access keys: Alt and the letter anywhere; the plain letter while a button or an
    // option button has the focus.
    bool alt = (k.shift & shift::Alt) != 0;
    bool plain = !alt && !(k.shift & shift::Ctrl) && c &&
                 (c->kind() == Kind::Button || c->kind() == Kind::Option);
    if ((alt || plain) && k.code >= '0' && k.code <= 'Z') {
        char letter = static_cast<char>(k.code);
        for (auto& ctl : f.controls()) {
            if (ctl->accessKey() == letter && ctl->live()) {
                if (ctl->kind() == Kind::Frame) {
                    focusIntoFrame(f, *ctl);
                    if (static_cast<const Frame&>(*ctl).flips()) {
                        flipChoice(f, *ctl);
                    }
                    return;
                }
                if (ctl->kind() == Kind::Label) {
                    focusAfterLabel(f, *ctl);
                    return;
                }
                f.focus(ctl.get());
                ctl->activate();
                return;
            }
        }
        return;
    }
    // Arrows move between buttons, as in a DOS dialog.
    if (c && c->kind() == Kind::Button && k.shift == shift::None &&
        (k.code == key::Left || k.code == key::Right || k.code == key::Up || k.code == key::Down)) {
        f.focusNext(k.code == key::Left || k.code == key::Up);
    }
}

void Toolkit::mouse(const MouseInput& m) {
    if (screenTooSmall()) {
        return;
    }
    if (m.action == MouseAction::RightPress) {
        // The right button backs out of the window, as Esc does.
        key(specialKey(key::Escape));
        return;
    }
    if (mouseGrab_ && (m.action == MouseAction::Drag || m.action == MouseAction::Release)) {
        Control* c = mouseGrab_;
        if (m.action == MouseAction::Release) {
            mouseGrab_ = nullptr;
        }
        // A window that the click opened lies over the control now: its moves and its
        // release are not the control's.
        if (!accepts(c->form())) {
            mouseGrab_ = nullptr;
            return;
        }
        EventScope scope(*this, c->form());
        c->handleMouse(m, m.row, m.col);
        return;
    }
    if (m.action == MouseAction::Release || m.action == MouseAction::Drag) {
        return;
    }
    Form* target = nullptr;
    for (auto it = zorder_.rbegin(); it != zorder_.rend(); ++it) {
        if ((*it)->rect().contains(m.row, m.col)) {
            target = *it;
            break;
        }
    }
    // An open drop-down list lies over everything.
    if (Form* f = activeForm()) {
        for (auto& ctl : f->controls()) {
            if (ctl->kind() == Kind::ComboBox) {
                auto* combo = static_cast<ComboBox*>(ctl.get());
                if (combo->droppedDown()) {
                    EventScope scope(*this, *f);
                    combo->handleMouse(m, m.row, m.col);
                    return;
                }
            }
        }
    }
    if (!target || !accepts(*target)) {
        if (m.action == MouseAction::Press && !target) {
            return;
        }
        if (target && !accepts(*target)) {
            bell();
        }
        return;
    }
    if (target != zorder_.back()) {
        // Clicking a window brings it to the front.
        zorder_.erase(std::remove(zorder_.begin(), zorder_.end(), target), zorder_.end());
        zorder_.push_back(target);
        changed();
    }
    EventScope scope(*this, *target);
    const auto& controls = target->controls();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        Control* c = it->get();
        if (!c->screenRect().contains(m.row, m.col) || !shownWithFrames(*c)) {
            continue;
        }
        if (c->kind() == Kind::Frame) {
            continue; // the frame's own controls lie inside it
        }
        if (!c->live()) {
            return;
        }
        if (c->canFocus() && m.action != MouseAction::WheelUp &&
            m.action != MouseAction::WheelDown) {
            const int asked = questions_;
            target->focus(c);
            if (target->activeControl() != c) {
                return;
            }
            if (questions_ != asked && m.action == MouseAction::Press &&
                c->kind() == Kind::Button) {
                // The field left asked a question first, and the mouse was let go while
                // it was open (or is let go later, and does nothing more): the click
                // presses the button now that the question is answered.
                static_cast<Button*>(c)->press();
                return;
            }
        }
        // The control follows the mouse until it is let go; a button is pressed by the
        // release of a single click only.
        if (m.action == MouseAction::Press ||
            (m.action == MouseAction::DoubleClick && c->kind() != Kind::Button)) {
            mouseGrab_ = c;
        }
        c->handleMouse(m, m.row, m.col);
        if (!c->canFocus() &&
            (m.action == MouseAction::Press || m.action == MouseAction::DoubleClick)) {
            // Labels and the like only report the click.
            auto& handler = m.action == MouseAction::Press ? c->on.click : c->on.dblClick;
            if (handler) {
                handler(c->index());
            }
        }
        return;
    }
}

void Toolkit::clickControl(Control& c) {
    Form& f = c.form();
    if (!accepts(f)) {
        throw UiError("window " + f.name() + " does not take input now");
    }
    if (!c.live()) {
        note("click on " + c.name() + " ignored: disabled or hidden");
        return;
    }
    EventScope scope(*this, f);
    if (c.canFocus()) {
        f.focus(&c);
        if (f.activeControl() != &c) {
            return;
        }
    }
    switch (c.kind()) {
    case Kind::Button:
    case Kind::Option: c.activate(); break;
    default:
        if (c.on.click) {
            c.on.click(c.index());
        }
        break;
    }
}

void Toolkit::doubleClickControl(Control& c) {
    Form& f = c.form();
    if (!accepts(f)) {
        throw UiError("window " + f.name() + " does not take input now");
    }
    if (!c.live()) {
        return;
    }
    EventScope scope(*this, f);
    if (c.canFocus()) {
        f.focus(&c);
    }
    if (c.on.dblClick) {
        c.on.dblClick(c.index());
    }
}

// ---------------------------------------------------------------------------- drawing

namespace {

// The key line: each key in the colour of an access key, what it does in the window's
// own, on the window's border or the row its table names, cut at the right border.
void paintKeyLine(const Form& f, Painter& screen) {
    const KeyTable& table = f.keys();
    const Rect r = f.rect();
    const int row = table.row < 0 ? r.row + r.rows - 1 : r.row + table.row;
    const int right = r.col + r.cols - 1; // the right border stays
    int col = r.col + table.col;
    bool first = true;
    auto put = [&](const std::string& text, int fore) {
        const int n = std::max(0, std::min(static_cast<int>(text.size()), right - col));
        screen.text(row, col, text, fore, f.backColor(), n);
        col += n;
    };
    for (const auto& k : table.keys) {
        if (!k.onLine || col >= right) {
            continue;
        }
        put(first ? " " : "  ", f.foreColor());
        put(k.keys, color::Red);
        put(" " + k.what, f.foreColor());
        first = false;
    }
    if (!first) {
        put(" ", f.foreColor());
    }
}

void paintForm(const Form& f, Painter& screen, bool active) {
    Rect r = f.rect();
    // A shadow on the right and below, as DOS windows had.
    screen.fill(Rect{r.row + 1, r.col + r.cols, r.rows - 1, 2}, ' ', color::DarkGrey, color::Black);
    screen.fill(Rect{r.row + r.rows, r.col + 2, 1, r.cols}, ' ', color::DarkGrey, color::Black);
    screen.fill(r, ' ', f.foreColor(), f.backColor());
    screen.box(r, f.foreColor(), f.backColor(), {}, active);
    if (!f.caption().empty()) {
        std::string t = " " + f.caption() + " ";
        int width = std::min(static_cast<int>(t.size()), r.cols - 2);
        int col = r.col + std::max(1, (r.cols - width) / 2);
        screen.text(r.row, col, t, active ? color::White : f.foreColor(),
                    active ? color::Blue | color::Selected : f.backColor(), width);
    }
    Rect in = f.clientRect();
    Painter inside = screen.clipped(in);
    const auto& printed = f.printed();
    for (size_t i = 0; i < printed.size(); ++i) {
        inside.text(in.row + static_cast<int>(i), in.col, printed[i], f.foreColor(), f.backColor());
    }
    for (auto& c : f.controls()) {
        bool shown = c->visible();
        for (Control* p = c->container(); p && shown; p = p->container()) {
            shown = p->visible();
        }
        if (shown) {
            Painter clip = inside.clipped(c->container() ? c->container()->screenRect() : in);
            c->paint(clip);
        }
    }
    paintKeyLine(f, screen);
    for (auto& c : f.controls()) {
        if (c->kind() == Kind::ComboBox) {
            const auto* combo = static_cast<const ComboBox*>(c.get());
            if (combo->droppedDown() && combo->visible()) {
                combo->paintDropDown(screen);
            }
        }
    }
}

} // namespace

std::string tooSmallMessage(int rows, int cols) {
    return "tallpost: terminal too small, needs 80x25 (has " + std::to_string(cols) + "x" +
           std::to_string(rows) + ")";
}

void Toolkit::setScreenSize(int rows, int cols) {
    if (rows == screenRows_ && cols == screenCols_) {
        return;
    }
    screenRows_ = std::max(1, rows);
    screenCols_ = std::max(1, cols);
    note("screen " + std::to_string(screenCols_) + "x" + std::to_string(screenRows_));
    // Every loaded window at once, the shown ones and those that wait hidden.
    std::vector<Form*> forms = zorder_;
    for (auto& [name, e] : registry_) {
        if (e.instance && std::find(forms.begin(), forms.end(), e.instance.get()) == forms.end()) {
            forms.push_back(e.instance.get());
        }
    }
    for (Form* f : forms) {
        f->layOut(screenRows_, screenCols_);
    }
    changed();
}

bool Toolkit::coversScreen(const Form& f) const {
    const Rect r = f.rect();
    return r.row <= 0 && r.col <= 0 && r.row + r.rows >= screenRows_ &&
           r.col + r.cols >= screenCols_;
}

void Toolkit::render(ScreenBuffer& buffer) const {
    if (buffer.rows() != screenRows_ || buffer.cols() != screenCols_) {
        buffer.resize(screenRows_, screenCols_);
    }
    buffer.cursorRow = -1;
    if (off_ || screenTooSmall() || zorder_.empty() || !coversScreen(*zorder_.back())) {
        buffer.clear(Cell{' ', color::LightGrey, color::Black});
    } else {
        // The window on top draws every cell.
        buffer.hasWide = false;
    }
    if (off_) {
        return;
    }
    Painter screen(buffer, Rect{0, 0, screenRows_, screenCols_});
    if (screenTooSmall()) {
        screen.textUtf8(0, 0, tooSmallMessage(screenRows_, screenCols_), color::LightGrey,
                        color::Black);
        return;
    }
    Form* active = activeForm();
    // A window that covers the whole screen hides every window below it: drawing starts
    // with the topmost such one.
    std::size_t first = 0;
    for (std::size_t i = zorder_.size(); i-- > 0;) {
        if (coversScreen(*zorder_[i])) {
            first = i;
            break;
        }
    }
    for (std::size_t i = first; i < zorder_.size(); ++i) {
        buffer.cursorRow = -1;
        paintForm(*zorder_[i], screen, zorder_[i] == active);
    }
    buffer.cursorRow = -1;
    // The terminal's cursor stands at the caret of a focused text field and nowhere
    // else: on a button or a list it would only be a stray blinking mark.
    Control* focused = active ? active->activeControl() : nullptr;
    if (focused && (focused->kind() == Kind::TextBox || focused->kind() == Kind::ComboBox)) {
        int row, col;
        if (focused->caret(row, col) && active->clientRect().contains(row, col)) {
            buffer.cursorRow = row;
            buffer.cursorCol = col;
        }
    }
}

std::string Toolkit::screenText() const {
    ScreenBuffer b(screenRows_, screenCols_);
    render(b);
    return b.text();
}

// ---------------------------------------------------------------------------- services

void Toolkit::windowsOff() {
    if (off_) {
        return;
    }
    note("windows off");
    backend_.windowsOff();
    off_ = true;
}

void Toolkit::windowsOn() {
    if (!off_) {
        return;
    }
    note("windows on");
    off_ = false;
    backend_.windowsOn();
    changed();
}

void Toolkit::bell() {
    note("bell");
    backend_.bell();
}

void Toolkit::busyPointer(bool busy) { backend_.setBusyPointer(busy); }

void Toolkit::waitForKey() {
    note("key wait");
    backend_.consoleKeyWait();
}

void Toolkit::endProgram(int exitCode) {
    note("end " + std::to_string(exitCode));
    throw ProgramEnd{exitCode};
}

int Toolkit::messageBox(std::string_view text, int buttons, std::string_view title) {
    std::string t(text), ti(title);
    // A box the back end answers (a test's script) closes as a shown one does.
    if (auto answer = backend_.answerMessageBox(t, buttons, ti)) {
        ++questions_;
        runWaitingWork();
        refocusActive();
        return *answer;
    }
    MessageBoxForm box(*this, t, buttons, ti);
    box.showModal();
    return box.answer();
}

int Toolkit::messageBoxUtf8(std::string_view text, int buttons, std::string_view title) {
    std::string t(text), ti(title);
    if (auto answer = backend_.answerMessageBoxUtf8(t, buttons, ti)) {
        ++questions_;
        runWaitingWork();
        return *answer;
    }
    MessageBoxForm box(*this, t, buttons, ti, true);
    box.showModal();
    return box.answer();
}

std::string Toolkit::inputBox(const std::string& prompt, const std::string& title,
                              const std::string& defaultText) {
    if (auto answer = backend_.answerInputBox(prompt, title, defaultText)) {
        ++questions_;
        refocusActive();
        return *answer;
    }
    InputBoxForm box(*this, prompt, title, defaultText);
    box.showModal();
    return box.result();
}

bool isHelpKey(const KeyStroke& k) {
    return (k.code == key::F1 && k.shift == shift::None) ||
           (k.code == 'H' && k.shift == shift::Alt);
}

void Toolkit::showKeyList(Form& f) {
    note("key list " + f.name());
    std::string title = "Keys";
    if (!f.caption().empty() && f.caption().size() <= 60) {
        title += ": " + f.caption();
    }
    messageBox(f.keyList(), msgbox::OkOnly, title);
}

std::string Toolkit::inputBoxUtf8(const std::string& prompt, const std::string& title,
                                  const std::string& defaultText) {
    if (auto answer = backend_.answerInputBoxUtf8(prompt, title, defaultText)) {
        ++questions_;
        return *answer;
    }
    InputBoxForm box(*this, prompt, title, defaultText, true);
    box.showModal();
    return box.result();
}

} // namespace ui
