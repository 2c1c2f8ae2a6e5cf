// The text box, one line or many, with its caret and selection.
#pragma once

#include "ui/control.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Text box: one line or many. Lines of a multi-line text end with CR LF; a lone CR or
// LF breaks a line too. The text is Unicode: text() and setText() give and take it as
// CP437 (one byte a character), the Utf8 variants as UTF-8, which keeps every byte of
// a path even where it is no valid UTF-8. Selection start and length count characters
// (the bytes of CP437 text); columns count screen cells. With word wrap a multi-line box
// shows its lines broken at its width, at a blank where there is one; the text stays as
// it is (offsets, selection and text() are those of the unbroken lines).
class TextBox : public Control {
public:
    enum class ScrollBars { None, Horizontal, Vertical, Both };
    TextBox(Form& form, std::string name, int index) : Control(form, Kind::TextBox, name, index) {}

    const std::string& text() const;
    void setText(std::string text);
    std::string textUtf8() const;
    void setTextUtf8(std::string_view text);
    const std::u32string& chars() const { return text_; }
    void setChars(std::u32string text);
    bool multiLine() const { return multiLine_; }
    void setMultiLine(bool m);
    bool border() const { return border_; }
    void setBorder(bool b);
    ScrollBars scrollBars() const { return scrollBars_; }
    void setScrollBars(ScrollBars s);
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool w);
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r) { readOnly_ = r; }
    int maxLength() const { return maxLength_; }
    void setMaxLength(int n) { maxLength_ = n; }
    // Shows every character as '*'.
    void setPasswordChar(char c) {
        password_ = c;
        linesStale_ = true;
        widest_ = -1;
    }

    int selStart() const;
    int selLength() const;
    std::string selText() const;
    std::string selTextUtf8() const;
    void setSelStart(int pos);
    void setSelLength(int len);
    // Replaces the selection (or inserts at the caret).
    void setSelText(const std::string& text);
    void setSelTextUtf8(std::string_view text);
    void setSelChars(const std::u32string& text);

    // The first line and column shown.
    int topLine() const { return topLine_; }
    int leftCol() const { return leftCol_; }
    void scrollTo(int line, int col = 0);
    // The offset of the first character on the top line, and a scroll that brings the
    // line holding an offset to the top: the top stays where it was across a new wrap.
    int topOffset() const;
    void scrollToOffset(int offset);

    bool canFocus() const override { return true; }
    void paint(Painter& p) const override;
    bool handleKey(const KeyStroke& k) override;
    void handleMouse(const MouseInput& m, int row, int col) override;
    bool caret(int& row, int& col) const override;

    // Layout helpers, public for tests.
    struct LineSpan {
        int start;  // offset of the first character
        int length; // characters before the line break (or the wrap)
    };
    // Counted once after each change of the text (or of the wrap width), so that a long
    // text scrolls and draws without being read whole again. The lines as shown: with
    // word wrap, a line of the text may give several.
    const std::vector<LineSpan>& lines() const;
    void positionOf(int offset, int& line, int& col) const;
    int offsetOf(int line, int col) const;

private:
    Rect inner() const; // the text area on screen
    bool hasVBar() const;
    bool hasHBar() const;
    int widestLine() const; // the columns of the widest line shown
    void moveCaret(int offset, bool extend);
    void insertText(const std::u32string& s);
    // Columns of a character at a column of its line: a tab to the next tab stop.
    int charWidth(char32_t ch, int col) const;
    int columnOf(const LineSpan& line, int offset) const;
    void deleteSelection();
    void ensureCaretVisible();
    void edited();
    void textChanged(); // text_ or the way it breaks into lines has changed
    void wrapLine(int start, int end, int width, std::vector<LineSpan>& out) const;

    std::u32string text_;
    mutable std::string cp437_; // text() as CP437, made when asked for
    mutable bool cp437Stale_ = false;
    bool multiLine_ = false;
    bool border_ = true;
    ScrollBars scrollBars_ = ScrollBars::None;
    bool readOnly_ = false;
    int maxLength_ = 0;
    char password_ = 0;
    int anchor_ = 0; // selection runs from anchor_ to caret_
    int caret_ = 0;
    int topLine_ = 0;
    int leftCol_ = 0;
    bool dragging_ = false;
    enum class ThumbDrag { None, Vertical, Horizontal };
    ThumbDrag thumbDrag_ = ThumbDrag::None;
    mutable std::vector<LineSpan> lines_;
    mutable bool linesStale_ = true;
    mutable int linesWidth_ = 0; // the wrap width they were counted for, 0 unwrapped
    bool wordWrap_ = false;
    mutable int widest_ = -1; // columns of the widest line; -1 until counted
};

} // namespace ui
