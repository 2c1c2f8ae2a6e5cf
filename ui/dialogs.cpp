/*
 * Builds message and input boxes as ordinary forms: the text is broken into lines, a FormLayout is
 * measured from them, and the Form constructor makes the controls from it. The constructors here
 * then attach click procedures that store the answer and hide the window, so answer() or result()
 * is read afterwards. In a message box, CP437 text is measured by bytes and UTF-8 text by screen
 * columns. Controls are found by name and index, so these must match between layout and
 * constructor.
 */
#include "ui/dialogs.h"

#include "common/screen.h"
#include "ui/toolkit.h"
#include "ui/unicode.h"

#include <algorithm>

namespace ui {

namespace {

constexpr int kMaxTextWidth = 70;

// Breaks lines wider than the box at blanks.
std::vector<std::string> wrap(const std::vector<std::string>& lines, int width) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        std::string rest = line;
        while (static_cast<int>(rest.size()) > width) {
            // The search includes position width itself, so a line may fill the box when a blank
            // follows: at width 4, "abcd ef" becomes "abcd" and "ef". A blank at 0 is no use as a
            // cut, since it would give an empty line.
            size_t cut = rest.rfind(' ', width);
            if (cut == std::string::npos || cut == 0) {
                cut = width;
            }
            out.push_back(rest.substr(0, cut));
            rest = rest.substr(cut + (rest[cut] == ' ' ? 1 : 0));
        }
        out.push_back(rest);
    }
    return out;
}

// The same for UTF-8 lines, by the columns their characters take.
std::vector<std::string> wrapUtf8(const std::vector<std::string>& lines, int width) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        std::u32string rest = message::fromUtf8(line);
        for (;;) {
            int cols = 0;
            size_t fit = 0;
            // fit ends as the number of characters that go into width columns, which is fewer than
            // width when some take more than one column.
            while (fit < rest.size() && cols + unicode::width(unicode::shown(rest[fit])) <= width) {
                cols += unicode::width(unicode::shown(rest[fit]));
                ++fit;
            }
            if (fit == rest.size()) {
                break;
            }
            size_t cut = rest.rfind(U' ', fit);
            if (cut == std::u32string::npos || cut == 0) {
                // At least one character is taken, or one wider than the box would keep the loop
                // going for ever. The cut can then be the end of rest, hence the bounds check
                // below.
                cut = std::max<size_t>(fit, 1);
            }
            out.push_back(message::toUtf8(rest.substr(0, cut)));
            rest = rest.substr(cut + (cut < rest.size() && rest[cut] == U' ' ? 1 : 0));
        }
        out.push_back(message::toUtf8(rest));
    }
    return out;
}

int columnsUtf8(const std::string& utf8) {
    int n = 0;
    for (char32_t ch : message::fromUtf8(utf8)) {
        n += unicode::width(unicode::shown(ch));
    }
    return n;
}

int buttonWidth(const DialogButton& b) {
    return static_cast<int>(captionText(b.caption).size()) + 4;
}

std::vector<std::string> messageLines(const std::string& text, bool utf8) {
    return utf8 ? wrapUtf8(messageBoxLines(text), kMaxTextWidth)
                : wrap(messageBoxLines(text), kMaxTextWidth);
}

FormLayout messageLayout(const std::string& text, int buttonSet, const std::string& title,
                         bool utf8) {
    auto lines = messageLines(text, utf8);
    auto buttons = messageBoxButtons(buttonSet);
    int textWidth = 0;
    for (auto& l : lines) {
        textWidth = std::max(textWidth, utf8 ? columnsUtf8(l) : static_cast<int>(l.size()));
    }
    // Starts at -2 because the loop adds a gap of 2 after the last button too: OK and Cancel are 6
    // and 10 wide, giving -2 + 8 + 12 = 18.
    int buttonsWidth = -2;
    for (auto& b : buttons) {
        buttonsWidth += buttonWidth(b) + 2;
    }
    // The widest need decides, but at least 24. For OK and Cancel (18 columns) with a short text
    // and title, inner is 24, the buttons start at (24 - 18) / 2 = 3 and 3 + 6 + 2 = 11, and the
    // window with its border is 26 wide.
    int inner = std::max({textWidth + 4, buttonsWidth + 4, static_cast<int>(title.size()) + 6, 24});
    // The six rows are two of border, one of buttons, and an empty one above the text, below it
    // and below the buttons.
    int rows = static_cast<int>(lines.size()) + 6;
    FormLayout layout;
    layout.name = "MsgBox";
    layout.caption = title;
    layout.rect = Rect{std::max(0, (ScreenRows - rows) / 2),
                       std::max(0, (ScreenCols - inner - 2) / 2), rows, inner + 2};
    layout.fore = color::Black;
    layout.back = color::LightGrey;
    for (size_t i = 0; i < lines.size(); ++i) {
        layout.controls.push_back(ControlSpec{Kind::Label, "Text", static_cast<int>(i), lines[i],
                                              Rect{static_cast<int>(i) + 1, 2, 1, inner - 4}});
    }
    int col = (inner - buttonsWidth) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        int w = buttonWidth(buttons[i]);
        layout.controls.push_back(ControlSpec{Kind::Button, "Button", static_cast<int>(i),
                                              buttons[i].caption,
                                              Rect{static_cast<int>(lines.size()) + 2, col, 1, w}});
        col += w + 2;
    }
    return layout;
}

} // namespace

std::vector<DialogButton> messageBoxButtons(int set) {
    using namespace msgbox;
    switch (set) {
    case OkCancel: return {{"&OK", Ok}, {"&Cancel", Cancel}};
    case AbortRetryIgnore: return {{"&Abort", Abort}, {"&Retry", Retry}, {"&Ignore", Ignore}};
    case YesNoCancel: return {{"&Yes", Yes}, {"&No", No}, {"&Cancel", Cancel}};
    case YesNo: return {{"&Yes", Yes}, {"&No", No}};
    case RetryCancel: return {{"&Retry", Retry}, {"&Cancel", Cancel}};
    default: return {{"&OK", Ok}};
    }
}

int messageBoxEscapeAnswer(int set) {
    using namespace msgbox;
    switch (set) {
    case OkCancel:
    case YesNoCancel:
    case RetryCancel: return Cancel;
    case AbortRetryIgnore:
    case YesNo: return 0;
    default: return Ok;
    }
}

// An empty text gives one empty line, so a message box has at least one label. A carriage return
// followed by a line feed counts as one break.
std::vector<std::string> messageBoxLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            cur += c;
        }
    }
    // A text that ends with a line break has no empty line after it.
    if (!cur.empty() || lines.empty()) {
        lines.push_back(cur);
    }
    return lines;
}

// answer_ starts as the Esc answer, which stands if the window is closed without a button's click.
MessageBoxForm::MessageBoxForm(Toolkit& t, const std::string& text, int buttonSet,
                               const std::string& title, bool utf8)
    : Form(t, messageLayout(text, buttonSet, title, utf8)),
      answer_(messageBoxEscapeAnswer(buttonSet)) {
    if (utf8) {
        // The layout put the UTF-8 bytes in as CP437 captions; they are replaced here. The same
        // call gives the same lines, so line i belongs to label i.
        const auto lines = messageLines(text, true);
        for (size_t i = 0; i < lines.size(); ++i) {
            label("Text", static_cast<int>(i)).setCaptionUtf8(lines[i]);
        }
    }
    auto buttons = messageBoxButtons(buttonSet);
    int escape = messageBoxEscapeAnswer(buttonSet);
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto& b = button("Button", static_cast<int>(i));
        int answer = buttons[i].answer;
        b.on.click = [this, answer](int) {
            answer_ = answer;
            hide();
        };
        if (answer == escape) {
            b.setCancel(true);
        }
    }
}

namespace {

FormLayout inputLayout(const std::string& prompt, const std::string& title,
                       const std::string& defaultText) {
    auto lines = wrap(messageBoxLines(prompt), 56);
    int n = static_cast<int>(lines.size());
    FormLayout layout;
    layout.name = "InputBox";
    layout.caption = title;
    int rows = n + 8;
    layout.rect = Rect{std::max(0, (ScreenRows - rows) / 2), 9, rows, 62};
    for (int i = 0; i < n; ++i) {
        layout.controls.push_back(
            ControlSpec{Kind::Label, "Prompt", i, lines[i], Rect{i + 1, 2, 1, 56}});
    }
    // Three rows make this a bordered one-line field (see makeControl in form.cpp). It takes rows
    // n + 1 to n + 3, so the buttons follow in row n + 4.
    layout.controls.push_back(
        ControlSpec{Kind::TextBox, "Answer", -1, defaultText, Rect{n + 1, 1, 3, 58}});
    layout.controls.push_back(ControlSpec{Kind::Button, "OK", -1, "&OK", Rect{n + 4, 16, 1, 8}});
    layout.controls.push_back(
        ControlSpec{Kind::Button, "Cancel", -1, "&Cancel", Rect{n + 4, 34, 1, 12}});
    return layout;
}

} // namespace

// With utf8 the layout gets an empty default, since it would be set as CP437 text; setTextUtf8
// puts in the real one.
InputBoxForm::InputBoxForm(Toolkit& t, const std::string& prompt, const std::string& title,
                           const std::string& defaultText, bool utf8)
    : Form(t, inputLayout(prompt, title, utf8 ? std::string() : defaultText)) {
    auto& answer = textBox("Answer");
    if (utf8) {
        answer.setTextUtf8(defaultText);
    }
    answer.setSelStart(0);
    answer.setSelLength(static_cast<int>(answer.chars().size()));
    focus(&answer);
    auto accept = [this, utf8] {
        result_ = utf8 ? textBox("Answer").textUtf8() : textBox("Answer").text();
        hide();
    };
    answer.on.keyPress = [accept](int, int& ch) {
        // Enter in the field accepts like the OK button; setting ch to 0 keeps the carriage return
        // from being typed.
        if (ch == '\r') {
            ch = 0;
            accept();
        }
    };
    button("OK").on.click = [accept](int) { accept(); };
    button("Cancel").setCancel(true);
    button("Cancel").on.click = [this](int) {
        // Cancelling gives an empty string, the same as accepting an empty field.
        result_.clear();
        hide();
    };
}

} // namespace ui
