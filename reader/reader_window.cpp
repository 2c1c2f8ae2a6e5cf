#include "reader/reader_window.h"

#include "reader/msglist_window.h"
#include "reader/outgoing_text.h"
#include "reader/search.h"
#include "ui/toolkit.h"
#include "ui/unicode.h"

#include <algorithm>

using namespace ui;

namespace {

// The inside of Frame1: its rows hold the header, 76 columns each at 80 by 25, more in
// a wider terminal.
int headerRowWidth(const Form& form) { return std::max(1, form.frame("Frame1").rect().cols - 2); }

int columns(std::u32string_view text) {
    int n = 0;
    for (char32_t c : text) {
        n += unicode::width(unicode::shown(c));
    }
    return n;
}

// One control of a header row: a caption ("From:") or a value (the From name).
struct Cell {
    const char* name;
    int index;
    bool value;
    int packedWidth; // for captions and the status: the columns kept in a packed row
};

// The rows whose values can be longer than their labels. A row whose values fit keeps
// the window's own layout; otherwise it is packed: each caption keeps its text and a
// blank, and the values share the rest of the row.
const Cell FromRow[] = {{"Label1", 0, false, 8}, {"FROM", -1, true, 0},
                        {"Label1", 1, false, 6}, {"MSG_STATUS", -1, false, 14},
                        {"Label1", 3, false, 9}, {"REPLY", -1, false, 3}};
const Cell ToRow[] = {{"Label2", -1, false, 8},
                      {"TO_WHO", -1, true, 0},
                      {"Label3", -1, false, 9},
                      {"Subject", -1, true, 0}};

const ControlSpec& specOf(const char* name, int index) {
    for (const auto& c : MainForm::layout().controls) {
        if (c.name == name && c.index == index) {
            return c;
        }
    }
    return MainForm::layout().controls.front();
}

template <std::size_t N> void layoutRow(Form& form, const Cell (&cells)[N]) {
    const int rowWidth = headerRowWidth(form);
    bool fits = true;
    bool widen = false;
    int fixed = 0;
    std::vector<int> need(N, 0);
    int values = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const Cell& c = cells[i];
        if (!c.value) {
            fixed += c.packedWidth;
            continue;
        }
        ++values;
        std::u32string text = message::fromUtf8(form.label(c.name, c.index).captionUtf8());
        text.erase(text.find_last_not_of(U' ') + 1);
        const int w = columns(text);
        const Rect r = specOf(c.name, c.index).rect;
        // The last value may reach the end of the row without moving anything.
        fits = fits && w <= (i + 1 == N ? rowWidth - r.col : r.cols);
        widen = widen || (i + 1 == N && w > r.cols);
        need[i] = w + (i + 1 < N ? 1 : 0);
    }
    if (fits) {
        for (std::size_t i = 0; i < N; ++i) {
            const Cell& c = cells[i];
            Rect r = specOf(c.name, c.index).rect;
            if (i + 1 == N && widen) {
                r.cols = rowWidth - r.col;
            }
            form.label(c.name, c.index).setRect(r);
        }
        return;
    }
    // The values share what the captions leave, the shorter one first served whole.
    int room = rowWidth - fixed;
    std::vector<int> width(N, 0);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < N; ++i) {
        if (cells[i].value) {
            order.push_back(i);
        }
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return need[a] < need[b]; });
    int left = values;
    for (std::size_t i : order) {
        width[i] = std::max(1, std::min(need[i], room / left));
        room -= width[i];
        --left;
    }
    // The last control takes the rest of the row; a value cut short keeps a blank
    // before the caption after it.
    int col = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const Cell& c = cells[i];
        Rect r = specOf(c.name, c.index).rect;
        r.col = col;
        const int cols = c.value ? width[i] : c.packedWidth;
        r.cols = i + 1 == N ? std::max(1, rowWidth - col) : std::max(1, c.value ? cols - 1 : cols);
        form.label(c.name, c.index).setRect(r);
        col += cols;
    }
}

} // namespace

const FormLayout& MainForm::layout() {
    static const FormLayout main = [] {
        FormLayout l;
        l.name = Name;
        l.rect = Rect{0, 0, 25, 80};
        l.fore = color::White;
        l.back = color::LightGrey;
        auto label = [&l](std::string name, int index, std::string caption, Rect r, int fore) {
            l.controls.push_back({Kind::Label, std::move(name), index, std::move(caption), r,
                                  "Frame1", fore, color::Cyan});
        };
        l.controls.push_back({Kind::Frame, "Frame1", -1, "Marlow's Mail Reader", Rect{0, 0, 5, 78},
                              "", color::Default, color::Cyan});
        label("Label1", 2, "Msg#:", Rect{0, 0, 1, 8}, color::White);
        label("MSG_Number", -1, "", Rect{0, 8, 1, 25}, color::Yellow);
        label("Label6", -1, "Date:", Rect{0, 35, 1, 8}, color::White);
        label("MSG_DATE", -1, "", Rect{0, 44, 1, 9}, color::LightGreen);
        label("MSG_TIME", -1, "", Rect{0, 54, 1, 9}, color::LightGreen);
        // The search keys, where the header line has room for them.
        label("FIND_KEYS", -1, "Ctrl+F find", Rect{0, 65, 1, 11}, color::White);
        label("Label1", 0, "From:", Rect{1, 0, 1, 8}, color::White);
        label("FROM", -1, "", Rect{1, 8, 1, 25}, color::LightCyan);
        label("Label1", 1, "Read:", Rect{1, 35, 1, 8}, color::White);
        label("MSG_STATUS", -1, "", Rect{1, 44, 1, 13}, color::Black);
        label("Label1", 3, "Replied:", Rect{1, 58, 1, 8}, color::White);
        label("REPLY", -1, "NO", Rect{1, 67, 1, 9}, color::LightRed);
        label("Label2", -1, "To:", Rect{2, 0, 1, 8}, color::White);
        label("TO_WHO", -1, "", Rect{2, 8, 1, 25}, color::LightCyan);
        label("Label3", -1, "Subject:", Rect{2, 35, 1, 8}, color::White);
        label("Subject", -1, "", Rect{2, 44, 1, 25}, color::LightCyan);
        // The text comes first in the tab order, then the buttons from left to right.
        l.controls.push_back(
            {Kind::TextBox, "Message", -1, "", Rect{5, 0, 15, 78}, "", color::Yellow, color::Blue});
        auto button = [&l](int index, std::string caption, int col) {
            l.controls.push_back({Kind::Button, "Command1", index, std::move(caption),
                                  Rect{20, col, 3, 12}, "", color::Black, color::LightGrey});
        };
        button(Previous, "&Previous", 0);
        button(Next, "&Next", 13);
        button(Reply, "&Reply", 26);
        button(Export, "&Export", 39);
        button(TakeTag, "&Take Tag", 52);
        button(Exit, "E&xit", 65);
        // The keys of the view, on the lower edge of the header's frame, to its right.
        l.controls.push_back(
            {Kind::Label, "VIEW_KEYS", -1, "", Rect{4, 50, 1, 27}, "", color::Yellow, color::Cyan});
        l.mainControl = "Message";
        l.placement = Placement::Fill;
        l.stretch = {{"Frame1", Stretch::Right}, {"Message", Stretch::Both}};
        // Ctrl+F and the view keys stand on the header's frame: the list names them.
        l.keys.keys = {
            HelpKeys,
            {"PgDn", "Scroll", true, "Arrows, PgUp, PgDn", "Scroll the text"},
            {"Alt+N", "Next"},
            {"Alt+P", "Previous"},
            {"Alt+R", "Reply"},
            {"Esc", "Exit", true, "Esc, Alt+X", "Back to the message list"},
            {"Alt+E", "Export", false, "", "Export or print the message"},
            {"Alt+T", "Take Tag", false, "", "Take the selected text as a tag line"},
            {"Ctrl+F", "Find", false, "Ctrl+F, Ctrl+T", "Find in From, To, Subject (and the text)"},
            {"F3", "Find again", false},
            {"Alt+W", "Wrapped or unwrapped view", false},
            {"Alt+K", "Show or hide kludge lines", false},
            {"Alt+A", "ANSI view", false, "Alt+A, Alt+V", "ANSI view, RIP view"},
        };
        return l;
    }();
    return main;
}

reader::AnsweredMessage MainForm::answeredMessage() {
    reader::AnsweredMessage m;
    m.header = state_.CurrentHeader;
    m.utf8 = message_.utf8;
    m.fields = reader::HeaderTextOf(message_, m.header);
    m.whole = reader::WholeAnswerFields(message_, m.header);
    m.text = reader::ReaderOwnText(toolkit(), false);
    m.highlighted = textBox("Message").selLength() > 0;
    if (m.highlighted) {
        m.highlight = reader::ReaderOwnText(toolkit(), true);
    }
    m.dropHighlight = [this] { textBox("Message").setSelLength(0); };
    return m;
}

MainForm::MainForm(Toolkit& toolkit, ProgramState& state, ReaderHooks hooks)
    : Form(toolkit, layout()), state_(state), hooks_(std::move(hooks)) {
    auto& text = textBox("Message");
    // Wrapped at the box's width to start with; the text can be selected but not changed.
    text.setScrollBars(TextBox::ScrollBars::Vertical);
    text.setWordWrap(true);
    text.setReadOnly(true);
    text.on.keyDown = [this](int, int& code, int shiftState) { keyDown(code, shiftState); };

    Events buttons;
    buttons.click = [this](int i) { command(i); };
    buttons.keyDown = [this](int, int& code, int shiftState) { keyDown(code, shiftState); };
    onArray("Command1", buttons);
    button("Command1", Exit).setCancel(true);
    viewKeys();
}

void MainForm::showText(reader::MessageText message) {
    message_ = std::move(message);
    auto& box = textBox("Message");
    box.setChars(reader::ShownText(message_, view()));
    headerFields();
    viewKeys();
}

void MainForm::refill() {
    auto& box = textBox("Message");
    const std::u32string shown = reader::ShownText(message_, view());
    if (shown != box.chars()) {
        // A flowed text joins its lines only when wrapped: other lines, from the top.
        box.setWordWrap(wrapped_);
        box.setChars(shown);
    } else {
        // The first character shown stays on the top line, whatever the view breaks.
        const auto& before = box.lines();
        const int first =
            before[std::clamp(box.topLine(), 0, static_cast<int>(before.size()) - 1)].start;
        box.setWordWrap(wrapped_);
        const auto& after = box.lines();
        int top = 0;
        for (std::size_t i = 0; i < after.size() && after[i].start <= first; ++i) {
            top = static_cast<int>(i);
        }
        box.scrollTo(top, 0);
    }
    box.setScrollBars(wrapped_ ? TextBox::ScrollBars::Vertical : TextBox::ScrollBars::Both);
    viewKeys();
}

void MainForm::setWrapped(bool wrapped) {
    if (wrapped == wrapped_) {
        return;
    }
    wrapped_ = wrapped;
    refill();
}

void MainForm::setShowHidden(bool show) {
    if (show == showHidden_) {
        return;
    }
    showHidden_ = show;
    // Other lines are shown: the text is set anew, from its top.
    textBox("Message").setChars(reader::ShownText(message_, view()));
    viewKeys();
}

void MainForm::headerFields() {
    const qwk::Header& h = state_.CurrentHeader;
    // A value longer than the stored field, or one in other characters, replaces the
    // caption; the stored fields themselves stay as they are.
    auto field = [&](const char* name, std::string_view stored, const std::u32string& full) {
        std::string_view trimmed = stored.substr(0, stored.find_last_not_of(' ') + 1);
        if (!message_.utf8 && full == message::fromCp437(trimmed)) {
            return;
        }
        label(name).setCaptionUtf8(message::toUtf8(full));
    };
    field("FROM", qwk::fieldText(h.from), message_.from);
    field("TO_WHO", qwk::fieldText(h.to), message_.to);
    field("Subject", qwk::fieldText(h.subject), message_.subject);
    // Most messages keep the window's own layout, which needs no work when it has it.
    const std::size_t stored = sizeof h.subject;
    const bool plain = message_.from.size() <= stored && message_.to.size() <= stored &&
                       message_.subject.size() <= stored && !message_.utf8;
    if (!plain || packedRows_) {
        layoutRow(*this, FromRow);
        layoutRow(*this, ToRow);
        packedRows_ = !plain;
    }
}

void MainForm::viewKeys() {
    std::string text = wrapped_ ? "Alt+W Unwrapped view" : "Alt+W Wrapped view";
    const int hidden = message_.hiddenCount();
    if (showHidden_) {
        text += "   Alt+K Hide kludge lines";
    } else if (hidden > 0) {
        text += "   Alt+K Show hidden lines (" + std::to_string(hidden) + ")";
    }
    text = " " + text + " ";
    auto& keys = label("VIEW_KEYS");
    if (keys.caption() == text) {
        return;
    }
    keys.setCaption(text);
    placeViewKeys();
}

void MainForm::placeViewKeys() {
    auto& keys = label("VIEW_KEYS");
    const int width = static_cast<int>(keys.caption().size());
    keys.setRect(Rect{4, headerRowWidth(*this) + 1 - width, 1, width});
}

void MainForm::onLayout() {
    // The header's own places follow the frame's width.
    if (packedRows_) {
        layoutRow(*this, FromRow);
        layoutRow(*this, ToRow);
    }
    placeViewKeys();
}

void MainForm::keyDown(int& code, int shiftState) {
    if (shiftState == shift::Alt && (code == 'W' || code == 'K')) {
        const bool wrap = code == 'W';
        code = 0;
        if (wrap) {
            setWrapped(!wrapped_);
        } else {
            setShowHidden(!showHidden_);
        }
        return;
    }
    ReaderContext r{toolkit(), state_};
    if (FindKey(r, code, shiftState, true)) {
        code = 0;
        if (isVisible()) {
            focus(&textBox("Message"));
        }
        return;
    }
    if (shiftState != shift::Alt || (code != 'A' && code != 'V')) {
        return;
    }
    const auto& hook = code == 'A' ? hooks_.ansiView : hooks_.ripView;
    code = 0;
    if (hook) {
        hook();
    }
}

void MainForm::command(int index) {
    ReaderContext r{toolkit(), state_};
    switch (index) {
    case Next:
    case Previous:
        // Alt+N and Alt+P move the focus to their button; the keys of reading belong to
        // the text, so it gets the focus back whatever the move ended in.
        if (index == Next) {
            NextMessage(r);
        } else {
            PreviousMessage(r);
        }
        if (isVisible()) {
            focus(&textBox("Message"));
        }
        break;
    case Reply:
        if (hooks_.reply) {
            hooks_.reply(answeredMessage());
        }
        break;
    case Exit:
        hide();
        toolkit().form(MsglistForm::Name).show();
        break;
    case Export:
        if (hooks_.exportMessage) {
            hooks_.exportMessage();
        }
        break;
    case TakeTag:
        if (hooks_.takeTag) {
            hooks_.takeTag(reader::ReaderOwnTextUtf8(toolkit(), true));
        }
        break;
    }
}

namespace reader {

std::u32string ReaderOwnText(ui::Toolkit& tk, bool selectionOnly) {
    auto& main = static_cast<MainForm&>(tk.form(MainForm::Name));
    const auto& box = main.textBox("Message");
    int from = 0, to = static_cast<int>(box.chars().size());
    if (selectionOnly) {
        from = box.selStart();
        to = from + box.selLength();
    }
    // A text put into the box some other way is its own lines as it stands.
    if (box.chars() != ShownText(main.messageText(), main.view())) {
        return box.chars().substr(static_cast<std::size_t>(from),
                                  static_cast<std::size_t>(to - from));
    }
    return OwnText(main.messageText(), main.view(), from, to);
}

std::string ReaderOwnTextUtf8(ui::Toolkit& tk, bool selectionOnly) {
    return message::toUtf8(ReaderOwnText(tk, selectionOnly));
}

} // namespace reader
