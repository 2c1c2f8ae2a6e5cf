/*
 * Turns a FormLayout into a window with its controls, and keeps the window's place, colours,
 * printed text, focus and key help. The constructor builds the controls in layout order, which is
 * also the tab order; layOut places them again from the same stored layout for a given screen
 * size. Controls are looked up by name and index, and the typed accessors check the kind before
 * casting. Event procedures run inside an EventScope, and as they may move the focus, the focus
 * code looks at active_ again afterwards.
 */
#include "ui/form.h"

#include "ui/toolkit.h"

#include <algorithm>

namespace ui {

namespace {

std::unique_ptr<Control> makeControl(Form& form, const ControlSpec& entry) {
    switch (entry.kind) {
    case Kind::Label: {
        auto c = std::make_unique<Label>(form, entry.name, entry.index);
        c->setCaption(entry.caption);
        c->setAccessKeys(captionAccessPos(entry.caption) >= 0);
        return c;
    }
    case Kind::Button: {
        auto c = std::make_unique<Button>(form, entry.name, entry.index);
        c->setCaption(entry.caption);
        return c;
    }
    case Kind::TextBox: {
        auto c = std::make_unique<TextBox>(form, entry.name, entry.index);
        // A text box of several rows is a multi-line one.
        if (entry.rect.rows > 3) {
            c->setMultiLine(true);
        }
        // Three rows leave one line between the borders: 3 rows give a bordered one-line field, 1
        // or 2 rows one without a border, and 4 or more a bordered multi-line one.
        c->setBorder(entry.rect.rows >= 3);
        c->setText(entry.caption);
        return c;
    }
    case Kind::ListBox: return std::make_unique<ListBox>(form, entry.name, entry.index);
    case Kind::ComboBox: {
        auto c = std::make_unique<ComboBox>(form, entry.name, entry.index);
        c->setText(entry.caption);
        return c;
    }
    case Kind::Frame: {
        auto c = std::make_unique<Frame>(form, entry.name, entry.index);
        c->setCaption(entry.caption);
        return c;
    }
    case Kind::Option: {
        auto c = std::make_unique<OptionButton>(form, entry.name, entry.index);
        c->setCaption(entry.caption);
        return c;
    }
    case Kind::Gauge: return std::make_unique<Gauge>(form, entry.name, entry.index);
    case Kind::FileList: return std::make_unique<FileListBox>(form, entry.name, entry.index);
    }
    throw UiError("unknown control kind");
}

} // namespace

Form::Form(Toolkit& toolkit, const FormLayout& layout)
    : toolkit_(toolkit), name_(layout.name), caption_(layout.caption), rect_(layout.rect),
      fore_(layout.fore), back_(layout.back), mainControl_(layout.mainControl), keys_(layout.keys),
      table_(layout) {
    for (const auto& entry : layout.controls) {
        // findControl returns the first match, so a second control with the same name and index
        // could not be looked up.
        if (findControl(entry.name, entry.index)) {
            throw UiError("window " + name_ + ": control " + entry.name + " twice");
        }
        auto c = makeControl(*this, entry);
        c->setRect(entry.rect);
        c->setForeColor(entry.fore);
        c->setBackColor(entry.back);
        if (!entry.container.empty()) {
            // Only controls already built are found, so a frame has to stand before its contents
            // in the layout; otherwise control throws.
            c->setContainer(&control(entry.container));
        }
        controls_.push_back(std::move(c));
    }
}

Form::~Form() { toolkit_.forget(*this); }

void Form::setCaption(std::string c) {
    caption_ = std::move(c);
    markChanged();
}

Rect Form::clientRect() const {
    return Rect{rect_.row + 1, rect_.col + 1, std::max(0, rect_.rows - 2),
                std::max(0, rect_.cols - 2)};
}

// Places are worked out from the stored table, not from the present ones, so repeated calls do not
// build on each other, and a place given by setRect lasts only until the next call.
void Form::layOut(int rows, int cols) {
    laidRows_ = rows;
    laidCols_ = cols;
    const LaidOut places = ui::layOut(table_, rows, cols);
    rect_ = places.window;
    for (size_t i = 0; i < table_.controls.size(); ++i) {
        Control* c = findControl(table_.controls[i].name, table_.controls[i].index);
        if (!c || c->rect() == places.controls[i]) {
            continue;
        }
        if (c->kind() == Kind::TextBox) {
            auto* box = static_cast<TextBox*>(c);
            // The offset of the text at the top is taken before the new size applies and restored
            // after it, so the same text stays in view.
            const int top = box->topOffset();
            c->setRect(places.controls[i]);
            box->scrollToOffset(top);
        } else {
            c->setRect(places.controls[i]);
            if (c->kind() == Kind::ListBox || c->kind() == Kind::FileList) {
                static_cast<ListBox*>(c)->showSelection();
            }
        }
    }
    // onLayout runs after the controls have their new places, so it can read or adjust them.
    EventScope scope(toolkit_, *this);
    onLayout();
    markChanged();
}

void Form::setForeColor(int c) {
    fore_ = c;
    markChanged();
}

void Form::setBackColor(int c) {
    back_ = c;
    markChanged();
}

void Form::show() { toolkit_.show(*this, false); }
void Form::showModal() { toolkit_.show(*this, true); }
void Form::hide() { toolkit_.hide(*this); }
void Form::unload() { toolkit_.unload(*this); }

void Form::loadNow() {
    if (loaded_) {
        return;
    }
    // Set before onLoad runs, so a call from within onLoad returns at once instead of loading
    // again.
    loaded_ = true;
    EventScope scope(toolkit_, *this);
    onLoad();
}

void Form::markChanged() {
    if (visible_) {
        toolkit_.changed();
    }
}

void Form::cls() {
    canvas_.clear();
    printRow_ = printCol_ = 0;
    markChanged();
}

void Form::print(const std::string& text, bool newLine) {
    Rect in = clientRect();
    for (char ch : text) {
        if (ch == '\r' || ch == '\n') {
            printCol_ = 0;
            ++printRow_;
            continue;
        }
        if (printRow_ >= static_cast<int>(canvas_.size())) {
            canvas_.resize(printRow_ + 1);
        }
        auto& line = canvas_[printRow_];
        if (static_cast<int>(line.size()) <= printCol_) {
            line.resize(printCol_ + 1, ' ');
        }
        line[printCol_] = ch;
        ++printCol_;
        // Text wraps at the inside width: in 10 columns, 12 characters fill row 0 and leave
        // printCol_ at 2 in row 1. Without any inside width nothing wraps, or each character would
        // start a new row.
        if (printCol_ >= in.cols && in.cols > 0) {
            printCol_ = 0;
            ++printRow_;
        }
    }
    if (newLine) {
        printCol_ = 0;
        ++printRow_;
    }
    markChanged();
}

Control* Form::findControl(const std::string& name, int index) const {
    for (auto& c : controls_) {
        if (c->name() == name && c->index() == index) {
            return c.get();
        }
    }
    return nullptr;
}

Control& Form::control(const std::string& name, int index) const {
    Control* c = findControl(name, index);
    if (!c) {
        throw UiError("window " + name_ + " has no control " + name +
                      (index >= 0 ? "(" + std::to_string(index) + ")" : ""));
    }
    return *c;
}

// This check is what makes the static_cast in the accessors below valid.
Control& Form::typed(const std::string& name, int index, Kind kind) const {
    Control& c = control(name, index);
    if (c.kind() != kind) {
        throw UiError("control " + name + " of window " + name_ + " is a " + kindName(c.kind()) +
                      ", not a " + kindName(kind));
    }
    return c;
}

Label& Form::label(const std::string& n, int i) const {
    return static_cast<Label&>(typed(n, i, Kind::Label));
}
Button& Form::button(const std::string& n, int i) const {
    return static_cast<Button&>(typed(n, i, Kind::Button));
}
TextBox& Form::textBox(const std::string& n, int i) const {
    return static_cast<TextBox&>(typed(n, i, Kind::TextBox));
}
ListBox& Form::listBox(const std::string& n, int i) const {
    Control& c = control(n, i);
    if (c.kind() != Kind::ListBox && c.kind() != Kind::FileList) {
        // A file list is a ListBox by inheritance, so both kinds pass. This call is made only for
        // the error it throws, as the kind cannot match here.
        typed(n, i, Kind::ListBox);
    }
    return static_cast<ListBox&>(c);
}
ComboBox& Form::comboBox(const std::string& n, int i) const {
    return static_cast<ComboBox&>(typed(n, i, Kind::ComboBox));
}
Frame& Form::frame(const std::string& n, int i) const {
    return static_cast<Frame&>(typed(n, i, Kind::Frame));
}
OptionButton& Form::option(const std::string& n, int i) const {
    return static_cast<OptionButton&>(typed(n, i, Kind::Option));
}
Gauge& Form::gauge(const std::string& n, int i) const {
    return static_cast<Gauge&>(typed(n, i, Kind::Gauge));
}
FileListBox& Form::fileList(const std::string& n, int i) const {
    return static_cast<FileListBox&>(typed(n, i, Kind::FileList));
}

// Sorted by index, since the layout need not list the members in that order. The form keeps
// ownership of the controls.
std::vector<Control*> Form::controlArray(const std::string& name) const {
    std::vector<Control*> out;
    for (auto& c : controls_) {
        if (c->name() == name) {
            out.push_back(c.get());
        }
    }
    std::sort(out.begin(), out.end(),
              [](const Control* a, const Control* b) { return a->index() < b->index(); });
    return out;
}

void Form::onArray(const std::string& name, const Events& events) {
    auto members = controlArray(name);
    if (members.empty()) {
        throw UiError("window " + name_ + " has no control " + name);
    }
    for (Control* c : members) {
        // The whole set is replaced: a procedure set earlier is lost even where events leaves that
        // one empty.
        c->on = events;
    }
}

Control* Form::cancelButton() const {
    for (auto& c : controls_) {
        if (c->kind() == Kind::Button && static_cast<Button*>(c.get())->isCancel()) {
            return c.get();
        }
    }
    return nullptr;
}

void Form::focus(Control* c) {
    if (c == active_) {
        return;
    }
    // Null is allowed and clears the focus. Whether the control is shown and enabled is not tested
    // here; focusNext and focusMain test live() before they call.
    if (c && (&c->form() != this || !c->canFocus())) {
        return;
    }
    Control* old = active_;
    // Changed before lostFocus runs, so that procedure already finds the new control active and
    // may move the focus on with a call of its own.
    active_ = c;
    markChanged();
    if (old && old->on.lostFocus) {
        EventScope scope(toolkit_, *this);
        old->on.lostFocus(old->index());
    }
    // A lost-focus procedure may itself have moved the focus on.
    if (active_ == c && c && c->on.gotFocus) {
        EventScope scope(toolkit_, *this);
        c->on.gotFocus(c->index());
    }
}

void Form::focusNext(bool backwards) {
    std::vector<Control*> order;
    for (auto& c : controls_) {
        if (c->canFocus() && c->tabStop() && c->live()) {
            order.push_back(c.get());
        }
    }
    if (order.empty()) {
        focus(nullptr);
        return;
    }
    auto it = std::find(order.begin(), order.end(), active_);
    size_t n = order.size();
    size_t next;
    // The active control is missing from the order when there is none, or when it is not live or
    // no tab stop. The focus then goes to the first control, or to the last when going backwards.
    if (it == order.end()) {
        next = backwards ? n - 1 : 0;
    } else {
        size_t i = it - order.begin();
        // Wraps at both ends. n is added before 1 is taken off because size_t cannot go below
        // zero: with 3 controls, back from 0 is (0 + 3 - 1) % 3 = 2.
        next = backwards ? (i + n - 1) % n : (i + 1) % n;
    }
    focus(order[next]);
    // Tabbing into a one-line field selects its text, so that typing replaces it.
    if (active_ == order[next] && active_->kind() == Kind::TextBox) {
        auto* box = static_cast<TextBox*>(active_);
        if (!box->multiLine()) {
            box->setSelStart(0);
            box->setSelLength(static_cast<int>(box->chars().size()));
        }
    } else if (active_ == order[next] && active_->kind() == Kind::ComboBox) {
        static_cast<ComboBox*>(active_)->selectAll();
    }
}

Control* Form::mainControl() const {
    return mainControl_.empty() ? nullptr : findControl(mainControl_);
}

void Form::focusMain() {
    Control* c = mainControl();
    if (!c || !c->canFocus() || !c->live()) {
        return;
    }
    focus(c);
    // This also runs when the list had the focus already, so its selected entry comes back into
    // sight.
    if (active_ == c && (c->kind() == Kind::ListBox || c->kind() == Kind::FileList)) {
        static_cast<ListBox*>(c)->showSelection();
    }
}

void Form::setKeys(KeyTable keys) {
    keys_ = std::move(keys);
    markChanged();
}

void Form::setKeyNote(std::string text) {
    // An unchanged note causes no redraw, so it may be set again and again at little cost.
    if (text != keyNote_) {
        keyNote_ = std::move(text);
        markChanged();
    }
}

std::string Form::keyList() const {
    auto keysOf = [](const KeyHelp& k) { return k.listKeys.empty() ? k.keys : k.listKeys; };
    std::size_t width = 0;
    for (const auto& k : keys_.keys) {
        width = std::max(width, keysOf(k).size());
    }
    std::string list;
    for (const auto& k : keys_.keys) {
        if (!list.empty()) {
            list += '\r';
        }
        const std::string keys = keysOf(k);
        // Pads the keys to the longest entry plus two: with "F1" and "Ctrl+S" the width is 6, so
        // "F1" gets 6 + 2 - 2 = 6 blanks and both descriptions start at column 8.
        list += keys + std::string(width + 2 - keys.size(), ' ') +
                (k.listWhat.empty() ? k.what : k.listWhat);
    }
    return list;
}

} // namespace ui
